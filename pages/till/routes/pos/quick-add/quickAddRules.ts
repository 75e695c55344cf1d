// The rules of the quick-add form, as plain functions: which rule the entry meets first, the tax
// hint of a department, and the line that the added product becomes.
import type { QuickAddAnswer, TaxCode } from "../../../lib/api/types";
import type { NewCartLine } from "../../../lib/cart";
import { formatNaira, parseNaira } from "../../../lib/money/money";
import { productTitle } from "../../../lib/products";

export const nameMaxLength = 120;
export const priceExampleText = "Enter a price, like 1,350";

export interface QuickAddEntry {
  name: string;
  department: string | null;
  priceText: string;
  managerId: string | null;
  pin: string;
}

/** The price in kobo, null while nothing (or nothing above ₦0) is entered; `error` for a text that is no amount. */
export function readPrice(text: string): { priceKobo: number | null; error: string | null } {
  if (text.trim() === "") return { priceKobo: null, error: null };
  const kobo = parseNaira(text);
  if (kobo === null) return { priceKobo: null, error: priceExampleText };
  return { priceKobo: kobo > 0 ? kobo : null, error: null };
}

/** The first rule the entry does not meet yet, or null when it can be sent. */
export function firstUnmetRule(entry: QuickAddEntry, managerFirstName: string): string | null {
  if (entry.name.trim().length < 2) return "Enter the product name as on the pack.";
  if (!entry.department) return "Select a department.";
  if (readPrice(entry.priceText).priceKobo === null) return "Enter the price.";
  if (!entry.managerId) return "Select the manager approving the price.";
  if (!/^\d{4,6}$/.test(entry.pin)) return `Ask ${managerFirstName} to enter their PIN.`;
  return null;
}

export const taxLabels: Record<TaxCode, string> = { exempt: "VAT exempt", vat_7_5: "VAT 7.5%" };

/** What tax the product will carry: its department's usual one, else chosen on the product. */
export function taxHint(department: { label: string; usualTax?: string | null }): string {
  const usual = taxLabels[department.usualTax as TaxCode];
  return usual
    ? `Tax: ${usual} (${department.label} usual). Change it later on the product.`
    : "Tax: chosen on the product. Change it later on the product.";
}

export const addButtonText = (priceKobo: number | null) =>
  priceKobo === null ? "Add with Manager PIN" : `Add with Manager PIN · ${formatNaira(priceKobo)}`;

/**
 * The sale line of a quick-added product: one item of its one pack, marked as details to finish.
 * What the cashier entered stands in for anything the answer leaves out.
 */
export function quickAddedLine(answer: QuickAddAnswer, entered: { name: string; department: string; priceKobo: number }): NewCartLine {
  const pack = answer?.packs?.[0];
  if (!answer?.id || !pack?.id) throw new Error("The product was added, but not to this sale. Scan it again to sell it.");
  return {
    productId: answer.id,
    packId: pack.id,
    name: productTitle(answer) || entered.name.trim(),
    packName: pack.name || "Each",
    packUnits: 1,
    unitPriceKobo: pack.price?.priceKobo ?? entered.priceKobo,
    department: answer.department || entered.department,
    detailsToFinish: true,
  };
}
