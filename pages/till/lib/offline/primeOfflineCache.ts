// Fills the offline cache for the signed-in person while online, so that the offline till can
// sign them in and sell. Each part stands alone: one failing keeps that part's previous record
// and does not hold up the others.
import { getCurrentShift, listTillStaff } from "../api/operations";
import type { Session } from "../api/types";
import { deviceRecord } from "../device/deviceRecord";
import { offlineCache } from "./offlineCache";

export async function primeOfflineCache(session: Session): Promise<void> {
  const branchId = session.branch?.id;
  if (!deviceRecord.current().sharedTill || !branchId) return;
  await Promise.allSettled([
    offlineCache.session.set(session),
    offlineCache.credential.refresh(session.user.id),
    offlineCache.priceList.refresh(branchId),
    listTillStaff(branchId).then((staff) => offlineCache.tillStaff.set(branchId, staff)),
    getCurrentShift().then((state) => offlineCache.tillState.set(state)),
  ]);
}
