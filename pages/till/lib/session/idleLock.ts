// The lock of a shared till: after a while without use, or when a person picks "Switch User",
// the session is kept but marked locked and the lock screen opens. The cart of a sale in
// progress is left alone so that the next person can finish it.
import { useEffect, useRef } from "react";
import type { Session } from "../api/types";
import { offlineRouter } from "../connectivity/offlineRouter";
import { isSharedTillFor, type DeviceRecord } from "../device/deviceRecord";
import { idleLockMs } from "./authLimits";
import { saveReturnPath } from "./returnPath";
import { sessionStore } from "./sessionStore";

/** Activity that counts as using the till. */
export const activityEvents = ["pointerdown", "keydown", "scroll", "touchstart"] as const;

/** The idle lock applies to staff of the branch on a PC registered as a till there. */
export function idleLockApplies(session: Session | null, device: DeviceRecord): session is Session {
  return Boolean(session) && !session!.platform && isSharedTillFor(device, session!.user.branchIds);
}

/** Locks the till for `session` and opens the lock screen, remembering where the person was. */
export function lockTill(session: Session): void {
  saveReturnPath(window.location.pathname + window.location.search, session.user.id, session.branch?.id ?? null);
  sessionStore.lock();
  offlineRouter.replace("/locked");
}

/** Locks the till after `idleLockMs` without activity, while the lock applies. */
export function useIdleLock(session: Session | null, locked: boolean, device: DeviceRecord): void {
  const active = !locked && idleLockApplies(session, device);
  const latest = useRef(session);
  latest.current = session;
  useEffect(() => {
    if (!active) return;
    let timer = window.setTimeout(fire, idleLockMs);
    function fire() {
      if (latest.current) lockTill(latest.current);
    }
    function restart() {
      window.clearTimeout(timer);
      timer = window.setTimeout(fire, idleLockMs);
    }
    // Capture, so that scrolling inside a list counts as well as scrolling the page.
    const options = { capture: true, passive: true } as const;
    activityEvents.forEach((name) => window.addEventListener(name, restart, options));
    return () => {
      window.clearTimeout(timer);
      activityEvents.forEach((name) => window.removeEventListener(name, restart, options));
    };
  }, [active]);
}
