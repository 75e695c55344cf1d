// The branch's held sales as the sale screen keeps them: the polled list behind "Held Sales {n}",
// and putting the sale on the till aside.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useRef } from "react";
import { failureMessage } from "../../../lib/api/ApiError";
import { holdSale } from "../../../lib/api/operations";
import { counterPolling } from "../../../lib/api/queries/counterPolling";
import { heldSalesQuery } from "../../../lib/api/queries/heldSales";
import type { Cart } from "../../../lib/cart";
import type { Notice } from "../SaleHead";
import { heldCartOf, heldTexts, holdRefusal } from "./heldSales";

/** How "Hold Sale" ended: a hint under the buttons, or a notice (and, when `held`, an empty till). */
export type HoldOutcome = { hint: string; notice?: undefined; held: false } | { hint: null; notice: Notice; held: boolean };

export function useHeldSales(branchId: string, online: boolean) {
  const client = useQueryClient();
  const list = useQuery({ ...heldSalesQuery(branchId), ...counterPolling(online) });
  const holding = useRef(false);
  const refresh = () => client.invalidateQueries({ queryKey: heldSalesQuery(branchId).queryKey });

  /** Sends the sale to the back end; the caller empties the till when it was held. */
  async function hold(cart: Cart): Promise<HoldOutcome | null> {
    const refusal = holdRefusal(cart, online);
    if (refusal) return { hint: refusal, held: false };
    // A second press while the first is on its way would hold the same sale twice.
    if (holding.current) return null;
    holding.current = true;
    try {
      await holdSale(heldCartOf(cart));
      void refresh();
      return { hint: null, held: true, notice: { tone: "success", ...heldTexts.held } };
    } catch (failure) {
      return { hint: null, held: false, notice: { tone: "danger", title: heldTexts.notHeld, body: failureMessage(failure) } };
    } finally {
      holding.current = false;
    }
  }

  return { list, count: list.data?.length, hold, refresh };
}
