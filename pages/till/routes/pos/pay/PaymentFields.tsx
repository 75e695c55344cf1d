// The payment form's fields: the choice of method, and the fields of a single cash, card or
// transfer payment.
import { useId, useRef, type KeyboardEvent } from "react";
import { formatNaira, formatNairaExact, nairaInputText } from "../../../lib/money/money";
import { amountChars, editSingle, modeLabels, modes, quickCash, shownMessages, type Mode, type PaymentForm } from "./paymentForm";

export function ModeChoice({ mode, onChange }: { mode: Mode; onChange: (mode: Mode) => void }) {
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

export function FieldMessage({ id, text }: { id: string; text?: string }) {
  return text ? (
    <span id={id} className="field-error">
      {text}
    </span>
  ) : null;
}

export interface FieldsProps {
  form: PaymentForm;
  onChange: (form: PaymentForm) => void;
}

export function CashFields({ form, busy, change, onChange, onExact }: FieldsProps & { busy: boolean; change: number | null; onExact: () => void }) {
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

export function ReferenceFields({ form, onChange }: FieldsProps) {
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

export function SeenTick({ checked, message, onChange }: { checked: boolean; message?: string; onChange: (seen: boolean) => void }) {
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
