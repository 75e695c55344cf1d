import { useEffect } from "react";
import type { Session } from "../api/types";
import { isSharedTillFor, type DeviceRecord } from "../device/deviceRecord";
import { primeOfflineCache } from "../offline/primeOfflineCache";

/** Whether this page should fill the offline cache for the person now. */
export function shouldPrime(session: Session | null, locked: boolean, device: DeviceRecord, online: boolean): boolean {
  return (
    online &&
    session !== null &&
    !locked &&
    session.platform === undefined &&
    isSharedTillFor(device, session.user.branchIds) &&
    session.branch?.id === device.branchId
  );
}

/**
 * While online at this till's branch, keeps what the offline till needs for this person saved.
 * Runs again when the connection returns, the person changes or the condition changes.
 */
export function usePrimeOfflineCache(session: Session | null, locked: boolean, device: DeviceRecord, online: boolean): void {
  const prime = shouldPrime(session, locked, device, online);
  const userId = session?.user.id;
  useEffect(() => {
    if (prime && session) void primeOfflineCache(session);
    // Only these changes call for another run; a renewed session object of the same person does not.
  }, [prime, userId, online]);
}
