// The sale screen's wording and the small rules behind it, kept apart from the components so that
// the figures a cashier relies on (discount, limit, picks) are plain functions.
import { failureMessage, isApiError } from "../../lib/api/ApiError";
import type { CartLine } from "../../lib/cart";
import { discountOfKobo, formatNaira, parseNaira, withinDiscountLimits, type DiscountLimits } from "../../lib/money/money";
import type { PackPicks } from "../../lib/products";

export { plural } from "../../lib/texts/texts";

/** The first name as colleagues say it: titles such as "Dr" or "Pharm." are dropped. */
export function firstName(name: string): string {
  const words = name.trim().split(/\s+/);
  while (words.length > 1 && /^(Dr\.?|Pharm\.|Mr\.?|Mrs\.?|Ms\.?)$/i.test(words[0]!)) words.shift();
  return words[0] ?? "";
}

/** "batch B12, exp 09/2026"; a batch that never expires has no expiry part. */
export function chosenBatchText(batch: NonNullable<CartLine["batch"]>): string {
  if (!batch.expiresOn || batch.expiresOn === noExpiry) return `batch ${batch.batchNumber}`;
  const [year, month] = batch.expiresOn.split("-");
  return `batch ${batch.batchNumber}, exp ${month}/${year}`;
}

export const noExpiry = "2999-12-31";

/** "batch B1" for one pick, "batch B1 (2), B2 (1)" for several; "" without picks. */
export function picksText(picks: PackPicks | undefined): string {
  const list = picks?.picks ?? [];
  if (list.length === 0) return "";
  if (list.length === 1) return `batch ${list[0]!.batchNumber}`;
  return `batch ${list.map((pick) => `${pick.batchNumber} (${pick.qty})`).join(", ")}`;
}

export type { DiscountLimits };

export interface DiscountEntry {
  /** What goes into the cart's discount: the percentage, or the capped amount in kobo. */
  value: number;
  discountKobo: number;
  error: string | null;
  withinLimit: boolean;
}

/** Only what a number can contain stays in the field. */
export const keepNumberText = (text: string) => text.replace(/[^\d.,]/g, "");

/**
 * Reads the discount dialog's entry against the counter subtotal and the cashier's limits. The
 * amount comes from the same rule as the cart's total and the back end's check.
 */
export function readDiscount(kind: "percent" | "amount", text: string, subtotalKobo: number, limits: DiscountLimits = {}): DiscountEntry {
  let error: string | null = null;
  let value = 0;
  if (kind === "percent") {
    const trimmed = text.trim();
    const percent = trimmed === "" ? 0 : Number(trimmed);
    if (!Number.isFinite(percent) || percent > 100) error = "At most 100%.";
    else value = percent;
  } else {
    const amount = parseNaira(text);
    if (amount === null) error = "Enter an amount in naira.";
    value = amount ?? 0;
  }
  const discountKobo = discountOfKobo({ kind, value }, subtotalKobo);
  const withinLimit = withinDiscountLimits(discountKobo, subtotalKobo, limits);
  return { value: kind === "percent" ? value : discountKobo, discountKobo, error, withinLimit };
}

/** "10% or ₦5,000 per sale", or "No limit". */
export function limitText(limits: DiscountLimits): string {
  const parts: string[] = [];
  if (typeof limits.discountPct === "number") parts.push(`${limits.discountPct}%`);
  if (typeof limits.discountKobo === "number") parts.push(`${formatNaira(limits.discountKobo)} per sale`);
  return parts.length > 0 ? parts.join(" or ") : "No limit";
}

export const approvalActionWords: Record<string, string> = {
  discount: "the discount",
  refund: "the refund",
  shift_difference: "the cash difference",
  price: "the price",
};

/** "Incorrect PIN. 2 attempts remaining before lockout." */
export function badPinText(attemptsLeft: unknown): string {
  if (typeof attemptsLeft !== "number") return "Incorrect PIN.";
  return `Incorrect PIN. ${attemptsLeft} ${attemptsLeft === 1 ? "attempt" : "attempts"} remaining before lockout.`;
}

/**
 * What a refused manager's PIN says, wherever a manager approves with one: "bad_pin" with the
 * attempts left before lockout, any other failure its own message.
 */
export function pinFailureText(error: unknown): string {
  if (isApiError(error) && error.code === "bad_pin") {
    return badPinText((error.details as { attemptsLeft?: unknown } | undefined)?.attemptsLeft);
  }
  return failureMessage(error);
}

/** "Coartem 80/480mg": the first two words, as an unavailable chip shows a line. */
export const shortName = (name: string) => name.trim().split(/\s+/).slice(0, 2).join(" ");
