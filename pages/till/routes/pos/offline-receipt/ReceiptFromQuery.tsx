// Where the payment page lands after a sale: the payment confirmed with the change to give, a
// preview of the receipt, printing it, and the way to the next sale. Offline sale numbers are read
// from this till's queue; branch receipt numbers ("R-…") come from the back end.
import "./offlineReceipt.css";
import { keepPreviousData, useQuery } from "@tanstack/react-query";
import { useEffect, useId, useRef, useState, type ReactNode, type RefObject } from "react";
import { actionFailedText } from "../../../lib/api/ApiError";
import { sendReceipt } from "../../../lib/api/operations";
import { saleQuery } from "../../../lib/api/queries/sales";
import { LoadErrorPanel } from "../../../lib/connectivity/LoadErrorPanel";
import { offlineRouter } from "../../../lib/connectivity/offlineRouter";
import { SignedInFrame } from "../../../lib/frame/SignedInFrame";
import { formatNaira } from "../../../lib/money/money";
import type { OfflineSaleEntry } from "../../../lib/offline/offlineQueue";
import { offlineSaleQuery } from "../../../lib/offline/queueQueries";
import { useDeviceRecord } from "../../../lib/device/useDeviceRecord";
import { useOfflineQueueState } from "../../../lib/offline/useOfflineQueue";
import {
  branchReceipt,
  methodLabel,
  offlineChangeKobo,
  offlineReceipt,
  paymentLabel,
  receiptDate,
  type BranchSale,
  type ReceiptLine,
} from "../../../lib/receipt/receiptDocument";
import type { ReceiptNotice } from "../../../lib/receipt/ReceiptPrinterDialog";
import { EmptyState } from "../../../lib/ui/EmptyState";
import { PrintControls } from "./PrintControls";
import { ReceiptPreview } from "./ReceiptPreview";

/** Numbers beginning "R-" (any case) are branch receipt numbers; anything else was made offline. */
export const isBranchReceiptNumber = (number: string) => /^r-/i.test(number);

export const salePagePath = (receiptNumber: string) => `/pos/sales/${encodeURIComponent(receiptNumber)}`;

const readNumber = () => new URLSearchParams(window.location.search).get("n") ?? "";

export function ReceiptFromQuery() {
  const [number] = useState(readNumber);
  return (
    <SignedInFrame layout="till">
      <ReceiptPage number={number} />
    </SignedInFrame>
  );
}

function ReceiptPage({ number }: { number: string }) {
  const [notice, setNotice] = useState<ReceiptNotice | null>(null);
  return (
    <div className="receipt-page">
      <nav aria-label="Breadcrumb" className="breadcrumb">
        <a href="/pos">Point of Sale</a> <span aria-hidden="true">/</span> <span aria-current="page">{number}</span>
      </nav>
      {notice && (
        <div role="status" className={`notice ${notice.tone}`}>
          <p>
            <strong>{notice.title}</strong>
            {notice.body && ` ${notice.body}`}
          </p>
        </div>
      )}
      {isBranchReceiptNumber(number) ? (
        <BranchReceiptView number={number} onNotice={setNotice} />
      ) : (
        <OfflineSaleView number={number} onNotice={setNotice} />
      )}
    </div>
  );
}

function paymentsLine(totalKobo: number, payments: ReadonlyArray<{ method: string; amountKobo: number }>, changeKobo: number) {
  const paid = payments.map((payment) => `${methodLabel(payment.method)} ${formatNaira(payment.amountKobo)}`).join(" + ");
  const change = changeKobo > 0 ? `Give ${formatNaira(changeKobo)} change.` : "No change due.";
  return `${formatNaira(totalKobo)} · ${paid}. ${change}`;
}

const TickIcon = () => (
  <svg width={28} height={28} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2.5} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
    <path d="M5 12.5l4.5 4.5L19 7.5" />
  </svg>
);

/**
 * The left card: what was paid, and after a cash sale with change the amount to give as the page's
 * headline, so the cashier reads it first; "New Sale" stays in view at its foot.
 */
function Confirmation({
  line,
  changeKobo,
  newSale,
  children,
}: {
  line: string;
  changeKobo: number;
  newSale: RefObject<HTMLButtonElement | null>;
  children: ReactNode;
}) {
  return (
    <section className="receipt-card confirm" aria-label="Payment">
      <div className="confirm-head">
        <div className="tick">
          <TickIcon />
        </div>
        <h1>Payment Received</h1>
      </div>
      {changeKobo > 0 && (
        <p className="change-due">
          <span className="change-due-label">Give change</span>
          <strong className="change-due-amount">{formatNaira(changeKobo)}</strong>
        </p>
      )}
      <p className="confirm-line">{line}</p>
      {children}
      <button ref={newSale} type="button" className="button primary block large new-sale" onClick={() => offlineRouter.push("/pos")}>
        New Sale
      </button>
    </section>
  );
}

function NotFound() {
  return (
    <EmptyState title="Sale not found on this till.">
      <div className="actions">
        <button type="button" className="button primary" onClick={() => offlineRouter.push("/pos")}>
          New Sale
        </button>
      </div>
    </EmptyState>
  );
}

const Loading = () => <p className="muted">Loading…</p>;

/** The on-screen preview of an offline sale: whole naira, every quantity shown. */
export function offlinePreviewLines(entry: OfflineSaleEntry, branchName: string, tillName: string): ReceiptLine[] {
  const { summary } = entry;
  const payments = entry.sale.payments ?? [];
  const change = offlineChangeKobo(payments);
  const lines: ReceiptLine[] = [
    { kind: "text", text: branchName || "Branch", align: "center", bold: true, large: true },
    { kind: "text", text: `Sale ${entry.offlineNumber} · ${receiptDate(entry.clientAt)}`, align: "center" },
  ];
  if (summary.patient) lines.push({ kind: "text", text: `Customer: ${summary.patient.name} · ${summary.patient.id}` });
  lines.push({ kind: "rule" });
  for (const line of summary.lines) lines.push({ kind: "pair", left: `${line.name} × ${line.qty}`, right: formatNaira(line.lineTotalKobo), bold: false });
  lines.push({ kind: "rule" }, { kind: "pair", left: "Total", right: formatNaira(summary.totalKobo), bold: true });
  for (const payment of payments) lines.push({ kind: "pair", left: paymentLabel(payment), right: formatNaira(payment.amountKobo), bold: false });
  if (change > 0) lines.push({ kind: "pair", left: "Change", right: formatNaira(change), bold: false });
  lines.push(
    { kind: "rule" },
    { kind: "text", text: `Served on ${tillName} · offline. Thank you. Keep this receipt for returns.`, align: "center" },
  );
  return lines;
}

function OfflineSaleView({ number, onNotice }: { number: string; onNotice: (notice: ReceiptNotice) => void }) {
  const device = useDeviceRecord();
  const queue = useOfflineQueueState();
  // Read again whenever a sync answers, so a sale synced while this page is open is noticed.
  const entry = useQuery({
    ...offlineSaleQuery(number, queue),
    placeholderData: keepPreviousData,
  });
  const receiptNumber = entry.data?.result?.receiptNumber;
  const newSale = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (receiptNumber) offlineRouter.replace(salePagePath(receiptNumber));
  }, [receiptNumber]);

  if (entry.data === undefined || receiptNumber) return <Loading />;
  if (entry.data === null) return <NotFound />;
  const sale = entry.data;
  const payments = sale.sale.payments ?? [];
  const change = offlineChangeKobo(payments);

  return (
    <div className="receipt-columns">
      <Confirmation line={paymentsLine(sale.summary.totalKobo, payments, change)} changeKobo={change} newSale={newSale}>
        <div className="notice info">
          <p>
            Saved on this till as {sale.offlineNumber}. It gets its branch receipt number when the connection is back; the SMS
            receipt can be sent then.
          </p>
        </div>
        <PrintControls receipt={() => offlineReceipt(sale, device)} onNotice={onNotice} onPrinted={() => newSale.current?.focus()} />
      </Confirmation>
      <div className="receipt-card preview">
        <ReceiptPreview label="Receipt preview" lines={offlinePreviewLines(sale, device.branchName, device.tillName)} />
      </div>
    </div>
  );
}

function BranchReceiptView({ number, onNotice }: { number: string; onNotice: (notice: ReceiptNotice) => void }) {
  const sale = useQuery({ ...saleQuery(number), select: (sale) => sale as BranchSale });
  const [phone, setPhone] = useState("");
  const [sending, setSending] = useState(false);
  const [smsFailure, setSmsFailure] = useState<string | null>(null);
  const newSale = useRef<HTMLButtonElement>(null);
  const phoneId = useId();
  const hintId = useId();

  if (sale.isError) {
    return (
      <div className="receipt-failed">
        <a href="/pos">Point of Sale</a>
        <LoadErrorPanel error={sale.error} onRetry={() => void sale.refetch()} />
      </div>
    );
  }
  if (!sale.data) return <Loading />;
  const data = sale.data;
  const trimmed = phone.trim();

  async function send() {
    setSending(true);
    setSmsFailure(null);
    try {
      const answer = (await sendReceipt(data.receiptNumber, trimmed || undefined)) as unknown as { to?: string } | undefined;
      const to = answer?.to ?? (trimmed || data.patient?.name);
      onNotice({ tone: "success", title: "Receipt sent", body: to ? `to ${to}` : undefined });
    } catch (error) {
      setSmsFailure(error instanceof Error && error.message ? error.message : actionFailedText);
    } finally {
      setSending(false);
    }
  }

  return (
    <div className="receipt-columns">
      <Confirmation line={paymentsLine(data.totalKobo, data.payments, data.changeKobo ?? 0)} changeKobo={data.changeKobo ?? 0} newSale={newSale}>
        {smsFailure !== null && (
          <div role="alert" className="notice danger">
            <p>{smsFailure}</p>
          </div>
        )}
        <PrintControls receipt={() => branchReceipt(data)} onNotice={onNotice} onPrinted={() => newSale.current?.focus()} />
        <div className="field">
          <label htmlFor={phoneId}>Send by SMS</label>
          <input
            id={phoneId}
            className="input"
            type="tel"
            inputMode="tel"
            aria-describedby={hintId}
            placeholder={data.patient ? "Leave empty for the patient’s number" : "e.g. 0812 345 6789"}
            value={phone}
            onChange={(event) => setPhone(event.target.value)}
          />
          <span id={hintId} className="hint">
            For walk-in customers, enter any phone number. It is used for this receipt only.
          </span>
        </div>
        <button
          type="button"
          className="button block"
          disabled={(!data.patient && trimmed === "") || sending}
          aria-busy={sending}
          onClick={() => void send()}
        >
          {sending && <span className="spinner" aria-hidden="true" />}
          Send by SMS
        </button>
      </Confirmation>
      <div className="receipt-card preview">
        <ReceiptPreview label="Receipt preview" lines={branchReceipt(data, undefined).lines} />
      </div>
    </div>
  );
}
