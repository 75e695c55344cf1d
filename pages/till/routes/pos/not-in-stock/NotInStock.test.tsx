import { screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BranchWithStock, CustomerHold } from "../../../lib/api/types";
import type { CartLine } from "../../../lib/cart";
import { api, useFakeBackEnd } from "../../../lib/test/backEnd";
import type { FakeShell } from "../../../lib/test/fakeShell";
import { makeSession } from "../../../lib/test/fixtures";
import { watchNavigation } from "../../../lib/test/renderPage";
import { goOffline, goOnline, prepareTill, showSale, storedCart, withCart } from "../../../lib/test/saleScreen";
import { PointOfSale } from "../PointOfSale";
import { holdCap, mainAction, minutesToClose, networkFindPath, readHoldQty, tooSoonToHold, undoLabel } from "./elsewhereRules";

const server = useFakeBackEnd();
let shell: FakeShell;

/** 13:00 in Lagos. */
const noon = new Date("2025-06-02T12:00:00.000Z");
const lagos = (clock: string) => new Date(`2025-06-02T${clock}:00.000+01:00`);

const piriton: CartLine = {
  key: "p-pir-strip-1",
  productId: "p-pir",
  packId: "p-pir-strip",
  name: "Chlorphenamine 4mg tablet",
  packName: "Strip of 10",
  packUnits: 10,
  unitPriceKobo: 15_000,
  qty: 2,
  department: "medicines",
  unavailable: true,
  schedule: "otc",
  elsewhere: "11–50 at Lekki Phase 1",
};

const branch = (id: string, name: string, fields: Partial<BranchWithStock> = {}): BranchWithStock => ({
  id,
  name,
  distanceKm: 18,
  phone: "0805 661 2040",
  opensAt: "08:00",
  closesAt: "22:00",
  bucket: "11_50",
  bucketLabel: "11–50",
  canHoldToday: true,
  ...fields,
});

const whereElse = {
  productId: "p-pir",
  qty: 2,
  branches: [
    branch("br-lekki", "Lekki Phase 1 Branch"),
    branch("br-wuse", "Wuse II Branch", { closesAt: "13:30", bucket: "1_10", bucketLabel: "1–10" }),
    branch("br-yaba", "Yaba Branch", { canHoldToday: false }),
  ],
  network: { status: "available", pharmacies: 37 },
};

const hold = (fields: Partial<CustomerHold> = {}): CustomerHold => ({
  id: "hold_7",
  number: "SH-LP-0007",
  productId: "p-pir",
  packId: "p-pir-strip",
  name: "Chlorphenamine 4mg tablet",
  packName: "Strip of 10",
  packUnits: 10,
  qty: 3,
  unitPriceKobo: 15_000,
  fromBranchId: "br-lekki",
  fromBranchName: "Lekki Phase 1 Branch",
  toBranchId: "br-ikeja",
  toBranchName: "Ikeja GRA Branch",
  status: "held",
  createdAt: noon.toISOString(),
  undoUntil: new Date(noon.getTime() + 90_000).toISOString(),
  batches: [{ batchId: "b-l1", locationId: "l-l1", packs: 3 }],
  department: "medicines",
  schedule: "otc",
  ...fields,
});

beforeEach(async () => {
  shell = await prepareTill();
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(noon);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("not-in-stock rules", () => {
  it.each([
    ["08:00", "22:00", "21:14", 46, false],
    ["08:00", "22:00", "21:15", 45, false],
    ["08:00", "22:00", "21:16", 44, true],
    ["08:00", "22:00", "22:30", -30, true],
    ["08:00", "22:00", "06:00", 960, false],
    ["18:00", "02:00", "23:00", 180, false],
    ["18:00", "02:00", "01:20", 40, true],
    ["18:00", "02:00", "03:00", -60, true],
  ])("open %s to %s, at %s: %i minutes left", (opensAt, closesAt, now, minutes, tooSoon) => {
    expect(minutesToClose(opensAt, closesAt, lagos(now))).toBe(minutes);
    expect(tooSoonToHold(opensAt, closesAt, lagos(now))).toBe(tooSoon);
  });

  it.each([
    ["1_10", 10],
    ["11_50", 50],
    ["50_plus", 1000],
  ])("a branch with %s may hold at most %i", (bucket, cap) => {
    expect(holdCap(bucket)).toBe(cap);
    expect(readHoldQty(String(cap), cap)).toBe(cap);
    expect(readHoldQty(String(cap + 1), cap)).toBeNull();
    expect(readHoldQty("0", cap)).toBeNull();
    expect(readHoldQty("", cap)).toBeNull();
  });

  it.each([
    ["pom", false, "send-to-pharmacist"],
    ["pom", true, "open-network-find"],
    ["otc", false, "find-in-network"],
    ["otc", true, "find-in-network"],
    [undefined, false, "find-in-network"],
  ])("a %s line for a pharmacist (%s): %s", (schedule, isPharmacist, action) => {
    expect(mainAction(schedule, isPharmacist)).toBe(action);
  });

  it("counts the undo down in minutes and seconds, rounded up", () => {
    expect([120_000, 90_000, 59_001, 1, 0, -5].map(undoLabel)).toEqual(["Undo · 2:00", "Undo · 1:30", "Undo · 1:00", "Undo · 0:01", "Undo · 0:00", "Undo · 0:00"]);
    expect(networkFindPath("p-1", 2)).toBe("/network/find?product=p-1&qty=2&source=sale_line");
    expect(networkFindPath("p-1", 2, "P-10231")).toBe("/network/find?product=p-1&qty=2&source=sale_line&patient=P-10231");
  });
});

async function openDialogFor(line: CartLine, session = makeSession()) {
  withCart({ lines: [line], patient: { id: "P-10231", name: "Mrs Adaeze Okonkwo" } });
  const view = await showSale(<PointOfSale />, session);
  await view.user.click(screen.getByRole("button", { name: "Find" }));
  const dialog = await screen.findByRole("dialog", { name: "Chlorphenamine 4mg not in stock here" });
  return { ...view, dialog };
}

describe("the not-in-stock dialog online", () => {
  function serveWhereElse() {
    const sent: unknown[] = [];
    goOnline(
      server,
      http.get(api("/network/where-else"), ({ request }) => {
        sent.push(Object.fromEntries(new URL(request.url).searchParams));
        return HttpResponse.json(whereElse);
      }),
    );
    return sent;
  }

  it("lists the other branches with their ways to reach the item, and the network", async () => {
    const asked = serveWhereElse();
    const navigation = watchNavigation();
    const { user, dialog } = await openDialogFor(piriton);
    const rows = await within(dialog).findAllByRole("listitem");
    expect(asked).toEqual([{ productId: "p-pir", qty: "2" }]);
    const [lekki, wuse, yaba] = rows as [HTMLElement, HTMLElement, HTMLElement];
    expect(lekki.textContent).toContain("Lekki Phase 1 Branch 18 km · 11–50 in stock · closes 22:00");
    expect(within(lekki).getByRole("link", { name: "Call Lekki Phase 1 Branch" }).getAttribute("href")).toBe("tel:08056612040");
    expect(within(lekki).getByRole("button", { name: "Refer to Branch" })).toBeTruthy();
    // Wuse closes at 13:30: less than 45 minutes away. Yaba has too little to hold.
    expect((within(wuse).getByRole("button", { name: "Too soon" }) as HTMLButtonElement).disabled).toBe(true);
    expect(within(yaba).queryByRole("button", { name: /Refer to Branch|Too soon/ })).toBeNull();
    expect(within(dialog).getByText("Pharmacy network · available · 37 pharmacies")).toBeTruthy();
    expect(within(dialog).getByText("Cancel keeps it on the sale as out of stock, not in the total.")).toBeTruthy();

    await user.click(within(wuse).getByRole("button", { name: "Request Transfer" }));
    expect(navigation.push).toHaveBeenCalledWith("/transfers/new?product=p-pir&qty=2&from=br-wuse&back=pos");
  });

  it.each([
    ["queued with the pharmacist on duty", { outcome: "queued", pharmacist: "Pharm. Kemi Balogun" }, "Sent to Pharm. Kemi Balogun"],
    ["queued with nobody on duty", { outcome: "queued" }, "Sent to the pharmacists"],
    ["left to the network search", { outcome: "search" }, null],
  ])("Find in Network %s", async (_case, answer, title) => {
    serveWhereElse();
    const navigation = watchNavigation();
    const sent: unknown[] = [];
    server.use(
      http.post(api("/network/sale-requests"), async ({ request }) => {
        sent.push(await request.json());
        return HttpResponse.json(answer);
      }),
    );
    const { user, dialog } = await openDialogFor(piriton);
    await user.click(within(dialog).getByRole("button", { name: "Find in Network" }));
    await waitFor(() => expect(storedCart().lines).toEqual([]));
    expect(sent).toEqual([{ productId: "p-pir", qty: 2, patient: "P-10231" }]);
    if (title) {
      expect(await screen.findByText(title)).toBeTruthy();
      expect(screen.getByText("— Chlorphenamine 4mg tablet × 2 is in the Prescriptions queue.")).toBeTruthy();
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(navigation.push).not.toHaveBeenCalled();
    } else {
      expect(navigation.push).toHaveBeenCalledWith("/network/find?product=p-pir&qty=2&source=sale_line&patient=P-10231");
    }
  });

  it.each([
    ["a cashier sends it to the pharmacist", "cashier", "Send to Pharmacist", 1],
    ["a pharmacist goes straight to the network page", "pharmacist", "Find in Network", 0],
  ])("a prescription-only line: %s", async (_case, role, button, requests) => {
    serveWhereElse();
    const navigation = watchNavigation();
    let asked = 0;
    server.use(http.post(api("/network/sale-requests"), () => (asked++, HttpResponse.json({ outcome: "search" }))));
    const { user, dialog } = await openDialogFor({ ...piriton, schedule: "pom" }, makeSession({ role }));
    await user.click(within(dialog).getByRole("button", { name: button }));
    await waitFor(() => expect(navigation.push).toHaveBeenCalledWith("/network/find?product=p-pir&qty=2&source=sale_line&patient=P-10231"));
    expect(asked).toBe(requests);
    expect(storedCart().lines).toEqual([]);
  });

  it("keeps the line and says why when the network request fails", async () => {
    serveWhereElse();
    server.use(http.post(api("/network/sale-requests"), () => HttpResponse.json({ code: "network_down", message: "The pharmacy network is not answering. Try again." }, { status: 503 })));
    const { user, dialog } = await openDialogFor(piriton);
    await user.click(within(dialog).getByRole("button", { name: "Find in Network" }));
    expect(await within(dialog).findByText("The pharmacy network is not answering. Try again.")).toBeTruthy();
    expect(storedCart().lines.map((line) => line.key)).toEqual([piriton.key]);
  });

  it("refers the customer to a branch, counts the undo down, and puts the line back on Undo", async () => {
    serveWhereElse();
    const created: unknown[] = [];
    server.use(
      http.post(api("/customer-holds"), async ({ request }) => {
        created.push(await request.json());
        return HttpResponse.json(hold(), { status: 201 });
      }),
      http.post(api("/customer-holds/hold_7/undo"), () => HttpResponse.json(hold({ status: "undone" }))),
    );
    const { user, dialog } = await openDialogFor(piriton);
    const lekki = (await within(dialog).findAllByRole("listitem"))[0]!;
    await user.click(within(lekki).getByRole("button", { name: "Refer to Branch" }));
    const quantity = within(dialog).getByRole("textbox", { name: "Quantity (strip of 10)" }) as HTMLInputElement;
    expect(quantity.value).toBe("2");
    const refer = within(dialog).getByRole("button", { name: "Refer to Branch" }) as HTMLButtonElement;
    await user.clear(quantity);
    await user.type(quantity, "51");
    expect(within(dialog).getByText("At most 50.").className).toBe("field-error");
    expect(refer.disabled).toBe(true);
    await user.clear(quantity);
    await user.type(quantity, "3");
    await user.type(within(dialog).getByRole("textbox", { name: "Customer’s phone (optional)" }), "0803-000 1111x");
    await user.click(refer);

    const banner = await screen.findByText("Chlorphenamine 4mg tablet held at Lekki Phase 1 Branch for the customer (SH-LP-0007)");
    expect(created).toEqual([{ productId: "p-pir", packId: "p-pir-strip", qty: 3, branchId: "br-lekki", phone: "0803000 1111" }]);
    expect(storedCart().lines).toEqual([]);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByRole("button", { name: "Undo · 1:30" })).toBeTruthy();
    vi.setSystemTime(noon.getTime() + 31_000);
    expect(await screen.findByRole("button", { name: "Undo · 0:59" }, { timeout: 10_000 })).toBeTruthy();

    await user.click(screen.getByRole("button", { name: "Undo · 0:59" }));
    await waitFor(() => expect(storedCart().lines.map((line) => line.key)).toEqual([piriton.key]));
    expect(banner.isConnected).toBe(false);
    expect(screen.getByText("Not in stock here:")).toBeTruthy();
  });

  it("says Undo failed with the message, and offers no undo once its time is over", async () => {
    serveWhereElse();
    server.use(
      http.post(api("/customer-holds"), () => HttpResponse.json(hold(), { status: 201 })),
      http.post(api("/customer-holds/hold_7/undo"), () =>
        HttpResponse.json({ code: "too_late", message: "The hold can no longer be undone. Call the branch to release it." }, { status: 409 }),
      ),
    );
    const { user, dialog } = await openDialogFor(piriton);
    await user.click(within((await within(dialog).findAllByRole("listitem"))[0]!).getByRole("button", { name: "Refer to Branch" }));
    await user.click(within(dialog).getByRole("button", { name: "Refer to Branch" }));
    await user.click(await screen.findByRole("button", { name: "Undo · 1:30" }));
    expect(await screen.findByText("Undo failed")).toBeTruthy();
    expect(screen.getByText("— The hold can no longer be undone. Call the branch to release it.")).toBeTruthy();
    expect(storedCart().lines).toEqual([]);

    vi.setSystemTime(noon.getTime() + 91_000);
    await waitFor(() => expect(screen.queryByRole("button", { name: /^Undo/ })).toBeNull(), { timeout: 10_000 });
    expect(screen.getByText(/held at Lekki Phase 1 Branch/)).toBeTruthy();
  });

  it("a controlled drug is never referred through the network", async () => {
    serveWhereElse();
    const { dialog } = await openDialogFor({ ...piriton, schedule: "cd" });
    expect(within(dialog).getByText("Chlorphenamine 4mg tablet cannot be referred through the network")).toBeTruthy();
    expect(
      within(dialog).getByText(/Controlled drugs never go through the network\. The patient needs a prescription dispensed here with a witness\./),
    ).toBeTruthy();
    await within(dialog).findAllByRole("listitem");
    expect(within(dialog).queryByRole("button", { name: "Refer to Branch" })).toBeNull();
    expect((within(dialog).getByRole("button", { name: "Find in Network" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("opens the dialog for a customer hold to refer again, taking `again` out of the address", async () => {
    serveWhereElse();
    server.use(http.get(api("/customer-holds/hold_7"), () => HttpResponse.json(hold({ qty: 2 }))));
    window.history.replaceState(null, "", "/pos?again=hold_7&tab=x");
    await showSale(<PointOfSale />);
    expect(window.location.search).toBe("?tab=x");
    const dialog = await screen.findByRole("dialog", { name: "Chlorphenamine 4mg not in stock here" });
    expect(await within(dialog).findByText(/Lekki Phase 1 Branch/)).toBeTruthy();
    expect(storedCart().lines).toMatchObject([{ packId: "p-pir-strip", qty: 2, unavailable: true }]);
    window.history.replaceState(null, "", "/");
  });
});

it("offline, the dialog says the branches show when back online and cannot send", async () => {
  goOffline(server, shell);
  const { dialog } = await openDialogFor(piriton);
  expect(within(dialog).getByText("No connection: other branches and the network show when back online.")).toBeTruthy();
  expect((within(dialog).getByRole("button", { name: "Find in Network" }) as HTMLButtonElement).disabled).toBe(true);
  expect(within(dialog).queryByRole("listitem")).toBeNull();
});
