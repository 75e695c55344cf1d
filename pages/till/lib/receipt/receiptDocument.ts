// The receipt documents the till hands to the printer: printer-independent lines that the shell
// lays out for the paper width of this PC's printer. Built afresh for every print, so a reprint is
// the same slip with nothing marking it as a copy.
import type { Receipt } from "../bridge/desktopBridge";
import { changeDueKobo, formatReceiptAmount } from "../money/money";
import type { DeviceRecord } from "../device/deviceRecord";
import type { OfflineSaleEntry, SalePayment } from "../offline/offlineQueue";

export type ReceiptLine =
  | { kind: "text"; text: string; align?: "left" | "center" | "right"; bold?: boolean; large?: boolean }
  | { kind: "pair"; left: string; right: string; bold: boolean }
  | { kind: "rule" };

export interface ReceiptDocument extends Receipt {
  lines: ReceiptLine[];
}

/** Printed money: 135000 kobo → "1,350.00", or "₦1,350.00" with the sign. */
export const receiptMoney = formatReceiptAmount;

/**
 * Date and time of a sale: "15 Dec 2026, 10:05". Printed slips use the branch's zone (Lagos);
 * on-screen previews pass no zone and so read in the PC's own time.
 */
export function receiptDate(time: string, timeZone?: string): string {
  return new Intl.DateTimeFormat("en-GB", {
    day: "numeric",
    month: "short",
    year: "numeric",
    hour: "2-digit",
    minute: "2-digit",
    hourCycle: "h23",
    timeZone,
  }).format(new Date(time));
}

export const receiptTimeZone = "Africa/Lagos";

const methodLabels: Record<string, string> = { cash: "Cash", card: "Card", transfer: "Transfer" };
export const methodLabel = (method: string) => methodLabels[method] ?? method;

/** "Card · 004512": the method, and the slip or transfer reference when there is one. */
export const paymentLabel = (payment: { method: string; reference?: string | null }) =>
  payment.reference ? `${methodLabel(payment.method)} · ${payment.reference}` : methodLabel(payment.method);

/** Change owed on an offline sale: what the first cash payment's tender exceeded its amount by. */
export function offlineChangeKobo(payments: readonly SalePayment[]): number {
  const cash = payments.find((payment) => payment.method === "cash");
  if (!cash || typeof cash.tenderedKobo !== "number") return 0;
  return changeDueKobo(cash.tenderedKobo, cash.amountKobo);
}

const text = (value: string, options: Omit<Extract<ReceiptLine, { kind: "text" }>, "kind" | "text"> = {}): ReceiptLine => ({
  kind: "text",
  text: value,
  ...options,
});
const pair = (left: string, right: string, bold = false): ReceiptLine => ({ kind: "pair", left, right, bold });
const rule: ReceiptLine = { kind: "rule" };
const closing = "Thank you. Keep this receipt for returns.";
const quantity = (qty: number) => (qty > 1 ? ` ×${qty}` : "");

export function offlineReceipt(entry: OfflineSaleEntry, device: Pick<DeviceRecord, "branchName" | "tillName">): ReceiptDocument {
  const { summary } = entry;
  const payments = entry.sale.payments ?? [];
  const change = offlineChangeKobo(payments);
  const lines: ReceiptLine[] = [
    text(device.branchName || "Branch", { align: "center", bold: true, large: true }),
    text(`Sale ${entry.offlineNumber}`, { align: "center" }),
    text(receiptDate(entry.clientAt, receiptTimeZone), { align: "center" }),
  ];
  if (summary.patient) lines.push(text(`Customer: ${summary.patient.name} · ${summary.patient.id}`));
  lines.push(rule);
  for (const line of summary.lines) lines.push(pair(`${line.name}${quantity(line.qty)}`, receiptMoney(line.lineTotalKobo)));
  lines.push(rule, pair("Total", receiptMoney(summary.totalKobo, true), true));
  for (const payment of payments) lines.push(pair(paymentLabel(payment), receiptMoney(payment.amountKobo, true)));
  if (change > 0) lines.push(pair("Change", receiptMoney(change, true)));
  lines.push(rule, text(`Served on ${device.tillName} · offline`, { align: "center" }), text(closing, { align: "center" }));
  return { lines };
}

/** A sale as the back end gives it for its branch receipt. */
export interface BranchSale {
  id: string;
  receiptNumber: string;
  branch: { name: string };
  branchAddress?: string | null;
  vatTin?: string | null;
  soldAt: string;
  patient?: { name: string; id: string } | null;
  lines: Array<{ name: string; qty: number; lineTotalKobo: number; taxRateBp?: number | null }>;
  discount?: { kobo: number; approvedBy?: { name: string } | null } | null;
  totalKobo: number;
  taxLines?: Array<{ label: string; kobo: number }> | null;
  vatExemptKobo?: number | null;
  payments: Array<{ method: string; amountKobo: number; reference?: string | null }>;
  changeKobo?: number | null;
  soldBy: { name: string };
  till: { name: string };
}

/** The branch receipt; `timeZone` is the zone of the printed date (previews pass none). */
export function branchReceipt(sale: BranchSale, timeZone: string | undefined = receiptTimeZone): ReceiptDocument {
  const lines: ReceiptLine[] = [text(sale.branch.name, { align: "center", bold: true, large: true })];
  if (sale.branchAddress) lines.push(text(sale.branchAddress, { align: "center" }));
  if (sale.vatTin) lines.push(text(`TIN ${sale.vatTin}`, { align: "center" }));
  lines.push(text(`Receipt ${sale.receiptNumber}`, { align: "center" }), text(receiptDate(sale.soldAt, timeZone), { align: "center" }));
  if (sale.patient) lines.push(text(`Customer: ${sale.patient.name} · ${sale.patient.id}`));
  lines.push(rule);
  for (const line of sale.lines) {
    const taxed = (line.taxRateBp ?? 0) > 0 ? " *" : "";
    lines.push(pair(`${line.name.trim()}${quantity(line.qty)}${taxed}`, receiptMoney(line.lineTotalKobo)));
  }
  if (sale.discount) {
    const approved = sale.discount.approvedBy ? ` · approved by ${sale.discount.approvedBy.name}` : "";
    lines.push(pair(`Discount${approved}`, `−${receiptMoney(sale.discount.kobo)}`));
  }
  lines.push(rule, pair("Total", receiptMoney(sale.totalKobo, true), true));
  const taxLines = sale.taxLines ?? [];
  for (const tax of taxLines) lines.push(pair(`* ${tax.label}`, receiptMoney(tax.kobo)));
  if (taxLines.length > 0 && (sale.vatExemptKobo ?? 0) > 0) lines.push(pair("VAT-exempt items", receiptMoney(sale.vatExemptKobo!)));
  for (const payment of sale.payments) lines.push(pair(paymentLabel(payment), receiptMoney(payment.amountKobo, true)));
  if ((sale.changeKobo ?? 0) > 0) lines.push(pair("Change", receiptMoney(sale.changeKobo!, true)));
  lines.push(rule, text(`Served by ${sale.soldBy.name} · ${sale.till.name}`, { align: "center" }), text(closing, { align: "center" }));
  return { lines };
}

/** The slip printed from the printer set-up to try a printer before it is saved. */
export function testReceipt(device: Pick<DeviceRecord, "branchName" | "tillName">, printer: string, paperWidth: string): ReceiptDocument {
  const amount = 40000;
  return {
    lines: [
      text("Quorvia", { align: "center", bold: true, large: true }),
      text("Test receipt", { align: "center" }),
      rule,
      pair("Branch", device.branchName || "—"),
      pair("Till", device.tillName || "—"),
      pair("Printer", printer),
      pair("Paper", `${paperWidth} mm`),
      rule,
      pair("Paracetamol 500 mg ×2", receiptMoney(amount)),
      pair("Total", receiptMoney(amount, true), true),
      rule,
      text("If this prints clearly and is cut, the printer is ready.", { align: "center" }),
    ],
  };
}
