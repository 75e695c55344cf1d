// The payment page: takes the money for the branch's cart and records the sale (see useRecordSale).
import "./pay.css";
import { useEffect, useRef, useState } from "react";
import { basketTiming, useCart } from "../../../lib/cart";
import { offlineRouter } from "../../../lib/connectivity/offlineRouter";
import { DutyNotice, noPharmacistText } from "../../../lib/duty";
import { SignedInFrame } from "../../../lib/frame/SignedInFrame";
import { formatNairaExact, nairaInputText } from "../../../lib/money/money";
import { useDeviceRecord } from "../../../lib/device/useDeviceRecord";
import { useSession } from "../../../lib/session/SessionProvider";
import { EmptyState } from "../../../lib/ui/EmptyState";
import { changeKobo, editSingle, modeFrom, newForm, problem, status, type PaymentForm } from "./paymentForm";
import { CashFields, ModeChoice, ReferenceFields } from "./PaymentFields";
import { SaleSummary } from "./SaleSummary";
import { SplitTable } from "./SplitTable";
import { texts } from "./texts";
import { useRecordSale } from "./useRecordSale";

const readMode = () => modeFrom(new URLSearchParams(window.location.search).get("method"));

export function Payment() {
  return (
    <SignedInFrame layout="till">
      <PaymentPage />
    </SignedInFrame>
  );
}

function PaymentPage() {
  const { session } = useSession();
  const device = useDeviceRecord();
  const branchId = session?.branch?.id ?? "";
  const cart = useCart(branchId);
  const { totals } = cart;
  const [form, setForm] = useState<PaymentForm>(() => newForm(totals.totalKobo, readMode()));
  const { busy, failure, drawerFailure, leaving, take } = useRecordSale(session, device.branchName, cart);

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

  if (!totals.hasSomething) return <NothingToPay />;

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

function NothingToPay() {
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
