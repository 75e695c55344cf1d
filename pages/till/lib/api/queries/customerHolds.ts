// Items this branch asked other branches to hold for its customers today ("Sent to Branches").
import { queryOptions } from "@tanstack/react-query";
import { listCustomerHoldsSent } from "../operations";

export const sentHoldsQuery = (branchId: string) =>
  queryOptions({ queryKey: ["customer-holds-sent", branchId], queryFn: listCustomerHoldsSent });
