// The sale screen's view of the offline queue: what is waiting, what the last upload did, and the
// way to the sync page.
import "./syncChip.css";
import { useOnline } from "../connectivity/online";
import { formatClock } from "../format/time";
import type { QueueState } from "../offline/offlineQueue";
import { useOfflineQueueState } from "../offline/useOfflineQueue";
import { plural } from "../texts/texts";


export function syncChipText(state: QueueState, online: boolean): string {
  if (!online) return state.pending > 0 ? `Offline · ${plural(state.pending, "sale pending", "sales pending")}` : "Offline";
  if (state.syncing) return "Syncing…";
  if (state.pending > 0) return `${state.pending} pending sync`;
  if (state.last) {
    const { synced, clashes, at } = state.last;
    const conflicts = clashes > 0 ? ` · ${plural(clashes, "sync conflict", "sync conflicts")}` : "";
    return `Back online · ${synced} synced ${formatClock(new Date(at))}${conflicts}`;
  }
  return "Synced";
}

export function SyncChip() {
  const state = useOfflineQueueState();
  const online = useOnline();
  const warning = !online || (state.last?.clashes ?? 0) > 0;
  return (
    <a href="/pos/sync" aria-label="Offline sync" className={warning ? "sync-chip warning" : "sync-chip"}>
      <span className="dot" aria-hidden="true" />
      {syncChipText(state, online)}
    </a>
  );
}
