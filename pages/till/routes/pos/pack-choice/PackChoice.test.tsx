import { screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useFakeBackEnd } from "../../../lib/test/backEnd";
import type { FakeShell } from "../../../lib/test/fakeShell";
import { batch, priceList, product, strip } from "../../../lib/products/testProducts";
import { goOffline, prepareTill, showSale, storedCart } from "../../../lib/test/saleScreen";
import { PointOfSale } from "../PointOfSale";
import { scannedPack, sellablePacks } from "./packs";

const server = useFakeBackEnd();
let shell: FakeShell;

/** Loratadine by the strip (the usual pack), by the box, and by the tablet without a price. */
const loratadine = product("p-lora", {
  genericName: "Loratadine",
  strength: "10mg",
  countPackId: "p-lora-strip",
  packs: [
    { ...strip("p-lora-strip", "6151118000339", 65_000), name: "Strip of 10", units: 10 },
    { id: "p-lora-tab", name: "Tablet", units: 1, canSell: true },
    { id: "p-lora-box", name: "Box of 100", units: 100, canSell: true, price: { priceKobo: 605_000 }, gtin: "6151118000346" },
  ],
  stock: [batch("b-lora", 60)],
});

beforeEach(async () => {
  shell = await prepareTill();
  shell.stores.cache.set("prices:br-ikeja", { ...priceList, products: [...priceList.products, loratadine] });
  goOffline(server, shell);
});
afterEach(() => vi.restoreAllMocks());

describe("which pack goes into the sale", () => {
  it.each([
    ["no barcode", undefined, undefined],
    ["the strip's barcode", "06151118000339", "p-lora-strip"],
    ["the box's barcode", "06151118000346", "p-lora-box"],
    ["a barcode of no sellable pack", "06151118000001", undefined],
  ])("a scan of %s names its pack", (_case, gtin, packId) => {
    expect(scannedPack(loratadine, gtin)?.id).toBe(packId);
  });

  it("offers only the sellable priced packs, the usual one first", () => {
    expect(sellablePacks(loratadine).map((pack) => pack.id)).toEqual(["p-lora-strip", "p-lora-box"]);
  });

  it.each([
    ["Enter takes the usual pack", "{Enter}", { packId: "p-lora-strip", unitPriceKobo: 65_000 }],
    ["ArrowDown then Enter takes the next", "{ArrowDown}{Enter}", { packId: "p-lora-box", unitPriceKobo: 605_000 }],
  ])("a searched product with several packs asks which: %s", async (_case, keys, line) => {
    const { user, box } = await showSale(<PointOfSale />);
    await user.type(box, "lora");
    await user.click(await screen.findByRole("option", { name: /Loratadine/ }));
    const dialog = await screen.findByRole("dialog", { name: "Choose a Pack" });
    // A box of 100 is more than the 60 tablets here: the cashier sees it before choosing.
    expect(within(dialog).getByRole("button", { name: /Box of 100/ }).textContent).toBe("Box of 100₦6,050Not in stock here");
    expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: /Strip of 10/ }));
    await user.keyboard(keys);
    await waitFor(() => expect(storedCart().lines).toMatchObject([{ ...line, name: "Loratadine 10mg tablet" }]));
    if (line.packId === "p-lora-box") expect(await screen.findByRole("dialog", { name: "Loratadine 10mg not in stock here" })).toBeTruthy();
    else await waitFor(() => expect(document.activeElement).toBe(box));
  });

  it.each([
    ["a strip", "6151118000339", { packId: "p-lora-strip" }],
    // Not enough tablets here for a box: it goes in as the box, not in stock.
    ["a box", "6151118000346", { packId: "p-lora-box", unavailable: true }],
  ])("a scanned %s goes in as itself, without asking", async (_case, barcode, line) => {
    const { user, box } = await showSale(<PointOfSale />);
    await user.type(box, `${barcode}{Enter}`);
    await waitFor(() => expect(storedCart().lines).toMatchObject([line]));
    expect(screen.queryByRole("dialog", { name: "Choose a Pack" })).toBeNull();
  });

  it("Escape adds nothing", async () => {
    const { user, box } = await showSale(<PointOfSale />);
    await user.type(box, "lora");
    await user.click(await screen.findByRole("option", { name: /Loratadine/ }));
    await screen.findByRole("dialog", { name: "Choose a Pack" });
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog", { name: "Choose a Pack" })).toBeNull();
    expect(storedCart().lines).toEqual([]);
    await waitFor(() => expect(document.activeElement).toBe(box));
  });
});
