// The batches the sale's lines will be taken from. Lines without a chosen batch or a hold are
// allocated by the back end, or offline from the cached stock; the answer labels the lines and
// can block payment for a line out of stock.
import { useQuery } from "@tanstack/react-query";
import { actionFailedText, isApiError } from "../../lib/api/ApiError";
import type { CartTotals } from "../../lib/cart";
import { salePicksQuery, type PackPicks } from "../../lib/products";

export interface SalePicks {
  byPack: Map<string, PackPicks>;
  /** The pack the back end has too little of, with what it has. */
  outOfStock: { packId?: string; available?: number } | undefined;
  /** Why the picks could not be had, other than a pack out of stock. */
  failure: string | null;
  loading: boolean;
  /** The answer as it came, for revealing the lines it changed. */
  answer: PackPicks[] | undefined;
}

export function useSalePicks(branchId: string, sellableLines: CartTotals["sellableLines"]): SalePicks {
  const pickLines = sellableLines.filter((line) => !line.batch && !line.hold);
  const picks = useQuery({
    ...salePicksQuery(branchId, pickLines.map(({ packId, qty }) => ({ packId, qty }))),
    enabled: pickLines.length > 0,
    retry: false,
  });
  const outOfStock =
    isApiError(picks.error) && picks.error.code === "out_of_stock" ? (picks.error.details as SalePicks["outOfStock"]) : undefined;
  const failure = picks.error && !outOfStock ? (picks.error instanceof Error && picks.error.message ? picks.error.message : actionFailedText) : null;
  return {
    byPack: new Map<string, PackPicks>((picks.data ?? []).map((entry) => [entry.packId, entry])),
    outOfStock,
    failure,
    loading: pickLines.length > 0 && picks.isFetching,
    answer: picks.data,
  };
}
