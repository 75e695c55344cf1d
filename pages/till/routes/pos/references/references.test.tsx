import { screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse, type RequestHandler } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CustomerHold, Session, TransferOrder } from "../../../lib/api/types";
import { priceList } from "../../../lib/products/testProducts";
import { api, useFakeBackEnd } from "../../../lib/test/backEnd";
import type { FakeShell } from "../../../lib/test/fakeShell";
import { makeSession } from "../../../lib/test/fixtures";
import { watchNavigation } from "../../../lib/test/renderPage";
import { goOnline, openShift, prepareTill, showSale as showSaleScreen, storedCart } from "../../../lib/test/saleScreen";
import { PointOfSale } from "../PointOfSale";

const server = useFakeBackEnd();
let shell: FakeShell;

const order = (fields: Partial<TransferOrder> = {}): TransferOrder => ({
  id: "to_1042",
  number: "TO-1042",
  status: "received",
  fromBranch: { id: "br-lekki", name: "Lekki Phase 1 Branch" },
  items: [{ productId: "p-para", packId: "p-para-strip", name: "Paracetamol 500mg", packs: 2 }],
  ...fields,
});

const hold = (fields: Partial<CustomerHold> = {}): CustomerHold => ({
  id: "hold_1",
  number: "SH-IG-0001",
  productId: "p-para",
  packId: "p-para-strip",
  name: "Paracetamol 500mg tablet",
  packName: "Strip of 12",
  packUnits: 12,
  qty: 2,
  unitPriceKobo: 25_000,
  department: "medicines",
  schedule: "otc",
  fromBranchId: "br-ikeja",
  fromBranchName: "Ikeja GRA Branch",
  toBranchId: "br-lekki",
  toBranchName: "Lekki Phase 1 Branch",
  status: "held",
  createdAt: "2025-06-02T08:30:00.000Z",
  undoUntil: "2025-06-02T08:32:00.000Z",
  batches: [{ batchId: "b-late", locationId: "loc-front", packs: 2 }],
  ...fields,
});

/** The product search answers from the price list fixture, as the back end would by name. */
const productsByName = () =>
  http.get(api("/products"), ({ request }) => {
    const search = (new URL(request.url).searchParams.get("search") ?? "").toLowerCase();
    const found = priceList.products
      .filter((p) => `${p.genericName} ${p.strength}`.toLowerCase().includes(search))
      .map((p) => ({ ...p, availableUnits: p.stock.reduce((sum, b) => sum + b.units, 0) }));
    return HttpResponse.json(found);
  });

/** Online, with the test's own handlers first: the first handler that matches answers. */
function online(...handlers: RequestHandler[]) {
  goOnline(server, ...handlers, http.get(api("/customer-holds/sent"), () => HttpResponse.json([])), productsByName());
}

/** The offline till: the back end never answers, the till state is cached; gives the paths asked for. */
function offline() {
  const asked = vi.fn();
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  shell.stores.cache.set("till-state", openShift);
  server.use(
    http.all(api("/*"), ({ request }) => {
      asked(new URL(request.url).pathname);
      return HttpResponse.error();
    }),
  );
  return asked;
}

const showSale = (session: Session = makeSession()) => showSaleScreen(<PointOfSale />, session);
const noticeText = async (title: string) => (await screen.findByText(title)).closest("[role=status]")?.textContent ?? "";
const totalsPanel = () => screen.getByRole("region", { name: "This sale" });

beforeEach(async () => {
  shell = await prepareTill();
});
afterEach(() => {
  vi.restoreAllMocks();
  window.history.replaceState(null, "", "/");
});

describe("a transfer order collected at the counter", () => {
  it("adds each item once per received pack and joins the order to the sale", async () => {
    online(http.get(api("/transfer-orders/ref/:ref"), ({ params }) => HttpResponse.json(params.ref === "TO-1042" ? order() : null)));
    const { user, box } = await showSale();
    await user.type(box, "to-1042{Enter}");
    expect(await noticeText("TO-1042 added")).toContain("Taking payment records that the customer collected it.");
    const line = screen.getByRole("listitem", { name: "Paracetamol 500mg tablet, Emzor" });
    expect((within(line).getByRole("textbox", { name: /Quantity/ }) as HTMLInputElement).value).toBe("2");
    expect(storedCart().collects).toEqual([{ id: "to_1042", number: "TO-1042" }]);
    expect((box as HTMLInputElement).value).toBe("");

    // The same order twice would sell its goods twice.
    await user.type(box, "TO-1042{Enter}");
    expect(await noticeText("TO-1042 not added")).toContain("TO-1042 is in this sale already.");
    expect((within(line).getByRole("textbox", { name: /Quantity/ }) as HTMLInputElement).value).toBe("2");
  });

  const poison = { productId: "p-coartem", packId: "p-coartem-strip", name: "Artemether/Lumefantrine 20/120mg", packs: 1 };
  it.each([
    ["collected already", () => HttpResponse.json(order({ status: "collected" })), "TO-1042 was collected already."],
    ["not received yet", () => HttpResponse.json(order({ status: "in_transit" })), "TO-1042 hasn’t arrived yet: scan it in at Receiving first."],
    [
      "an item without a price",
      () => HttpResponse.json(order({ items: [...order().items, { productId: "p-thin", packId: "p-thin-strip", name: "Ibuprofen 500mg", packs: 1 }] })),
      "Ibuprofen 500mg can’t be sold here: check its price in Inventory.",
    ],
    [
      "a prescription-only item with nobody on duty",
      () => HttpResponse.json(order({ items: [...order().items, poison] })),
      "Artemether/Lumefantrine 20/120mg needs a pharmacist on duty: prescription-only medicines are locked until a pharmacist signs on.",
    ],
    [
      "an item the search cannot find",
      () => HttpResponse.json(order({ items: [{ productId: "p-gone", packId: "p-gone-pk", name: "Vitamin C 1000mg", packs: 1 }] })),
      "Vitamin C 1000mg can’t be sold here: check its price in Inventory.",
    ],
    ["an unknown number", () => HttpResponse.json({ code: "not_found", message: "No transfer TO-1042 is coming to this branch." }, { status: 404 }), "No transfer TO-1042 is coming to this branch."],
    ["a failure without a message", () => HttpResponse.json({ code: "busy" }, { status: 503 }), "Action failed. Try again."],
  ])("is refused whole: %s", async (_case, answer, body) => {
    online(http.get(api("/transfer-orders/ref/:ref"), answer));
    const { user, box } = await showSale();
    await user.type(box, "TO-1042{Enter}");
    expect(await noticeText("TO-1042 not added")).toContain(body);
    expect(within(totalsPanel()).getByText("No items")).toBeTruthy();
    expect(storedCart().collects).toBeUndefined();
  });
});

describe("an item held for the customer", () => {
  it.each([
    ["scanned", "sh-ig-0001{Enter}", null],
    ["given as the hold parameter", null, "/pos?hold=sh-ig-0001&x=1"],
  ])("%s: joins as a held line with the hold's packs", async (_how, typed, address) => {
    if (address) window.history.replaceState(null, "", address);
    online(http.get(api("/customer-holds/ref/:ref"), ({ params }) => HttpResponse.json(params.ref === "SH-IG-0001" ? hold() : null)));
    const { user, box } = await showSale();
    if (typed) await user.type(box, typed);
    expect(await noticeText("SH-IG-0001 added")).toBeTruthy();
    const line = screen.getByRole("listitem", { name: "Paracetamol 500mg tablet" });
    expect(within(line).getByText("Held for SH-IG-0001 · from Lekki Phase 1 Branch")).toBeTruthy();
    expect(within(line).getByText("2 · held")).toBeTruthy();
    expect(within(line).queryByRole("button", { name: /One more/ })).toBeNull();
    expect(within(totalsPanel()).getByText("1 item · 2 units")).toBeTruthy();
    expect(storedCart().lines[0]).toMatchObject({ key: "hold-hold_1", packUnits: 1, qty: 2, hold: { id: "hold_1", batches: hold().batches } });
    expect(window.location.search).toBe(address ? "?x=1" : "");
  });

  it.each([
    ["without a price", hold({ unitPriceKobo: null }), "Paracetamol 500mg tablet can’t be sold here: check its price in Inventory."],
    ["a controlled drug", hold({ schedule: "cd", name: "Morphine 10mg tablet" }), "Morphine 10mg tablet needs a prescription"],
  ])("is refused %s", async (_case, answer, body) => {
    online(http.get(api("/customer-holds/ref/:ref"), () => HttpResponse.json(answer)));
    const { user, box } = await showSale();
    await user.type(box, "SH-IG-0001{Enter}");
    expect(await noticeText("SH-IG-0001 not added")).toContain(body);
    expect(within(totalsPanel()).getByText("No items")).toBeTruthy();
  });
});

describe("offline, references are search text", () => {
  it.each(["TO-1042", "SH-IG-0001"])("%s is searched by name and asks the back end for nothing", async (text) => {
    const asked = offline();
    const { user, box } = await showSale();
    await user.type(box, `${text}{Enter}`);
    expect(await screen.findByText(`No product matches “${text}”. Check the spelling, or scan the barcode.`)).toBeTruthy();
    await waitFor(() => expect(within(totalsPanel()).getByText("No items")).toBeTruthy());
    expect(asked.mock.calls.flat().filter((path) => /transfer|customer-holds/.test(String(path)))).toEqual([]);
  });
});

describe("Sent to Branches", () => {
  it("counts the holds sent today and opens the between-branches list", async () => {
    const navigation = watchNavigation();
    online(http.get(api("/customer-holds/sent"), () => HttpResponse.json([hold(), hold({ id: "hold_2", number: "SH-IG-0002" })])));
    const { user } = await showSale();
    await user.click(await screen.findByRole("button", { name: "Sent to Branches 2" }));
    expect(navigation.push).toHaveBeenCalledWith("/between-branches?tab=customers");
  });

  it("offline shows no count and cannot open", async () => {
    const asked = offline();
    await showSale();
    const button = screen.getByRole("button", { name: "Sent to Branches" }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(asked.mock.calls.flat()).not.toContain("/customer-holds/sent");
  });
});
