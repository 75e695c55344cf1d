// The identity of this PC as a till. Written by the hosted app's till settings screen; read by
// every till page. Browser storage is per origin, so the record is mirrored into the shell's
// native "local" store, from which the offline till (another origin) fetches it.
import { desktopBridge, type DesktopBridge } from "../bridge/desktopBridge";
import { deviceTokenPrefix, tillIdOf } from "./deviceToken";

export const deviceRecordKey = "quorvia.device";

export interface StoredDeviceRecord {
  token: string;
  branchId: string;
  branchName: string;
  tillName: string;
}

export interface DeviceRecord extends StoredDeviceRecord {
  tillId: string;
  sharedTill: boolean;
  source: "device" | "none";
}

/** What a PC that was never registered (or whose record is unreadable) is: not a till. */
export const defaultDevice: StoredDeviceRecord = { token: "", branchId: "", branchName: "", tillName: "Till 2" };
const removedDevice: StoredDeviceRecord = { token: "", branchId: "", branchName: "", tillName: "" };

function derive(record: StoredDeviceRecord, source: DeviceRecord["source"]): DeviceRecord {
  return { ...record, tillId: tillIdOf(record.token), sharedTill: record.token !== "", source };
}

const textOrEmpty = (value: unknown) => (typeof value === "string" ? value : "");

export function parseDeviceRecord(text: string | null): DeviceRecord {
  if (text === null) return derive(defaultDevice, "none");
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return derive(defaultDevice, "none");
  }
  if (typeof value !== "object" || value === null) return derive(defaultDevice, "none");
  const stored = value as Record<string, unknown>;
  if (stored.none === true && Object.keys(stored).length === 1) return derive(removedDevice, "none");
  const { token, branchId } = stored;
  if (typeof token === "string" && token.startsWith(deviceTokenPrefix) && typeof branchId === "string" && branchId !== "") {
    const record = { token, branchId, branchName: textOrEmpty(stored.branchName), tillName: textOrEmpty(stored.tillName) };
    return derive(record, "device");
  }
  return derive(defaultDevice, "none");
}

/** Whether this PC is a till that the person may use: registered, at one of their branches. */
export function isSharedTillFor(device: DeviceRecord, branchIds: readonly string[] | undefined): boolean {
  return device.sharedTill && (device.branchId === "" || (branchIds ?? []).includes(device.branchId));
}

export interface DeviceRecordStore {
  current(): DeviceRecord;
  subscribe(listener: () => void): () => void;
  /** Exchanges the record with the native store, once per page and only inside the shell. */
  load(): Promise<void>;
  set(record: StoredDeviceRecord): Promise<void>;
  /** Records that this PC was removed as a till. */
  setRemoved(): Promise<void>;
}

export function createDeviceRecordStore(bridge: DesktopBridge = desktopBridge): DeviceRecordStore {
  // When local storage cannot be used, the page still knows what it last wrote.
  let writtenText: string | null = null;
  let parsed: { text: string | null; record: DeviceRecord } | null = null;
  let loading: Promise<void> | null = null;
  const listeners = new Set<() => void>();

  function readText(): string | null {
    try {
      return localStorage.getItem(deviceRecordKey);
    } catch {
      return writtenText;
    }
  }

  function writeText(text: string): void {
    writtenText = text;
    try {
      localStorage.setItem(deviceRecordKey, text);
    } catch {
      // the page keeps working with writtenText
    }
  }

  const notify = () => listeners.forEach((listener) => listener());

  function onStorage(event: StorageEvent): void {
    if (event.key === deviceRecordKey || event.key === null) notify();
  }

  async function exchangeWithNativeStore(): Promise<void> {
    if (!bridge.available()) return;
    let stored: unknown;
    try {
      stored = await bridge.store.get("local", deviceRecordKey);
    } catch {
      return;
    }
    const local = readText();
    if (local === null) {
      if (typeof stored === "string") {
        writeText(stored);
        notify();
      }
    } else if (local !== stored) {
      await bridge.store.set("local", deviceRecordKey, local).catch(() => undefined);
    }
  }

  async function write(text: string): Promise<void> {
    writeText(text);
    if (bridge.available()) await bridge.store.set("local", deviceRecordKey, text).catch(() => undefined);
    notify();
  }

  const load = () => (loading ??= exchangeWithNativeStore());

  return {
    current() {
      const text = readText();
      if (!parsed || parsed.text !== text) parsed = { text, record: parseDeviceRecord(text) };
      return parsed.record;
    },
    subscribe(listener) {
      if (listeners.size === 0) {
        window.addEventListener("storage", onStorage);
        void load();
      }
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
        if (listeners.size === 0) window.removeEventListener("storage", onStorage);
      };
    },
    load,
    set: ({ token, branchId, branchName, tillName }) => write(JSON.stringify({ token, branchId, branchName, tillName })),
    setRemoved: () => write(JSON.stringify({ none: true })),
  };
}

/** This page's device record. */
export const deviceRecord: DeviceRecordStore = createDeviceRecordStore();
