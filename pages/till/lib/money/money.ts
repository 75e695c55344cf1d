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

/**
 * An amount as the till writes it into an input: plain naira, with two decimals only when there
 * are kobo ("1350.50"), else without ("1350"), so that it reads back through `parseNaira`.
 */
export function nairaInputText(kobo: number): string {
  const naira = Math.floor(kobo / 100);
  const rest = kobo - naira * 100;
  return rest === 0 ? String(naira) : `${naira}.${String(rest).padStart(2, "0")}`;
}
