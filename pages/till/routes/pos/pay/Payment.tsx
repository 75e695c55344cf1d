// The payment page: takes the money for the branch's cart and records the sale, with the back end
// when it answers, else in this till's offline queue. The cart is emptied only once the sale is
// recorded: until then the money taken has no other record than what is on this screen.
import "./pay.css";
import { useEffect, useId, useRef, useState, type KeyboardEvent } from "react";
import { actionFailedText, isApiError } from "../../../lib/api/ApiError";
import { createCounterSale, createSale, getCurrentShift } from "../../../lib/api/operations";
import { DesktopError, desktopBridge } from "../../../lib/bridge/desktopBridge";
import { basketTiming, useCart, type CartApi } from "../../../lib/cart";
import { isOnline } from "../../../lib/connectivity/online";
import { offlineRouter } from "../../../lib/connectivity/offlineRouter";
import { DutyNotice, noPharmacistText } from "../../../lib/duty";
import { SignedInFrame } from "../../../lib/frame/SignedInFrame";
import { formatNaira, formatNairaExact, lineTotalKobo, nairaInputText } from "../../../lib/money/money";
import { offlineCache } from "../../../lib/offline/offlineCache";
import { offlineQueue, type SalePayment } from "../../../lib/offline/offlineQueue";
import { useDeviceRecord } from "../../../lib/offline/useDeviceRecord";
import { useSession } from "../../../lib/session/SessionProvider";
import { EmptyState } from "../../../lib/ui/EmptyState";
import {
  addRow,
  amountChars,
  changeKobo,
  editRow,
  editSingle,
  maxRows,
  methods,
  modeFrom,
  modeLabels,
  modes,
  newForm,
  problem,
  quickCash,
  removeRow,
  shownMessages,
  status,
  toPayments,
  type Mode,
  type PaymentForm,
  type PaymentRow,
  type RowMessages,
} from "./paymentForm";
import { branchCode, buildSaleLines, offlineEntry, onlineSaleBody, type SaleInput } from "./saleRecord";

export const texts = {
  rxNeedsConnection: "Paying for a prescription needs a connection. Wait for the connection, or remove the prescription from the sale.",
  cdNeedsPrescription: "A controlled drug is in this sale. It can only be dispensed against a prescription, from the Prescriptions queue.",
  approvalExpired: "The manager’s approval for the discount has expired. Go back and apply the discount again.",
  takeOver: "Take the till over from Point of Sale (count the drawer) to sell here.",
  rxDuty: "Selling against a prescription needs a pharmacist on duty.",
  notSaved: "The sale was not saved on this till and the cart is kept. Try again; if it keeps failing, take the payment online or record it by hand.",
  prepared: "Prescriptions are paid at their prepared price.",
};

const ignoredDrawerCodes = new Set(["drawer_not_set_up", "printer_not_set_up"]);

export const salePagePath = (receiptNumber: string) => `/pos/sales/${encodeURIComponent(receiptNumber)}`;
export const offlineReceiptPath = (offlineNumber: string) => `/pos/offline-receipt?n=${encodeURIComponent(offlineNumber)}`;

/**
 * The id this cart's sale is sent under, made before the first request and kept with the cart,
 * so that pressing Take again after a lost answer (or after a reload) sends the same sale, not a
 * second one.
 */
function saleAttemptId(cart: CartApi): string {
  const kept = cart.cart.saleAttemptId;
  if (kept) return kept;
  const made = crypto.randomUUID();
  cart.set((current) => ({ ...current, saleAttemptId: made }));
  return made;
}

const readMode = () => modeFrom(new URLSearchParams(window.location.search).get("method"));

export function Payment() {
  return (
    <SignedInFrame layout="till">
      <PaymentPage />
    </SignedInFrame>
  );
}

/** A failure as the form shows it: its text, in the duty notice or as a danger notice. */
interface Failure {
  message: string;
}

function PaymentPage() {
  const { session } = useSession();
  const device = useDeviceRecord();
  const branchId = session?.branch?.id ?? "";
  const cart = useCart(branchId);
  const { totals } = cart;
  const [form, setForm] = useState<PaymentForm>(() => newForm(totals.totalKobo, readMode()));
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [failure, setFailure] = useState<Failure | null>(null);
  const [drawerFailure, setDrawerFailure] = useState<string | null>(null);
  // Set once the sale is recorded: the emptied cart must not read as "nothing to pay for" while
  // the receipt page loads.
  const [leaving, setLeaving] = useState(false);

  useEffect(() => basketTiming.install(), []);
  const formCard = useRef<HTMLElement>(null);
  const showsForm = totals.hasSomething && !leaving;
  // The cashier types the money straight away: the first field of the form has the focus on open.
  useEffect(() => {
    if (showsForm) formCard.current?.querySelector<HTMLInputElement>("input")?.focus();
  }, [showsForm]);
  useBackToSaleOnEscape();
  // The amount due follows the cart (a discount losing its approval keeps its amount, but the
  // cart is the one truth).
  const current: PaymentForm = form.totalKobo === totals.totalKobo ? form : { ...form, totalKobo: totals.totalKobo };
  const prescriptions = cart.cart.prescriptions ?? [];

  const drawerNotice = drawerFailure && (
    <div role="alert" className="notice danger">
      <p>
        <strong>Cash drawer</strong> {drawerFailure}
      </p>
    </div>
  );

  if (leaving) {
    return (
      <div className="pay-page">
        <Breadcrumb />
        {drawerNotice}
        <p className="muted" role="status">
          Payment taken. Opening the receipt…
        </p>
      </div>
    );
  }

  if (!totals.hasSomething) {
    return (
      <div className="pay-page">
        <Breadcrumb />
        <EmptyState title="No items to pay for.">
          <p>Add items to the sale first.</p>
          <div className="actions">
            <a className="button primary large" href="/pos">
              Back to Sale
            </a>
          </div>
        </EmptyState>
      </div>
    );
  }

  function openDrawer(payments: SalePayment[]) {
    if (!payments.some((payment) => payment.method === "cash") || !desktopBridge.available()) return;
    // Not awaited: the receipt opens at once; a drawer that is not set up is no failure.
    desktopBridge.openCashDrawer().catch((error: unknown) => {
      const code = error instanceof DesktopError ? error.code : "desktop_failed";
      if (ignoredDrawerCodes.has(code)) return;
      setDrawerFailure(`The cash drawer didn't open. ${error instanceof Error && error.message ? error.message : actionFailedText}`);
    });
  }

  function recorded(payments: SalePayment[], to: string) {
    setLeaving(true);
    basketTiming.reset();
    cart.clear();
    openDrawer(payments);
    offlineRouter.replace(to);
  }

  async function saveOffline(input: Omit<SaleInput, "lines">, attemptId: string) {
    const lines = await buildSaleLines(branchId, input.totals.sellableLines, true);
    const entry = offlineEntry({ ...input, lines }, session?.user.id ?? "", branchId);
    let stored;
    try {
      stored = await offlineQueue.add(entry, branchCode(session?.branch?.name || device.branchName), attemptId);
    } catch (error) {
      // Nothing is cleared: the cart is the only record of this sale until the queue holds it.
      const message = error instanceof Error && error.message ? error.message : actionFailedText;
      throw new Error(`${message} ${texts.notSaved}`);
    }
    recorded(input.payments, offlineReceiptPath(stored.offlineNumber));
  }

  function failureOf(error: unknown, api: CartApi): Failure {
    if (!isApiError(error)) return { message: error instanceof Error && error.message ? error.message : actionFailedText };
    switch (error.code) {
      case "cd_needs_prescription":
        return { message: texts.cdNeedsPrescription };
      case "approval_invalid":
        api.set((cart) => (cart.discount ? { ...cart, discount: { kind: cart.discount.kind, value: cart.discount.value } } : cart));
        return { message: texts.approvalExpired };
      case "shift_belongs_to_other":
        void getCurrentShift()
          .then((state) => offlineCache.tillState.set(state))
          .catch(() => undefined);
        return { message: `${error.message} ${texts.takeOver}` };
      case "not_on_duty":
        return { message: noPharmacistText };
      default:
        return { message: error.message || actionFailedText };
    }
  }

  async function take(taking: PaymentForm) {
    if (busyRef.current || problem(taking) !== null) return;
    const hasRx = prescriptions.length > 0;
    if (hasRx && !isOnline()) {
      setFailure({ message: texts.rxNeedsConnection });
      return;
    }
    busyRef.current = true;
    setBusy(true);
    setFailure(null);
    const attemptId = saleAttemptId(cart);
    const payments = toPayments(taking);
    const input = {
      cart: cart.cart,
      totals,
      payments,
      timing: basketTiming.snapshot(),
      basketStartedAt: basketTiming.startedAt(),
    };
    try {
      if (!isOnline()) {
        await saveOffline(input, attemptId);
        return;
      }
      try {
        const lines = await buildSaleLines(branchId, totals.sellableLines, false);
        const body = onlineSaleBody({ ...input, lines });
        const answer = hasRx
          ? await createCounterSale(body as Parameters<typeof createCounterSale>[0], attemptId)
          : await createSale(body, attemptId);
        recorded(payments, salePagePath(answer.receiptNumber));
      } catch (error) {
        // No answer (never reached, cut off, or too slow): a counter sale is kept on this till
        // instead, under the same id, so that the back end takes it once if it did arrive.
        if (isApiError(error) && error.code === "offline" && !hasRx) await saveOffline(input, attemptId);
        else throw error;
      }
    } catch (error) {
      setFailure(failureOf(error, cart));
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }

  const state = status(current);
  const blocking = problem(current);
  const change = changeKobo(current);

  function exact() {
    const next = editSingle({ ...current, mode: "cash" }, { tendered: nairaInputText(current.totalKobo) });
    setForm(next);
    void take(next);
  }

  return (
    <div className="pay-page">
      <Breadcrumb />
      <div className="pay-columns">
        <section
          ref={formCard}
          className="pay-card"
          aria-labelledby="pay-heading"
          onKeyDown={(event) => {
            // Enter in any field takes the payment; take() itself refuses while the checks fail.
            if (event.key !== "Enter" || !(event.target instanceof HTMLInputElement)) return;
            event.preventDefault();
            void take(current);
          }}
        >
          <header className="pay-due">
            <h1 id="pay-heading">Take payment</h1>
            <p>
              <span className="muted">To pay</span> <strong className="due">{formatNairaExact(current.totalKobo)}</strong>
            </p>
          </header>
          <DutyNotice
            dutyText={prescriptions.length > 0 ? texts.rxDuty : undefined}
            failure={failure?.message === noPharmacistText ? failure : undefined}
          />
          {/* Shown apart from the duty warning, which would otherwise hide why the sale failed. */}
          {failure && failure.message !== noPharmacistText && (
            <div role="alert" className="notice danger">
              {failure.message}
            </div>
          )}
          {drawerNotice}
          <ModeChoice mode={current.mode} onChange={(mode) => setForm({ ...current, mode })} />
          {current.mode === "cash" && (
            <CashFields form={current} busy={busy} change={change} onChange={setForm} onExact={exact} />
          )}
          {(current.mode === "card" || current.mode === "transfer") && <ReferenceFields form={current} onChange={setForm} />}
          {current.mode === "split" && <SplitTable form={current} onChange={setForm} statusText={state.fullyPaid ? "✓ Fully paid" : state.text} />}
          <button
            type="button"
            className="button primary block large take"
            disabled={blocking !== null || busy}
            aria-busy={busy}
            onClick={() => void take(current)}
          >
            {busy && <span className="spinner" aria-hidden="true" />}
            {busy ? "Taking payment…" : `Take ${formatNairaExact(state.paidKobo)}`}
          </button>
          {blocking !== null && !(current.mode === "split" && blocking === state.text) && (
            <p className="muted problem" role="status">
              {blocking}
            </p>
          )}
        </section>
        <SaleSummary cart={cart} />
      </div>
    </div>
  );
}

/** Escape leaves the payment for the sale, unless a dialog on the page takes the key first. */
function useBackToSaleOnEscape() {
  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented || document.querySelector("[role=dialog]")) return;
      event.preventDefault();
      offlineRouter.push("/pos");
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

function Breadcrumb() {
  return (
    <nav aria-label="Breadcrumb" className="breadcrumb">
      <a href="/pos">Point of Sale</a> <span aria-hidden="true">/</span> <span aria-current="page">Take Payment</span>
    </nav>
  );
}

function ModeChoice({ mode, onChange }: { mode: Mode; onChange: (mode: Mode) => void }) {
  const refs = useRef<Array<HTMLButtonElement | null>>([]);
  function onKey(event: KeyboardEvent<HTMLDivElement>) {
    const step = event.key === "ArrowRight" || event.key === "ArrowDown" ? 1 : event.key === "ArrowLeft" || event.key === "ArrowUp" ? -1 : 0;
    if (step === 0) return;
    event.preventDefault();
    const next = (modes.indexOf(mode) + step + modes.length) % modes.length;
    onChange(modes[next]!);
    refs.current[next]?.focus();
  }
  return (
    <div role="radiogroup" aria-label="Payment method" className="pay-modes" onKeyDown={onKey}>
      {modes.map((candidate, index) => (
        <button
          key={candidate}
          ref={(element) => void (refs.current[index] = element)}
          type="button"
          role="radio"
          aria-checked={candidate === mode}
          tabIndex={candidate === mode ? 0 : -1}
          className={`pay-mode${candidate === mode ? " chosen" : ""}`}
          onClick={() => onChange(candidate)}
        >
          {modeLabels[candidate]}
        </button>
      ))}
    </div>
  );
}

function FieldMessage({ id, text }: { id: string; text?: string }) {
  return text ? (
    <span id={id} className="field-error">
      {text}
    </span>
  ) : null;
}

interface FieldsProps {
  form: PaymentForm;
  onChange: (form: PaymentForm) => void;
}

function CashFields({ form, busy, change, onChange, onExact }: FieldsProps & { busy: boolean; change: number | null; onExact: () => void }) {
  const id = useId();
  const messages = shownMessages(form, 0);
  return (
    <div className="pay-fields">
      <div className="field">
        <label htmlFor={id}>Handed over</label>
        <input
          id={id}
          className="input large"
          inputMode="decimal"
          autoComplete="off"
          placeholder="Optional · for the change"
          aria-invalid={Boolean(messages.tendered)}
          aria-describedby={messages.tendered ? `${id}-error` : undefined}
          value={form.single.tendered}
          onChange={(event) => onChange(editSingle(form, { tendered: amountChars(event.target.value) }))}
        />
        <FieldMessage id={`${id}-error`} text={messages.tendered} />
      </div>
      <div className="pay-quick">
        <button type="button" className="button large" disabled={busy} onClick={onExact}>
          Exact
        </button>
        {quickCash(form.totalKobo).map((kobo) => (
          <button
            key={kobo}
            type="button"
            className="button large"
            disabled={busy}
            onClick={() => onChange(editSingle(form, { tendered: nairaInputText(kobo) }))}
          >
            {formatNaira(kobo)}
          </button>
        ))}
      </div>
      {change !== null && change > 0 && (
        <p className="pay-change" role="status">
          <span>Give change</span> <strong>{formatNairaExact(change)}</strong>
        </p>
      )}
    </div>
  );
}

function ReferenceFields({ form, onChange }: FieldsProps) {
  const id = useId();
  const card = form.mode === "card";
  const messages = shownMessages(form, 0);
  return (
    <div className="pay-fields">
      <div className="field">
        <label htmlFor={id}>{card ? "Slip number from the terminal" : "Transfer reference"}</label>
        <input
          id={id}
          className="input large"
          autoComplete="off"
          placeholder={card ? "e.g. 004512" : "Reference"}
          aria-invalid={Boolean(messages.reference)}
          aria-describedby={messages.reference ? `${id}-error` : undefined}
          value={form.single.reference}
          onChange={(event) => onChange(editSingle(form, { reference: event.target.value }))}
        />
        <FieldMessage id={`${id}-error`} text={messages.reference} />
      </div>
      {!card && (
        <SeenTick checked={form.single.seen} message={messages.seen} onChange={(seen) => onChange(editSingle(form, { seen }))} />
      )}
    </div>
  );
}

function SeenTick({ checked, message, onChange }: { checked: boolean; message?: string; onChange: (seen: boolean) => void }) {
  const id = useId();
  return (
    <div>
      <label className="check">
        <input type="checkbox" checked={checked} aria-describedby={message ? id : undefined} onChange={(event) => onChange(event.target.checked)} />
        Seen in bank app
      </label>
      <FieldMessage id={id} text={message} />
    </div>
  );
}

function SplitTable({ form, onChange, statusText }: FieldsProps & { statusText: string }) {
  return (
    <div className="pay-split">
      <table className="pay-table">
        <thead>
          <tr>
            <th scope="col">Method</th>
            <th scope="col">Amount</th>
            <th scope="col">Details</th>
            <th scope="col">
              <span className="visually-hidden">Remove</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {form.rows.map((row, index) => (
            <SplitRow
              key={index}
              row={row}
              n={index + 1}
              messages={shownMessages(form, index)}
              removable={form.rows.length > 1}
              onEdit={(change) => onChange(editRow(form, index, change))}
              onRemove={() => onChange(removeRow(form, index))}
            />
          ))}
        </tbody>
      </table>
      <div className="pay-split-foot">
        {form.rows.length < maxRows && (
          <button type="button" className="button" onClick={() => onChange(addRow(form))}>
            + Add Another Method
          </button>
        )}
        <p className={`pay-status${statusText.startsWith("✓") ? " done" : ""}`} role="status">
          {statusText}
          {statusText.startsWith("✓") && <strong> {formatNairaExact(form.totalKobo)}</strong>}
        </p>
      </div>
    </div>
  );
}

interface SplitRowProps {
  row: PaymentRow;
  n: number;
  messages: RowMessages;
  removable: boolean;
  onEdit: (change: Partial<PaymentRow>) => void;
  onRemove: () => void;
}

function SplitRow({ row, n, messages, removable, onEdit, onRemove }: SplitRowProps) {
  const id = useId();
  const detail =
    row.method === "cash"
      ? { label: `Cash handed over ${n} (₦)`, placeholder: "Handed over · optional", value: row.tendered, message: messages.tendered }
      : row.method === "card"
        ? { label: `Slip number ${n}`, placeholder: "Slip number", value: row.reference, message: messages.reference }
        : { label: `Transfer reference ${n}`, placeholder: "Reference", value: row.reference, message: messages.reference };
  return (
    <tr>
      <td>
        <div role="group" aria-label={`Method ${n}`} className="pay-row-methods">
          {methods.map((method) => (
            <button
              key={method}
              type="button"
              className={`button${row.method === method ? " chosen" : ""}`}
              aria-pressed={row.method === method}
              onClick={() => onEdit({ method })}
            >
              {modeLabels[method]}
            </button>
          ))}
        </div>
      </td>
      <td>
        <input
          className="input"
          inputMode="decimal"
          autoComplete="off"
          aria-label={`Amount ${n} (₦)`}
          placeholder="0.00"
          aria-invalid={Boolean(messages.amount)}
          aria-describedby={messages.amount ? `${id}-amount` : undefined}
          value={row.amount}
          onChange={(event) => onEdit({ amount: amountChars(event.target.value) })}
        />
        <FieldMessage id={`${id}-amount`} text={messages.amount} />
      </td>
      <td>
        <input
          className="input"
          autoComplete="off"
          inputMode={row.method === "cash" ? "decimal" : undefined}
          aria-label={detail.label}
          placeholder={detail.placeholder}
          aria-invalid={Boolean(detail.message)}
          aria-describedby={detail.message ? `${id}-detail` : undefined}
          value={detail.value}
          onChange={(event) =>
            onEdit(row.method === "cash" ? { tendered: amountChars(event.target.value) } : { reference: event.target.value })
          }
        />
        <FieldMessage id={`${id}-detail`} text={detail.message} />
        {row.method === "transfer" && <SeenTick checked={row.seen} message={messages.seen} onChange={(seen) => onEdit({ seen })} />}
      </td>
      <td>
        {removable && (
          <button type="button" className="button quiet" aria-label={`Remove method ${n}`} onClick={onRemove}>
            ×
          </button>
        )}
      </td>
    </tr>
  );
}

function SaleSummary({ cart }: { cart: CartApi }) {
  const { totals } = cart;
  const prescriptions = cart.cart.prescriptions ?? [];
  const patient = cart.cart.patient;
  return (
    <aside className="pay-card pay-sale" aria-label="Sale">
      <ul className="pay-lines">
        {totals.sellableLines.map((line) => (
          <li key={line.key}>
            <span>
              {line.name} × {line.qty}
            </span>
            <span>{formatNairaExact(lineTotalKobo(line.unitPriceKobo, line.qty))}</span>
          </li>
        ))}
        {prescriptions.map((rx) => (
          <li key={rx.prescriptionId}>
            <span>{rx.number} (prescription)</span>
            <span>{formatNairaExact(rx.totalKobo)}</span>
          </li>
        ))}
        {cart.cart.discount && (
          <li>
            <span>Discount</span>
            <span>−{formatNairaExact(totals.discountKobo)}</span>
          </li>
        )}
      </ul>
      {totals.sellableLines.length > 0 && prescriptions.length > 0 && totals.totalKobo > 0 && (
        <p className="muted small">{texts.prepared}</p>
      )}
      <p className="pay-total">
        <span>Total</span> <strong>{formatNairaExact(totals.totalKobo)}</strong>
      </p>
      {patient && (
        <p className="muted">
          Customer: {patient.name} · {patient.id}
        </p>
      )}
      <a className="button block large" href="/pos">
        Back to Sale
      </a>
    </aside>
  );
}
