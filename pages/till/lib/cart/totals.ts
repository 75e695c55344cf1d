// Everything the screens show about a cart is derived from the record, never stored: the record
// stays the one truth, and a reload shows the same figures as before it.
import type { Cart, CartLine, Discount } from "./types";

export interface CartTotals {
  /** Lines in stock here: the ones that are sold and counted. */
  sellableLines: CartLine[];
  /** Lines not in stock here: listed apart, counted in no total. */
  unavailableLines: CartLine[];
  /** Σ qty × unit price over the sellable lines. */
  subtotalKobo: number;
  /** Σ totals of the joined prescriptions. */
  prescriptionsKobo: number;
  /** Counter subtotal + prescriptions. */
  grossKobo: number;
  /** What the discount takes off the counter items; prescriptions are never discounted. */
  discountKobo: number;
  /** Gross − discount: what the customer pays. */
  totalKobo: number;
  /** Sellable lines + prescription lines. */
  items: number;
  /** Packs: Σ sellable qty + Σ prescription line packs. */
  units: number;
  /** A sellable line or a prescription is in the cart. */
  hasSomething: boolean;
  /** Something is in the cart and there is an amount to take. */
  canPay: boolean;
}

/**
 * Rounds half up. Amounts such as 1000 × 14.35 / 100 land a hair below the half in binary
 * (143.49999…), so the value is first cut to six decimals, far below a kobo.
 */
export function roundHalfUp(value: number): number {
  return Math.round(Number(value.toFixed(6)));
}

/** The discount on a counter subtotal: 0 without one, never below 0 nor above the subtotal. */
export function discountAmount(discount: Discount | undefined, subtotalKobo: number): number {
  if (!discount || !Number.isFinite(discount.value) || discount.value <= 0) return 0;
  const raw = discount.kind === "percent" ? roundHalfUp((subtotalKobo * discount.value) / 100) : roundHalfUp(discount.value);
  return Math.min(Math.max(raw, 0), subtotalKobo);
}

export function cartTotals(cart: Cart): CartTotals {
  const sellableLines = cart.lines.filter((line) => !line.unavailable);
  const unavailableLines = cart.lines.filter((line) => line.unavailable);
  const prescriptions = cart.prescriptions ?? [];
  const subtotalKobo = sellableLines.reduce((sum, line) => sum + line.qty * line.unitPriceKobo, 0);
  const prescriptionsKobo = prescriptions.reduce((sum, rx) => sum + rx.totalKobo, 0);
  const grossKobo = subtotalKobo + prescriptionsKobo;
  const discountKobo = discountAmount(cart.discount, subtotalKobo);
  const totalKobo = grossKobo - discountKobo;
  const rxLines = prescriptions.flatMap((rx) => rx.lines);
  const items = sellableLines.length + rxLines.length;
  const units = sellableLines.reduce((sum, line) => sum + line.qty, 0) + rxLines.reduce((sum, line) => sum + line.packs, 0);
  const hasSomething = sellableLines.length > 0 || prescriptions.length > 0;
  return {
    sellableLines,
    unavailableLines,
    subtotalKobo,
    prescriptionsKobo,
    grossKobo,
    discountKobo,
    totalKobo,
    items,
    units,
    hasSomething,
    canPay: hasSomething && totalKobo > 0,
  };
}
