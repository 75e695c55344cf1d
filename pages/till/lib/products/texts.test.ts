import { describe, expect, it } from "vitest";
import type { ProductPack } from "../api/types";
import { elsewhereText, packNameFor, priceText, productDetails, stockText } from "./texts";

describe("packNameFor", () => {
  it.each([
    ["Strip", 1, "strip"],
    ["Strip", 2, "strips"],
    ["Box", 3, "boxes"],
    ["Pouch", 2, "pouches"],
    ["Sachet", 0, "sachets"],
    ["Bottle", 2, "bottles"],
    ["Tray", 2, "trays"],
    ["Bandage roll", 2, "bandage rolls"],
    ["Cavity", 2, "cavities"],
    ["Strip of 12", 1, "strip of 12"],
    ["Box of 10", 4, "boxes of 10"],
    ["Each", 1, "item"],
    ["each", 5, "items"],
  ])("%s × %i → %s", (name, count, expected) => expect(packNameFor(name, count)).toBe(expected));
});

describe("stockText", () => {
  const packs: ProductPack[] = [
    { id: "tab", name: "Tablet", units: 1, canSell: true },
    { id: "strip", name: "Strip of 12", units: 12, canSell: true },
  ];
  it.each([
    ["whole count packs", "strip", 24, "2 strips of 12"],
    ["whole and rest", "strip", 13, "1 strip of 12 1 tablet"],
    ["only the rest", "strip", 5, "5 tablets"],
    ["a count pack of one unit", "tab", 1500, "1,500 tablets"],
    ["an unknown count pack: the first pack", "gone", 3, "3 tablets"],
  ])("%s", (_, countPackId, units, expected) => {
    expect(stockText({ packs, countPackId }, units)).toBe(expected);
  });
});

describe("row texts", () => {
  it.each([
    [{ elsewhere: { bucketLabel: "11–50", branchName: "Lekki Phase 1 BRANCH" } }, "11–50 at Lekki Phase 1"],
    [{ elsewhere: null, otherBranches: true }, "none at your branches"],
    [{ otherBranches: false }, ""],
  ])("elsewhere %j → %s", (product, expected) => expect(elsewhereText(product)).toBe(expected));

  it.each([
    [[{ id: "a", name: "Tablet", units: 1, canSell: false, price: { priceKobo: 100 } }, { id: "b", name: "Strip of 12", units: 12, canSell: true, price: { priceKobo: 135_000 } }], "₦1,350 / strip of 12"],
    [[{ id: "a", name: "Tablet", units: 1, canSell: true }], "No price"],
  ])("price of %j", (packs, expected) => expect(priceText({ packs })).toBe(expected));

  it.each([
    [{ brand: "Emzor", schedule: "pom", status: "discontinued" }, "Emzor · POM · Discontinued"],
    [{ schedule: "otc", status: "active" }, "OTC"],
  ])("details of %j", (product, expected) => expect(productDetails(product)).toBe(expected));
});
