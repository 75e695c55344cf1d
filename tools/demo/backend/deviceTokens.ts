// The device token a PC gets when it is registered as a till: "qdt1." followed by the device id,
// the till id and a signature, all dot-separated. The prefix is the pages' own, so the two agree.
import { deviceTokenPrefix } from "../../../pages/till/lib/device/deviceToken.ts";
import { ApiFailure } from "../lib/errors.ts";
import type { RequestContext } from "../lib/http.ts";
import { sameText } from "../lib/tokens.ts";
import type { Backend } from "./backend.ts";
import type { Branch, Device, Till } from "./model.ts";

export function deviceToken(b: Backend, device: Device): string {
  const body = `${deviceTokenPrefix}${device.id}.${device.tillId}`;
  return `${body}.${b.keys.mac("device", body)}`;
}

/** The active device a token names, or undefined for a missing, forged or removed one. */
export function findDevice(b: Backend, token: string | undefined): Device | undefined {
  if (!token || token.length > 300 || !token.startsWith(deviceTokenPrefix)) return undefined;
  const parts = token.split(".");
  if (parts.length !== 4) return undefined;
  const [, deviceId, tillId, signature] = parts as [string, string, string, string];
  if (!sameText(signature, b.keys.mac("device", `${deviceTokenPrefix}${deviceId}.${tillId}`))) return undefined;
  const device = b.data.devices.find((d) => d.id === deviceId && d.tillId === tillId);
  return device && !device.removedAt ? device : undefined;
}

export interface RegisteredTill {
  device: Device;
  till: Till;
  branch: Branch;
}

export function requireDevice(b: Backend, ctx: RequestContext): RegisteredTill {
  const device = findDevice(b, ctx.header("x-device-token"));
  const till = device && b.till(device.tillId);
  const branch = till && b.findBranch(till.branchId);
  if (!device || !till || !branch) {
    throw new ApiFailure(
      403,
      "device_not_registered",
      "This device isn’t registered as a till. Register it in Settings → Tills.",
    );
  }
  return { device, till, branch };
}
