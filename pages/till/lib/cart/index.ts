// The cart and its totals, shared by the sale screen and the payment page.
export { cartFor, cartKey, type CartStore } from "./cartStore";
export { useCart, type CartApi } from "./useCart";
export { cartTotals, type CartTotals } from "./totals";
export { basketTiming, scannerKeyGapMs, type AddSource, type TimingSnapshot } from "./basketTiming";
export { brandAndPack, packLabel } from "./lineText";
export * from "./types";
