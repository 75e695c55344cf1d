// What is being paid for, beside the payment form.
import { brandAndPack, type CartApi } from "../../../lib/cart";
import { formatNairaExact, lineTotalKobo } from "../../../lib/money/money";
import { texts } from "./texts";

export function SaleSummary({ cart }: { cart: CartApi }) {
  const { totals } = cart;
  const prescriptions = cart.cart.prescriptions ?? [];
  const patient = cart.cart.patient;
  return (
    <aside className="pay-card pay-sale" aria-label="Sale">
      <ul className="pay-lines">
        {totals.sellableLines.map((line) => (
          <li key={line.key}>
            <span className="pay-line-what">
              <span>
                {line.name} × {line.qty}
              </span>
              <span className="pay-line-detail">{brandAndPack(line)}</span>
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
