// Prescriptions the pharmacist signed off at this branch, waiting to be paid at the counter.
import { queryOptions } from "@tanstack/react-query";
import { listAwaitingRx } from "../operations";

export const awaitingRxQuery = (branchId: string) => queryOptions({ queryKey: ["awaiting-rx", branchId], queryFn: listAwaitingRx });
