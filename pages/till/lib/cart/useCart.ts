// The cart of a branch for React screens: the record, its totals, and the operations.
import { useMemo, useSyncExternalStore } from "react";
import { cartFor, type CartStore } from "./cartStore";
import { cartTotals, type CartTotals } from "./totals";
import type { Cart } from "./types";

export type CartApi = Omit<CartStore, "get" | "subscribe"> & { cart: Cart; totals: CartTotals };

/** Re-renders on every change of the branch's cart; totals are recomputed only then. */
export function useCart(branchId: string): CartApi {
  const store = cartFor(branchId);
  const cart = useSyncExternalStore(store.subscribe, store.get, store.get);
  const totals = useMemo(() => cartTotals(cart), [cart]);
  return useMemo(
    () => ({
      cart,
      totals,
      add: store.add,
      update: store.update,
      remove: store.remove,
      set: store.set,
      clear: store.clear,
      addRx: store.addRx,
      removeRx: store.removeRx,
      addHold: store.addHold,
      restore: store.restore,
    }),
    [cart, totals, store],
  );
}
