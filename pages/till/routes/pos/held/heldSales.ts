// The rules of putting a sale aside and taking it up again, as plain functions: which sales may be
// held, what the back end keeps of the cart, and the cart a resumed sale becomes.
import type { HeldSale, HeldSaleLine } from "../../../lib/api/types";
import type { Cart, CartLine } from "../../../lib/cart";
import { formatClock } from "../../../lib/format/time";
import { formatNaira } from "../../../lib/money/money";
import { plural } from "../saleTexts";

export const heldTexts = {
  offline: "Holding a sale needs a connection.",
  withPrescription: "A sale with a prescription cannot be held: take payment now, or clear the sale.",
  withHeldItem: "A customer’s held item cannot go into a held sale: sell it now, or remove it.",
  held: { title: "Sale held", body: "any till here can resume it from Held Sales" },
  notHeld: "Sale not held",
  notCleared: "Sale not cleared",
  notResumed: "Sale not resumed",
  empty: "No held sales at this branch.",
  finishFirst: "Finish, hold or clear the sale on the till before resuming another.",
} as const;

/** Why this sale cannot be put aside, or null when it can. */
export function holdRefusal(cart: Cart, online: boolean): string | null {
  if (!online) return heldTexts.offline;
  // A prescription is joined whole from the pharmacist's queue and goes back there if the sale is
  // not paid; a held item is stock another branch set aside for this customer. Neither can wait
  // in a held sale.
  if ((cart.prescriptions?.length ?? 0) > 0) return heldTexts.withPrescription;
  if (cart.lines.some((line) => !line.unavailable && line.hold)) return heldTexts.withHeldItem;
  return null;
}

/**
 * What the back end keeps of the sale: its counter lines (not the unavailable ones, which are no
 * part of the sale) and the discount without its approval, which covered only this cart as it was.
 * The department, brand and unfinished-details mark ride along so the resumed lines look the same.
 */
export function heldCartOf(cart: Cart): { cart: HeldSale["cart"]; patientId?: string } {
  const lines = cart.lines
    .filter((line) => !line.unavailable)
    .map(
      (line): HeldSaleLine => ({
        productId: line.productId,
        packId: line.packId,
        name: line.name,
        packName: line.packName,
        packUnits: line.packUnits,
        unitPriceKobo: line.unitPriceKobo,
        qty: line.qty,
        batch: line.batch ?? null,
        department: line.department,
        ...(line.brand ? { brand: line.brand } : {}),
        ...(line.detailsToFinish ? { detailsToFinish: true } : {}),
      }),
    );
  const discount = cart.discount ? { kind: cart.discount.kind, value: cart.discount.value } : undefined;
  return {
    cart: discount ? { lines, discount } : { lines },
    ...(cart.patient ? { patientId: cart.patient.id } : {}),
  };
}

const wholeCount = (value: unknown): value is number => typeof value === "number" && Number.isInteger(value) && value >= 0;

/** A line the till can sell from: anything else in a held cart is left out rather than shown broken. */
function readableLine(line: HeldSaleLine): boolean {
  return (
    typeof line?.productId === "string" &&
    typeof line.packId === "string" &&
    typeof line.name === "string" &&
    wholeCount(line.unitPriceKobo) &&
    wholeCount(line.qty) &&
    line.qty >= 1
  );
}

/** The cart a resumed sale becomes: its lines under fresh keys, its discount and its customer. */
export function resumedCart(held: HeldSale, now: number = Date.now()): Cart {
  const lines = (Array.isArray(held.cart?.lines) ? held.cart.lines : []).filter(readableLine).map(
    (line, index): CartLine => ({
      key: `${line.packId}-${now}-${index}`,
      productId: line.productId,
      packId: line.packId,
      name: line.name,
      ...(line.brand ? { brand: line.brand } : {}),
      packName: line.packName ?? "",
      packUnits: wholeCount(line.packUnits) && line.packUnits > 0 ? line.packUnits : 1,
      unitPriceKobo: line.unitPriceKobo,
      qty: line.qty,
      department: line.department ?? "other",
      ...(line.detailsToFinish ? { detailsToFinish: true } : {}),
      ...(line.batch ? { batch: line.batch } : {}),
    }),
  );
  const discount = held.cart?.discount;
  return {
    lines,
    ...(discount && (discount.kind === "percent" || discount.kind === "amount") ? { discount: { kind: discount.kind, value: discount.value } } : {}),
    ...(held.patient ? { patient: { id: held.patient.id, name: held.patient.name } } : {}),
  };
}

/** The three lines of a held sale in the list. */
export function heldRowTexts(held: HeldSale): { label: string; summary: string; heldBy: string } {
  const customer = held.patient ? ` · ${held.patient.name}` : "";
  return {
    label: held.label,
    summary: `${plural(held.items, "item", "items")} · ${formatNaira(held.totalKobo)}${customer}`,
    heldBy: `Held by ${held.heldBy.name} on ${held.till.name} at ${formatClock(new Date(held.heldAt))}`,
  };
}
