// Money on the till: every amount is an integer number of kobo (1/100 naira) in members whose
// names end in `Kobo`. These are the shared ways to show and to read amounts.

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

/**
 * Reads an amount field: "₦", commas and white space are ignored; an empty text is 0; otherwise
 * a finite, non-negative number of naira, returned in kobo. Anything else is null (invalid).
 */
export function parseNaira(text: string): number | null {
  const cleaned = text.replace(/[₦,\s]/g, "");
  if (cleaned === "") return 0;
  if (!/^(\d+\.?\d*|\.\d+)$/.test(cleaned)) return null;
  const naira = Number(cleaned);
  if (!Number.isFinite(naira) || naira < 0) return null;
  return Math.round(100 * naira);
}
