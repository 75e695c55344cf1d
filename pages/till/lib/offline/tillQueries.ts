// The till's state and its staff: loaded from the back end, and from the copies kept on this PC
// when the back end cannot be reached.
import { queryOptions } from "@tanstack/react-query";
import { networkFirst } from "../api/networkFirst";
import { getCurrentShift, listTillStaff } from "../api/operations";
import { offlineCache } from "./offlineCache";

async function loadTillState() {
  const state = await getCurrentShift();
  // Kept for the offline till; the screen does not wait for the PC's store.
  void offlineCache.tillState.set(state);
  return state;
}

/** The till this PC is, and its shift. Without the back end and without a kept copy it fails "offline". */
export const tillStateQuery = () =>
  queryOptions({
    queryKey: ["till-state"],
    queryFn: () => networkFirst(loadTillState, offlineCache.tillState.get),
  });

/** Who works at the branch's till; without the back end the kept list, or none. */
export const tillStaffQuery = (branchId: string) =>
  queryOptions({
    queryKey: ["till-staff", branchId],
    queryFn: () => networkFirst(() => listTillStaff(branchId), async () => (await offlineCache.tillStaff.get(branchId)) ?? []),
  });
