import { describe, expect, it } from "vitest";
import type { OfflineSaleEntry, SalePayment } from "../offline/offlineQueue";
import { branchReceipt, offlineChangeKobo, offlineReceipt, testReceipt, type BranchSale } from "./receiptDocument";

const device = { branchName: "Ikeja GRA Branch", tillName: "Till 2" };

function sale(payments: SalePayment[], patient?: { id: string; name: string }): OfflineSaleEntry {
  return {
    clientOpId: "op-1",
    offlineNumber: "MH-T2-0001",
    // 09:05 UTC is 10:05 in Lagos
    clientAt: "2026-12-15T09:05:00.000Z",
    actingUserId: "u-ada",
    branchId: "br-ikeja",
    sale: { lines: [], payments },
    summary: {
      lines: [
        { name: "Paracetamol 500 mg", qty: 1, lineTotalKobo: 20000 },
        { name: "Amoxil 500 mg", qty: 3, lineTotalKobo: 135000 },
      ],
      totalKobo: 155000,
      ...(patient ? { patient } : {}),
    },
  };
}

describe("offline receipt document", () => {
  it("prints a customer's split-payment sale line by line", () => {
    const entry = sale(
      [
        { method: "card", amountKobo: 100000, reference: "004512" },
        { method: "cash", amountKobo: 55000, tenderedKobo: 60000 },
        { method: "cash", amountKobo: 0, tenderedKobo: 500000 },
      ],
      { id: "P-0042", name: "Chidi Eze" },
    );
    expect(offlineReceipt(entry, device).lines).toEqual([
      { kind: "text", text: "Ikeja GRA Branch", align: "center", bold: true, large: true },
      { kind: "text", text: "Sale MH-T2-0001", align: "center" },
      { kind: "text", text: "15 Dec 2026, 10:05", align: "center" },
      { kind: "text", text: "Customer: Chidi Eze · P-0042" },
      { kind: "rule" },
      { kind: "pair", left: "Paracetamol 500 mg", right: "200.00", bold: false },
      { kind: "pair", left: "Amoxil 500 mg ×3", right: "1,350.00", bold: false },
      { kind: "rule" },
      { kind: "pair", left: "Total", right: "₦1,550.00", bold: true },
      { kind: "pair", left: "Card · 004512", right: "₦1,000.00", bold: false },
      { kind: "pair", left: "Cash", right: "₦550.00", bold: false },
      { kind: "pair", left: "Cash", right: "₦0.00", bold: false },
      { kind: "pair", left: "Change", right: "₦50.00", bold: false },
      { kind: "rule" },
      { kind: "text", text: "Served on Till 2 · offline", align: "center" },
      { kind: "text", text: "Thank you. Keep this receipt for returns.", align: "center" },
    ]);
  });

  it("leaves out the customer and the change when there are none, and names an unnamed branch", () => {
    const lines = offlineReceipt(sale([{ method: "cash", amountKobo: 155000 }]), { branchName: "", tillName: "Till 2" }).lines;
    expect(lines[0]).toEqual({ kind: "text", text: "Branch", align: "center", bold: true, large: true });
    expect(lines.some((line) => line.kind === "text" && line.text.startsWith("Customer"))).toBe(false);
    expect(lines.some((line) => line.kind === "pair" && line.left === "Change")).toBe(false);
  });

  it.each<[string, SalePayment[], number]>([
    ["cash without a tendered sum", [{ method: "cash", amountKobo: 1000 }], 0],
    ["exact tender", [{ method: "cash", amountKobo: 1000, tenderedKobo: 1000 }], 0],
    ["only the first cash payment counts", [{ method: "transfer", amountKobo: 500, tenderedKobo: 9000 }, { method: "cash", amountKobo: 500, tenderedKobo: 2000 }, { method: "cash", amountKobo: 500, tenderedKobo: 9000 }], 1500],
    ["first cash payment has no tender", [{ method: "cash", amountKobo: 500 }, { method: "cash", amountKobo: 500, tenderedKobo: 9000 }], 0],
  ])("change: %s", (_, payments, change) => {
    expect(offlineChangeKobo(payments)).toBe(change);
  });
});

describe("test receipt", () => {
  it("names the printer as entered and marks missing till names with a dash", () => {
    expect(testReceipt({ branchName: "", tillName: "" }, "192.168.1.50:9100", "58").lines).toEqual([
      { kind: "text", text: "Quorvia", align: "center", bold: true, large: true },
      { kind: "text", text: "Test receipt", align: "center" },
      { kind: "rule" },
      { kind: "pair", left: "Branch", right: "—", bold: false },
      { kind: "pair", left: "Till", right: "—", bold: false },
      { kind: "pair", left: "Printer", right: "192.168.1.50:9100", bold: false },
      { kind: "pair", left: "Paper", right: "58 mm", bold: false },
      { kind: "rule" },
      { kind: "pair", left: "Paracetamol 500 mg ×2", right: "400.00", bold: false },
      { kind: "pair", left: "Total", right: "₦400.00", bold: true },
      { kind: "rule" },
      { kind: "text", text: "If this prints clearly and is cut, the printer is ready.", align: "center" },
    ]);
  });
});

describe("branch receipt document", () => {
  const branchSale: BranchSale = {
    id: "s-1",
    receiptNumber: "R-IKJ-1001",
    branch: { name: "Ikeja GRA Branch" },
    branchAddress: "12 Isaac John St",
    vatTin: "0123-4567",
    soldAt: "2026-12-15T09:05:00.000Z",
    patient: null,
    lines: [
      { name: " Vitamin C ", qty: 2, lineTotalKobo: 20000, taxRateBp: 750 },
      { name: "Amoxil", qty: 1, lineTotalKobo: 10000, taxRateBp: 0 },
    ],
    discount: { kobo: 5000, approvedBy: { name: "Bola" } },
    totalKobo: 25000,
    taxLines: [{ label: "VAT 7.5%", kobo: 1395 }],
    vatExemptKobo: 10000,
    payments: [{ method: "transfer", amountKobo: 25000, reference: "TRF-88" }],
    changeKobo: 0,
    soldBy: { name: "Ada Obi" },
    till: { name: "Till 2" },
  };

  it("prints the tax marks, discount and tax summary", () => {
    expect(branchReceipt(branchSale).lines).toEqual([
      { kind: "text", text: "Ikeja GRA Branch", align: "center", bold: true, large: true },
      { kind: "text", text: "12 Isaac John St", align: "center" },
      { kind: "text", text: "TIN 0123-4567", align: "center" },
      { kind: "text", text: "Receipt R-IKJ-1001", align: "center" },
      { kind: "text", text: "15 Dec 2026, 10:05", align: "center" },
      { kind: "rule" },
      { kind: "pair", left: "Vitamin C ×2 *", right: "200.00", bold: false },
      { kind: "pair", left: "Amoxil", right: "100.00", bold: false },
      { kind: "pair", left: "Discount · approved by Bola", right: "−50.00", bold: false },
      { kind: "rule" },
      { kind: "pair", left: "Total", right: "₦250.00", bold: true },
      { kind: "pair", left: "* VAT 7.5%", right: "13.95", bold: false },
      { kind: "pair", left: "VAT-exempt items", right: "100.00", bold: false },
      { kind: "pair", left: "Transfer · TRF-88", right: "₦250.00", bold: false },
      { kind: "rule" },
      { kind: "text", text: "Served by Ada Obi · Till 2", align: "center" },
      { kind: "text", text: "Thank you. Keep this receipt for returns.", align: "center" },
    ]);
  });
});
