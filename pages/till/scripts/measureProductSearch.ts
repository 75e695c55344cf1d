// Measures the offline product search over the demo's large price list (20,000 products): the
// one-time cost of reading the list into a search index, and the cost of each keystroke after.
// Run from the repository root:  npx tsx pages/till/scripts/measureProductSearch.ts
import { performance } from "node:perf_hooks";
import { buildDemoData, LARGE_PRODUCT_COUNT } from "../../../tools/demo/seed/index.ts";
import type { PriceList } from "../lib/api/types";

// Build settings that Vite puts into the pages; the search itself never calls the back end.
Object.assign(globalThis, { __QUORVIA_API_URL__: "http://localhost:3001", __QUORVIA_RELEASE_TAG__: "measure" });
const { buildPriceIndex, fillPriceIndex, searchPriceIndex } = await import("../lib/products/offlineProducts");

const data = await buildDemoData({ products: LARGE_PRODUCT_COUNT });
const branchId = "br_ikeja";
const today = new Date().toISOString().slice(0, 10);
const stockOf = new Map<string, PriceList["products"][number]["stock"]>();
for (const batch of data.batches) {
  if (batch.branchId !== branchId || batch.units <= 0 || batch.expiresOn < today) continue;
  const list = stockOf.get(batch.productId) ?? [];
  list.push({ batchId: batch.id, batchNumber: batch.batchNumber, expiresOn: batch.expiresOn, locationId: batch.locationId, locationName: "", units: batch.units });
  stockOf.set(batch.productId, list);
}
const priceList: PriceList = {
  asOf: new Date().toISOString(),
  products: data.products.map((product) => ({
    id: product.id,
    genericName: product.genericName,
    ...(product.brand ? { brand: product.brand } : {}),
    strength: product.strength,
    form: product.form,
    schedule: product.schedule,
    department: product.department,
    status: product.status,
    detailsToFinish: product.detailsToFinish,
    countPackId: product.countPackId,
    packs: product.packs.map((pack) => ({
      id: pack.id,
      name: pack.name,
      units: pack.units,
      canSell: pack.canSell,
      ...(pack.priceKobo !== null ? { price: { priceKobo: pack.priceKobo } } : {}),
      ...(pack.gtin ? { gtin: pack.gtin } : {}),
    })),
    stock: stockOf.get(product.id) ?? [],
  })),
};
const json = JSON.stringify(priceList);
const barcode = priceList.products.find((product) => product.packs.some((pack) => pack.gtin))!.packs.find((pack) => pack.gtin)!.gtin!;

const time = (run: () => unknown, times = 1) => {
  const start = performance.now();
  for (let i = 0; i < times; i++) run();
  return (performance.now() - start) / times;
};
const ms = (value: number) => `${value.toFixed(3)} ms`;

const parse = time(() => JSON.parse(json), 5);
const build = time(() => buildPriceIndex(JSON.parse(json) as PriceList), 5) - parse;
// What the first keystroke pays when it comes before the idle-time fill: the texts of the products
// its search reaches. Fresh lists each time, so no earlier search has worked anything out.
const firstSearch = (text: string) => {
  const lists = Array.from({ length: 5 }, () => JSON.parse(json) as PriceList);
  let slowest = 0;
  for (const list of lists) slowest = Math.max(slowest, time(() => searchPriceIndex(buildPriceIndex(list), text, 10)));
  return slowest;
};
const fillStart = performance.now();
const index = buildPriceIndex(JSON.parse(json) as PriceList);
await fillPriceIndex(index);
const fill = performance.now() - fillStart - parse;

/** Types `word` a letter at a time, as the box searches it, and gives the slowest keystroke. */
function typing(word: string): { slowest: number; total: number } {
  index.last = null;
  let slowest = 0;
  let total = 0;
  for (let length = 1; length <= word.length; length++) {
    const took = time(() => searchPriceIndex(index, word.slice(0, length), 10));
    slowest = Math.max(slowest, took);
    total += took;
  }
  return { slowest, total };
}

// Warm up the engine first, then measure.
for (let i = 0; i < 50; i++) typing("paracetamol zzz");

console.log(`products: ${priceList.products.length.toLocaleString()}, JSON: ${(json.length / 1e6).toFixed(1)} MB`);
console.log(`once per page: JSON parse ${ms(parse)} + list of offered products ${ms(build)}; the whole index, filled in idle slices: ${ms(fill)}`);
for (const text of ["pa", "am", "zz", "para 500"]) console.log(`first search "${text}" before the index is filled: ${ms(firstSearch(text))}`);
for (const word of ["paracetamol", "amox", "milo", "coartem", "zzzzzzzz", "xq", "para 500", "paracetamol tab", "amox 250 caps"]) {
  const { slowest, total } = typing(word);
  console.log(`typing "${word}": slowest keystroke ${ms(slowest)}, whole word ${ms(total)}`);
}
const noMatch = time(() => {
  index.last = null;
  searchPriceIndex(index, "qqqq", 10);
}, 200);
console.log(`worst case, fresh text matching nothing (whole list walked): ${ms(noMatch)}`);
const wordsNoMatch = time(() => {
  index.last = null;
  searchPriceIndex(index, "para 500 tab", 10);
}, 200);
console.log(`fresh text of words found only outside the names (whole list walked): ${ms(wordsNoMatch)}`);
console.log(`barcode lookup ${barcode}: ${ms(time(() => searchPriceIndex(index, barcode, 2), 1000))}`);
