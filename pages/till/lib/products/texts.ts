// How products read on the counter: names, pack names by count, stock and where else it is.
import { formatNaira } from "../money/money";
import { scheduleLabels, type FoundProduct } from "./types";

/** "Paracetamol 500mg tablet": generic name, strength and form in lower case. */
export function productTitle(product: Pick<FoundProduct, "genericName" | "strength" | "form">): string {
  return [product.genericName, product.strength, String(product.form ?? "").toLowerCase()]
    .map((part) => String(part ?? "").trim())
    .filter(Boolean)
    .join(" ");
}

function pluralWord(word: string): string {
  if (/(s|x|ch|sh)$/.test(word)) return `${word}es`;
  if (/[^aeiou]y$/.test(word)) return `${word.slice(0, -1)}ies`;
  return `${word}s`;
}

/** A pack name as it reads before a count: "strip", "strips of 12", "item", "bottles". */
export function packNameFor(name: string, count: number): string {
  const counted = /^(.*) of (\d+)$/i.exec(name);
  if (counted) return `${packNameFor(counted[1]!, count)} of ${counted[2]}`;
  const lower = name.toLowerCase();
  if (lower === "each") return count === 1 ? "item" : "items";
  return count === 1 ? lower : pluralWord(lower);
}

const numberText = (value: number) => new Intl.NumberFormat().format(value);

/** Base units in stock, in the pack stock is counted in: "3 strips 4 tablets". */
export function stockText(product: Pick<FoundProduct, "packs" | "countPackId">, units: number): string {
  const packs = product.packs ?? [];
  const countPack = packs.find((pack) => pack.id === product.countPackId) ?? packs[0];
  if (!countPack) return numberText(units);
  const basePack = packs.find((pack) => pack.units === 1) ?? packs[0]!;
  const say = (count: number, name: string) => `${numberText(count)} ${packNameFor(name, count)}`;
  if (countPack.units <= 1) return say(units, countPack.name);
  const whole = Math.floor(units / countPack.units);
  const rest = units % countPack.units;
  if (whole === 0) return say(rest, basePack.name);
  return rest > 0 ? `${say(whole, countPack.name)} ${say(rest, basePack.name)}` : say(whole, countPack.name);
}

/** Where else the product is: "11–50 at Lekki Phase 1", "none at your branches", or "". */
export function elsewhereText(product: Pick<FoundProduct, "elsewhere" | "otherBranches">): string {
  const elsewhere = product.elsewhere;
  if (elsewhere && elsewhere.branchName) {
    return `${elsewhere.bucketLabel} at ${elsewhere.branchName.replace(/ branch$/i, "")}`;
  }
  return product.otherBranches ? "none at your branches" : "";
}

/** The first pack that can be sold and has a price: the pack a pick puts into the sale. */
export function sellingPack(product: Pick<FoundProduct, "packs">) {
  return (product.packs ?? []).find((pack) => pack.canSell && pack.price && typeof pack.price.priceKobo === "number");
}

/** "₦1,350 / strip of 12", or "No price". */
export function priceText(product: Pick<FoundProduct, "packs">): string {
  const pack = sellingPack(product);
  return pack ? `${formatNaira(pack.price!.priceKobo)} / ${packNameFor(pack.name, 1)}` : "No price";
}

/** The grey line under a result: brand, schedule and "Discontinued", joined by " · ". */
export function productDetails(product: Pick<FoundProduct, "brand" | "schedule" | "status">): string {
  const short = scheduleLabels[product.schedule as keyof typeof scheduleLabels]?.short;
  return [product.brand, short, product.status === "discontinued" ? "Discontinued" : ""].filter(Boolean).join(" · ");
}
