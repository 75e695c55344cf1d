import { describe, expect, it } from "vitest";
import { formatNairaExact, nairaInputText } from "../../../lib/money/money";
import { addRow, changeKobo, checkRow, editRow, newForm, newRow, problem, quickCash, removeRow, shownMessages, status, toPayments, type PaymentForm, type PaymentRow } from "./paymentForm";

const row = (change: Partial<PaymentRow>): PaymentRow => ({ ...newRow("cash"), ...change });
const split = (totalKobo: number, rows: Array<Partial<PaymentRow>>): PaymentForm => ({
  ...newForm(totalKobo, "split"),
  rows: rows.map(row),
});

describe("money as the payment page writes it", () => {
  it.each([
    [135050, "₦1,350.50", "1350.50"],
    [135000, "₦1,350.00", "1350"],
    [5, "₦0.05", "0.05"],
    [0, "₦0.00", "0"],
  ])("%i kobo shows %s and is written %s", (kobo, shown, written) => {
    expect(formatNairaExact(kobo)).toBe(shown);
    expect(nairaInputText(kobo)).toBe(written);
  });
});

describe("checking one payment", () => {
  it.each<[string, Partial<PaymentRow>, Record<string, string>]>([
    ["cash without a tendered sum", { amount: "1350" }, {}],
    ["cash handed over in full, with commas", { amount: "1350", tendered: "2,000" }, {}],
    ["cash handed over short", { amount: "1350", tendered: "1000" }, { tendered: "₦350.00 short of ₦1,350.00" }],
    ["cash handed over as nonsense", { amount: "1350", tendered: "1.2.3" }, { tendered: "Enter the cash in naira" }],
    ["an empty amount", { amount: "" }, { amount: "Enter the amount" }],
    ["an amount of 0", { amount: "0" }, { amount: "Enter the amount" }],
    ["a card slip of two characters", { method: "card", amount: "10", reference: " 04 " }, { reference: "Enter the slip number" }],
    ["a card slip of three characters after trimming", { method: "card", amount: "10", reference: " 045 " }, {}],
    ["a transfer without a reference", { method: "transfer", amount: "10", seen: true }, { reference: "Enter the transfer reference" }],
    ["a transfer not ticked", { method: "transfer", amount: "10", reference: "TRF991" }, { seen: "Tick when it shows in the bank app" }],
    ["a transfer with reference and tick", { method: "transfer", amount: "10", reference: "TRF991", seen: true }, {}],
  ])("%s", (_, change, messages) => {
    expect(checkRow(row(change))).toEqual(messages);
  });
});

describe("status and problem", () => {
  it.each<[string, PaymentForm, string | null]>([
    ["cash for the whole amount", newForm(135000, "cash"), null],
    ["a card with no slip yet", newForm(135000, "card"), "Enter the slip number"],
    ["nothing due", newForm(0, "cash"), "Enter the amount"],
    ["split short", split(135000, [{ amount: "1000" }]), "₦350.00 still to pay"],
    ["split over", split(135000, [{ amount: "1000" }, { method: "card", amount: "500", reference: "123" }]), "₦150.00 more than the total"],
    ["split exact", split(135000, [{ amount: "1000" }, { method: "card", amount: "350", reference: "123" }]), null],
    ["split exact, a card slip missing", split(135000, [{ amount: "1000" }, { method: "card", amount: "350" }]), "Enter the slip number"],
  ])("%s", (_, form, expected) => {
    expect(problem(form)).toBe(expected);
  });

  it("counts only valid amounts as paid", () => {
    expect(status(split(100000, [{ amount: "abc" }, { amount: "400" }])).text).toBe("₦600.00 still to pay");
  });
});

describe("change", () => {
  it.each<[string, PaymentForm, number | null]>([
    ["cash handed over above the amount", { ...newForm(135000, "cash"), single: row({ tendered: "2000" }) }, 65000],
    ["exact cash", { ...newForm(135000, "cash"), single: row({ tendered: "1350" }) }, 0],
    ["too little cash", { ...newForm(135000, "cash"), single: row({ tendered: "1000" }) }, null],
    ["nothing handed over", newForm(135000, "cash"), null],
    ["card, even with a tendered text left from Cash", { ...newForm(135000, "card"), single: row({ tendered: "2000" }) }, null],
    ["the first cash row of a split", split(300000, [{ method: "card", amount: "1000" }, { amount: "2000", tendered: "5000" }, { amount: "0", tendered: "9000" }]), 300000],
  ])("%s", (_, form, expected) => {
    expect(changeKobo(form)).toBe(expected);
  });
});

describe("quick cash", () => {
  it.each([
    [345000, [400000, 500000]],
    [500000, [600000, 1000000]],
    [0, [100000, 500000]],
    [1950000, [2000000]],
  ])("due %i kobo offers %j", (due, offered) => {
    expect(quickCash(due)).toEqual(offered);
  });
});

describe("split rows", () => {
  it("adds the first unused method for what is still to pay, up to five rows", () => {
    let form = split(500000, [{ amount: "1000.5" }]);
    form = addRow(form);
    expect(form.rows[1]).toMatchObject({ method: "transfer", amount: "3999.50" });
    form = addRow(form);
    expect(form.rows[2]).toMatchObject({ method: "card", amount: "" });
    form = addRow(addRow(form));
    expect(form.rows.map((r) => r.method)).toEqual(["cash", "transfer", "card", "card", "card"]);
    expect(addRow(form)).toBe(form);
  });

  it("never removes the only row, and moves edited marks up with their rows", () => {
    const one = split(1000, [{}]);
    expect(removeRow(one, 0)).toBe(one);
    let form = split(300000, [{ amount: "1000" }, { amount: "1000" }, { amount: "" }]);
    form = editRow(editRow(form, 0, {}), 2, { amount: "" });
    const removed = removeRow(form, 1);
    expect(removed.touched.sort()).toEqual(["row:0", "row:1"]);
    expect(shownMessages(removed, 1)).toEqual({ amount: "Enter the amount" });
  });

  it("shows a row's messages once it is edited, or once the split is fully paid", () => {
    const form = split(200000, [{ amount: "1000" }, { method: "card", amount: "1000" }]);
    expect(shownMessages(form, 1)).toEqual({ reference: "Enter the slip number" });
    const unpaid = split(300000, [{ amount: "1000" }, { method: "card", amount: "1000" }]);
    expect(shownMessages(unpaid, 1)).toEqual({});
    expect(shownMessages(editRow(unpaid, 1, {}), 1)).toEqual({ reference: "Enter the slip number" });
  });
});

describe("payments as sent", () => {
  it("takes only the members each method has", () => {
    const form = split(600000, [
      { amount: "1,000", tendered: "2000" },
      { amount: "2000" },
      { method: "card", amount: "1000", reference: " 004512 ", tendered: "9" },
      { method: "transfer", amount: "2000", reference: "TRF1", seen: true },
    ]);
    expect(toPayments(form)).toEqual([
      { method: "cash", amountKobo: 100000, tenderedKobo: 200000 },
      { method: "cash", amountKobo: 200000 },
      { method: "card", amountKobo: 100000, reference: "004512" },
      { method: "transfer", amountKobo: 200000, reference: "TRF1", seenInBank: true },
    ]);
  });

  it("pays the whole amount due in a single mode, with the fields shared between modes", () => {
    const form: PaymentForm = { ...newForm(135050, "transfer"), single: row({ reference: "TRF9", seen: true, tendered: "2000" }) };
    expect(toPayments(form)).toEqual([{ method: "transfer", amountKobo: 135050, reference: "TRF9", seenInBank: true }]);
  });
});
