// The side column of the sale screen: the customer, the sale's totals with its actions, and the
// choice of payment method with the button that takes the payment.
import { useCallback, useSyncExternalStore } from "react";
import type { Cart, CartTotals } from "../../lib/cart";
import { formatNaira } from "../../lib/money/money";
import { initialsOf } from "./SaleDialogs";
import { plural } from "./saleTexts";

export const paymentMethods = ["cash", "transfer", "card", "split"] as const;
export type PaymentMethod = (typeof paymentMethods)[number];
const methodLabels: Record<PaymentMethod, string> = { cash: "Cash", transfer: "Transfer", card: "Card", split: "Split" };

export function CustomerCard({ patient, hasRx, onChoose }: { patient: Cart["patient"]; hasRx: boolean; onChoose(): void }) {
  return (
    <section className="sale-customer" aria-label="Customer">
      {patient ? (
        <>
          <span className="initials" aria-hidden="true">
            {initialsOf(patient.name)}
          </span>
          <span>
            <strong>{patient.name}</strong>
            <span className="muted">
              {" "}
              {patient.id}
              {hasRx ? " · the prescription’s patient" : ""}
            </span>
          </span>
          {/* A prescription is its patient's: the customer stays while one is in the sale. */}
          <button type="button" className="button" disabled={hasRx} onClick={onChoose}>
            Change
          </button>
        </>
      ) : (
        <>
          <span>
            <strong>Walk-in customer</strong> <span className="muted">Optional</span>
          </span>
          <button type="button" className="button" onClick={onChoose}>
            Add Customer
          </button>
        </>
      )}
    </section>
  );
}

function discountLabel(discount: Cart["discount"]): string {
  if (!discount) return "Discount";
  return `Discount${discount.kind === "percent" ? ` · ${discount.value}%` : " · fixed"}${discount.approvedBy ? `, approved by ${discount.approvedBy}` : ""}`;
}

export interface SaleTotalsProps {
  cart: Cart;
  totals: CartTotals;
  hasRx: boolean;
  online: boolean;
  canDiscount: boolean;
  holdHint: string | null;
  onDiscount(): void;
  onHold(): void;
  onClear(): void;
}

export function SaleTotals({ cart, totals, hasRx, online, canDiscount, holdHint, onDiscount, onHold, onClear }: SaleTotalsProps) {
  return (
    <section className="sale-totals" aria-label="This sale">
      <h2>This sale</h2>
      <dl className="sale-rows">
        <div>
          <dt>{totals.items > 0 ? `${plural(totals.items, "item", "items")} · ${plural(totals.units, "unit", "units")}` : "No items"}</dt>
          <dd>{formatNaira(totals.grossKobo)}</dd>
        </div>
        <div>
          <dt>{discountLabel(cart.discount)}</dt>
          <dd>{cart.discount ? `−${formatNaira(totals.discountKobo)}` : formatNaira(0)}</dd>
        </div>
        <div className="sale-total">
          <dt>Total</dt>
          <dd>{formatNaira(totals.totalKobo)}</dd>
        </div>
      </dl>
      {hasRx && cart.discount && <p className="small">The discount is on the counter items only, not the prescription.</p>}
      <div className="actions">
        {canDiscount && (
          <button type="button" className="button" disabled={totals.sellableLines.length === 0} onClick={onDiscount}>
            Discount
          </button>
        )}
        <button type="button" className="button" onClick={onHold} disabled={!totals.hasSomething}>
          Hold Sale
        </button>
        <button type="button" className="button" disabled={!totals.hasSomething && !cart.patient} onClick={onClear}>
          Clear
        </button>
      </div>
      {holdHint && <p className="small hint">{holdHint}</p>}
    </section>
  );
}

export interface PaymentChoiceProps {
  method: PaymentMethod;
  totalKobo: number;
  blocked: boolean;
  /** Why payment waits for the connection, when it does. */
  hint: string | null;
  onMethod(method: PaymentMethod): void;
  onTake(): void;
}

export function PaymentChoice({ method, totalKobo, blocked, hint, onMethod, onTake }: PaymentChoiceProps) {
  return (
    <section className="sale-pay" aria-label="Payment">
      <div
        role="radiogroup"
        aria-label="Payment method"
        className="pay-methods"
        onKeyDown={(event) => {
          const step = event.key === "ArrowRight" || event.key === "ArrowDown" ? 1 : event.key === "ArrowLeft" || event.key === "ArrowUp" ? -1 : 0;
          if (!step) return;
          event.preventDefault();
          const at = (paymentMethods.indexOf(method) + step + paymentMethods.length) % paymentMethods.length;
          onMethod(paymentMethods[at]!);
          (event.currentTarget.querySelectorAll("[role=radio]")[at] as HTMLElement | undefined)?.focus();
        }}
      >
        {paymentMethods.map((option) => (
          <button
            key={option}
            type="button"
            role="radio"
            aria-checked={method === option}
            tabIndex={method === option ? 0 : -1}
            className={method === option ? "button pay-method selected" : "button pay-method"}
            onClick={() => onMethod(option)}
          >
            {methodLabels[option]}
          </button>
        ))}
      </div>
      <TakePaymentButton totalKobo={totalKobo} blocked={blocked} onTake={onTake} />
      {hint && <p className="small hint">{hint}</p>}
    </section>
  );
}

function TakePaymentButton({ totalKobo, blocked, onTake }: Pick<PaymentChoiceProps, "totalKobo" | "blocked" | "onTake">) {
  return (
    <button type="button" className="button primary block take-payment" disabled={blocked} onClick={onTake}>
      Take Payment · {formatNaira(totalKobo)} <kbd>F8</kbd>
    </button>
  );
}

/** Below this width the side column stacks under the cart, out of view. */
export const narrowSaleQuery = "(max-width: 900px)";

function useMediaQuery(query: string): boolean {
  const subscribe = useCallback(
    (onChange: () => void) => {
      const list = window.matchMedia?.(query);
      list?.addEventListener("change", onChange);
      return () => list?.removeEventListener("change", onChange);
    },
    [query],
  );
  return useSyncExternalStore(subscribe, () => window.matchMedia?.(query).matches ?? false, () => false);
}

/**
 * In a window too narrow for the side column, the total and Take Payment stay at the foot of the
 * screen, so the cashier never scrolls to find them. In a wider window the side column holds them.
 */
export function PayBar({ totalKobo, blocked, onTake }: Pick<PaymentChoiceProps, "totalKobo" | "blocked" | "onTake">) {
  const narrow = useMediaQuery(narrowSaleQuery);
  if (!narrow) return null;
  return (
    <section className="pay-bar" aria-label="Pay">
      <span className="pay-bar-total">
        <span className="muted">Total</span> <strong>{formatNaira(totalKobo)}</strong>
      </span>
      <TakePaymentButton totalKobo={totalKobo} blocked={blocked} onTake={onTake} />
    </section>
  );
}
