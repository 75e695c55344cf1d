// A payment split over several methods: one row per method, with its amount and details.
import { useId } from "react";
import { formatNairaExact } from "../../../lib/money/money";
import { addRow, amountChars, editRow, maxRows, methods, modeLabels, removeRow, shownMessages, type PaymentRow, type RowMessages } from "./paymentForm";
import { FieldMessage, SeenTick, type FieldsProps } from "./PaymentFields";

export function SplitTable({ form, onChange, statusText }: FieldsProps & { statusText: string }) {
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
