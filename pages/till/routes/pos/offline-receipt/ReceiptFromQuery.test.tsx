import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deviceRecord } from "../../../lib/device/deviceRecord";
import type { OfflineSaleEntry } from "../../../lib/offline/offlineQueue";
import * as priming from "../../../lib/offline/primeOfflineCache";
import { sessionKey } from "../../../lib/session/sessionStore";
import { tillStorage } from "../../../lib/storage/tillStorage";
import { api, useFakeBackEnd } from "../../../lib/test/backEnd";
import { installFakeShell, type FakeShell } from "../../../lib/test/fakeShell";
import { makeSession, tillToken } from "../../../lib/test/fixtures";
import { renderPage, watchNavigation } from "../../../lib/test/renderPage";
import { ReceiptFromQuery } from "./ReceiptFromQuery";

const server = useFakeBackEnd();
let shell: FakeShell;
let online: ReturnType<typeof vi.spyOn>;

const entry: OfflineSaleEntry = {
  clientOpId: "op-1",
  offlineNumber: "MH-T2-0007",
  clientAt: "2026-12-15T09:05:00.000Z",
  actingUserId: "u-ada",
  branchId: "br-ikeja",
  sale: {
    lines: [],
    payments: [
      { method: "card", amountKobo: 100000, reference: "004512" },
      { method: "cash", amountKobo: 55000, tenderedKobo: 60000 },
    ],
  },
  summary: {
    lines: [
      { name: "Paracetamol 500 mg", qty: 1, lineTotalKobo: 20000 },
      { name: "Amoxil 500 mg", qty: 3, lineTotalKobo: 135000 },
    ],
    totalKobo: 155000,
  },
};

const notSetUp = { code: "printer_not_set_up", message: "No receipt printer is set up on this PC." };

beforeEach(async () => {
  shell = installFakeShell();
  vi.spyOn(priming, "primeOfflineCache").mockResolvedValue();
  online = vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  await deviceRecord.set({ token: tillToken, branchId: "br-ikeja", branchName: "Ikeja GRA Branch", tillName: "Till 2" });
  localStorage.setItem(sessionKey, JSON.stringify({ session: makeSession(), locked: false }));
  shell.stores.queue.set(entry.clientOpId, entry);
  shell.answer("list_printers", ["EPSON_TM_T20"]);
  shell.answer("printer_settings", null);
  shell.answer("save_printer_settings", null);
  shell.answer("print_receipt", null);
});
afterEach(() => window.history.replaceState(null, "", "/"));

function openPage(query: string) {
  window.history.replaceState(null, "", `/pos/offline-receipt${query}`);
  const navigation = watchNavigation();
  renderPage(<ReceiptFromQuery />);
  return { navigation, user: userEvent.setup() };
}

/** The page's notice with this title, as a whole. */
const notice = async (title: string) => (await screen.findByText(title)).closest("[role=status]")?.textContent;

const receiptsPrinted = () => shell.calls.filter((call) => call.command === "print_receipt").map((call) => call.args);

describe("an offline sale", () => {
  it("confirms the payment and previews the receipt in whole naira", async () => {
    openPage("?n=MH-T2-0007");
    expect(await screen.findByRole("heading", { name: "Payment Received" })).toBeTruthy();
    expect(screen.getByText("₦1,550 · Card ₦1,000 + Cash ₦550. Give ₦50 change.")).toBeTruthy();
    expect(screen.getByText(/^Saved on this till as MH-T2-0007\./)).toBeTruthy();
    expect(within(screen.getByRole("navigation", { name: "Breadcrumb" })).getByText("MH-T2-0007")).toBeTruthy();

    const preview = screen.getByRole("region", { name: "Receipt preview" });
    expect(within(preview).getByText("Paracetamol 500 mg × 1")).toBeTruthy();
    expect(within(preview).getByText("Amoxil 500 mg × 3").nextSibling?.textContent).toBe("₦1,350");
    expect(within(preview).getByText("Card · 004512")).toBeTruthy();
    expect(within(preview).getByText("Change").nextSibling?.textContent).toBe("₦50");
    expect(within(preview).getByText("Served on Till 2 · offline. Thank you. Keep this receipt for returns.")).toBeTruthy();
  });

  it("says there is no change due when cash was not tendered, with no change headline", async () => {
    shell.stores.queue.set("op-2", { ...entry, clientOpId: "op-2", offlineNumber: "MH-T2-0008", sale: { lines: [], payments: [{ method: "cash", amountKobo: 155000 }] } });
    openPage("?n=MH-T2-0008");
    expect(await screen.findByText("₦1,550 · Cash ₦1,550. No change due.")).toBeTruthy();
    expect(within(screen.getByRole("region", { name: "Receipt preview" })).queryByText("Change")).toBeNull();
    expect(screen.queryByText("Give change")).toBeNull();
  });

  it("puts the change to give at the head of the card, right under the heading", async () => {
    openPage("?n=MH-T2-0007");
    const card = await screen.findByRole("region", { name: "Payment" });
    const headline = within(card).getByText("Give change").parentElement!;
    expect(headline.textContent).toBe("Give change₦50");
    // Read first: the heading, then the change, then everything else on the card.
    const heading = within(card).getByRole("heading", { name: "Payment Received" });
    expect(heading.compareDocumentPosition(headline) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(headline.compareDocumentPosition(within(card).getByText(/Give ₦50 change\.$/)) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  it.each([
    ["no number", ""],
    ["an empty number", "?n="],
    ["a number this till never made", "?n=MH-T2-9999"],
  ])("with %s says the sale is not here and prints nothing", async (_, query) => {
    const { user, navigation } = openPage(query);
    expect(await screen.findByRole("heading", { name: "Sale not found on this till." })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Print Receipt" })).toBeNull();
    await user.click(screen.getByRole("button", { name: "New Sale" }));
    expect(navigation.push).toHaveBeenCalledWith("/pos");
    expect(receiptsPrinted()).toEqual([]);
  });

  it("moves to the branch receipt once a sync gives the sale its receipt number", async () => {
    online.mockReturnValue(true);
    server.use(
      http.post(api("/sync"), () => HttpResponse.json({ results: [{ clientOpId: "op-1", status: "applied", receiptNumber: "R-IKJ-1001", saleId: "s-1" }] })),
    );
    const { navigation } = openPage("?n=MH-T2-0007");
    await waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/pos/sales/R-IKJ-1001"));
  });
});

describe("printing inside the desktop shell", () => {
  it("from the keyboard: Print Receipt has the focus, Enter prints, and the focus moves to New Sale", async () => {
    const { user, navigation } = openPage("?n=MH-T2-0007");
    const print = await screen.findByRole("button", { name: "Print Receipt" });
    await waitFor(() => expect(document.activeElement).toBe(print));
    await user.keyboard("{Enter}");
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: "New Sale" })));
    expect(receiptsPrinted()).toHaveLength(1);
    await user.keyboard("{Enter}");
    expect(navigation.push).toHaveBeenCalledWith("/pos");
  });

  it("sends the receipt without settings, so the saved printer is used, and reprints the same slip", async () => {
    const { user } = openPage("?n=MH-T2-0007");
    await user.click(await screen.findByRole("button", { name: "Print Receipt" }));
    expect(await notice("Receipt printed")).toBe("Receipt printed");
    await user.click(screen.getByRole("button", { name: "Print Receipt" }));
    await waitFor(() => expect(receiptsPrinted()).toHaveLength(2));

    const [first, second] = receiptsPrinted() as Array<{ receipt: { lines: unknown[] }; settings: unknown }> as [
      { receipt: { lines: unknown[] }; settings: unknown },
      unknown,
    ];
    expect(first.settings).toBeNull();
    expect(second).toEqual(first);
    expect(first.receipt.lines).toContainEqual({ kind: "pair", left: "Amoxil 500 mg ×3", right: "1,350.00", bold: false });
    expect(first.receipt.lines).toContainEqual({ kind: "pair", left: "Card · 004512", right: "₦1,000.00", bold: false });
    expect(shell.commandsCalled()).not.toContain("open_cash_drawer");
  });

  it("opens the printer set-up when no printer is set up, and prints as soon as it is saved", async () => {
    shell.fail("print_receipt", notSetUp);
    const { user } = openPage("?n=MH-T2-0007");
    await user.click(await screen.findByRole("button", { name: "Print Receipt" }));
    const dialog = await screen.findByRole("dialog", { name: "Receipt Printer" });
    expect(screen.queryByRole("alert")).toBeNull();

    shell.succeed("print_receipt");
    const select = within(dialog).getByRole("combobox", { name: "Printer" }) as HTMLSelectElement;
    await waitFor(() => expect(select.value).toBe("EPSON_TM_T20"));
    await user.click(within(dialog).getByRole("button", { name: "Save Printer" }));

    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await waitFor(() => expect(receiptsPrinted()).toHaveLength(2));
    expect(await notice("Receipt printed")).toBe("Receipt printed");
  });

  it("opens the set-up from its button; closing it prints nothing", async () => {
    const { user } = openPage("?n=MH-T2-0007");
    await user.click(await screen.findByRole("button", { name: "Receipt Printer Settings" }));
    await screen.findByRole("dialog", { name: "Receipt Printer" });
    await user.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(receiptsPrinted()).toEqual([]);
  });

  it.each([
    [{ code: "printer_unreachable", message: "Can't reach the printer at 192.168.1.50:9100. Check it is switched on and on the same network as this PC." }],
    [{ code: "printer_failed", message: "The printer \"EPSON_TM_T20\" didn't take the receipt. Check it is switched on and has paper." }],
    [{ code: "invalid_printer", message: "Choose a printer." }],
    [{ code: "printer_failed", message: "Printing stopped unexpectedly. Try again." }],
  ])("shows the printer's failure unchanged and lets the cashier try again: $code", async (failure) => {
    shell.fail("print_receipt", failure);
    const { user } = openPage("?n=MH-T2-0007");
    await user.click(await screen.findByRole("button", { name: "Print Receipt" }));
    expect((await screen.findByRole("alert")).textContent).toBe(failure.message);
    expect(screen.queryByRole("dialog")).toBeNull();

    shell.succeed("print_receipt");
    await user.click(screen.getByRole("button", { name: "Print Receipt" }));
    expect(await notice("Receipt printed")).toBe("Receipt printed");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a refusal without a command error reads as this PC's failure", async () => {
    shell.fail("print_receipt", "invalid args `receipt`");
    const { user } = openPage("?n=MH-T2-0007");
    await user.click(await screen.findByRole("button", { name: "Print Receipt" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Something went wrong on this PC. Try again.");
  });
});

describe("printing outside the desktop shell", () => {
  it("opens the browser's print dialog and offers no printer settings", async () => {
    vi.stubGlobal("isShell", undefined);
    vi.stubGlobal("__SHELL_INTERNALS__", undefined);
    await tillStorage.set("queue", entry.clientOpId, entry);
    const print = vi.spyOn(window, "print").mockImplementation(() => undefined);
    const { user } = openPage("?n=MH-T2-0007");
    await user.click(await screen.findByRole("button", { name: "Print Receipt" }));
    expect(print).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("button", { name: "Receipt Printer Settings" })).toBeNull();
    expect(receiptsPrinted()).toEqual([]);
  });
});

describe("a branch receipt number", () => {
  const sale = {
    id: "s-1",
    receiptNumber: "r-IKJ-1001",
    branch: { name: "Ikeja GRA Branch" },
    soldAt: "2026-12-15T09:05:00.000Z",
    patient: null,
    lines: [{ name: "Vitamin C", qty: 2, lineTotalKobo: 20000, taxRateBp: 0 }],
    totalKobo: 20000,
    payments: [{ method: "cash", amountKobo: 20000 }],
    changeKobo: 3000,
    soldBy: { name: "Ada Obi" },
    till: { name: "Till 2" },
  };
  // Nothing waiting to sync, so going online only loads the sale.
  beforeEach(() => shell.stores.queue.clear());

  it("in lower case is loaded from the back end and prints the branch receipt", async () => {
    online.mockReturnValue(true);
    server.use(http.get(api("/sales/r-IKJ-1001"), () => HttpResponse.json(sale)));
    const { user } = openPage("?n=r-IKJ-1001");
    expect(await screen.findByText("₦200 · Cash ₦200. Give ₦30 change.")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Send by SMS" }) as HTMLButtonElement).disabled).toBe(true);
    await user.click(screen.getByRole("button", { name: "Print Receipt" }));
    await waitFor(() => expect(receiptsPrinted()).toHaveLength(1));
    const { receipt } = receiptsPrinted()[0] as { receipt: { lines: unknown[] } };
    expect(receipt.lines).toContainEqual({ kind: "text", text: "Receipt r-IKJ-1001", align: "center" });
    expect(receipt.lines).toContainEqual({ kind: "pair", left: "Change", right: "₦30.00", bold: false });
  });

  it("sends the SMS receipt to the number entered", async () => {
    online.mockReturnValue(true);
    const sent: unknown[] = [];
    server.use(
      http.get(api("/sales/R-IKJ-1001"), () => HttpResponse.json({ ...sale, receiptNumber: "R-IKJ-1001" })),
      http.post(api("/sales/R-IKJ-1001/receipt"), async ({ request }) => {
        sent.push(await request.json());
        return HttpResponse.json({ to: "0812 345 6789" });
      }),
    );
    const { user } = openPage("?n=R-IKJ-1001");
    await user.type(await screen.findByRole("textbox", { name: "Send by SMS" }), " 0812 345 6789 ");
    await user.click(screen.getByRole("button", { name: "Send by SMS" }));
    expect(await notice("Receipt sent")).toBe("Receipt sent to 0812 345 6789");
    expect(sent).toEqual([{ channel: "sms", phone: "0812 345 6789" }]);
  });

  it("shows the load-error panel when the sale cannot be loaded", async () => {
    online.mockReturnValue(true);
    server.use(http.get(api("/sales/R-IKJ-1001"), () => HttpResponse.error()));
    openPage("?n=R-IKJ-1001");
    expect(await screen.findByRole("heading", { name: "Offline" }, { timeout: 5000 })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Try Again" })).toBeTruthy();
  });
});
