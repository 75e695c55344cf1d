// Small records shaped as the back end gives them.
import type { Session } from "../api/types";
import { parseDeviceRecord, type DeviceRecord } from "../device/deviceRecord";

export function makeSession(overrides: { role?: string; branchId?: string | null; permissions?: string[]; userId?: string } = {}): Session {
  const branchId = overrides.branchId === undefined ? "br-ikeja" : overrides.branchId;
  return {
    user: {
      id: overrides.userId ?? "u-ada",
      name: "Ada Obi",
      initials: "AO",
      role: overrides.role ?? "cashier",
      roleLabel: "Cashier",
      branchIds: ["br-ikeja", "br-lekki"],
    },
    branch: branchId ? { id: branchId, name: "Ikeja GRA Branch", kind: "retail", live: true, pharmacistOnDuty: null } : null,
    permissions: overrides.permissions ?? ["sell"],
    onDuty: false,
    needsStepUp: false,
  };
}

export const tillToken = "qdt1.k7.till-02.sig";

export function tillDevice(branchId = "br-ikeja"): DeviceRecord {
  return parseDeviceRecord(JSON.stringify({ token: tillToken, branchId, branchName: "Ikeja GRA Branch", tillName: "Till 2" }));
}

export const notATill: DeviceRecord = parseDeviceRecord(null);
