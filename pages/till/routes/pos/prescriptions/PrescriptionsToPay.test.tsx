import { screen, waitFor, within } from "@testing-library/react";
import type userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Cart, PrescriptionToPay } from "../../../lib/cart";
import { api, useFakeBackEnd } from "../../../lib/test/backEnd";
import type { FakeShell } from "../../../lib/test/fakeShell";
import { makeSession } from "../../../lib/test/fixtures";
import { goOffline, goOnline, paracetamolLine as counterLine, prepareTill, showSale as showScreen, storedCart, withCart } from "../../../lib/test/saleScreen";
import { PointOfSale } from "../PointOfSale";
import { checkerName } from "./rxTexts";

const server = useFakeBackEnd();
let shell: FakeShell;

// Times without a zone read as the PC's own, so they show as written.
function prescription(id: string, number: string, patient: [string, string], lines: Array<[string, number, number]>): PrescriptionToPay {
  const [patientNumber, patientName] = patient;
  const rxLines = lines.map(([name, packs, unitPriceKobo], i) => ({
    lineId: `${id}-l${i}`,
    name,
    packName: "Box",
    packUnits: 28,
    batchNumber: `AM-22${i}`,
    packs,
    unitPriceKobo,
    totalKobo: packs * unitPriceKobo,
  }));
  return {
    prescriptionId: id,
    number,
    patient: { id: `rec-${patientNumber}`, number: patientNumber, name: patientName },
    lines: rxLines,
    totalKobo: rxLines.reduce((sum, line) => sum + line.totalKobo, 0),
    checkedBy: { name: "Pharm. Adebayo Ogunleye" },
    checkedAt: "2025-06-02T09:20:00",
    signOff: { by: { name: "Pharm. Adebayo Ogunleye" }, at: "2025-06-02T09:25:00" },
  };
}

const chidi = ["PT-0101", "Chidi Okafor"] as [string, string];
const funmi = ["PT-0102", "Funmi Bello"] as [string, string];
const chidiFirst = prescription("rx-1", "RX-IG-3051", chidi, [
  ["Amlodipine 5mg tablet", 1, 180_000],
  ["Metformin 500mg tablet", 2, 95_000],
]);
const chidiSecond = prescription("rx-3", "RX-IG-3053", chidi, [["Losartan 50mg tablet", 1, 240_000]]);
const funmiFirst = prescription("rx-2", "RX-IG-3052", funmi, [["Amoxicillin 500mg capsule", 1, 150_000]]);
const awaiting = [chidiFirst, funmiFirst, chidiSecond];

/** The back end online, with `list` as the prescriptions waiting; answers how often it was asked. */
function online(list: PrescriptionToPay[] | (() => Response) = awaiting) {
  const asked = { count: 0 };
  goOnline(
    server,
    http.get(api("/counter-sales/prescriptions"), () => {
      asked.count += 1;
      return typeof list === "function" ? list() : HttpResponse.json(list);
    }),
  );
  return asked;
}

function offline() {
  const asked = { count: 0 };
  goOffline(server, shell);
  server.use(
    http.get(api("/counter-sales/prescriptions"), () => {
      asked.count += 1;
      return HttpResponse.error();
    }),
  );
  return asked;
}

async function showSale() {
  const { user } = await showScreen(<PointOfSale />, { ...makeSession(), onDuty: true });
  return user;
}

const rxButton = () => screen.getByRole("button", { name: /^Prescriptions to Pay/ }) as HTMLButtonElement;
const totalsPanel = () => screen.getByRole("region", { name: "This sale" });
const customerCard = () => screen.getByRole("region", { name: "Customer" });

async function openDialog(user: ReturnType<typeof userEvent.setup>) {
  await waitFor(() => expect(rxButton().disabled).toBe(false));
  await user.click(rxButton());
  return screen.getByRole("dialog", { name: "Prescriptions to Pay" });
}

beforeEach(async () => {
  shell = await prepareTill();
});
afterEach(() => vi.restoreAllMocks());

describe("the header count", () => {
  it.each([
    ["nothing joined", [], "Prescriptions to Pay 3"],
    ["one joined: it is not waiting any more", [chidiFirst], "Prescriptions to Pay 2"],
    ["both of one patient joined", [chidiFirst, chidiSecond], "Prescriptions to Pay 1"],
  ])("counts those waiting, less those in the sale: %s", async (_case, joined, name) => {
    online();
    if (joined.length > 0) withCart({ lines: [], prescriptions: joined, patient: { id: chidi[0], name: chidi[1] } });
    await showSale();
    expect(await screen.findByRole("button", { name })).toBeTruthy();
  });

  it("offline shows no count, cannot open and never asks the back end", async () => {
    const asked = offline();
    await showSale();
    expect(rxButton().disabled).toBe(true);
    expect(rxButton().textContent?.trim()).toBe("Prescriptions to Pay");
    expect(asked.count).toBe(0);
  });
});

describe("the dialog", () => {
  it("lists each prescription as prepared, joins one to the sale and makes its patient the customer", async () => {
    online();
    const user = await showSale();
    const dialog = await openDialog(user);
    expect(within(dialog).getByText("Signed off by the pharmacist: identity checked and counselled. They join the sale exactly as prepared.")).toBeTruthy();
    const row = await within(dialog).findByRole("listitem", { name: "RX-IG-3051 · Chidi Okafor" });
    expect(within(row).getByText("Amlodipine 5mg tablet × 1, Metformin 500mg tablet × 2 · ₦3,700")).toBeTruthy();
    expect(within(row).getByText("Signed off by Pharm. Adebayo Ogunleye at 09:25")).toBeTruthy();

    await user.click(within(row).getByRole("button", { name: "Add to Sale" }));
    // The row moves to "In this sale"; the keyboard goes on from Close.
    const joined = within(dialog).getByRole("region", { name: "In this sale" });
    expect(within(joined).getByRole("listitem", { name: "RX-IG-3051 · Chidi Okafor" })).toBeTruthy();
    expect(within(within(dialog).getByRole("list", { name: "Awaiting payment" })).queryByRole("listitem", { name: "RX-IG-3051 · Chidi Okafor" })).toBeNull();
    expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "Close" }));
    expect(storedCart()).toMatchObject({ prescriptions: [{ prescriptionId: "rx-1" }], patient: { id: "PT-0101", name: "Chidi Okafor" } });
    expect(screen.getByRole("button", { name: "Prescriptions to Pay 2" })).toBeTruthy();

    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("combobox", { name: "Product search" })));
    expect(within(customerCard()).getByText("PT-0101 · the prescription’s patient", { exact: false })).toBeTruthy();
    expect((within(customerCard()).getByRole("button", { name: "Change" }) as HTMLButtonElement).disabled).toBe(true);
    expect(within(totalsPanel()).getByText("2 items · 3 units")).toBeTruthy();
  });

  it.each([
    ["the sale holds another patient's prescription", { lines: [], prescriptions: [chidiFirst], patient: { id: chidi[0], name: chidi[1] } }, funmiFirst, "RX-IG-3052 is for Funmi Bello"],
    ["the customer is another patient", { lines: [counterLine], patient: { id: funmi[0], name: funmi[1] } }, chidiFirst, "RX-IG-3051 is for Chidi Okafor"],
    ["the customer is the patient", { lines: [counterLine], patient: { id: chidi[0], name: chidi[1] } }, chidiFirst, null],
    ["the sale holds the same patient's other prescription", { lines: [], prescriptions: [chidiFirst], patient: { id: chidi[0], name: chidi[1] } }, chidiSecond, null],
    ["a walk-in sale", { lines: [counterLine] }, funmiFirst, null],
  ] as Array<[string, Cart, PrescriptionToPay, string | null]>)("when %s", async (_case, cart, rx, refusal) => {
    online();
    withCart(cart);
    const user = await showSale();
    const dialog = await openDialog(user);
    const row = await within(dialog).findByRole("listitem", { name: `${rx.number} · ${rx.patient.name}` });
    await user.click(within(row).getByRole("button", { name: "Add to Sale" }));
    const joinedIds = (storedCart()?.prescriptions ?? []).map((joined) => joined.prescriptionId);
    if (refusal) {
      const alert = within(dialog).getByRole("alert");
      expect(alert.textContent).toBe(`${refusal} — another patient’s prescription is paid in a separate sale`);
      expect(joinedIds).not.toContain(rx.prescriptionId);
      expect(storedCart()?.patient).toEqual(cart.patient);
    } else {
      expect(within(dialog).queryByRole("alert")).toBeNull();
      expect(joinedIds).toContain(rx.prescriptionId);
      expect(storedCart()?.patient).toEqual({ id: rx.patient.number, name: rx.patient.name });
    }
  });

  it("Remove takes a prescription out of the sale and back to the waiting list", async () => {
    online();
    withCart({ lines: [counterLine], prescriptions: [chidiFirst], patient: { id: chidi[0], name: chidi[1] } });
    const user = await showSale();
    expect(await screen.findByRole("button", { name: "Prescriptions to Pay 2" })).toBeTruthy();
    const dialog = await openDialog(user);
    await user.click(within(dialog).getByRole("button", { name: "Remove RX-IG-3051" }));
    expect(within(dialog).queryByRole("region", { name: "In this sale" })).toBeNull();
    expect(await within(dialog).findByRole("listitem", { name: "RX-IG-3051 · Chidi Okafor" })).toBeTruthy();
    expect(storedCart()?.prescriptions).toEqual([]);
    expect(screen.getByRole("button", { name: "Prescriptions to Pay 3" })).toBeTruthy();
  });

  it.each([
    ["nothing waiting", () => HttpResponse.json([]), "No prescriptions awaiting payment."],
    ["the list fails", () => HttpResponse.json({ code: "server", message: "The prescriptions could not be read." }, { status: 500 }), "The prescriptions could not be read."],
  ])("%s", async (_case, answer, text) => {
    online(answer);
    const user = await showSale();
    const dialog = await openDialog(user);
    expect(await within(dialog).findByText(text)).toBeTruthy();
  });
});

describe("prescription lines in the sale", () => {
  it("shows them as prepared, hints that the discount leaves them out, and offline blocks payment", async () => {
    offline();
    withCart({
      lines: [counterLine],
      discount: { kind: "percent", value: 10 },
      prescriptions: [chidiFirst],
      patient: { id: chidi[0], name: chidi[1] },
    });
    await showSale();
    const line = screen.getByRole("listitem", { name: "Metformin 500mg tablet, RX-IG-3051" });
    expect(within(line).getByText("Rx")).toBeTruthy();
    expect(within(line).getByText("Box of 28 · batch AM-221")).toBeTruthy();
    expect(within(line).getByText("RX-IG-3051 · checked by A. Ogunleye at 09:20")).toBeTruthy();
    expect(within(line).getByText("2 · set by pharmacist")).toBeTruthy();
    expect(within(line).queryByRole("button")).toBeNull();
    expect(within(line).getByText("₦1,900")).toBeTruthy();
    // ₦250 counter item less 10% (₦25) plus the ₦3,700 prescription.
    expect(within(totalsPanel()).getByText("The discount is on the counter items only, not the prescription.")).toBeTruthy();
    expect(within(totalsPanel()).getByText("₦3,925")).toBeTruthy();
    expect(screen.getByText("Paying for a prescription needs a connection.")).toBeTruthy();
    expect((screen.getByRole("button", { name: /^Take Payment/ }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("clearing the sale says the prescription goes back to waiting, and it counts again", async () => {
    online();
    withCart({ lines: [], prescriptions: [chidiFirst], patient: { id: chidi[0], name: chidi[1] } });
    const user = await showSale();
    expect(await screen.findByRole("button", { name: "Prescriptions to Pay 2" })).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Clear" }));
    const dialog = screen.getByRole("dialog", { name: "Clear this sale?" });
    expect(within(dialog).getByText("Everything in the sale (3 items, ₦3,700) is removed. The prescription returns to awaiting payment.")).toBeTruthy();
    await user.click(within(dialog).getByRole("button", { name: "Clear Sale" }));
    expect(screen.getByRole("button", { name: "Prescriptions to Pay 3" })).toBeTruthy();
  });

  it.each([
    ["Pharm. Adebayo Ogunleye", "A. Ogunleye"],
    ["Dr Ngozi Chika Eze", "N. Chika Eze"],
    ["Pharm. Tunde", "Tunde"],
    ["Bisi Adeyemi", "B. Adeyemi"],
    ["Dr. Kemi Ade", "K. Ade"],
  ])("names the checker %s as %s", (name, shown) => {
    expect(checkerName(name)).toBe(shown);
  });
});
