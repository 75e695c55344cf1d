import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell } from "../test/fakeShell";
import { cartFor, cartKey, forgetCartsInMemory } from "./cartStore";
import { cartTotals } from "./totals";
import type { Cart, CartLine, NewCartLine, PrescriptionToPay } from "./types";

const branch = "br-ikeja";

const pack = (packId: string, unitPriceKobo = 100_00, extra: Partial<NewCartLine> = {}): NewCartLine => ({
  productId: `p-${packId}`,
  packId,
  name: "Paracetamol 500mg tablet",
  packName: "Strip of 10",
  packUnits: 10,
  unitPriceKobo,
  department: "medicines",
  ...extra,
});

const line = (key: string, qty: number, unitPriceKobo: number, extra: Partial<CartLine> = {}): CartLine => ({
  ...pack(key.split("-")[0]!, unitPriceKobo),
  key,
  qty,
  ...extra,
});

const rx = (id: string, patientNumber: string, totalKobo: number, packs = [1]): PrescriptionToPay => ({
  prescriptionId: id,
  number: `RX-${id}`,
  patient: { id: `pat-${patientNumber}`, number: patientNumber, name: `Patient ${patientNumber}` },
  lines: packs.map((p, i) => ({ lineId: `${id}-${i}`, name: "Amoxicillin 500mg capsule", packName: "Box", packUnits: 21, batchNumber: "B1", packs: p, unitPriceKobo: totalKobo / packs.length, totalKobo: totalKobo / packs.length })),
  totalKobo,
  checkedBy: { name: "Pharm. Adebayo" },
  checkedAt: "2025-01-01T09:00:00Z",
  signOff: { by: { name: "Pharm. Adebayo" }, at: "2025-01-01T09:05:00Z" },
});

const stored = () => localStorage.getItem(cartKey(branch));
const batch = { batchId: "b2", batchNumber: "B-2", expiresOn: "2027-01-01", locationId: "front", reason: "damaged box" };
const hold = { id: "h1", number: "HLD-1", fromBranchName: "Lekki", batches: [{ batchId: "b9", locationId: "l1", packs: 1 }] };

beforeEach(() => {
  installFakeShell();
  forgetCartsInMemory();
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("adding packs", () => {
  it("merges into a plain line, but a line with a chosen batch gets a second line that then takes the merges", () => {
    const cart = cartFor(branch);
    cart.add(pack("pk1"));
    cart.add(pack("pk1"));
    expect(cart.get().lines.map((l) => l.qty)).toEqual([2]);

    cart.update(cart.get().lines[0]!.key, { batch });
    cart.add(pack("pk1"));
    cart.add(pack("pk1"));
    expect(cart.get().lines.map((l) => [Boolean(l.batch), l.qty])).toEqual([[true, 2], [false, 2]]);
  });

  it("keeps keys unique when two lines of one pack are added in the same millisecond", () => {
    vi.spyOn(Date, "now").mockReturnValue(1_700_000_000_000);
    const cart = cartFor(branch);
    cart.add(pack("pk1"));
    cart.update(cart.get().lines[0]!.key, { batch });
    cart.add(pack("pk1"));
    const keys = cart.get().lines.map((l) => l.key);
    expect(new Set(keys).size).toBe(2);
    expect(keys[0]).toBe("pk1-1700000000000");
  });

  it("adds a held item once, keyed by its hold", () => {
    const cart = cartFor(branch);
    cart.addHold({ ...pack("pk1"), hold });
    cart.addHold({ ...pack("pk1"), hold });
    cart.add(pack("pk1"));
    expect(cart.get().lines.map((l) => [l.key.startsWith("hold-") ? l.key : "added", l.qty])).toEqual([["hold-h1", 1], ["added", 1]]);
  });

  it("restores a line only when its key is not in the cart", () => {
    const cart = cartFor(branch);
    cart.restore(line("pk1-1", 3, 500));
    cart.restore(line("pk1-1", 9, 500));
    expect(cart.get().lines.map((l) => l.qty)).toEqual([3]);
  });
});

describe("totals", () => {
  const withLines = (discount: Cart["discount"], lines: CartLine[], prescriptions?: PrescriptionToPay[]): Cart => ({ lines, discount, prescriptions });

  it.each([
    ["a fixed ₦5,000 on a ₦3,000 subtotal counts ₦3,000", { kind: "amount" as const, value: 5_000_00 }, 3_000_00, 3_000_00],
    ["12.5 % of ₦1,350 counts 16875 kobo", { kind: "percent" as const, value: 12.5 }, 1_350_00, 168_75],
    ["half a kobo rounds up (14.35 % of ₦10)", { kind: "percent" as const, value: 14.35 }, 10_00, 144],
    ["half a kobo rounds up (1.13 % of ₦50)", { kind: "percent" as const, value: 1.13 }, 50_00, 57],
    ["a value of 0 counts nothing", { kind: "percent" as const, value: 0 }, 1_000_00, 0],
    ["a negative value counts nothing", { kind: "amount" as const, value: -500 }, 1_000_00, 0],
    ["more than 100 % is capped at the subtotal", { kind: "percent" as const, value: 150 }, 1_000_00, 1_000_00],
    ["no discount", undefined, 1_000_00, 0],
  ])("%s", (_, discount, subtotalKobo, discountKobo) => {
    const totals = cartTotals(withLines(discount, [line("pk1-1", 1, subtotalKobo)]));
    expect(totals.subtotalKobo).toBe(subtotalKobo);
    expect(totals.discountKobo).toBe(discountKobo);
    expect(totals.totalKobo).toBe(subtotalKobo - discountKobo);
  });

  it.each([
    ["a discount equal to the subtotal leaves nothing to pay", [], 0, false, true],
    ["a prescription in the cart is not discounted and can be paid", [rx("r1", "P-1", 2_000_00)], 2_000_00, true, true],
  ])("%s", (_, prescriptions, totalKobo, canPay, hasSomething) => {
    const totals = cartTotals(withLines({ kind: "amount", value: 1_500_00 }, [line("pk1-1", 3, 500_00)], prescriptions));
    expect(totals.discountKobo).toBe(1_500_00);
    expect([totals.totalKobo, totals.canPay, totals.hasSomething]).toEqual([totalKobo, canPay, hasSomething]);
  });

  it("counts items and units over sellable lines and prescription lines, never unavailable lines", () => {
    const totals = cartTotals({
      lines: [line("pk1-1", 2, 100_00), line("pk2-1", 5, 900_00, { unavailable: true, schedule: "otc", elsewhere: "none at your branches" })],
      prescriptions: [rx("r1", "P-1", 3_000_00, [1, 2])],
    });
    expect(totals).toMatchObject({ items: 3, units: 5, subtotalKobo: 200_00, prescriptionsKobo: 3_000_00, grossKobo: 3_200_00, totalKobo: 3_200_00 });
    expect(totals.unavailableLines.map((l) => l.key)).toEqual(["pk2-1"]);
  });

  it("a cart whose lines are all unavailable has no items, nothing to pay, and stays stored until they go", () => {
    const cart = cartFor(branch);
    cart.add(pack("pk1", 500_00, { unavailable: true, schedule: "pom", elsewhere: "2 packs at Lekki" }));
    expect(cartTotals(cart.get())).toMatchObject({ items: 0, totalKobo: 0, hasSomething: false, canPay: false });
    expect(stored()).not.toBeNull();
    cart.remove(cart.get().lines[0]!.key);
    expect(stored()).toBeNull();
  });
});

describe("a manager's approval", () => {
  const approved = { kind: "percent" as const, value: 10, approvalToken: "apr-1", approvedBy: "Ifeoma" };

  it.each<[string, (cart: ReturnType<typeof cartFor>) => void]>([
    ["adding a pack", (cart) => cart.add(pack("pk2"))],
    ["adding to a line's quantity", (cart) => cart.add(pack("pk1"))],
    ["changing a quantity", (cart) => cart.update("pk1-1", { qty: 4 })],
    ["choosing a batch", (cart) => cart.update("pk1-1", { batch })],
    ["removing a line", (cart) => cart.remove("pk1-1")],
    ["adding a held item", (cart) => cart.addHold({ ...pack("pk3"), hold })],
    ["putting a line back", (cart) => cart.restore(line("pk9-1", 1, 100))],
  ])("%s keeps the discount and drops its approval", (_, change) => {
    const cart = cartFor(branch);
    cart.set({ lines: [line("pk1-1", 1, 1_000_00)], discount: approved });
    change(cart);
    expect(cart.get().discount).toEqual({ kind: "percent", value: 10 });
    expect(JSON.parse(stored() ?? "{}").discount ?? { kind: "percent", value: 10 }).toEqual({ kind: "percent", value: 10 });
  });

  it("survives changes that leave the lines alone", () => {
    const cart = cartFor(branch);
    cart.set({ lines: [line("pk1-1", 1, 1_000_00)], discount: approved });
    cart.update("missing", { qty: 3 });
    cart.set((c) => ({ ...c, patient: { id: "P-7", name: "Bisi" } }));
    expect(cart.get().discount).toEqual(approved);
  });
});

describe("prescriptions", () => {
  it.each([
    ["refused when another patient's prescription is in", (c: ReturnType<typeof cartFor>) => c.addRx(rx("r1", "P-1", 100)), rx("r2", "P-2", 100), false],
    ["refused when the customer is someone else", (c: ReturnType<typeof cartFor>) => c.set({ lines: [], patient: { id: "P-9", name: "Bisi" } }), rx("r2", "P-2", 100), false],
    ["joined when the customer is its patient", (c: ReturnType<typeof cartFor>) => c.set({ lines: [], patient: { id: "P-2", name: "Bisi" } }), rx("r2", "P-2", 100), true],
    ["joined beside another of the same patient", (c: ReturnType<typeof cartFor>) => c.addRx(rx("r1", "P-2", 100)), rx("r2", "P-2", 100), true],
  ])("%s", (_, before, prescription, joined) => {
    const cart = cartFor(branch);
    before(cart);
    expect(cart.addRx(prescription)).toBe(joined);
    expect(cart.get().prescriptions?.some((p) => p.prescriptionId === prescription.prescriptionId) ?? false).toBe(joined);
  });

  it("replaces an earlier copy, makes its patient the customer, and can be taken out", () => {
    const cart = cartFor(branch);
    cart.addRx(rx("r1", "P-1", 100));
    cart.addRx(rx("r1", "P-1", 250));
    expect(cart.get().prescriptions?.map((p) => p.totalKobo)).toEqual([250]);
    expect(cart.get().patient).toEqual({ id: "P-1", name: "Patient P-1" });
    cart.removeRx("r1");
    expect(cart.get().prescriptions).toEqual([]);
  });
});

describe("storage", () => {
  it.each([
    ["not JSON", "{lines:"],
    ["null", "null"],
    ["a list", "[]"],
    ["lines that are not a list", '{"lines":"pk1"}'],
    ["a line without a key", '{"lines":[{"packId":"pk1","qty":1,"unitPriceKobo":100}]}'],
    ["a line with a quantity that is not a number", '{"lines":[{"key":"k","packId":"pk1","qty":"2","unitPriceKobo":100}]}'],
  ])("a stored cart that is %s reads as empty", (_, text) => {
    localStorage.setItem(cartKey(branch), text);
    expect(cartFor(branch).get()).toEqual({ lines: [] });
  });

  it("reads the stored cart once per page and keeps its own copy after that", () => {
    localStorage.setItem(cartKey(branch), JSON.stringify({ lines: [line("pk1-1", 2, 100)] }));
    const cart = cartFor(branch);
    expect(cart.get().lines).toHaveLength(1);
    localStorage.setItem(cartKey(branch), JSON.stringify({ lines: [] }));
    expect(cartFor(branch).get().lines).toHaveLength(1);
    expect(cartFor("br-lekki").get().lines).toHaveLength(0);
  });

  it.each<[string, (cart: ReturnType<typeof cartFor>) => void, boolean]>([
    ["a line", (cart) => cart.add(pack("pk1")), true],
    ["only a customer", (cart) => cart.set({ lines: [], patient: { id: "P-1", name: "Bisi" } }), true],
    ["only a prescription", (cart) => cart.addRx(rx("r1", "P-1", 100)), true],
    ["only a discount", (cart) => cart.set({ lines: [], discount: { kind: "amount", value: 100 } }), false],
    ["only transfer orders", (cart) => cart.set({ lines: [], collects: [{ id: "t1", number: "TR-1" }] }), false],
  ])("a cart with %s is stored: %s", (_, change, kept) => {
    const cart = cartFor(branch);
    change(cart);
    expect(stored() !== null).toBe(kept);
    if (kept) {
      cart.clear();
      expect(stored()).toBeNull();
    }
  });

  it("goes on in memory and tells its subscribers when storage cannot be written", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    const cart = cartFor(branch);
    const listener = vi.fn();
    cart.subscribe(listener);
    expect(() => cart.add(pack("pk1"))).not.toThrow();
    expect(listener).toHaveBeenCalledTimes(1);
    expect(cart.get().lines).toHaveLength(1);
  });

  it("every rapid change counts", () => {
    const cart = cartFor(branch);
    for (let i = 0; i < 5; i++) cart.add(pack("pk1"));
    forgetCartsInMemory();
    expect(cartFor(branch).get().lines[0]!.qty).toBe(5);
  });
});
