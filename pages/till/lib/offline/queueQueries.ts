// Reads of this till's offline queue for the screens. Their keys carry the queue's state, so a
// screen reads again whenever a sync answers or the pending count moves.
import { queryOptions } from "@tanstack/react-query";
import { offlineQueue, type QueueState } from "./offlineQueue";

/** One queued sale by its offline number; null when this till has none by that number. */
export const offlineSaleQuery = (offlineNumber: string, queue: QueueState) =>
  queryOptions({
    queryKey: ["offline-sale", offlineNumber, queue.last?.at ?? null],
    queryFn: async () => (offlineNumber === "" ? null : ((await offlineQueue.get(offlineNumber)) ?? null)),
    staleTime: 0,
  });

/** Everything in the queue, readable or not. */
export const offlineQueueQuery = (queue: QueueState) =>
  queryOptions({
    queryKey: ["offline-sales", queue.last?.at ?? null, queue.pending],
    queryFn: () => offlineQueue.contents(),
    staleTime: 0,
  });
