// Everything the screens show about a cart is derived from the record, never stored: the record
// stays the one truth, and a reload shows the same figures as before it.
// Named with their extensions: the demo back end runs this file under Node to price its sales.
import { discountOfKobo, lineTotalKobo, sumKobo } from "../money/money.ts";
import type { Cart, CartLine } from "./types.ts";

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

export function cartTotals(cart: Cart): CartTotals {
  const sellableLines = cart.lines.filter((line) => !line.unavailable);
  const unavailableLines = cart.lines.filter((line) => line.unavailable);
  const prescriptions = cart.prescriptions ?? [];
  const subtotalKobo = sumKobo(sellableLines.map((line) => lineTotalKobo(line.unitPriceKobo, line.qty)));
  const prescriptionsKobo = sumKobo(prescriptions.map((rx) => rx.totalKobo));
  const grossKobo = subtotalKobo + prescriptionsKobo;
  const discountKobo = discountOfKobo(cart.discount, subtotalKobo);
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
