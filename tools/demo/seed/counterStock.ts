// Stock arranged for two counter walks, the same on every seed: a product with several batches at
// Ikeja GRA (different expiries and locations, to choose a batch other than the earliest), and one
// that Ikeja GRA has none of while other branches do (to refer the customer to another branch).
import type { Batch, Product } from "../backend/model.ts";
import { addDays } from "./dates.ts";
import { locationsFor } from "./people.ts";

/** Cetirizine 10mg (Zyrtec): three batches at Ikeja GRA. */
export const SEVERAL_BATCHES = { genericName: "Cetirizine", strength: "10mg", brand: "Zyrtec" };
/** Chlorphenamine 4mg (Piriton): none at Ikeja GRA; 11–50 strips at Lekki, 1–10 at Wuse II. */
export const ELSEWHERE_ONLY = { genericName: "Chlorphenamine", strength: "4mg", brand: "Piriton" };

type Wanted = typeof SEVERAL_BATCHES;

const find = (products: Product[], wanted: Wanted) =>
  products.find((p) => p.genericName === wanted.genericName && p.strength === wanted.strength && p.brand === wanted.brand);

/** Replaces the two products' stock at the branches the walks use; other products keep theirs. */
export function arrangeCounterStock(products: Product[], batches: Batch[], today: string): Batch[] {
  const several = find(products, SEVERAL_BATCHES);
  const elsewhere = find(products, ELSEWHERE_ONLY);
  const arranged: Batch[] = [];
  const stripUnits = (product: Product) => product.packs.find((pack) => pack.id === product.countPackId)?.units ?? 1;
  const add = (product: Product, branchId: string, location: number, batchNumber: string, inDays: number, packs: number) =>
    arranged.push({
      id: `bt_walk_${arranged.length + 1}`,
      productId: product.id,
      branchId,
      batchNumber,
      expiresOn: addDays(today, inDays),
      locationId: locationsFor(branchId)[location]!.id,
      units: packs * stripUnits(product),
    });
  if (several) {
    add(several, "br_ikeja", 0, "HLN2404A17", 45, 4);
    add(several, "br_ikeja", 2, "HLN2411C42", 320, 12);
    add(several, "br_ikeja", 0, "HLN2502B08", 610, 6);
  }
  if (elsewhere) {
    add(elsewhere, "br_lekki", 0, "HLN2409D31", 400, 30);
    add(elsewhere, "br_wuse", 0, "HLN2410E12", 380, 4);
  }
  const replaced = (batch: Batch) =>
    (batch.productId === several?.id && batch.branchId === "br_ikeja") ||
    (batch.productId === elsewhere?.id && ["br_ikeja", "br_lekki", "br_wuse"].includes(batch.branchId));
  return [...batches.filter((batch) => !replaced(batch)), ...arranged];
}
