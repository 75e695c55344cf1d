// The counter's product lookups as queries: the name search as the cashier types, and the batches
// a sale's packs take.
import { queryOptions } from "@tanstack/react-query";
import { pickSaleBatches, searchProductsByName, type SearchBranch } from "./productSearch";
import type { PackRequest } from "./types";

export const productSearchQuery = (text: string, where: SearchBranch) =>
  queryOptions({ queryKey: ["product-search", text, where.branchId ?? null], queryFn: () => searchProductsByName(text, where) });

/** The picks query is keyed by what it asks, so any change of pack or quantity asks again. */
export const salePicksQuery = (branchId: string, lines: readonly PackRequest[]) =>
  queryOptions({
    queryKey: ["sale-picks", lines.map((line) => `${line.packId}:${line.qty}`).join(",")],
    queryFn: () => pickSaleBatches(branchId, lines),
  });
