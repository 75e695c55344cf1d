// The payment form: what the cashier has entered, what is wrong with it, and what goes with the
// sale. Pure functions over plain records, so every rule can be checked without a screen.
import { changeDueKobo, formatNairaExact, nairaInputText, parseNaira } from "../../../lib/money/money";
import type { SalePayment } from "../../../lib/offline/offlineQueue";

export type Method = "cash" | "transfer" | "card";
export type Mode = Method | "split";

export const methods: readonly Method[] = ["cash", "transfer", "card"];
export const modes: readonly Mode[] = ["cash", "transfer", "card", "split"];
export const modeLabels: Record<Mode, string> = { cash: "Cash", transfer: "Transfer", card: "Card", split: "Split" };
export const maxRows = 5;

export interface PaymentRow {
  method: Method;
  amount: string;
  tendered: string;
  reference: string;
  seen: boolean;
}

export interface PaymentForm {
  totalKobo: number;
  mode: Mode;
  /** The one row of the single modes; its texts are shared by Cash, Transfer and Card. */
  single: PaymentRow;
  rows: PaymentRow[];
  /** "single:{mode}" or "row:{index}": inputs the cashier has edited. */
  touched: string[];
}

export type RowField = "amount" | "tendered" | "reference" | "seen";
export type RowMessages = Partial<Record<RowField, string>>;

export const newRow = (method: Method, amount = ""): PaymentRow => ({ method, amount, tendered: "", reference: "", seen: false });

/** Any value but the four modes starts in Cash. */
export function modeFrom(value: string | null): Mode {
  return modes.includes(value as Mode) ? (value as Mode) : "cash";
}

export function newForm(totalKobo: number, mode: Mode): PaymentForm {
  return { totalKobo, mode, single: newRow("cash"), rows: [newRow("cash")], touched: [] };
}

/** Amount inputs keep only digits, "." and ",". */
export const amountChars = (text: string) => text.replace(/[^0-9.,]/g, "");

/** An amount field: like the naira parser, but an empty field is no amount at all. */
export function parseAmount(text: string): number | null {
  return text.trim() === "" ? null : parseNaira(text);
}

/** The payments as they stand: the single row for the whole amount, or the split rows. */
export function activeRows(form: PaymentForm): PaymentRow[] {
  if (form.mode === "split") return form.rows;
  return [{ ...form.single, method: form.mode, amount: nairaInputText(form.totalKobo) }];
}

export function checkRow(row: PaymentRow): RowMessages {
  const messages: RowMessages = {};
  const amount = parseAmount(row.amount);
  if (amount === null || amount <= 0) messages.amount = "Enter the amount";
  if (row.method === "cash" && row.tendered !== "") {
    const tendered = parseAmount(row.tendered);
    if (tendered === null) messages.tendered = "Enter the cash in naira";
    else if (amount !== null && tendered < amount) {
      messages.tendered = `${formatNairaExact(amount - tendered)} short of ${formatNairaExact(amount)}`;
    }
  }
  if (row.method !== "cash") {
    if (row.reference.trim().length < 3) {
      messages.reference = row.method === "card" ? "Enter the slip number" : "Enter the transfer reference";
    } else if (row.method === "transfer" && !row.seen) {
      messages.seen = "Tick when it shows in the bank app";
    }
  }
  return messages;
}

const fieldOrder: readonly RowField[] = ["amount", "tendered", "reference", "seen"];
const firstMessage = (messages: RowMessages) => fieldOrder.map((field) => messages[field]).find(Boolean);

export function paidKobo(form: PaymentForm): number {
  return activeRows(form).reduce((sum, row) => {
    const amount = parseAmount(row.amount);
    return amount !== null && amount > 0 ? sum + amount : sum;
  }, 0);
}

export interface Status {
  paidKobo: number;
  remainingKobo: number;
  text: string;
  fullyPaid: boolean;
}

export function status(form: PaymentForm): Status {
  const paid = paidKobo(form);
  const remaining = form.totalKobo - paid;
  const text =
    remaining === 0
      ? `✓ Fully paid · ${formatNairaExact(form.totalKobo)}`
      : remaining > 0
        ? `${formatNairaExact(remaining)} still to pay`
        : `${formatNairaExact(-remaining)} more than the total`;
  return { paidKobo: paid, remainingKobo: remaining, text, fullyPaid: remaining === 0 };
}

/** What keeps the payment from being taken, or null. */
export function problem(form: PaymentForm): string | null {
  const state = status(form);
  if (!state.fullyPaid) return state.text;
  for (const row of activeRows(form)) {
    const message = firstMessage(checkRow(row));
    if (message) return message;
  }
  return null;
}

/** The change to give: from the first cash payment with a tendered sum, when it covers its amount. */
export function changeKobo(form: PaymentForm): number | null {
  const row = activeRows(form).find((candidate) => candidate.method === "cash" && candidate.tendered !== "");
  if (!row) return null;
  const amount = parseAmount(row.amount);
  const tendered = parseAmount(row.tendered);
  if (amount === null || tendered === null || tendered < amount) return null;
  return changeDueKobo(tendered, amount);
}

const quickSteps = [100_000, 500_000, 1_000_000, 2_000_000];

/** The two smallest round sums above the amount due (₦3,450 gives ₦4,000 and ₦5,000). */
export function quickCash(totalKobo: number): number[] {
  const sums = quickSteps.map((step) => (Math.floor(totalKobo / step) + 1) * step);
  return [...new Set(sums)].sort((a, b) => a - b).slice(0, 2);
}

/** A new split row: the first method no row uses yet, for what is still to pay. */
export function addRow(form: PaymentForm): PaymentForm {
  if (form.rows.length >= maxRows) return form;
  const used = new Set(form.rows.map((row) => row.method));
  const method = methods.find((candidate) => !used.has(candidate)) ?? "card";
  const remaining = status(form).remainingKobo;
  return { ...form, rows: [...form.rows, newRow(method, remaining > 0 ? nairaInputText(remaining) : "")] };
}

/** Removes a split row; the edited marks of the rows after it move up with them. */
export function removeRow(form: PaymentForm, index: number): PaymentForm {
  if (form.rows.length <= 1) return form;
  const touched = form.touched.flatMap((mark) => {
    const match = /^row:(\d+)$/.exec(mark);
    if (!match) return [mark];
    const at = Number(match[1]);
    if (at === index) return [];
    return [at > index ? `row:${at - 1}` : mark];
  });
  return { ...form, rows: form.rows.filter((_, at) => at !== index), touched };
}

const touch = (touched: string[], mark: string) => (touched.includes(mark) ? touched : [...touched, mark]);

export function editSingle(form: PaymentForm, change: Partial<PaymentRow>): PaymentForm {
  return { ...form, single: { ...form.single, ...change }, touched: touch(form.touched, `single:${form.mode}`) };
}

export function editRow(form: PaymentForm, index: number, change: Partial<PaymentRow>): PaymentForm {
  const rows = form.rows.map((row, at) => (at === index ? { ...row, ...change } : row));
  return { ...form, rows, touched: touch(form.touched, `row:${index}`) };
}

/** The messages shown under a row's inputs: only once edited, or in split once fully paid. */
export function shownMessages(form: PaymentForm, index: number): RowMessages {
  const row = activeRows(form)[index];
  if (!row) return {};
  const shown =
    form.mode === "split"
      ? form.touched.includes(`row:${index}`) || status(form).fullyPaid
      : form.touched.includes(`single:${form.mode}`);
  return shown ? checkRow(row) : {};
}

/** The payments as sent and stored. */
export function toPayments(form: PaymentForm): SalePayment[] {
  return activeRows(form).map((row) => {
    const payment: SalePayment = { method: row.method, amountKobo: parseAmount(row.amount) ?? 0 };
    if (row.method === "cash" && row.tendered !== "") payment.tenderedKobo = parseAmount(row.tendered) ?? 0;
    if (row.method !== "cash") payment.reference = row.reference.trim();
    if (row.method === "transfer") payment.seenInBank = row.seen;
    return payment;
  });
}
