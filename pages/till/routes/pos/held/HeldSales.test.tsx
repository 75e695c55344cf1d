import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { failureMessage } from "../../../lib/api/ApiError";
import type { HeldSale } from "../../../lib/api/types";
import type { Cart, CartLine } from "../../../lib/cart";
import { formatClock } from "../../../lib/format/time";
import { api, useFakeBackEnd } from "../../../lib/test/backEnd";
import { goOffline, goOnline as goOnlineWithShift, prepareTill, showSale, storedCart, withCart } from "../../../lib/test/saleScreen";
import { PointOfSale } from "../PointOfSale";

const server = useFakeBackEnd();

const para: CartLine = {
  key: "p-para-strip-1",
  productId: "p-para",
  packId: "p-para-strip",
  name: "Paracetamol 500mg tablet",
  brand: "Emzor",
  packName: "Strip of 12",
  packUnits: 12,
  unitPriceKobo: 25_000,
  qty: 2,
  department: "medicines",
};
const chosenBatch = { batchId: "b2", batchNumber: "B2", expiresOn: "2027-03-31", locationId: "l1", reason: "Customer asked for a longer expiry" };
const soap: CartLine = { ...para, key: "p-soap-bar-1", productId: "p-soap", packId: "p-soap-bar", name: "Carbolic soap bar", packName: "Bar", packUnits: 1, unitPriceKobo: 60_000, qty: 1, department: "cosmetics", brand: undefined, batch: chosenBatch };
const unavailable: CartLine = { ...para, key: "p-coartem-1", productId: "p-coartem", packId: "p-coartem-box", name: "Coartem 80/480mg tablet", qty: 1, unavailable: true, elsewhere: "1–10 at Lekki" };
const prescription = {
  prescriptionId: "rx-1",
  number: "RX-0042",
  patient: { id: "pat-1", number: "P-0001", name: "Chidi Okafor" },
  lines: [{ lineId: "rl-1", name: "Amoxicillin 500mg capsule", packName: "Box of 21", packUnits: 21, batchNumber: "A1", packs: 1, unitPriceKobo: 150_000, totalKobo: 150_000 }],
  totalKobo: 150_000,
  checkedBy: { name: "Pharm. Bola Ade" },
  checkedAt: "2025-06-02T09:00:00.000Z",
  signOff: { by: { name: "Pharm. Bola Ade" }, at: "2025-06-02T09:05:00.000Z" },
};
const heldItem: CartLine = { ...para, key: "hold-h1", qty: 1, hold: { id: "h1", number: "SH-0007", fromBranchName: "Lekki", batches: [] } };

const heldWithCustomer: HeldSale = {
  id: "held-1",
  label: "Paracetamol 500mg tablet and 1 more",
  cart: {
    lines: [
      { productId: "p-para", packId: "p-para-strip", name: "Paracetamol 500mg tablet", brand: "Emzor", packName: "Strip of 12", packUnits: 12, unitPriceKobo: 25_000, qty: 3, batch: null, department: "medicines" },
      { productId: "p-soap", packId: "p-soap-bar", name: "Carbolic soap bar", packName: "Bar", packUnits: 1, unitPriceKobo: 60_000, qty: 1, batch: chosenBatch, department: "cosmetics" },
    ],
    discount: { kind: "percent", value: 10 },
  },
  patient: { id: "P-0001", name: "Chidi Okafor" },
  heldBy: { id: "u-tunde", name: "Tunde Bakare" },
  till: { name: "Till 1" },
  heldAt: "2025-06-02T10:40:00.000Z",
  items: 2,
  totalKobo: 121_500,
};
const heldWalkIn: HeldSale = {
  ...heldWithCustomer,
  id: "held-2",
  label: "Carbolic soap bar",
  cart: { lines: [heldWithCustomer.cart.lines[1]!] },
  patient: null,
  items: 1,
  totalKobo: 60_000,
};

/** The back end's held sales at the branch, as a list the handlers change. */
function heldBackEnd(initial: HeldSale[]) {
  const held = [...initial];
  const sent: unknown[] = [];
  const take = (id: string) => {
    const at = held.findIndex((sale) => sale.id === id);
    return at < 0 ? null : held.splice(at, 1)[0]!;
  };
  const gone = () => HttpResponse.json({ code: "not_found", message: "That held sale was resumed or cleared already." }, { status: 404 });
  server.use(
    http.get(api("/held-sales"), () => HttpResponse.json(held)),
    http.post(api("/held-sales"), async ({ request }) => {
      const body = (await request.json()) as HeldSale & { cart: HeldSale["cart"] };
      sent.push(body);
      const sale = { ...heldWalkIn, id: `held-new-${sent.length}`, cart: body.cart };
      held.push(sale);
      return HttpResponse.json(sale, { status: 201 });
    }),
    http.post(api("/held-sales/:id/resume"), ({ params }) => {
      const sale = take(String(params.id));
      return sale ? HttpResponse.json(sale) : gone();
    }),
    http.post(api("/held-sales/:id/discard"), ({ params }) => (take(String(params.id)) ? new HttpResponse(null, { status: 204 }) : gone())),
  );
  return { held, sent };
}

/** Online, with the held-sales handlers added after; what other features ask for gets a plain 404. */
function goOnline() {
  server.use(http.all(api("/*"), () => HttpResponse.json({ code: "not_found", message: "Not here." }, { status: 404 })));
  goOnlineWithShift(server);
}

const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;
const totalsPanel = () => screen.getByRole("region", { name: "This sale" });

let shell: Awaited<ReturnType<typeof prepareTill>>;
beforeEach(async () => {
  shell = await prepareTill();
});
afterEach(() => vi.restoreAllMocks());

describe("holding a sale", () => {
  it.each<[string, boolean, Cart, string]>([
    ["offline", false, { lines: [para] }, "Holding a sale needs a connection."],
    ["with a prescription", true, { lines: [para], prescriptions: [prescription] }, "A sale with a prescription cannot be held: take payment now, or clear the sale."],
    ["with only a prescription", true, { lines: [], prescriptions: [prescription] }, "A sale with a prescription cannot be held: take payment now, or clear the sale."],
    ["with a customer's held item", true, { lines: [para, heldItem] }, "A customer’s held item cannot go into a held sale: sell it now, or remove it."],
  ])("is refused %s, with the hint under the buttons and the sale kept", async (_case, online, cart, hint) => {
    if (online) goOnline();
    else goOffline(server, shell);
    const { sent } = heldBackEnd([]);
    withCart(cart);
    const { user } = await showSale(<PointOfSale />);
    await user.click(button("Hold Sale"));
    expect(within(totalsPanel()).getByText(hint)).toBeTruthy();
    expect(sent).toEqual([]);
    expect(storedCart()).toEqual(cart);
  });

  it("sends the sale's counter lines, discount and customer, then starts a new sale", async () => {
    goOnline();
    const { sent } = heldBackEnd([heldWalkIn]);
    withCart({
      lines: [para, soap, unavailable],
      discount: { kind: "amount", value: 5_000, approvalToken: "apv-1", approvedBy: "Ngozi Eze" },
      patient: { id: "P-0001", name: "Chidi Okafor" },
    });
    const { user, box } = await showSale(<PointOfSale />);
    expect(await screen.findByRole("button", { name: "Held Sales 1" })).toBeTruthy();
    await user.click(button("Hold Sale"));
    expect(await screen.findByText("Sale held")).toBeTruthy();
    expect(screen.getByText("— any till here can resume it from Held Sales")).toBeTruthy();
    // The approval covered this till's cart only; the unavailable line was never part of the sale.
    expect(sent).toEqual([
      {
        cart: {
          lines: [
            { productId: "p-para", packId: "p-para-strip", name: "Paracetamol 500mg tablet", packName: "Strip of 12", packUnits: 12, unitPriceKobo: 25_000, qty: 2, batch: null, department: "medicines", brand: "Emzor" },
            { productId: "p-soap", packId: "p-soap-bar", name: "Carbolic soap bar", packName: "Bar", packUnits: 1, unitPriceKobo: 60_000, qty: 1, batch: chosenBatch, department: "cosmetics" },
          ],
          discount: { kind: "amount", value: 5_000 },
        },
        patientId: "P-0001",
      },
    ]);
    expect(storedCart()).toEqual({ lines: [] });
    expect(within(totalsPanel()).getByText("No items")).toBeTruthy();
    expect(screen.getByText("Walk-in customer")).toBeTruthy();
    expect(await screen.findByRole("button", { name: "Held Sales 2" })).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(box));
  });

  it.each([
    ["the back end's refusal", () => HttpResponse.json({ code: "too_large", message: "The held sale is too large." }, { status: 413 }), "The held sale is too large."],
    ["a lost connection", () => HttpResponse.error(), "No internet connection"],
  ])("keeps the sale on %s, with the failure as the notice", async (_case, answer, body) => {
    goOnline();
    heldBackEnd([]);
    server.use(http.post(api("/held-sales"), answer));
    withCart({ lines: [para] });
    const { user } = await showSale(<PointOfSale />);
    await user.click(button("Hold Sale"));
    expect(await screen.findByText("Sale not held")).toBeTruthy();
    expect(screen.getByText(`— ${body}`)).toBeTruthy();
    expect(storedCart().lines).toHaveLength(1);
  });

  it("holds once however fast the button is pressed", async () => {
    goOnline();
    heldBackEnd([]);
    let answer!: () => void;
    const answered = new Promise<void>((resolve) => (answer = resolve));
    const sent: unknown[] = [];
    server.use(
      http.post(api("/held-sales"), async ({ request }) => {
        sent.push(await request.json());
        await answered;
        return HttpResponse.json(heldWalkIn, { status: 201 });
      }),
    );
    withCart({ lines: [para] });
    const { user } = await showSale(<PointOfSale />);
    await user.dblClick(button("Hold Sale"));
    await user.click(button("Hold Sale"));
    answer();
    expect(await screen.findByText("Sale held")).toBeTruthy();
    expect(sent).toHaveLength(1);
  });
});

describe("the Held Sales dialog", () => {
  const openDialog = async (user: ReturnType<typeof userEvent.setup>, count: number) => {
    await user.click(await screen.findByRole("button", { name: `Held Sales ${count}` }));
    return screen.getByRole("dialog", { name: "Held Sales" });
  };

  it("lists each held sale and resumes one in place of the empty sale", async () => {
    goOnline();
    const { held } = heldBackEnd([heldWithCustomer, heldWalkIn]);
    const { user, box } = await showSale(<PointOfSale />);
    const dialog = await openDialog(user, 2);
    const row = within(dialog).getByRole("listitem", { name: "Paracetamol 500mg tablet and 1 more" });
    expect(within(row).getByText("2 items · ₦1,215 · Chidi Okafor")).toBeTruthy();
    expect(within(row).getByText(`Held by Tunde Bakare on Till 1 at ${formatClock(new Date("2025-06-02T10:40:00.000Z"))}`)).toBeTruthy();
    expect(within(within(dialog).getByRole("listitem", { name: "Carbolic soap bar" })).getByText("1 item · ₦600")).toBeTruthy();
    // The keyboard starts on the first Resume, so Enter resumes and never clears.
    expect(document.activeElement).toBe(within(row).getByRole("button", { name: "Resume Sale" }));
    vi.spyOn(Date, "now").mockReturnValue(1_750_000_000_000);
    await user.keyboard("{Enter}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(storedCart()).toEqual({
      lines: [
        { key: "p-para-strip-1750000000000-0", productId: "p-para", packId: "p-para-strip", name: "Paracetamol 500mg tablet", brand: "Emzor", packName: "Strip of 12", packUnits: 12, unitPriceKobo: 25_000, qty: 3, department: "medicines" },
        { key: "p-soap-bar-1750000000000-1", productId: "p-soap", packId: "p-soap-bar", name: "Carbolic soap bar", packName: "Bar", packUnits: 1, unitPriceKobo: 60_000, qty: 1, department: "cosmetics", batch: chosenBatch },
      ],
      discount: { kind: "percent", value: 10 },
      patient: { id: "P-0001", name: "Chidi Okafor" },
    });
    expect(within(totalsPanel()).getByText("Discount · 10%")).toBeTruthy();
    expect(screen.getByText("Chidi Okafor")).toBeTruthy();
    expect(held.map((sale) => sale.id)).toEqual(["held-2"]);
    expect(await screen.findByRole("button", { name: "Held Sales 1" })).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(box));
  });

  it.each<[string, Cart]>([
    ["a counter line", { lines: [para] }],
    ["a prescription", { lines: [], prescriptions: [prescription] }],
  ])("will not resume over a sale with %s", async (_case, cart) => {
    goOnline();
    heldBackEnd([heldWalkIn]);
    withCart(cart);
    const { user } = await showSale(<PointOfSale />);
    const dialog = await openDialog(user, 1);
    expect((within(dialog).getByRole("button", { name: "Resume Sale" }) as HTMLButtonElement).disabled).toBe(true);
    expect(within(dialog).getByText("Finish, hold or clear the sale on the till before resuming another.")).toBeTruthy();
    expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "Close" }));
    // Clearing a held sale stays possible.
    expect((within(dialog).getByRole("button", { name: "Clear" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("clears a held sale from the list", async () => {
    goOnline();
    const { held } = heldBackEnd([heldWithCustomer, heldWalkIn]);
    const { user } = await showSale(<PointOfSale />);
    const dialog = await openDialog(user, 2);
    await user.click(within(within(dialog).getByRole("listitem", { name: "Carbolic soap bar" })).getByRole("button", { name: "Clear" }));
    await waitFor(() => expect(within(dialog).queryByRole("listitem", { name: "Carbolic soap bar" })).toBeNull());
    expect(held.map((sale) => sale.id)).toEqual(["held-1"]);
    expect(storedCart()).toEqual({ lines: [] });
  });

  it.each([
    ["Resume Sale", "Sale not resumed"],
    ["Clear", "Sale not cleared"],
  ])("%s on a sale another till took: the notice says so and the list catches up", async (action, title) => {
    goOnline();
    const { held } = heldBackEnd([heldWalkIn]);
    const { user } = await showSale(<PointOfSale />);
    const dialog = await openDialog(user, 1);
    held.length = 0;
    await user.click(within(dialog).getByRole("button", { name: action }));
    expect(await within(dialog).findByText(title)).toBeTruthy();
    expect(within(dialog).getByText("— That held sale was resumed or cleared already.")).toBeTruthy();
    expect(await within(dialog).findByText("No held sales at this branch.")).toBeTruthy();
    expect(storedCart()).toEqual({ lines: [] });
  });

  it("says when the branch has none, and shows the offline text once the connection drops", async () => {
    goOnline();
    heldBackEnd([]);
    const { user, box } = await showSale(<PointOfSale />);
    const dialog = await openDialog(user, 0);
    expect(within(dialog).getByText("No held sales at this branch.")).toBeTruthy();
    goOffline(server, shell);
    act(() => void window.dispatchEvent(new Event("offline")));
    expect(await within(dialog).findByText("Holding a sale needs a connection.")).toBeTruthy();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(button("Held Sales").disabled).toBe(true);
    await waitFor(() => expect(document.activeElement).toBe(box));
  });
});

describe("failure texts", () => {
  it.each([
    ["an error with a message", new Error("The held sale is too large."), "The held sale is too large."],
    ["an error without one", new Error(""), "Action failed. Try again."],
    ["a bare string", "boom", "Action failed. Try again."],
    ["nothing at all", undefined, "Action failed. Try again."],
  ])("%s", (_case, failure, text) => {
    expect(failureMessage(failure)).toBe(text);
  });
});
