// The sales put aside at the branch's tills, waiting to be resumed.
import { queryOptions } from "@tanstack/react-query";
import { listHeldSales } from "../operations";

export const heldSalesQuery = (branchId: string) =>
  queryOptions({ queryKey: ["held-sales", branchId], queryFn: listHeldSales });
