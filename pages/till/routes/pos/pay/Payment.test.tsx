import { cleanup, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { delay, http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { basketTiming, cartKey, type Cart } from "../../../lib/cart";
import { cartFor, forgetCartsInMemory } from "../../../lib/cart/cartStore";
import { uninstallBasketTiming } from "../../../lib/cart/basketTiming";
import { requestTimeoutMs } from "../../../lib/api/client";
import { DesktopError } from "../../../lib/bridge/desktopBridge";
import { deviceRecord } from "../../../lib/device/deviceRecord";
import { offlineQueue, type OfflineSaleEntry } from "../../../lib/offline/offlineQueue";
import * as priming from "../../../lib/offline/primeOfflineCache";
import { forgetPriceIndexes } from "../../../lib/products/offlineProducts";
import { priceList } from "../../../lib/products/testProducts";
import { sessionKey } from "../../../lib/session/sessionStore";
import { api, useFakeBackEnd } from "../../../lib/test/backEnd";
import { installFakeShell, storeFailure, type FakeShell } from "../../../lib/test/fakeShell";
import { makeSession, tillToken } from "../../../lib/test/fixtures";
import { renderPage, watchNavigation } from "../../../lib/test/renderPage";
import { Payment } from "./Payment";
import { texts } from "./texts";

const server = useFakeBackEnd();

const line = (key: string, packId: string, qty: number, unitPriceKobo: number, extra: Partial<Cart["lines"][number]> = {}) => ({
  key,
  productId: packId.replace(/-strip$/, ""),
  packId,
  name: `Item ${key}`,
  packName: "Strip of 12",
  packUnits: 12,
  unitPriceKobo,
  qty,
  department: "medicines",
  ...extra,
});

/** ₦1,350.00 due: 4 strips of paracetamol at ₦250, a chosen-batch line of ₦350. */
const cart: Cart = {
  lines: [
    line("a", "p-para-strip", 4, 25_000),
    line("b", "p-vitc-strip", 1, 35_000, {
      batch: { batchId: "b-vit", batchNumber: "V1", expiresOn: "2027-01-31", locationId: "loc-front", reason: "Customer asked for it" },
    }),
  ],
  patient: { id: "P-0042", name: "Bisi Ade" },
};

const prescription = {
  prescriptionId: "rx-1",
  number: "RX-0007",
  patient: { id: "pt-1", number: "P-0042", name: "Bisi Ade" },
  lines: [],
  totalKobo: 50_000,
  checkedBy: { name: "Pharm. Uche" },
  checkedAt: "2025-06-02T09:00:00.000Z",
  signOff: { by: { name: "Pharm. Uche" }, at: "2025-06-02T09:05:00.000Z" },
};

const picks = {
  lines: [
    {
      packId: "p-para-strip",
      productId: "p-para",
      unitPriceKobo: 25_000,
      picks: [
        { batchId: "b-early", batchNumber: "B-EARLY", expiresOn: "2025-09-30", locationId: "loc-front", locationName: "Front shop", qty: 3 },
        { batchId: "b-late", batchNumber: "B-LATE", expiresOn: "2026-12-31", locationId: "loc-front", locationName: "Front shop", qty: 1 },
      ],
    },
  ],
};

const expectedLines = [
  { packId: "p-para-strip", qty: 3, batchId: "b-early", locationId: "loc-front", unitPriceKobo: 25_000 },
  { packId: "p-para-strip", qty: 1, batchId: "b-late", locationId: "loc-front", unitPriceKobo: 25_000 },
  { packId: "p-vitc-strip", qty: 1, batchId: "b-vit", locationId: "loc-front", unitPriceKobo: 35_000, batchReason: "Customer asked for it" },
];

let shell: FakeShell;
let online: ReturnType<typeof vi.spyOn>;
let nav: ReturnType<typeof watchNavigation>;
let sent: Array<{ path: string; body: any }>;

beforeEach(async () => {
  shell = installFakeShell();
  vi.spyOn(priming, "primeOfflineCache").mockResolvedValue();
  online = vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
  nav = watchNavigation();
  forgetCartsInMemory();
  forgetPriceIndexes();
  uninstallBasketTiming();
  sent = [];
  await deviceRecord.set({ token: tillToken, branchId: "br-ikeja", branchName: "Ikeja GRA Branch", tillName: "Till 2" });
  localStorage.setItem(sessionKey, JSON.stringify({ session: makeSession(), locked: false }));
  server.use(
    http.get(api("/tills/current/shift"), () => HttpResponse.json({ till: { name: "Till 2" }, shift: null, floatKobo: 0, sharedTills: true })),
    http.post(api("/sync"), () => HttpResponse.json({ results: [] })),
    http.get(api("/session"), () => HttpResponse.json(makeSession())),
    http.post(api("/sales/pick"), () => HttpResponse.json(picks)),
  );
});
afterEach(() => vi.restoreAllMocks());

function withCart(value: Cart = cart) {
  localStorage.setItem(cartKey("br-ikeja"), JSON.stringify(value));
}

function saleAnswer(path: "/sales" | "/counter-sales", answer: () => Response = () => HttpResponse.json({ receiptNumber: "R-1001" }, { status: 201 })) {
  server.use(
    http.post(api(path), async ({ request }) => {
      sent.push({ path, body: await request.json() });
      return answer();
    }),
  );
}

function open(method?: string) {
  window.history.replaceState(null, "", method ? `/pos/pay?method=${method}` : "/pos/pay");
  const user = userEvent.setup();
  renderPage(<Payment />);
  return user;
}

const takeButton = () => screen.findByRole("button", { name: /^Take ₦/ });
const cartKept = () => expect(JSON.parse(localStorage.getItem(cartKey("br-ikeja")) ?? "null")).not.toBeNull();
const drawerOpened = () => shell.commandsCalled().includes("open_cash_drawer");

describe("entry", () => {
  it("has nothing to take when the cart has no sellable line", async () => {
    withCart({ lines: [line("x", "p-gone-strip", 1, 1000, { unavailable: true })] });
    open();
    expect(await screen.findByText("No items to pay for.")).toBeTruthy();
    expect(screen.getByRole("link", { name: "Back to Sale" }).getAttribute("href")).toBe("/pos");
  });

  it("shows the sale beside the form and starts in the method asked for", async () => {
    withCart({ ...cart, lines: [{ ...cart.lines[0]!, brand: "Emzor" }, ...cart.lines.slice(1)], discount: { kind: "amount", value: 10_000 } });
    open("transfer");
    expect(await screen.findByRole("radio", { name: "Transfer" })).toHaveProperty("ariaChecked", "true");
    const sale = screen.getByRole("complementary", { name: "Sale" });
    expect(within(sale).getByText("Item a × 4")).toBeTruthy();
    // Each line says its brand and pack; a line kept from before brands were kept says its pack.
    expect(within(sale).getByText("Emzor · Strip of 12")).toBeTruthy();
    expect(within(sale).getByText("Item b × 1").nextSibling?.textContent).toBe("Strip of 12");
    expect(within(sale).getByText("−₦100.00")).toBeTruthy();
    expect(within(sale).getByText("₦1,250.00")).toBeTruthy();
    expect(within(sale).getByText("Customer: Bisi Ade · P-0042")).toBeTruthy();
  });
});

describe("cash", () => {
  it.each([
    ["2,000", "₦650.00", false],
    ["1350", null, false],
    ["1000", null, true],
  ])("handed over %s: change %s, blocked %s", async (handed, change, blocked) => {
    withCart();
    const user = open("cash");
    await user.type(await screen.findByRole("textbox", { name: "Handed over" }), handed);
    if (change) expect(screen.getByText("Give change").parentElement?.textContent).toBe(`Give change ${change}`);
    else expect(screen.queryByText("Give change")).toBeNull();
    expect((await takeButton()).hasAttribute("disabled")).toBe(blocked);
    if (blocked) expect(screen.getAllByText("₦350.00 short of ₦1,350.00").length).toBeGreaterThan(0);
  });

  it("Exact records the sale at once with the amount due handed over", async () => {
    withCart();
    saleAnswer("/sales");
    const user = open();
    await user.click(await screen.findByRole("button", { name: "Exact" }));
    await waitFor(() => expect(nav.replace).toHaveBeenCalledWith("/pos/sales/R-1001"));
    expect(sent[0]!.body.payments).toEqual([{ method: "cash", amountKobo: 135_000, tenderedKobo: 135_000 }]);
  });

  it("offers the next round sums above the amount due", async () => {
    withCart();
    const user = open();
    await user.click(await screen.findByRole("button", { name: "₦5,000" }));
    expect(screen.getByRole("textbox", { name: "Handed over" })).toHaveProperty("value", "5000");
    expect(screen.getByRole("button", { name: "₦2,000" })).toBeTruthy();
  });
});

describe("keyboard", () => {
  it.each([
    ["cash", "Handed over"],
    ["card", "Slip number from the terminal"],
    ["transfer", "Transfer reference"],
    ["split", "Amount 1 (₦)"],
  ])("opening in %s puts the focus in %s", async (method, field) => {
    withCart();
    open(method);
    const input = await screen.findByRole("textbox", { name: field });
    await waitFor(() => expect(document.activeElement).toBe(input));
  });

  it.each([
    ["cash", "2,000", [{ method: "cash", amountKobo: 135_000, tenderedKobo: 200_000 }]],
    ["card", "004512", [{ method: "card", amountKobo: 135_000, reference: "004512" }]],
  ])("Enter in the %s field takes the payment once the checks pass", async (method, typed, payments) => {
    withCart();
    saleAnswer("/sales");
    const user = open(method);
    await screen.findByRole("radio", { name: method === "cash" ? "Cash" : "Card" });
    await user.keyboard(`${typed}{Enter}`);
    await waitFor(() => expect(nav.replace).toHaveBeenCalledWith("/pos/sales/R-1001"));
    expect(sent.map((sale) => sale.body.payments)).toEqual([payments]);
  });

  it("Enter sends nothing while a check fails", async () => {
    withCart();
    saleAnswer("/sales");
    const user = open("card");
    await screen.findByRole("textbox", { name: "Slip number from the terminal" });
    await user.keyboard("04{Enter}");
    expect((await screen.findAllByText("Enter the slip number")).length).toBeGreaterThan(0);
    expect(sent).toEqual([]);
    expect(nav.replace).not.toHaveBeenCalled();
  });

  it("Escape goes back to the sale and leaves the cart as it was", async () => {
    withCart();
    const user = open();
    await screen.findByRole("textbox", { name: "Handed over" });
    await user.keyboard("500{Escape}");
    expect(nav.push).toHaveBeenCalledWith("/pos");
    cartKept();
  });
});

describe("online sale", () => {
  it.each([
    ["cash", async () => undefined, { method: "cash", amountKobo: 135_000 }, true],
    [
      "card",
      async (user: ReturnType<typeof userEvent.setup>) => user.type(screen.getByRole("textbox", { name: "Slip number from the terminal" }), " 004512 "),
      { method: "card", amountKobo: 135_000, reference: "004512" },
      false,
    ],
    [
      "transfer",
      async (user: ReturnType<typeof userEvent.setup>) => {
        await user.type(screen.getByRole("textbox", { name: "Transfer reference" }), "TRF-88");
        await user.click(screen.getByRole("checkbox", { name: "Seen in bank app" }));
      },
      { method: "transfer", amountKobo: 135_000, reference: "TRF-88", seenInBank: true },
      false,
    ],
  ])("%s is sent with the sale and empties the cart; the drawer opens only for cash", async (method, fill, payment, drawer) => {
    withCart();
    saleAnswer("/sales");
    const user = open(method);
    await takeButton();
    await fill(user);
    await user.click(await takeButton());
    await waitFor(() => expect(nav.replace).toHaveBeenCalledWith("/pos/sales/R-1001"));
    expect(sent[0]!.body).toMatchObject({ lines: expectedLines, payments: [payment], patientId: "P-0042" });
    expect(localStorage.getItem(cartKey("br-ikeja"))).toBeNull();
    expect(drawerOpened()).toBe(drawer);
  });

  it("keeps the card button disabled while the slip number is short", async () => {
    withCart();
    const user = open("card");
    await user.type(await screen.findByRole("textbox", { name: "Slip number from the terminal" }), "04");
    expect(screen.getAllByText("Enter the slip number").length).toBeGreaterThan(0);
    expect((await takeButton()).hasAttribute("disabled")).toBe(true);
  });

  it("sends a sale with a prescription as a counter sale with its ids and the approval token", async () => {
    withCart({ ...cart, prescriptions: [prescription], discount: { kind: "amount", value: 5000, approvalToken: "apv-1", approvedBy: "Mgr" } });
    saleAnswer("/counter-sales");
    const user = open();
    await user.click(await takeButton());
    await waitFor(() => expect(nav.replace).toHaveBeenCalled());
    expect(sent[0]!.body).toMatchObject({ prescriptionIds: ["rx-1"], discount: { kind: "amount", value: 5000 }, discountApprovalToken: "apv-1" });
  });

  it.each([
    ["payments_dont_match", "The payments don’t add up to the sale.", "The payments don’t add up to the sale."],
    ["out_of_stock", "Only 2 left of Item a.", "Only 2 left of Item a."],
    ["cd_needs_prescription", "CD!", texts.cdNeedsPrescription],
    ["shift_belongs_to_other", "Till 2 is in Tunde’s shift.", `Till 2 is in Tunde’s shift. ${texts.takeOver}`],
    ["not_on_duty", "x", "No pharmacist is on duty at this branch. Ask a pharmacist to sign on."],
  ])("a refusal %s shows %j and keeps the cart", async (code, message, shown) => {
    withCart();
    saleAnswer("/sales", () => HttpResponse.json({ code, message }, { status: 409 }));
    const user = open();
    await user.click(await takeButton());
    expect((await screen.findByRole("alert")).textContent).toBe(shown);
    cartKept();
    expect(nav.replace).not.toHaveBeenCalled();
    expect(drawerOpened()).toBe(false);
  });

  it("drops an expired discount approval, keeping the discount", async () => {
    withCart({ ...cart, discount: { kind: "percent", value: 10, approvalToken: "apv-1", approvedBy: "Mgr" } });
    saleAnswer("/sales", () => HttpResponse.json({ code: "approval_invalid", message: "Expired" }, { status: 409 }));
    const user = open();
    await user.click(await takeButton());
    expect((await screen.findByRole("alert")).textContent).toBe(texts.approvalExpired);
    expect(JSON.parse(localStorage.getItem(cartKey("br-ikeja"))!).discount).toEqual({ kind: "percent", value: 10 });
  });
});

describe("one sale per attempt", () => {
  beforeEach(() => {
    shell.stores.cache.set(`prices:br-ikeja`, priceList);
  });
  afterEach(() => vi.useRealTimers());

  /** The Idempotency-Key of every `createSale` request, answered in turn by `answers`. */
  function keysSent(...answers: Array<() => Response | Promise<Response>>) {
    const keys: Array<string | null> = [];
    server.use(
      http.post(api("/sales"), async ({ request }) => {
        keys.push(request.headers.get("Idempotency-Key"));
        return (answers[keys.length - 1] ?? answers[answers.length - 1]!)();
      }),
    );
    return keys;
  }
  const receipt = () => HttpResponse.json({ receiptNumber: "R-1001" }, { status: 201 });
  const queued = () => [...shell.stores.queue.values()] as OfflineSaleEntry[];

  it.each([
    ["the connection drops", () => HttpResponse.error()],
    ["the back end never answers", async () => (await delay("infinite"), receipt())],
  ])("when %s the sale is queued under the id its online request carried", async (_name, answer) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"], shouldAdvanceTime: true });
    withCart();
    const keys = keysSent(answer);
    const user = open();
    await user.click(await takeButton());
    await waitFor(() => expect(keys).toHaveLength(1));
    await vi.advanceTimersByTimeAsync(requestTimeoutMs);
    await waitFor(() => expect(nav.replace).toHaveBeenCalledWith("/pos/offline-receipt?n=IG-T2-0001"));
    expect(keys[0]).toMatch(/^[0-9a-f-]{36}$/);
    expect(queued().map((entry) => entry.clientOpId)).toEqual([keys[0]]);
  });

  it("taking the payment again after a failure sends the same id, also after a reload", async () => {
    withCart();
    const keys = keysSent(() => HttpResponse.json({ code: "server_error", message: "Something broke." }, { status: 500 }), receipt);
    const user = open();
    await user.click(await takeButton());
    expect((await screen.findByRole("alert")).textContent).toBe("Something broke.");
    cleanup();
    forgetCartsInMemory();
    const again = open();
    await again.click(await takeButton());
    await waitFor(() => expect(nav.replace).toHaveBeenCalledWith("/pos/sales/R-1001"));
    expect(keys).toHaveLength(2);
    expect(keys[0]).toMatch(/^[0-9a-f-]{36}$/);
    expect(keys[1]).toBe(keys[0]);
  });

  it("a changed sale is another sale with its own id", async () => {
    withCart({ ...cart, saleAttemptId: "attempt-1" });
    const store = cartFor("br-ikeja");
    store.update("a", { qty: 5 });
    expect(store.get().saleAttemptId).toBeUndefined();
    store.set((current) => ({ ...current, saleAttemptId: "attempt-2" }));
    store.removeRx("rx-none");
    expect(store.get().saleAttemptId).toBe("attempt-2");
  });

  it.each([
    ["a double click", (user: ReturnType<typeof userEvent.setup>, button: HTMLElement) => user.dblClick(button)],
    ["Enter pressed twice", async (user: ReturnType<typeof userEvent.setup>, button: HTMLElement) => (button.focus(), user.keyboard("{Enter}{Enter}"))],
  ])("%s sends one sale", async (_name, press) => {
    withCart();
    let answer!: () => void;
    const answered = new Promise<void>((resolve) => (answer = resolve));
    const keys = keysSent(async () => (await answered, receipt()));
    const user = open();
    await press(user, await takeButton());
    await waitFor(() => expect(keys).toHaveLength(1));
    answer();
    await waitFor(() => expect(nav.replace).toHaveBeenCalledWith("/pos/sales/R-1001"));
    expect(keys).toHaveLength(1);
  });
});

describe("offline sale", () => {
  beforeEach(() => {
    shell.stores.cache.set(`prices:br-ikeja`, priceList);
  });

  const queued = () => [...shell.stores.queue.values()] as OfflineSaleEntry[];

  it.each([
    ["the browser is offline", () => online.mockReturnValue(false)],
    ["the back end cannot be reached", () => saleAnswer("/sales", () => HttpResponse.error())],
  ])("queues the sale when %s, numbered for this till", async (_, cut) => {
    withCart({ ...cart, discount: { kind: "amount", value: 0, approvalToken: "apv-1" } });
    cut();
    basketTiming.added("scan");
    const user = open();
    await user.click(await takeButton());
    await waitFor(() => expect(nav.replace).toHaveBeenCalledWith("/pos/offline-receipt?n=IG-T2-0001"));
    const [entry] = queued();
    expect(entry).toMatchObject({
      offlineNumber: "IG-T2-0001",
      actingUserId: "u-ada",
      branchId: "br-ikeja",
      sale: { lines: expectedLines, payments: [{ method: "cash", amountKobo: 135_000 }], patientId: "P-0042", discount: { kind: "amount", value: 0 } },
      summary: {
        lines: [
          { name: "Item a", qty: 4, lineTotalKobo: 100_000 },
          { name: "Item b", qty: 1, lineTotalKobo: 35_000 },
        ],
        totalKobo: 135_000,
        patient: { id: "P-0042", name: "Bisi Ade" },
      },
    });
    expect(JSON.stringify(entry)).not.toContain("apv-1");
    expect(entry!.sale.timing).toMatchObject({ scans: 1 });
    expect(localStorage.getItem(cartKey("br-ikeja"))).toBeNull();
    expect(drawerOpened()).toBe(true);
  });

  it("keeps the cart and says what to do when the sale cannot be stored", async () => {
    withCart();
    online.mockReturnValue(false);
    vi.spyOn(offlineQueue, "add").mockRejectedValue(new DesktopError(storeFailure.code, storeFailure.message));
    const user = open();
    await user.click(await takeButton());
    expect((await screen.findByRole("alert")).textContent).toBe(`${storeFailure.message} ${texts.notSaved}`);
    cartKept();
    expect(nav.replace).not.toHaveBeenCalled();
    expect(drawerOpened()).toBe(false);
    expect(await takeButton()).toHaveProperty("disabled", false);
  });

  it("with both the native store and the browser database refusing (a full disk), says so, keeps the cart, and the sale can be taken again", async () => {
    withCart();
    online.mockReturnValue(false);
    shell.fail("store_set", storeFailure);
    const put = vi.spyOn(IDBObjectStore.prototype, "put").mockImplementation(() => {
      throw new DOMException("The disk is full.", "QuotaExceededError");
    });
    const user = open();
    await user.click(await takeButton());
    expect((await screen.findByRole("alert")).textContent).toBe(`${storeFailure.message} ${texts.notSaved}`);
    cartKept();
    expect(queued()).toEqual([]);
    expect(nav.replace).not.toHaveBeenCalled();
    expect(drawerOpened()).toBe(false);

    put.mockRestore();
    await user.click(await takeButton());
    // Kept in the browser database this time; no number was spent on the failed attempt.
    await waitFor(() => expect(nav.replace).toHaveBeenCalledWith("/pos/offline-receipt?n=IG-T2-0001"));
    vi.stubGlobal("isShell", false);
    expect((await offlineQueue.all()).map((entry) => entry.offlineNumber)).toEqual(["IG-T2-0001"]);
  });

  it("stops on a product missing from the price list, keeping the cart", async () => {
    withCart({ lines: [line("z", "p-unknown-strip", 1, 1000)] });
    online.mockReturnValue(false);
    const user = open();
    await user.click(await takeButton());
    expect((await screen.findByRole("alert")).textContent).toBe("A product in the sale isn’t in this till’s price list.");
    cartKept();
    expect(queued()).toEqual([]);
  });

  it("never takes a prescription offline", async () => {
    withCart({ ...cart, prescriptions: [prescription] });
    online.mockReturnValue(false);
    const user = open();
    await user.click(await takeButton());
    expect(await screen.findByText(texts.rxNeedsConnection)).toBeTruthy();
    expect(queued()).toEqual([]);
  });
});

describe("split", () => {
  it("refuses rows that add up to more than the total and offers at most five", async () => {
    withCart();
    const user = open("split");
    await user.type(await screen.findByRole("textbox", { name: "Amount 1 (₦)" }), "1000");
    expect(screen.queryByRole("button", { name: "Remove method 1" })).toBeNull();
    for (let n = 0; n < 4; n++) await user.click(screen.getByRole("button", { name: "+ Add Another Method" }));
    expect(screen.queryByRole("button", { name: "+ Add Another Method" })).toBeNull();
    await user.type(screen.getByRole("textbox", { name: "Amount 3 (₦)" }), "500");
    expect(screen.getByText("₦500.00 more than the total")).toBeTruthy();
    expect((await takeButton()).hasAttribute("disabled")).toBe(true);
  });

  it("takes a cash and card split and opens the drawer for its cash part", async () => {
    withCart();
    saleAnswer("/sales");
    const user = open("split");
    await user.type(await screen.findByRole("textbox", { name: "Amount 1 (₦)" }), "1000");
    await user.click(screen.getByRole("button", { name: "+ Add Another Method" }));
    await user.click(within(screen.getByRole("group", { name: "Method 2" })).getByRole("button", { name: "Card" }));
    expect(screen.getByRole("textbox", { name: "Amount 2 (₦)" })).toHaveProperty("value", "350");
    await user.type(screen.getByRole("textbox", { name: "Slip number 2" }), "771");
    await user.click(await takeButton());
    await waitFor(() => expect(nav.replace).toHaveBeenCalled());
    expect(sent[0]!.body.payments).toEqual([
      { method: "cash", amountKobo: 100_000 },
      { method: "card", amountKobo: 35_000, reference: "771" },
    ]);
    expect(drawerOpened()).toBe(true);
  });
});

describe("cash drawer", () => {
  it.each([
    ["drawer_not_set_up", null],
    ["printer_not_set_up", null],
    ["printer_unreachable", "Cash drawer The cash drawer didn't open. The printer didn't answer."],
  ])("a drawer failure %s shows %j", async (code, shown) => {
    withCart();
    saleAnswer("/sales");
    shell.fail("open_cash_drawer", { code, message: "The printer didn't answer." });
    const user = open();
    await user.click(await takeButton());
    await waitFor(() => expect(nav.replace).toHaveBeenCalled());
    await waitFor(() => expect(drawerOpened()).toBe(true));
    if (shown) expect((await screen.findByRole("alert")).textContent).toBe(shown);
    else expect(screen.queryByRole("alert")).toBeNull();
  });
});
