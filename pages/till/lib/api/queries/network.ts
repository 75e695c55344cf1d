// Other branches and the pharmacy network for a product not in stock here, the batches of a
// product at a branch, and one customer hold. Only the back end knows these: screens ask only
// while the browser is online.
import { queryOptions } from "@tanstack/react-query";
import { getCustomerHold, getProductStock, getWhereElse } from "../operations";

export const whereElseQuery = (productId: string, qty: number) =>
  queryOptions({ queryKey: ["where-else", productId, qty], queryFn: () => getWhereElse(productId, qty) });

export const productStockQuery = (productId: string, branchId: string) =>
  queryOptions({ queryKey: ["product-stock", productId, branchId], queryFn: () => getProductStock(productId, branchId) });

export const customerHoldQuery = (id: string) =>
  queryOptions({ queryKey: ["customer-hold", id], queryFn: () => getCustomerHold(id), staleTime: 0 });
