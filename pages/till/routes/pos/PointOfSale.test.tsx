import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Session, TillState } from "../../lib/api/types";
import { cartKey, type Cart } from "../../lib/cart";
import { forgetCartsInMemory } from "../../lib/cart/cartStore";
import { deviceRecord } from "../../lib/device/deviceRecord";
import * as priming from "../../lib/offline/primeOfflineCache";
import { forgetPriceIndexes } from "../../lib/products";
import { priceList } from "../../lib/products/testProducts";
import { sessionKey } from "../../lib/session/sessionStore";
import { api, useFakeBackEnd } from "../../lib/test/backEnd";
import { installFakeShell, type FakeShell } from "../../lib/test/fakeShell";
import { makeSession, tillToken } from "../../lib/test/fixtures";
import { renderPage, watchNavigation } from "../../lib/test/renderPage";
import { picksFromB1 } from "../../lib/test/saleScreen";
import { PointOfSale } from "./PointOfSale";
import { readDiscount } from "./saleTexts";

const server = useFakeBackEnd();
let shell: FakeShell;

const openShift = (fields: Partial<NonNullable<TillState["shift"]>> = {}, sharedTills = false): TillState => ({
  till: { name: "Till 2" },
  shift: { openedAt: "2025-06-02T08:05:00.000Z", openedBy: { id: "u-ada", name: "Ada Obi" }, leftOpen: false, floatCountedKobo: 2_000_000, ...fields },
  floatKobo: 2_000_000,
  sharedTills,
});

const paracetamolLine = { key: "p-para-strip-1", productId: "p-para", packId: "p-para-strip", name: "Paracetamol 500mg tablet", packName: "Strip of 12", packUnits: 12, unitPriceKobo: 25_000, qty: 1, department: "medicines" };

function signIn(session: Session) {
  localStorage.setItem(sessionKey, JSON.stringify({ session, locked: false }));
}

/** The offline till: the back end never answers; the price list and till state are cached. */
function goOffline(state: TillState | null = openShift()) {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  server.use(http.all(api("/*"), () => HttpResponse.error()));
  if (state) shell.stores.cache.set("till-state", state);
}

function goOnline(state: TillState = openShift()) {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
  server.use(
    http.get(api("/tills/current/shift"), () => HttpResponse.json(state)),
    http.get(api("/held-sales"), () => HttpResponse.json([])),
    picksFromB1,
  );
}

function withCart(cart: Cart) {
  localStorage.setItem(cartKey("br-ikeja"), JSON.stringify(cart));
}

async function showSale(session: Session = makeSession()) {
  signIn(session);
  const user = userEvent.setup();
  const view = renderPage(<PointOfSale />);
  const box = await screen.findByRole("combobox", { name: "Product search" });
  return { user, box, ...view };
}

const totalsPanel = () => screen.getByRole("region", { name: "This sale" });
const takePayment = () => screen.getByRole("button", { name: /^Take Payment/ });

beforeEach(async () => {
  forgetCartsInMemory();
  forgetPriceIndexes();
  shell = installFakeShell();
  shell.stores.cache.set("prices:br-ikeja", priceList);
  vi.spyOn(priming, "primeOfflineCache").mockResolvedValue();
  await deviceRecord.set({ token: tillToken, branchId: "br-ikeja", branchName: "Ikeja GRA Branch", tillName: "Till 2" });
});
afterEach(() => vi.restoreAllMocks());

describe("adding products on the offline till", () => {
  it.each([
    ["a name search", "para", "search"],
    ["a barcode scan", "6151100012345", "scan"],
  ])("adds by %s from the cached price list", async (_how, text, how) => {
    goOffline();
    const { user, box } = await showSale();
    await user.type(box, text);
    if (how === "search") await user.click(await screen.findByRole("option", { name: /Paracetamol/ }));
    else await user.keyboard("{Enter}");
    // The brand goes with the line, beside the pack: one medicine's lines of several makers differ by it.
    const line = await screen.findByRole("listitem", { name: "Paracetamol 500mg tablet, Emzor" });
    expect(within(line).getByText(/^Emzor · Strip of 12/)).toBeTruthy();
    expect(within(line).getByRole("textbox", { name: "Quantity of Paracetamol 500mg tablet, Emzor" })).toBeTruthy();
    expect(within(totalsPanel()).getByText("1 item · 1 unit")).toBeTruthy();
    // The offline allocation labels the line with the batch that expires first.
    expect(await within(line).findByText("Earliest expiry")).toBeTruthy();
    expect(within(line).getByText(/batch B-EARLY/)).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(box));
  });

  it.each([
    ["nobody on duty: nothing is added", false, "Artemether/Lumefantrine 20/120mg needs a pharmacist on duty"],
    ["a pharmacist on duty: added as not in stock", true, null],
  ])("a prescription-only medicine with %s", async (_case, onDuty, notice) => {
    goOffline();
    const { user, box } = await showSale({ ...makeSession(), onDuty });
    await user.type(box, "0061511000999{Enter}");
    if (notice) {
      expect(await screen.findByText(notice)).toBeTruthy();
      expect(within(totalsPanel()).getByText("No items")).toBeTruthy();
    } else {
      const dialog = await screen.findByRole("dialog", { name: "Artemether/Lumefantrine 20/120mg not in stock here" });
      // The keyboard stays in the dialog: the search box does not take the focus back after the add.
      await new Promise((settle) => setTimeout(settle, 50));
      expect(dialog.contains(document.activeElement)).toBe(true);
      expect(within(dialog).getByText("No connection: other branches and the network show when back online.")).toBeTruthy();
      expect((within(dialog).getByRole("button", { name: "Send to Pharmacist" }) as HTMLButtonElement).disabled).toBe(true);
      await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
      expect(screen.getByText("Not in stock here:")).toBeTruthy();
      expect(within(totalsPanel()).getByText("No items")).toBeTruthy();
      expect((takePayment() as HTMLButtonElement).disabled).toBe(true);
      expect((screen.getByRole("button", { name: "Clear" }) as HTMLButtonElement).disabled).toBe(true);
      await user.click(screen.getByRole("button", { name: "Forget Artemether/Lumefantrine 20/120mg" }));
      expect(screen.queryByText("Not in stock here:")).toBeNull();
    }
  });

  it("never adds a product without a price", async () => {
    goOffline();
    const { user, box } = await showSale();
    await user.type(box, "ibup");
    await user.click(await screen.findByRole("option", { name: /Ibuprofen/ }));
    expect(await screen.findByText("Ibuprofen 500mg has no price")).toBeTruthy();
    expect(within(totalsPanel()).getByText("No items")).toBeTruthy();
  });
});

describe("quantities", () => {
  it.each([
    ["+ twice", ["One more", "One more"], "3", "₦750"],
    ["+ then −", ["One more", "One less"], "1", "₦250"],
  ])("%s", async (_case, presses, qty, total) => {
    goOffline();
    withCart({ lines: [paracetamolLine] });
    const { user } = await showSale();
    for (const press of presses) await user.click(screen.getByRole("button", { name: `${press} Paracetamol 500mg tablet` }));
    expect(screen.getByRole("textbox", { name: "Quantity of Paracetamol 500mg tablet" })).toHaveProperty("value", qty);
    expect(within(totalsPanel()).getAllByText(total).length).toBeGreaterThan(0);
  });

  it("Tab goes from the search box line by line, quantity then remove, then on to the customer", async () => {
    goOffline();
    withCart({ lines: [paracetamolLine, { ...paracetamolLine, key: "p-para-strip-2", packId: "p-para-bottle", name: "Paracetamol syrup", brand: "Emzor" }] });
    const { user, box } = await showSale();
    box.focus();
    const stops: string[] = [];
    for (let press = 0; press < 5; press += 1) {
      await user.tab();
      stops.push(document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent ?? "");
    }
    expect(stops).toEqual([
      "Quantity of Paracetamol 500mg tablet",
      "Remove Paracetamol 500mg tablet",
      "Quantity of Paracetamol syrup, Emzor",
      "Remove Paracetamol syrup, Emzor",
      "Add Customer",
    ]);
  });

  it.each([
    ["Enter sets a typed quantity and hands the focus back to the search box", "{Enter}", "12", "₦3,000", true],
    ["Tab sets it too and moves on", "{Tab}", "12", "₦3,000", false],
    ["0 keeps the quantity the line had", "{Enter}", "2", "₦500", true],
    ["Escape drops what was typed", "{Escape}", "2", "₦500", false],
  ])("typing a quantity: %s", async (_case, key, qty, total, searchFocused) => {
    goOffline();
    withCart({ lines: [{ ...paracetamolLine, qty: 2 }] });
    const { user, box } = await showSale();
    const field = screen.getByRole("textbox", { name: "Quantity of Paracetamol 500mg tablet" });
    await user.click(field);
    await user.keyboard(`${qty === "2" && key === "{Enter}" ? "0" : "12"}${key}`);
    expect(field).toHaveProperty("value", qty);
    expect(within(totalsPanel()).getAllByText(total).length).toBeGreaterThan(0);
    if (searchFocused) await waitFor(() => expect(document.activeElement).toBe(box));
  });

  it("brings the line just added or changed into view", async () => {
    goOffline();
    const lines = ["a", "b", "c"].map((key) => ({ ...paracetamolLine, key, packId: `p-${key}`, name: `Item ${key}` }));
    withCart({ lines: [...lines, paracetamolLine] });
    const shown: string[] = [];
    // The test DOM has no layout, so no scrollIntoView of its own.
    Object.defineProperty(Element.prototype, "scrollIntoView", {
      configurable: true,
      value(this: Element) {
        shown.push(this.getAttribute("aria-label") ?? "");
      },
    });
    try {
      const { user, box } = await showSale();
      expect(shown).toEqual([]);
      await user.click(screen.getByRole("button", { name: "One more Item b" }));
      await user.type(box, "6151100012345{Enter}");
      await waitFor(() => expect(shown).toEqual(["Item b", "Paracetamol 500mg tablet"]));
    } finally {
      delete (Element.prototype as Partial<Element>).scrollIntoView;
    }
  });

  it("− on a line of 1 removes it, and an empty sale cannot be paid", async () => {
    goOffline();
    withCart({ lines: [paracetamolLine] });
    const { user } = await showSale();
    await user.click(screen.getByRole("button", { name: "One less Paracetamol 500mg tablet" }));
    expect(screen.getByText("Scan or search to start")).toBeTruthy();
    expect((takePayment() as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("taking payment", () => {
  it("F8 does nothing while the sale is empty", async () => {
    goOffline();
    const moves = watchNavigation();
    const { user } = await showSale();
    await user.keyboard("{F8}");
    expect(moves.push).not.toHaveBeenCalled();
  });

  it("F8 hands the sale over with the chosen method; the arrows wrap", async () => {
    goOffline();
    withCart({ lines: [paracetamolLine] });
    const moves = watchNavigation();
    const { user } = await showSale();
    await waitFor(() => expect((takePayment() as HTMLButtonElement).disabled).toBe(false));
    await user.click(screen.getByRole("radio", { name: "Cash" }));
    await user.keyboard("{ArrowLeft}");
    expect(screen.getByRole("radio", { name: "Split" }).getAttribute("aria-checked")).toBe("true");
    await user.keyboard("{F8}");
    expect(moves.push).toHaveBeenCalledWith("/pos/pay?method=split");
  });
});

describe("discount", () => {
  it.each([
    ["percent", "12.5", 1_000_000, {}, { value: 12.5, discountKobo: 125_000, error: null, withinLimit: true }],
    // ₦50 at 1.13 % is 56.5 kobo: half up, as the cart's total and the back end count it.
    ["percent", "1.13", 5_000, { discountPct: 1.13 }, { value: 1.13, discountKobo: 57, error: null, withinLimit: true }],
    ["percent", "14.35", 1_000, {}, { value: 14.35, discountKobo: 144, error: null, withinLimit: true }],
    ["percent", "100.5", 1_000_000, {}, { value: 0, discountKobo: 0, error: "At most 100%.", withinLimit: true }],
    ["percent", "abc", 1_000_000, {}, { value: 0, discountKobo: 0, error: "At most 100%.", withinLimit: true }],
    ["amount", "5,000", 250_000, {}, { value: 250_000, discountKobo: 250_000, error: null, withinLimit: true }],
    ["amount", "1..2", 250_000, {}, { value: 0, discountKobo: 0, error: "Enter an amount in naira.", withinLimit: true }],
    ["percent", "10", 1_000_000, { discountPct: 5 }, { value: 10, discountKobo: 100_000, error: null, withinLimit: false }],
    ["amount", "500", 1_000_000, { discountPct: 10, discountKobo: 40_000 }, { value: 50_000, discountKobo: 50_000, error: null, withinLimit: false }],
  ] as const)("%s %s of %d kobo within %o", (kind, text, subtotal, limits, expected) => {
    expect(readDiscount(kind, text, subtotal, limits)).toEqual(expected);
  });

  const discounter = (): Session => ({ ...makeSession({ permissions: ["sell", "discount"] }), limits: { discountPct: 5 } });

  it("a fixed amount above the subtotal is capped, leaving ₦0 that cannot be paid", async () => {
    goOffline();
    withCart({ lines: [paracetamolLine] });
    const { user } = await showSale(discounter());
    await user.click(screen.getByRole("button", { name: "Discount" }));
    const dialog = screen.getByRole("dialog", { name: "Apply Discount" });
    await user.click(within(dialog).getByRole("radio", { name: "Fixed Amount" }));
    await user.type(within(dialog).getByLabelText("Amount (₦)"), "5000");
    // ₦250 of ₦250 is 100%, far over a 5% limit.
    expect(within(dialog).getByText("This is above your limit. A manager must approve it with their PIN.")).toBeTruthy();
    expect(within(dialog).getByRole("button", { name: "Ask a Manager to Approve" })).toBeTruthy();
  });

  it("from the keyboard: Enter in the value applies it, Escape closes without a change, and the focus goes back to the search box", async () => {
    goOffline();
    withCart({ lines: [{ ...paracetamolLine, qty: 4 }] });
    const { user, box } = await showSale({ ...makeSession({ permissions: ["sell", "discount"] }), limits: { discountPct: 20 } });
    await user.click(screen.getByRole("button", { name: "Discount" }));
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Percentage" }));
    await user.keyboard("10{Escape}");
    expect(screen.queryByRole("dialog", { name: "Apply Discount" })).toBeNull();
    await waitFor(() => expect(document.activeElement).toBe(box));
    await user.click(screen.getByRole("button", { name: "Discount" }));
    await user.keyboard("10{Enter}");
    expect(screen.queryByRole("dialog", { name: "Apply Discount" })).toBeNull();
    expect(within(totalsPanel()).getByText("−₦100")).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(box));
  });

  it("over the limit asks a manager; offline the approval cannot load", async () => {
    goOffline();
    withCart({ lines: [paracetamolLine] });
    const { user } = await showSale(discounter());
    await user.click(screen.getByRole("button", { name: "Discount" }));
    await user.type(screen.getByRole("textbox", { name: "Percentage" }), "10");
    await user.click(screen.getByRole("button", { name: "Ask a Manager to Approve" }));
    const approval = await screen.findByRole("dialog", { name: "Manager Approval" });
    expect(within(approval).getByText(/A manager approves the discount of ₦25 on this till/)).toBeTruthy();
    expect(await within(approval).findByText("Offline")).toBeTruthy();
  });

  it("within the limit applies at once; a manager's approval shows by name", async () => {
    goOnline();
    withCart({ lines: [{ ...paracetamolLine, qty: 4 }] });
    const asked: unknown[] = [];
    server.use(
      http.get(api("/branches/br-ikeja/till-staff"), () =>
        HttpResponse.json([
          { id: "u-ada", name: "Ada Obi", initials: "AO", roleLabel: "Cashier" },
          { id: "u-ngozi", name: "Ngozi Eze", initials: "NE", roleLabel: "Manager" },
        ]),
      ),
      http.post(api("/approvals"), async ({ request }) => {
        const body = (await request.json()) as { pin: string };
        asked.push(body);
        if (body.pin === "1111") return HttpResponse.json({ code: "bad_pin", message: "Incorrect PIN.", details: { attemptsLeft: 1 } }, { status: 422 });
        return HttpResponse.json({ approvalToken: "apv-1", approvedBy: { id: "u-ngozi", name: "Ngozi Eze" } });
      }),
    );
    const { user } = await showSale(discounter());
    await user.click(screen.getByRole("button", { name: "Discount" }));
    await user.type(screen.getByRole("textbox", { name: "Percentage" }), "20");
    await user.click(screen.getByRole("button", { name: "Ask a Manager to Approve" }));
    const approval = await screen.findByRole("dialog", { name: "Manager Approval" });
    expect(within(approval).queryByText("Ada Obi")).toBeNull();
    await user.click(await within(approval).findByRole("radio", { name: /Ngozi Eze/ }));
    await user.type(within(approval).getByLabelText("Ngozi’s PIN"), "1111{Enter}");
    expect((await within(approval).findByRole("alert")).textContent).toBe("Incorrect PIN. 1 attempt remaining before lockout.");
    expect((within(approval).getByLabelText("Ngozi’s PIN") as HTMLInputElement).value).toBe("");
    await user.type(within(approval).getByLabelText("Ngozi’s PIN"), "4321");
    await user.click(within(approval).getByRole("button", { name: "Approve ₦200" }));
    expect(await within(totalsPanel()).findByText("Discount · 20%, approved by Ngozi Eze")).toBeTruthy();
    expect(within(totalsPanel()).getByText("−₦200")).toBeTruthy();
    expect(asked.at(-1)).toMatchObject({ action: "discount", amountKobo: 20_000, approverId: "u-ngozi", pin: "4321" });
    // Any change to the lines drops the approval but keeps the discount.
    await user.click(screen.getByRole("button", { name: "One more Paracetamol 500mg tablet" }));
    expect(within(totalsPanel()).getByText("Discount · 20%")).toBeTruthy();
  });
});

describe("offline texts of the back-end features", () => {
  it("lists cannot open, holding needs a connection, and an unknown barcode cannot be quick-added", async () => {
    goOffline();
    withCart({ lines: [paracetamolLine] });
    const { user, box } = await showSale();
    for (const name of ["Held Sales", "Prescriptions to Pay", "Sent to Branches"]) {
      expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    }
    await user.click(screen.getByRole("button", { name: "Hold Sale" }));
    expect(screen.getByText("Holding a sale needs a connection.")).toBeTruthy();
    await user.type(box, "4006381333931{Enter}");
    const dialog = await screen.findByRole("dialog", { name: "Barcode not recognised" });
    expect(within(dialog).getByLabelText("Product name, as on the pack").matches(":disabled")).toBe(true);
    expect((within(dialog).getByRole("button", { name: "Connection Required" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("reads a transfer reference as an ordinary product name", async () => {
    goOffline();
    const { user, box } = await showSale();
    await user.type(box, "TO-1234");
    expect(await screen.findByText("No product matches “TO-1234”. Check the spelling, or scan the barcode.")).toBeTruthy();
  });
});

describe("clearing", () => {
  it("asks first, then empties the sale", async () => {
    goOffline();
    withCart({ lines: [{ ...paracetamolLine, qty: 2 }] });
    const { user } = await showSale();
    await user.click(screen.getByRole("button", { name: "Clear" }));
    const dialog = screen.getByRole("dialog", { name: "Clear this sale?" });
    expect(within(dialog).getByText("Everything in the sale (2 items, ₦500) is removed. Nothing has been sold yet.")).toBeTruthy();
    // The keyboard lands on the safe choice, and Escape keeps the sale too.
    expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "Keep Sale" }));
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog", { name: "Clear this sale?" })).toBeNull();
    expect(localStorage.getItem(cartKey("br-ikeja"))).not.toBeNull();
    await user.click(screen.getByRole("button", { name: "Clear" }));
    await user.click(within(screen.getByRole("dialog", { name: "Clear this sale?" })).getByRole("button", { name: "Clear Sale" }));
    expect(screen.getByText("Sale cleared")).toBeTruthy();
    expect(localStorage.getItem(cartKey("br-ikeja"))).toBeNull();
  });
});

describe("the gate", () => {
  it.each([
    ["no shift", makeSession(), { ...openShift(), shift: null }, "No shift is open on this till.", "Till 2 · no shift open · float ₦20,000"],
    ["someone else's shift", makeSession(), openShift({ openedBy: { id: "u-bola", name: "Bola Ade" } }), "Till 2 is on Bola Ade’s shift.", null],
    ["no sell permission", makeSession({ permissions: [] }), openShift(), "Your role cannot sell at the counter.", null],
  ])("%s", async (_case, session, state, title, chip) => {
    goOffline(state);
    signIn(session);
    renderPage(<PointOfSale />);
    expect(await screen.findByRole("heading", { name: title })).toBeTruthy();
    if (chip) expect(screen.getByText(`· ${chip}`)).toBeTruthy();
  });

  it("sells on a colleague's shift when the till is shared", async () => {
    goOffline(openShift({ openedBy: { id: "u-bola", name: "Pharm. Bola Ade" } }, true));
    await showSale();
    expect(screen.getByText("Selling on Bola’s shift: these sales go into Pharm. Bola Ade’s drawer.")).toBeTruthy();
  });

  it("shows the offline panel when no till state was ever saved", async () => {
    goOffline(null);
    signIn(makeSession());
    renderPage(<PointOfSale />);
    expect(await screen.findByRole("heading", { name: "Offline" })).toBeTruthy();
  });

  it("refuses a PC that is not a till here", async () => {
    goOffline();
    localStorage.removeItem("quorvia.device");
    await deviceRecord.set({ token: tillToken, branchId: "br-lekki", branchName: "Lekki Branch", tillName: "Till 1" });
    signIn(makeSession());
    renderPage(<PointOfSale />);
    expect(
      await screen.findByText(
        "This device is Till 1 at Lekki Branch, not at Ikeja GRA Branch. A device is a till at one branch only. Ask your manager to register this device as a till.",
      ),
    ).toBeTruthy();
  });
});

describe("a manager who registered this PC after signing in", () => {
  it("is moved to the till's branch by reading the session again, not told the PC is a till elsewhere", async () => {
    goOnline(openShift({ openedBy: { id: "u-ada", name: "Ada Obi" } }));
    const asked = vi.fn();
    server.use(
      http.get(api("/session"), () => {
        asked();
        return HttpResponse.json(makeSession({ role: "branch_manager", permissions: ["sell", "manage_tills"] }));
      }),
    );
    await showSale(makeSession({ role: "branch_manager", permissions: ["sell", "manage_tills"], branchId: null }));
    expect(screen.queryByText(/not at \./)).toBeNull();
    expect(asked).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("heading", { name: "Point of Sale" })).toBeTruthy();
  });
});
