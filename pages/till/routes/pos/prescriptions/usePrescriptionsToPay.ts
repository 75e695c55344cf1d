// The prescriptions waiting for payment at this branch, less those already joined to the sale.
import { useQuery } from "@tanstack/react-query";
import { awaitingRxQuery } from "../../../lib/api/queries/awaitingRx";
import { counterPolling } from "../../../lib/api/queries/counterPolling";
import type { PrescriptionToPay } from "../../../lib/cart";

export function usePrescriptionsToPay(branchId: string, online: boolean, joined: PrescriptionToPay[] | undefined) {
  // Only the back end knows this list: offline it is neither asked for nor counted.
  const query = useQuery({ ...awaitingRxQuery(branchId), ...counterPolling(online) });
  const inSale = new Set((joined ?? []).map((rx) => rx.prescriptionId));
  const waiting = (query.data ?? []).filter((rx) => !inSale.has(rx.prescriptionId));
  return { query, waiting, count: online && query.isSuccess ? waiting.length : undefined };
}
