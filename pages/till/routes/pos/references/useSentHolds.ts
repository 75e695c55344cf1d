// The count on "Sent to Branches": the holds this branch sent today, polled while online.
import { useQuery } from "@tanstack/react-query";
import { counterPolling } from "../../../lib/api/queries/counterPolling";
import { sentHoldsQuery } from "../../../lib/api/queries/customerHolds";

export function useSentHoldsCount(branchId: string, online: boolean): number | undefined {
  return useQuery({ ...sentHoldsQuery(branchId), ...counterPolling(online) }).data?.length;
}
