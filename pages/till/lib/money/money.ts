// Money on the till: every amount is an integer number of kobo (1/100 naira) in members whose
// names end in `Kobo`. This module is the one place where kobo are computed (discounts, line
// totals, tax, change) and shown or read. The till pages and the demo back end both use it, so a
// sale is priced to the same kobo on each side; a difference of one kobo there means a refused
// sale.
//
// Percentages come in as the numbers people typed (1.13, 12.5). Binary floating point cannot hold
// most of them exactly (5000 × 1.13 / 100 is 56.49999…), so they are taken apart into an exact
// decimal fraction and every product is computed in integers, rounding half up.
//
// Kept free of imports and of browser-only facilities: the demo back end runs it under Node.

/** An exact decimal: `units` / 10^`scale`. */
interface Decimal {
  units: bigint;
  scale: number;
}

/** The exact decimal a finite number's shortest text stands for ("1.13" → 113 / 10^2; "1e-7" too). */
function decimalOf(value: number): Decimal {
  const match = /^(-?)(\d+)(?:\.(\d+))?(?:e([+-]\d+))?$/.exec(String(value));
  if (!match) throw new RangeError(`Not a finite number: ${value}`);
  const [, sign, whole, fraction = "", exponent = "0"] = match;
  let digits = whole! + fraction;
  let scale = fraction.length - Number(exponent);
  if (scale < 0) {
    digits += "0".repeat(-scale);
    scale = 0;
  }
  const units = BigInt(digits);
  return { units: sign === "-" ? -units : units, scale };
}

const pow10 = (scale: number) => 10n ** BigInt(scale);

/** numerator / denominator rounded half up (away from zero at the half); denominator > 0. */
function divideHalfUp(numerator: bigint, denominator: bigint): bigint {
  const sign = numerator < 0n ? -1n : 1n;
  const size = numerator < 0n ? -numerator : numerator;
  return (sign * (2n * size + denominator)) / (2n * denominator);
}

/** A number rounded half up to a whole number, exactly as written (2.5 → 3, 143.5 → 144). */
export function roundHalfUp(value: number): number {
  const { units, scale } = decimalOf(value);
  return Number(divideHalfUp(units, pow10(scale)));
}

/** `percent` % of an amount in kobo, rounded half up: 1.13 % of 5000 kobo is 57 kobo. */
export function percentOfKobo(kobo: number, percent: number): number {
  const { units, scale } = decimalOf(percent);
  return Number(divideHalfUp(BigInt(kobo) * units, 100n * pow10(scale)));
}

/** The total of one line: quantity × price of one. */
export const lineTotalKobo = (unitPriceKobo: number, qty: number): number => unitPriceKobo * qty;

/** The sum of a list of amounts. */
export const sumKobo = (amounts: Iterable<number>): number => {
  let total = 0;
  for (const amount of amounts) total += amount;
  return total;
};

export interface DiscountRule {
  kind: "percent" | "amount" | string;
  /** The percentage as typed for "percent"; kobo for "amount". */
  value: number;
}

/**
 * What a discount takes off the counter subtotal: 0 without one (or with a value that is not a
 * positive number); a percentage of the subtotal, or a fixed amount; never more than the subtotal.
 */
export function discountOfKobo(discount: DiscountRule | undefined | null, subtotalKobo: number): number {
  if (!discount || !Number.isFinite(discount.value) || discount.value <= 0) return 0;
  const raw = discount.kind === "percent" ? percentOfKobo(subtotalKobo, discount.value) : roundHalfUp(discount.value);
  return Math.min(Math.max(raw, 0), subtotalKobo);
}

export interface DiscountLimits {
  discountPct?: number | null;
  discountKobo?: number | null;
}

/**
 * Whether a discount stays within a person's limits: at most their percentage of the subtotal
 * (rounded as the discount itself is, so a cashier allowed 1.13 % may give exactly 1.13 %) and at
 * most their amount. A limit that is not set does not apply.
 */
export function withinDiscountLimits(discountKobo: number, subtotalKobo: number, limits: DiscountLimits): boolean {
  const { discountPct, discountKobo: maxKobo } = limits;
  if (typeof discountPct === "number" && discountKobo > percentOfKobo(subtotalKobo, discountPct)) return false;
  if (typeof maxKobo === "number" && discountKobo > maxKobo) return false;
  return true;
}

/** The tax inside a price that includes it: 7.5 % (750 basis points) of ₦107.50 is ₦7.50. */
export function includedTaxKobo(grossKobo: number, rateBasisPoints: number): number {
  return Number(divideHalfUp(BigInt(grossKobo) * BigInt(rateBasisPoints), BigInt(10_000 + rateBasisPoints)));
}

/** Change to give on a cash payment: what was handed over beyond its amount, never below 0. */
export const changeDueKobo = (tenderedKobo: number, amountKobo: number): number => Math.max(0, tenderedKobo - amountKobo);

// ---- Showing and reading amounts ----

const wholeNaira = new Intl.NumberFormat("en-NG", {
  style: "currency",
  currency: "NGN",
  minimumFractionDigits: 0,
  maximumFractionDigits: 0,
});

/** Whole-naira display: 135000 kobo shows as "₦1,350" (rounded for display only). */
export function formatNaira(kobo: number): string {
  return wholeNaira.format(kobo / 100).replace(/NGN\s?/g, "₦");
}

const exactNaira = new Intl.NumberFormat("en-NG", {
  style: "currency",
  currency: "NGN",
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
});

/** Naira to the kobo, where money is taken: 135050 kobo shows as "₦1,350.50", 135000 as "₦1,350.00". */
export function formatNairaExact(kobo: number): string {
  return exactNaira.format(kobo / 100).replace(/NGN\s?/g, "₦");
}

const plainAmount = new Intl.NumberFormat("en-NG", { minimumFractionDigits: 2, maximumFractionDigits: 2 });

/** Printed money: 135000 kobo → "1,350.00", or "₦1,350.00" with the sign. */
export function formatReceiptAmount(kobo: number, withSign = false): string {
  return `${withSign ? "₦" : ""}${plainAmount.format(kobo / 100)}`;
}

/**
 * Reads an amount field: "₦", commas and white space are ignored; an empty text is 0; otherwise
 * a non-negative number of naira, returned in kobo (rounded half up past the second decimal).
 * Anything else is null (invalid).
 */
export function parseNaira(text: string): number | null {
  const cleaned = text.replace(/[₦,\s]/g, "");
  if (cleaned === "") return 0;
  const match = /^(\d*)(?:\.(\d*))?$/.exec(cleaned);
  if (!match || (match[1] === "" && !match[2])) return null;
  const fraction = match[2] ?? "";
  const kobo = divideHalfUp(BigInt((match[1] || "0") + fraction.padEnd(2, "0")), pow10(Math.max(0, fraction.length - 2)));
  const result = Number(kobo);
  return Number.isSafeInteger(result) ? result : null;
}

/**
 * An amount as the till writes it into an input: plain naira, with two decimals only when there
 * are kobo ("1350.50"), else without ("1350"), so that it reads back through `parseNaira`.
 */
export function nairaInputText(kobo: number): string {
  const naira = Math.floor(kobo / 100);
  const rest = kobo - naira * 100;
  return rest === 0 ? String(naira) : `${naira}.${String(rest).padStart(2, "0")}`;
}
