// One table of name searches that both the offline search (offlineProducts.test.ts) and the demo
// back end's product search (tools/demo/product-search.test.ts) must answer alike, over the same
// small catalogue. Nothing here imports from the pages, so the demo's tests can use it as it is.

export interface CatalogueEntry {
  id: string;
  genericName: string;
  brand?: string;
  strength: string;
  form: string;
  packNames: string[];
}

/** In catalogue order. The vitamin C comes first so that ranking, not order, puts it last. */
export const searchCatalogue: CatalogueEntry[] = [
  { id: "vitc", genericName: "Ascorbic Acid", strength: "1500mg", form: "Effervescent tablet", packNames: ["Tube of 10"] },
  { id: "syrup-calpol", genericName: "Paracetamol", brand: "Calpol", strength: "120mg/5ml", form: "Syrup", packNames: ["Bottle of 100ml"] },
  { id: "syrup-emzor", genericName: "Paracetamol", brand: "Emzor Paracetamol Syrup", strength: "250mg/5ml", form: "Suspension", packNames: ["Bottle of 60ml"] },
  { id: "tab-panadol", genericName: "Paracetamol", brand: "Panadol", strength: "500mg", form: "Tablet", packNames: ["Strip of 12", "Pack of 96"] },
  { id: "cap-emzor", genericName: "Paracetamol", brand: "Emzor Paracetamol", strength: "500mg", form: "Caplet", packNames: ["Strip of 12"] },
  { id: "para-caff", genericName: "Paracetamol and Caffeine", brand: "Panadol Extra", strength: "500mg/65mg", form: "Tablet", packNames: ["Strip of 12"] },
  { id: "ibu", genericName: "Ibuprofen", brand: "Nurofen", strength: "400mg", form: "Tablet", packNames: ["Strip of 12"] },
  { id: "purify", genericName: "Water purification tablets", strength: "67mg", form: "Tablet", packNames: ["Tube of 20"] },
];

export interface NameSearchCase {
  name: string;
  text: string;
  limit: number;
  /** Ids of the products found, best first. */
  found: string[];
}

const paracetamolTablets = ["tab-panadol", "cap-emzor", "para-caff"];

export const nameSearchCases: NameSearchCase[] = [
  { name: "one word in the name: catalogue order", text: "paracetamol", limit: 10, found: ["syrup-calpol", "syrup-emzor", ...paracetamolTablets] },
  { name: "a name and a strength", text: "paracetamol 500", limit: 10, found: paracetamolTablets },
  { name: "the start of a name and a strength", text: "para 500", limit: 10, found: paracetamolTablets },
  { name: "words in any order, any case, extra spaces", text: "  500   PARA ", limit: 10, found: paracetamolTablets },
  { name: "a name and the start of a form", text: "paracetamol tab", limit: 10, found: ["tab-panadol", "para-caff"] },
  { name: "a brand and a strength", text: "emzor 500", limit: 10, found: ["cap-emzor"] },
  { name: "a name and a brand", text: "paracetamol panadol", limit: 10, found: ["tab-panadol", "para-caff"] },
  { name: "a name and a pack", text: "para 96", limit: 10, found: ["tab-panadol"] },
  { name: "a phrase of the name", text: "paracetamol and", limit: 10, found: ["para-caff"] },
  { name: "every word must match", text: "paracetamol syrup tab", limit: 10, found: [] },
  { name: "nothing matches", text: "zzz", limit: 10, found: [] },
  { name: "word starts before words found inside others", text: "500", limit: 10, found: [...paracetamolTablets, "vitc"] },
  { name: "ranked before the limit cuts", text: "500", limit: 2, found: ["tab-panadol", "cap-emzor"] },
  { name: "the phrase in a name first, then word starts", text: "tablet", limit: 10, found: ["purify", "vitc", "tab-panadol", "para-caff", "ibu"] },
  { name: "the phrase in a name first, within the limit", text: "tablet", limit: 2, found: ["purify", "vitc"] },
  { name: "words found only inside other words", text: "cetamol 00", limit: 10, found: ["syrup-calpol", "tab-panadol", "cap-emzor", "para-caff"] },
];
