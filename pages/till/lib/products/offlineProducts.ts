// Product search and batch allocation over the price list saved for offline selling. These stand
// in for the back end's search and batch picks when it cannot be reached.
//
// A branch's price list can hold 20,000 products and reading it from the native store means a
// round trip and a large JSON parse, so it is read once per page and kept in memory as a search
// index; the counter starts that read as soon as it shows offline (warmPriceIndex). The index
// itself is filled in small slices while the page is idle, and a search that comes first works out
// the searchable text of just the products it reaches, so the first keystroke never waits for the
// whole list to be indexed. Each keystroke then only walks strings that are already lower-cased.
// A search that extends the previous text (the usual case while typing) only rechecks the products
// the previous search matched, plus the part of the list it had not reached. How a text matches and
// ranks is shared with the back end's search (nameMatch).
import { ApiError } from "../api/ApiError";
import type { PriceList, Product, ProductPack } from "../api/types";
import { offlineCache } from "../offline/offlineCache";
import { readStoredSession } from "../session/sessionStore";
import { measureSince } from "../timing/timing";
import { bestMatches, matchRank, narrows, NO_MATCH, productText, typedText, type ProductText, type TypedText } from "./nameMatch";
import type { FoundProduct, PackPicks, PackRequest } from "./types";

export const noPriceListText = "This till has no price list yet. Connect once so it can be saved for offline use.";
export const unknownPackText = "A product in the sale isn’t in this till’s price list.";
export const noBatchText = (genericName: string) => `${genericName} has no batch on this till to sell from.`;

interface LastSearch {
  text: TypedText;
  /** Every position below `scannedTo`, in list order, whose product matches `text`. */
  matches: number[];
  scannedTo: number;
}

export interface PriceIndex {
  list: PriceList;
  /** Products that may be offered (not discontinued), in price-list order. */
  offered: Product[];
  /** The searchable text of each offered product, worked out when first needed (see textAt). */
  texts: (ProductText | undefined)[];
  /** Offered products by pack barcode without leading zeros; complete once `packsIndexed`. */
  byBarcode: Map<string, Product[]>;
  /** Every pack of the list with its product, discontinued ones included; complete once `packsIndexed`. */
  packs: Map<string, { product: Product; pack: ProductPack }>;
  packsIndexed: boolean;
  last: LastSearch | null;
}

const withoutLeadingZeros = (digits: string) => digits.replace(/^0+/, "");

const productsOf = (list: PriceList): unknown[] => (Array.isArray(list.products) ? list.products : []);
const isProduct = (product: unknown): product is Product => !!product && typeof product === "object";

/**
 * The index of `list`, ready to search. Only the list of offered products is made here; the rest
 * is filled in as searches need it, or by fillPriceIndex.
 */
export function buildPriceIndex(list: PriceList): PriceIndex {
  const offered = productsOf(list).filter((product): product is Product => isProduct(product) && product.status !== "discontinued");
  return { list, offered, texts: new Array(offered.length), byBarcode: new Map(), packs: new Map(), packsIndexed: false, last: null };
}

/** The searchable text of the offered product at `position`, worked out once. */
function textAt(index: PriceIndex, position: number): ProductText {
  return (index.texts[position] ??= productText(index.offered[position]!));
}

/** Indexes every pack of the list by id and by barcode, once. */
function indexPacks(index: PriceIndex): void {
  if (index.packsIndexed) return;
  for (const product of productsOf(index.list)) {
    if (!isProduct(product)) continue;
    const productPacks = Array.isArray(product.packs) ? product.packs : [];
    for (const pack of productPacks) index.packs.set(pack.id, { product, pack });
    if (product.status === "discontinued") continue;
    for (const pack of productPacks) {
      if (typeof pack.gtin !== "string" || pack.gtin === "") continue;
      const key = withoutLeadingZeros(pack.gtin);
      const found = index.byBarcode.get(key);
      if (!found) index.byBarcode.set(key, [product]);
      else if (found[found.length - 1] !== product) found.push(product);
    }
  }
  index.packsIndexed = true;
}

/** How many products' texts one idle slice works out: a few milliseconds of work. */
const textsPerSlice = 1_000;

const nextIdleMoment = () =>
  new Promise<void>((resolve) => {
    if (typeof requestIdleCallback === "function") requestIdleCallback(() => resolve(), { timeout: 50 });
    else setTimeout(resolve, 0);
  });

/**
 * Fills the rest of `index` a slice at a time, giving way to the page (keystrokes, drawing)
 * between slices. Searches may run meanwhile: each slice only adds what they would work out.
 */
export async function fillPriceIndex(index: PriceIndex): Promise<void> {
  const began = performance.now();
  for (let start = 0; start < index.offered.length; start += textsPerSlice) {
    await nextIdleMoment();
    const end = Math.min(index.offered.length, start + textsPerSlice);
    for (let position = start; position < end; position++) textAt(index, position);
  }
  await nextIdleMoment();
  indexPacks(index);
  measureSince("quorvia:price-list-filled", began);
}

const held = new Map<string, Promise<PriceIndex | null>>();

async function readIndex(branchId: string): Promise<PriceIndex | null> {
  try {
    const start = performance.now();
    const list = await offlineCache.priceList.get(branchId);
    measureSince("quorvia:price-list-read", start);
    if (!list || typeof list !== "object") return null;
    const indexStart = performance.now();
    const index = buildPriceIndex(list);
    measureSince("quorvia:price-list-index", indexStart);
    void fillPriceIndex(index).catch(() => undefined);
    return index;
  } catch {
    return null;
  }
}

/**
 * The branch's price list as a search index, or null when none is saved. It is read once per page:
 * the list only changes when the signed-in frame refreshes it, which needs the connection, so the
 * indexes are forgotten whenever the browser comes back online. Call it early (when the counter
 * opens offline) to take the one-time read off the first keystroke.
 */
export function priceIndex(branchId: string): Promise<PriceIndex | null> {
  let index = held.get(branchId);
  if (!index) {
    index = readIndex(branchId);
    held.set(branchId, index);
  }
  return index;
}

/**
 * Starts reading the branch's price list into an index when the page is offline, so that it is
 * ready, or nearly, by the time the first search comes. Online the back end searches instead.
 */
export function warmPriceIndex(branchId: string | undefined): void {
  if (!branchId || typeof navigator === "undefined" || navigator.onLine) return;
  void priceIndex(branchId);
}

/**
 * warmPriceIndex for the signed-in person's branch, for a page that searches to call as it starts:
 * the store's answer then travels while the page draws its first screen, instead of after it.
 */
export function warmPriceIndexEarly(): void {
  warmPriceIndex(readStoredSession().session?.branch?.id ?? undefined);
}

/** Forgets every price list read so far, so the next search reads the store again. */
export function forgetPriceIndexes(): void {
  held.clear();
}

if (typeof window !== "undefined") window.addEventListener("online", forgetPriceIndexes);

function found(product: Product): FoundProduct {
  const stock = Array.isArray(product.stock) ? product.stock : [];
  return { ...product, availableUnits: stock.reduce((sum, batch) => sum + (Number(batch.units) || 0), 0) };
}

function searchByText(index: PriceIndex, text: TypedText, limit: number): Product[] {
  if (limit <= 0) return [];
  const { offered } = index;
  const matches: number[] = [];
  const ranks: number[] = [];
  let bestFound = 0;
  let scannedTo = 0;
  /** Ranks one product; true once `limit` products of the best rank are found, which ends the walk. */
  const consider = (position: number) => {
    const rank = matchRank(textAt(index, position), text);
    scannedTo = position + 1;
    if (rank === NO_MATCH) return false;
    matches.push(position);
    ranks.push(rank);
    if (rank === 0) bestFound += 1;
    return bestFound >= limit;
  };
  let done = false;
  const previous = index.last;
  if (previous && narrows(text, previous.text)) {
    // Whatever matches the new text matched the previous one, so below `scannedTo` only the
    // previous matches need checking again.
    for (const position of previous.matches) if ((done = consider(position))) break;
    if (!done) scannedTo = previous.scannedTo;
  }
  for (let position = scannedTo; !done && position < offered.length; position++) done = consider(position);
  index.last = { text, matches, scannedTo };
  return bestMatches(matches.keys(), (at) => ranks[at]!, limit).map((at) => offered[matches[at]!]!);
}

/** Finds products by a pack's barcode in `index`, or by the words typed. Exposed for measuring. */
export function searchPriceIndex(index: PriceIndex, text: string, limit: number): FoundProduct[] {
  const wanted = text.trim().toLowerCase();
  if (/^\d{8,14}$/.test(wanted)) {
    indexPacks(index);
    return (index.byBarcode.get(withoutLeadingZeros(wanted)) ?? []).map(found);
  }
  return searchByText(index, typedText(wanted), Math.max(0, limit)).map(found);
}

/**
 * The offline product search. A text of 8 to 14 digits is a barcode and finds every product with
 * a pack of that barcode, whatever `limit` says; any other text finds the `limit` products that
 * match it best, each word in some field (see nameMatch). Never fails: without a price list it
 * finds nothing.
 */
export async function searchOfflineProducts(branchId: string, text: string, limit: number): Promise<FoundProduct[]> {
  const start = performance.now();
  try {
    const index = await priceIndex(branchId);
    return index ? searchPriceIndex(index, text, limit) : [];
  } catch {
    return [];
  } finally {
    measureSince("quorvia:offline-search", start);
  }
}

/**
 * Which cached batches each pack of a sale takes, in the price list's batch order (earliest expiry
 * first). Cached stock is only what the till last saw, so a sale is never refused for lack of it:
 * packs beyond it are booked on the last batch picked. Fails, with the first failing pack, only
 * when there is no price list, a pack is not in it, or its product has no batch at all.
 */
export async function allocateOfflineBatches(branchId: string, lines: readonly PackRequest[]): Promise<PackPicks[]> {
  const index = await priceIndex(branchId).catch(() => null);
  if (!index) throw new ApiError("no_price_list", noPriceListText);
  indexPacks(index);
  return lines.map(({ packId, qty }) => {
    const entry = index.packs.get(packId);
    if (!entry) throw new ApiError("unknown_pack", unknownPackText, { packId });
    const { product, pack } = entry;
    const stock = Array.isArray(product.stock) ? product.stock : [];
    const first = stock[0];
    if (!first) throw new ApiError("no_batch", noBatchText(product.genericName), { packId });
    const packUnits = Math.max(1, Number(pack.units) || 1);
    const picks: PackPicks["picks"] = [];
    let needed = qty;
    for (const batch of stock) {
      if (needed <= 0) break;
      const take = Math.min(needed, Math.floor((Number(batch.units) || 0) / packUnits));
      if (take <= 0) continue;
      picks.push({ ...pickOf(batch), qty: take });
      needed -= take;
    }
    if (needed > 0) {
      const last = picks[picks.length - 1];
      if (last) last.qty += needed;
      else picks.push({ ...pickOf(first), qty: needed });
    }
    return { packId, productId: product.id, unitPriceKobo: pack.price?.priceKobo ?? null, picks };
  });
}

function pickOf(batch: Product["stock"][number]) {
  const { batchId, batchNumber, expiresOn, locationId, locationName } = batch;
  return { batchId, batchNumber, expiresOn, locationId, locationName };
}
