import { useSyncExternalStore } from "react";
import { deviceRecord, type DeviceRecord } from "./deviceRecord";

const subscribe = (listener: () => void) => deviceRecord.subscribe(listener);
const current = () => deviceRecord.current();

/** The device record, re-rendering when it changes (also when another window changes it). */
export function useDeviceRecord(): DeviceRecord {
  return useSyncExternalStore(subscribe, current, current);
}
