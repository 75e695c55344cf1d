import { useEffect, useSyncExternalStore } from "react";
import { useOnline } from "../connectivity/online";
import { offlineQueue, type QueueState } from "./offlineQueue";

const subscribe = (listener: () => void) => offlineQueue.subscribe(listener);
const current = () => offlineQueue.state();

/** The page's queue state, re-rendering on every change. */
export function useOfflineQueueState(): QueueState {
  return useSyncExternalStore(subscribe, current, current);
}

/**
 * Uploads the queue whenever this PC is the signed-in person's till and the browser is online,
 * and again each time both become true after either was not.
 */
export function useOfflineSync(active: boolean): void {
  const online = useOnline();
  const run = active && online;
  useEffect(() => {
    if (!run) return;
    // A failure that is not about the connection (an ended session, say) is dealt with by the
    // page's own session handling; the background upload has nothing to show for it.
    void offlineQueue.sync().catch(() => undefined);
    void offlineQueue.prune();
  }, [run]);
}
