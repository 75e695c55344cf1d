import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../api/ApiError";
import { sessionKey } from "../session/sessionStore";
import { api, useFakeBackEnd } from "../test/backEnd";
import { makeSession } from "../test/fixtures";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import {
  allocateOfflineBatches,
  buildPriceIndex,
  fillPriceIndex,
  forgetPriceIndexes,
  noPriceListText,
  searchOfflineProducts,
  searchPriceIndex,
  unknownPackText,
  warmPriceIndex,
  warmPriceIndexEarly,
} from "./offlineProducts";
import { nameSearchCases, searchCatalogue } from "./nameSearchCases";
import { lookUpBarcode, pickSaleBatches, searchProductsByName } from "./productSearch";
import { priceList, product, strip } from "./testProducts";

const server = useFakeBackEnd();
const branch = "br-ikeja";
let shell: FakeShell;

beforeEach(() => {
  forgetPriceIndexes();
  shell = installFakeShell();
  shell.stores.cache.set(`prices:${branch}`, priceList);
});

const ids = (products: Array<{ id: string }>) => products.map((found) => found.id);
const offline = () => HttpResponse.error();

describe("offline product search", () => {
  it.each([
    ["a name, any case", "PARA", 10, ["p-para"]],
    ["a brand", "coartem", 10, ["p-coartem"]],
    ["a barcode as stored", "6151100012345", 10, ["p-para"]],
    ["a barcode with the leading zero of its GTIN", "06151100012345", 10, ["p-para"]],
    ["a stored barcode with leading zeros, scanned without", "61511000999", 10, ["p-coartem"]],
    ["a barcode two products share: both, beyond the limit", "6151100077777", 1, ["p-ors-a", "p-ors-b"]],
    ["9 to 11 digits are compared as a barcode", "615110001", 10, []],
    ["no match", "zzz", 10, []],
    ["a discontinued product by name", "panadol", 10, []],
    ["a discontinued product by barcode", "5000000000017", 10, []],
    ["the limit, in price-list order", "", 2, ["p-para", "p-coartem"]],
  ])("%s", async (_, text, limit, expected) => {
    expect(ids(await searchOfflineProducts(branch, text, limit))).toEqual(expected);
  });

  it("keeps an out-of-stock product, with no units available, and sums the batches of the others", async () => {
    const found = await searchOfflineProducts(branch, "", 10);
    const units = Object.fromEntries(found.map((item) => [item.id, item.availableUnits]));
    expect(units).toMatchObject({ "p-para": 156, "p-coartem": 0, "p-thin": 12 });
  });

  it("finds nothing, without failing, when the till has no price list or it cannot be read", async () => {
    expect(await searchOfflineProducts("br-lekki", "para", 10)).toEqual([]);
    forgetPriceIndexes();
    shell.fail("store_get", { code: "store_failed", message: "x" });
    expect(await searchOfflineProducts("br-lekki", "para", 10)).toEqual([]);
  });

  it("reads the price list from the store once, not on every keystroke", async () => {
    for (const text of ["p", "pa", "par", "para"]) await searchOfflineProducts(branch, text, 10);
    expect(shell.commandsCalled().filter((command) => command === "store_get")).toHaveLength(1);
  });

  // Typing narrows the last search instead of scanning again; it must find what a fresh scan finds.
  it.each([
    [["a", "ab", "abc"]],
    [["b", "ab", "zab"]],
    [["ab", "a", "ab"]],
    [["", "c", "c1", "c19"]],
    [["a", "a ", "a 5", "a 50", "a 500"]],
    [["c1", "c1 t", "c1 ta", "zab c1 ta"]],
    [["ab 5", "ab", "ab 50"]],
  ])("narrowing while typing %j finds what a fresh search finds", (texts) => {
    const names = ["abc", "xab", "ab", "zab", "bca", "c19", "c1", "aab", "abcabc", "c190"];
    const strengths = ["500mg", "50mg", "1500mg", "5ml"];
    const forms = ["Tablet", "Capsule", "Syrup"];
    const list = {
      asOf: "",
      products: names.map((name, at) =>
        product(`p${at}`, { genericName: name, strength: strengths[at % strengths.length]!, form: forms[at % forms.length]! }),
      ),
    };
    const typing = buildPriceIndex(list);
    for (const text of texts) {
      const fresh = buildPriceIndex(list);
      for (const limit of [2, 10]) {
        expect(ids(searchPriceIndex(typing, text, limit))).toEqual(ids(searchPriceIndex(fresh, text, limit)));
        fresh.last = null;
      }
    }
  });
});

describe("the price index, filled while the page is idle", () => {
  afterEach(() => vi.restoreAllMocks());

  it("answers a search before it is filled as it does once filled", async () => {
    const filled = buildPriceIndex(priceList);
    await fillPriceIndex(filled);
    expect(filled.texts.every(Boolean)).toBe(true);
    expect(filled.packsIndexed).toBe(true);
    for (const text of ["para", "coartem", "6151100012345", "61511000999", "", "zzz", "tab"]) {
      const fresh = buildPriceIndex(priceList);
      expect(ids(searchPriceIndex(fresh, text, 10)), text).toEqual(ids(searchPriceIndex(filled, text, 10)));
    }
  });

  it("is read once the counter shows offline, and not online", async () => {
    const online = vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
    warmPriceIndex(branch);
    expect(shell.commandsCalled()).not.toContain("store_get");
    online.mockReturnValue(false);
    warmPriceIndex(branch);
    warmPriceIndex(undefined);
    await vi.waitFor(() => expect(shell.commandsCalled().filter((command) => command === "store_get")).toHaveLength(1));
    expect(ids(await searchOfflineProducts(branch, "para", 10))).toEqual(["p-para"]);
    expect(shell.commandsCalled().filter((command) => command === "store_get")).toHaveLength(1);
  });

  it.each([
    ["the signed-in person's branch", () => localStorage.setItem(sessionKey, JSON.stringify({ session: makeSession({ branchId: branch }), locked: false })), [`prices:${branch}`]],
    ["nothing without a person signed in", () => undefined, []],
    ["nothing for a person without a branch", () => sessionStorage.setItem(sessionKey, JSON.stringify({ session: makeSession({ branchId: null }), locked: false })), []],
  ])("is read, as the counter's page starts offline, for %s", async (_name, signIn, keysRead) => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    signIn();
    try {
      warmPriceIndexEarly();
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(shell.calls.filter((call) => call.command === "store_get").map((call) => call.args.key)).toEqual(keysRead);
    } finally {
      localStorage.removeItem(sessionKey);
      sessionStorage.removeItem(sessionKey);
    }
  });

  it("picks batches before the index is filled", async () => {
    const [line] = await allocateOfflineBatches(branch, [{ packId: priceList.products[0]!.packs[0]!.id, qty: 1 }]);
    expect(line?.productId).toBe(priceList.products[0]!.id);
  });
});

describe("offline name search, by the table shared with the back end's search", () => {
  const catalogue = {
    asOf: "",
    products: searchCatalogue.map(({ id, packNames, ...names }) =>
      product(id, { ...names, packs: packNames.map((name, at) => ({ ...strip(`${id}-${at}`), name })) }),
    ),
  };

  it.each(nameSearchCases)("$name: “$text”, limit $limit", async ({ text, limit, found }) => {
    shell.stores.cache.set("prices:br-table", catalogue);
    expect(ids(await searchOfflineProducts("br-table", text, limit))).toEqual(found);
  });
});

describe("offline batch allocation", () => {
  const pick = (batchId: string, qty: number) => expect.objectContaining({ batchId, qty });

  it.each([
    ["earliest-expiry batch first", "p-para-strip", 2, [pick("b-early", 2)]],
    ["a quantity that spans batches", "p-para-strip", 5, [pick("b-early", 3), pick("b-late", 2)]],
    ["more than the cached stock: the rest on the last batch", "p-para-strip", 20, [pick("b-early", 3), pick("b-late", 17)]],
    ["batches each under one pack: all on the first batch", "p-thin-strip", 2, [pick("b-thin-1", 2)]],
    ["a discontinued product still in the list", "p-panadol-strip", 1, [pick("b-pan", 1)]],
  ])("%s", async (_, packId, qty, picks) => {
    const [line] = await allocateOfflineBatches(branch, [{ packId, qty }]);
    expect(line!.picks).toEqual(picks);
  });

  it("gives each pack its product, its price, and batch details", async () => {
    const lines = await allocateOfflineBatches(branch, [
      { packId: "p-para-strip", qty: 1 },
      { packId: "p-thin-strip", qty: 1 },
    ]);
    expect(lines).toEqual([
      {
        packId: "p-para-strip",
        productId: "p-para",
        unitPriceKobo: 25_000,
        picks: [{ batchId: "b-early", batchNumber: "B-EARLY", expiresOn: "2025-09-30", locationId: "loc-front", locationName: "Front shop", qty: 1 }],
      },
      expect.objectContaining({ packId: "p-thin-strip", productId: "p-thin", unitPriceKobo: null }),
    ]);
  });

  it.each([
    ["no price list", "br-lekki", [{ packId: "p-para-strip", qty: 1 }], "no_price_list", noPriceListText],
    ["a pack not in the list", branch, [{ packId: "p-para-strip", qty: 1 }, { packId: "nope", qty: 1 }], "unknown_pack", unknownPackText],
    ["a product with no batch", branch, [{ packId: "p-coartem-strip", qty: 1 }], "no_batch", "Artemether/Lumefantrine has no batch on this till to sell from."],
  ])("fails with %s", async (_, branchId, lines, code, message) => {
    await expect(allocateOfflineBatches(branchId, lines)).rejects.toMatchObject({ code, message });
  });

  it("does not change the cached stock it allocates from", async () => {
    await allocateOfflineBatches(branch, [{ packId: "p-para-strip", qty: 20 }]);
    const [again] = await allocateOfflineBatches(branch, [{ packId: "p-para-strip", qty: 20 }]);
    expect(again!.picks).toEqual([pick("b-early", 3), pick("b-late", 17)]);
  });
});

describe("online first, the cached price list when the back end cannot be reached", () => {
  const online = [{ ...product("p-online", { stock: undefined as never }), availableUnits: 24 }];

  it.each([
    ["answers", () => HttpResponse.json(online), ["p-online"]],
    ["is not reached", offline, ["p-para"]],
  ])("name search when the back end %s", async (_, answer, expected) => {
    server.use(http.get(api("/products"), answer));
    expect(ids(await searchProductsByName("para", { sessionBranchId: branch }))).toEqual(expected);
  });

  it("name search offline uses the branch asked for before the session's", async () => {
    shell.stores.cache.set("prices:br-lekki", { asOf: "", products: [product("p-lekki")] });
    server.use(http.get(api("/products"), offline));
    expect(ids(await searchProductsByName("para", { branchId: "br-lekki", sessionBranchId: branch }))).toEqual(["p-lekki"]);
  });

  it("name search passes on a back-end failure other than offline", async () => {
    server.use(http.get(api("/products"), () => HttpResponse.json({ code: "no_branch", message: "Choose a branch." }, { status: 409 })));
    await expect(searchProductsByName("para", { sessionBranchId: branch })).rejects.toBeInstanceOf(ApiError);
  });

  it.each([
    ["answers", () => HttpResponse.json(online), ["p-online"]],
    ["is not reached", offline, ["p-para"]],
    ["refuses", () => HttpResponse.json({ code: "not_at_this_branch", message: "No." }, { status: 403 }), []],
  ])("barcode lookup when the back end %s", async (_, answer, expected) => {
    let asked: URLSearchParams | undefined;
    server.use(
      http.get(api("/products"), ({ request }) => {
        asked = new URL(request.url).searchParams;
        return answer();
      }),
    );
    expect(ids(await lookUpBarcode("06151100012345", { sessionBranchId: branch }))).toEqual(expected);
    expect(asked?.get("search")).toBe("6151100012345");
    expect(asked?.get("limit")).toBe("2");
  });

  it.each([
    ["answers", () => HttpResponse.json({ lines: [{ packId: "p-para-strip", productId: "p-para", unitPriceKobo: 1, picks: [] }] }), []],
    ["is not reached", offline, [expect.objectContaining({ batchId: "b-early", qty: 1 })]],
  ])("batch picks when the back end %s", async (_, answer, picks) => {
    server.use(http.post(api("/sales/pick"), answer));
    const [line] = await pickSaleBatches(branch, [{ packId: "p-para-strip", qty: 1 }]);
    expect(line!.picks).toEqual(picks);
  });

  it("batch picks keep the back end's out-of-stock failure: no cached stock stands in for it", async () => {
    server.use(
      http.post(api("/sales/pick"), () =>
        HttpResponse.json({ code: "out_of_stock", message: "Only 1 in stock.", details: { packId: "p-para-strip", available: 1 } }, { status: 409 }),
      ),
    );
    await expect(pickSaleBatches(branch, [{ packId: "p-para-strip", qty: 5 }])).rejects.toMatchObject({
      code: "out_of_stock",
      details: { packId: "p-para-strip", available: 1 },
    });
  });
});
