// Small price-list fixtures for the product lookup tests.
import type { PriceList, Product, ProductPack, StockBatch } from "../api/types";

export const strip = (id: string, gtin?: string, priceKobo: number | null = 25_000): ProductPack => ({
  id,
  name: "Strip of 12",
  units: 12,
  canSell: true,
  ...(priceKobo === null ? {} : { price: { priceKobo } }),
  ...(gtin ? { gtin } : {}),
});

export const batch = (batchId: string, units: number, expiresOn = "2026-03-31"): StockBatch => ({
  batchId,
  batchNumber: batchId.toUpperCase(),
  expiresOn,
  locationId: "loc-front",
  locationName: "Front shop",
  units,
});

export function product(id: string, fields: Partial<Product> = {}): Product {
  return {
    id,
    genericName: "Paracetamol",
    strength: "500mg",
    form: "Tablet",
    schedule: "otc",
    department: "medicines",
    status: "active",
    detailsToFinish: false,
    countPackId: `${id}-strip`,
    packs: [strip(`${id}-strip`)],
    stock: [],
    ...fields,
  };
}

/** Paracetamol (2 batches), Coartem (out of stock), a discontinued Panadol, and two sharing a barcode. */
export const priceList: PriceList = {
  asOf: "2025-06-02T09:00:00.000Z",
  products: [
    product("p-para", {
      brand: "Emzor",
      packs: [strip("p-para-strip", "6151100012345")],
      stock: [batch("b-early", 36, "2025-09-30"), batch("b-late", 120, "2026-12-31")],
    }),
    product("p-coartem", {
      genericName: "Artemether/Lumefantrine",
      brand: "Coartem",
      strength: "20/120mg",
      schedule: "pom",
      packs: [strip("p-coartem-strip", "0061511000999")],
      stock: [],
    }),
    product("p-panadol", {
      brand: "Panadol",
      status: "discontinued",
      packs: [strip("p-panadol-strip", "5000000000017")],
      stock: [batch("b-pan", 24)],
    }),
    product("p-ors-a", { genericName: "Oral rehydration salts", packs: [strip("p-ors-a-pk", "6151100077777")], stock: [batch("b-a", 12)] }),
    product("p-ors-b", { genericName: "Oral rehydration salts", packs: [strip("p-ors-b-pk", "6151100077777")], stock: [batch("b-b", 12)] }),
    product("p-thin", {
      genericName: "Ibuprofen",
      packs: [strip("p-thin-strip", undefined, null)],
      stock: [batch("b-thin-1", 5), batch("b-thin-2", 7)],
    }),
  ],
};
