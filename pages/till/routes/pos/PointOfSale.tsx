// The counter's sale screen: find products (online, or in the cached price list), build the sale,
// and hand it to the payment page. The same page runs in the hosted app and on the offline till.
import "./pos.css";
import { useQuery } from "@tanstack/react-query";
import { useEffect, useRef, useState } from "react";
import { actionFailedText, isApiError } from "../../lib/api/ApiError";
import { getCurrentShift } from "../../lib/api/operations";
import type { Session, TillState } from "../../lib/api/types";
import { basketTiming, useCart, type CartLine } from "../../lib/cart";
import { LoadErrorPanel } from "../../lib/connectivity/LoadErrorPanel";
import { offlineRouter } from "../../lib/connectivity/offlineRouter";
import { useOnline } from "../../lib/connectivity/online";
import { counterLock, pharmacistRoles } from "../../lib/duty";
import { SignedInFrame } from "../../lib/frame/SignedInFrame";
import { SyncChip } from "../../lib/frame/SyncChip";
import { formatNaira, lineTotalKobo } from "../../lib/money/money";
import type { DeviceRecord } from "../../lib/offline/deviceRecord";
import { offlineCache } from "../../lib/offline/offlineCache";
import { useDeviceRecord } from "../../lib/offline/useDeviceRecord";
import {
  ProductSearchBox,
  elsewhereText,
  pickSaleBatches,
  productTitle,
  sellingPack,
  type FoundProduct,
  type PackPicks,
  type PickSource,
  type ProductSearchBoxHandle,
} from "../../lib/products";
import { useSession } from "../../lib/session/SessionProvider";
import { EmptyState } from "../../lib/ui/EmptyState";
import { ClearDialog, CustomerDialog, DiscountDialog, NotInStockDialog, QuickAddOffline, initialsOf } from "./SaleDialogs";
import { lineKeyAttribute, useRevealChangedLine } from "./revealChangedLine";
import { chosenBatchText, firstName, packLabel, picksKey, picksText, plural, shortName, tillChipText, type DiscountLimits } from "./saleTexts";

export const searchPlaceholder = "Scan a barcode, or enter a product name";
export const paymentMethods = ["cash", "transfer", "card", "split"] as const;
type Method = (typeof paymentMethods)[number];
const methodLabels: Record<Method, string> = { cash: "Cash", transfer: "Transfer", card: "Card", split: "Split" };

export function PointOfSale() {
  return (
    <SignedInFrame layout="till">
      <SaleGate />
    </SignedInFrame>
  );
}

/** The till state from the back end, saved for offline use; offline, the saved one. */
async function loadTillState(): Promise<TillState> {
  try {
    const state = await getCurrentShift();
    // Saved for the offline till; the screen does not wait for the PC's store.
    void offlineCache.tillState.set(state);
    return state;
  } catch (error) {
    if (isApiError(error) && error.code === "offline") {
      const cached = await offlineCache.tillState.get();
      if (cached) return cached;
    }
    throw error;
  }
}

function registerReason(session: Session, device: DeviceRecord): string {
  const here = session.branch?.name ?? "";
  if (device.sharedTill && device.branchId && device.branchId !== session.branch?.id) {
    if (session.user.branchIds?.includes(device.branchId)) {
      return `This device is ${device.tillName} at ${device.branchName}, not at ${here}. A device is a till at one branch only.`;
    }
    return `This device is registered as a till at a branch you don’t work at, so it can’t be a till at ${here}.`;
  }
  return "Point of Sale works only on a registered till.";
}

function GateCard({ title, body, action }: { title: string; body: string; action?: { label: string; to: string } }) {
  return (
    <EmptyState title={title}>
      <p>{body}</p>
      {action && (
        <div className="actions">
          <button type="button" className="button primary" onClick={() => offlineRouter.push(action.to)}>
            {action.label}
          </button>
        </div>
      )}
    </EmptyState>
  );
}

function SaleGate() {
  const { session } = useSession();
  const device = useDeviceRecord();
  const tillState = useQuery({ queryKey: ["till-state"], queryFn: loadTillState });
  if (!session) return null;
  const branch = session.branch;
  const state = tillState.data;
  const notRegistered =
    !device.sharedTill || device.branchId !== branch?.id || (isApiError(tillState.error) && tillState.error.code === "device_not_registered");
  const shift = state?.shift ?? null;
  const canSell = session.permissions.includes("sell");
  const shiftIsMine = !shift || shift.openedBy.id === session.user.id || state?.sharedTills === true;

  let card: React.ReactNode = null;
  if (branch?.live === false) {
    card = <GateCard title="This branch isn’t live yet." body="Selling starts when this branch is activated." />;
  } else if (notRegistered) {
    const reason = registerReason(session, device);
    card = session.permissions.includes("manage_tills") ? (
      <GateCard
        title="This device isn’t a registered till here."
        body={`${reason} Register this device as a till in Settings → Tills.`}
        action={{ label: "Register This Device", to: "/settings/tills" }}
      />
    ) : (
      <GateCard title="This device isn’t a registered till here." body={`${reason} Ask your manager to register this device as a till.`} />
    );
  } else if (tillState.isError) {
    card = <LoadErrorPanel error={tillState.error} onRetry={() => void tillState.refetch()} />;
  } else if (!state) {
    card = <p className="muted sale-loading">Loading the till…</p>;
  } else if (!canSell) {
    card = <GateCard title="Your role cannot sell at the counter." body="Roles are set by a manager in Settings." />;
  } else if (shift && !shiftIsMine) {
    card = (
      <GateCard
        title={`${state.till.name} is on ${shift.openedBy.name}’s shift.`}
        body={`Sales go into the drawer of whoever opened the shift. To sell here, count the drawer: that closes ${shift.openedBy.name}’s shift with your count and opens yours.`}
        action={{ label: "Take Over This Till", to: "/pos/take-over" }}
      />
    );
  } else if (!shift) {
    card = (
      <GateCard
        title="No shift is open on this till."
        body="Count the float to open the till before the first sale."
        action={{ label: "Open Shift", to: "/pos/open" }}
      />
    );
  }

  if (card || !state) {
    const chip =
      branch?.live === false
        ? "Branch not live yet"
        : tillState.isError || notRegistered
          ? "This device isn’t a registered till"
          : state
            ? tillChipText(state)
            : "";
    return (
      <section className="sale-gate">
        <h1>Point of Sale</h1>
        <p className="muted">
          {branch?.name}
          {chip && <span className="till-chip"> · {chip}</span>}
        </p>
        {card}
      </section>
    );
  }
  return <SaleScreen session={session} state={state} />;
}

type Notice = { tone: "success" | "info" | "warning" | "danger"; title: string; body?: string };
type DialogState =
  | { kind: "discount" }
  | { kind: "customer" }
  | { kind: "clear" }
  | { kind: "quick-add"; gtin: string }
  | { kind: "not-in-stock"; line: CartLine }
  | null;

function SaleScreen({ session, state }: { session: Session; state: TillState }) {
  const branchId = session.branch!.id;
  const online = useOnline();
  const { cart, totals, add, update, remove, set, clear } = useCart(branchId);
  const search = useRef<ProductSearchBoxHandle>(null);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [dialog, setDialog] = useState<DialogState>(null);
  const [method, setMethod] = useState<Method>("cash");
  const [holdHint, setHoldHint] = useState<string | null>(null);
  const refocus = () => window.setTimeout(() => search.current?.focus(), 0);
  const closeDialog = () => {
    setDialog(null);
    refocus();
  };

  useEffect(() => basketTiming.install(), []);

  // Lines without a chosen batch or a hold are allocated by the back end, or offline from the
  // cached stock; the answer labels the lines and can block payment for a line out of stock.
  const pickLines = totals.sellableLines.filter((line) => !line.batch && !line.hold);
  const key = picksKey(pickLines);
  const picks = useQuery({
    queryKey: ["sale-picks", key],
    queryFn: () => pickSaleBatches(branchId, pickLines.map(({ packId, qty }) => ({ packId, qty }))),
    enabled: pickLines.length > 0,
    retry: false,
  });
  useRevealChangedLine(totals.sellableLines, picks.data);
  const picksByPack = new Map<string, PackPicks>((picks.data ?? []).map((entry) => [entry.packId, entry]));
  const outOfStock =
    isApiError(picks.error) && picks.error.code === "out_of_stock" ? (picks.error.details as { packId?: string; available?: number } | undefined) : undefined;
  const picksFailure = picks.error && !outOfStock ? (picks.error instanceof Error && picks.error.message ? picks.error.message : actionFailedText) : null;
  const picksLoading = pickLines.length > 0 && picks.isFetching;

  const hasRx = (cart.prescriptions?.length ?? 0) > 0;
  const payBlocked = !totals.canPay || Boolean(outOfStock) || picksLoading || (!online && hasRx);
  const takePayment = () => {
    if (payBlocked) return;
    offlineRouter.push(`/pos/pay?method=${method}`);
  };
  const payRef = useRef(takePayment);
  payRef.current = takePayment;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "F8") return;
      event.preventDefault();
      payRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  function addProduct(product: FoundProduct, source: PickSource) {
    const title = productTitle(product);
    const label = `${product.genericName} ${product.strength}`.trim();
    const lock = counterLock(product.schedule, session);
    if (lock === "needs_prescription") {
      setNotice({ tone: "danger", title: `${label} needs a prescription`, body: "controlled drugs are dispensed from the Prescriptions queue with a witness" });
    } else if (lock === "no_pharmacist") {
      setNotice({ tone: "warning", title: `${label} needs a pharmacist on duty`, body: "prescription-only medicines are locked until a pharmacist signs on" });
    } else {
      const pack = sellingPack(product);
      if (!pack) {
        setNotice({ tone: "warning", title: `${label} has no price`, body: "a pharmacist or manager sets it in Inventory" });
      } else {
        const line = {
          productId: product.id,
          packId: pack.id,
          name: title,
          packName: pack.name,
          packUnits: pack.units,
          unitPriceKobo: pack.price!.priceKobo,
          department: product.department,
        };
        if (product.availableUnits < pack.units && !product.detailsToFinish) {
          add({ ...line, unavailable: true, schedule: product.schedule as CartLine["schedule"], elsewhere: elsewhereText(product) });
          setDialog({ kind: "not-in-stock", line: { ...line, key: "", qty: 1, schedule: product.schedule as CartLine["schedule"] } });
        } else {
          add(product.detailsToFinish ? { ...line, detailsToFinish: true } : line);
          setNotice(null);
        }
        basketTiming.added(source);
      }
    }
    refocus();
  }

  function clearSale() {
    clear();
    basketTiming.reset();
    setHoldHint(null);
    setDialog(null);
    setNotice({ tone: "success", title: "Sale cleared" });
    refocus();
  }

  const discountLabel = cart.discount
    ? `Discount${cart.discount.kind === "percent" ? ` · ${cart.discount.value}%` : " · fixed"}${cart.discount.approvedBy ? `, approved by ${cart.discount.approvedBy}` : ""}`
    : "Discount";
  const limits = (session.limits ?? {}) as DiscountLimits;
  const shift = state.shift!;
  const pomLocked = counterLock("pom", session) !== null;
  const isPharmacist = pharmacistRoles.includes(session.user.role);

  return (
    <div className="sale">
      <header className="sale-head">
        <div>
          <h1>Point of Sale</h1>
          <p className="muted till-chip">{tillChipText(state)}</p>
        </div>
        <div className="sale-head-actions">
          <SyncChip />
          {/* These lists live on the back end: offline they show no count and cannot open. Their
              online dialogs are not on this till yet, so they stay closed online too. */}
          <button type="button" className="button" disabled>
            Held Sales
          </button>
          <button type="button" className="button" disabled>
            Prescriptions to Pay
          </button>
          <button type="button" className="button" disabled={!online} onClick={() => offlineRouter.push("/between-branches?tab=customers")}>
            Sent to Branches
          </button>
        </div>
      </header>
      {shift.openedBy.id !== session.user.id && (
        <p className="notice info">
          Selling on {firstName(shift.openedBy.name)}’s shift: these sales go into {shift.openedBy.name}’s drawer.
        </p>
      )}
      {shift.leftOpen && (
        <p className="notice warning">This shift was left open from an earlier day. Close it, or take the till over, so today’s cash adds up.</p>
      )}
      {notice && (
        <div className={`notice ${notice.tone} sale-notice`} role="status">
          <strong>{notice.title}</strong>
          {notice.body && <span> — {notice.body}</span>}
          <button type="button" className="button quiet" aria-label="Dismiss" onClick={() => setNotice(null)}>
            ×
          </button>
        </div>
      )}

      <div className="sale-body">
        <section className="sale-cart" aria-label="Sale">
          <ProductSearchBox
            ref={search}
            onPick={addProduct}
            onUnknownBarcode={online ? undefined : (gtin) => setDialog({ kind: "quick-add", gtin })}
            placeholder={searchPlaceholder}
            shortcut="F2"
            tillLayout
            cdNeedsPrescription
            pomLocked={pomLocked}
            autoFocus
          />
          {totals.sellableLines.length === 0 && !hasRx ? (
            <EmptyState title="Scan or search to start" />
          ) : (
            <ul className="sale-lines" aria-label="Sale lines">
              {totals.sellableLines.map((line) => (
                <SaleLine
                  key={line.key}
                  line={line}
                  picks={picksByPack.get(line.packId)}
                  shortOf={outOfStock?.packId === line.packId ? (outOfStock.available ?? 0) : undefined}
                  onQty={(qty, backToSearch = true) => {
                    if (qty < 1) remove(line.key);
                    else update(line.key, { qty });
                    if (backToSearch) refocus();
                  }}
                  onRemove={() => {
                    remove(line.key);
                    refocus();
                  }}
                />
              ))}
            </ul>
          )}
          {picksFailure && (
            <p className="notice danger" role="alert">
              {picksFailure}
            </p>
          )}
          {totals.unavailableLines.length > 0 && (
            <div className="unavailable-row">
              <span>Not in stock here:</span>
              {totals.unavailableLines.map((line) => (
                <span key={line.key} className="chip unavailable-chip">
                  {shortName(line.name)}
                  {line.elsewhere && <span className="muted"> · {line.elsewhere}</span>}
                  <button type="button" className="link-button" onClick={() => setDialog({ kind: "not-in-stock", line })}>
                    Find
                  </button>
                  <button type="button" className="link-button" aria-label={`Forget ${shortName(line.name)}`} onClick={() => remove(line.key)}>
                    ×
                  </button>
                </span>
              ))}
            </div>
          )}
        </section>

        <aside className="sale-side">
          <section className="sale-customer" aria-label="Customer">
            {cart.patient ? (
              <>
                <span className="initials" aria-hidden="true">
                  {initialsOf(cart.patient.name)}
                </span>
                <span>
                  <strong>{cart.patient.name}</strong>
                  <span className="muted"> {cart.patient.id}</span>
                </span>
                <button type="button" className="button" disabled={hasRx} onClick={() => setDialog({ kind: "customer" })}>
                  Change{hasRx ? " · the prescription’s patient" : ""}
                </button>
              </>
            ) : (
              <>
                <span>
                  <strong>Walk-in customer</strong> <span className="muted">Optional</span>
                </span>
                <button type="button" className="button" onClick={() => setDialog({ kind: "customer" })}>
                  Add Customer
                </button>
              </>
            )}
          </section>

          <section className="sale-totals" aria-label="This sale">
            <h2>This sale</h2>
            <dl className="sale-rows">
              <div>
                <dt>{totals.items > 0 ? `${plural(totals.items, "item", "items")} · ${plural(totals.units, "unit", "units")}` : "No items"}</dt>
                <dd>{formatNaira(totals.grossKobo)}</dd>
              </div>
              <div>
                <dt>{discountLabel}</dt>
                <dd>{cart.discount ? `−${formatNaira(totals.discountKobo)}` : formatNaira(0)}</dd>
              </div>
              <div className="sale-total">
                <dt>Total</dt>
                <dd>{formatNaira(totals.totalKobo)}</dd>
              </div>
            </dl>
            {hasRx && cart.discount && <p className="small">The discount is on the counter items only, not the prescription.</p>}
            <div className="actions">
              {session.permissions.includes("discount") && (
                <button type="button" className="button" disabled={totals.sellableLines.length === 0} onClick={() => setDialog({ kind: "discount" })}>
                  Discount
                </button>
              )}
              <button type="button" className="button" onClick={() => setHoldHint("Holding a sale needs a connection.")} disabled={online || !totals.hasSomething}>
                Hold Sale
              </button>
              <button
                type="button"
                className="button"
                disabled={!totals.hasSomething && !cart.patient}
                onClick={() => (totals.hasSomething ? setDialog({ kind: "clear" }) : clearSale())}
              >
                Clear
              </button>
            </div>
            {holdHint && <p className="small hint">{holdHint}</p>}
          </section>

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
                setMethod(paymentMethods[at]!);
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
                  onClick={() => setMethod(option)}
                >
                  {methodLabels[option]}
                </button>
              ))}
            </div>
            <button type="button" className="button primary block take-payment" disabled={payBlocked} onClick={takePayment}>
              Take Payment · {formatNaira(totals.totalKobo)} <kbd>F8</kbd>
            </button>
            {!online && hasRx && <p className="small hint">Paying for a prescription needs a connection.</p>}
          </section>
        </aside>
      </div>

      {dialog?.kind === "discount" && (
        <DiscountDialog
          subtotalKobo={totals.subtotalKobo}
          current={cart.discount}
          limits={limits}
          roleLabel={session.user.roleLabel}
          branchId={branchId}
          userId={session.user.id}
          onApply={(discount) => {
            set((current) => ({ ...current, discount }));
            closeDialog();
          }}
          onRemove={() => {
            set(({ discount: _gone, ...rest }) => rest);
            closeDialog();
          }}
          onClose={closeDialog}
        />
      )}
      {dialog?.kind === "customer" && (
        <CustomerDialog
          onPick={(patient) => {
            set((current) => ({ ...current, patient }));
            closeDialog();
          }}
          onWalkIn={() => {
            set(({ patient: _gone, ...rest }) => rest);
            closeDialog();
          }}
          onClose={closeDialog}
        />
      )}
      {dialog?.kind === "clear" && (
        <ClearDialog
          body={`Everything in the sale (${plural(totals.units, "item", "items")}, ${formatNaira(totals.totalKobo)}) is removed. ${
            hasRx ? "The prescription returns to awaiting payment." : "Nothing has been sold yet."
          }`}
          onKeep={closeDialog}
          onClear={clearSale}
        />
      )}
      {dialog?.kind === "quick-add" && <QuickAddOffline gtin={dialog.gtin} onClose={closeDialog} />}
      {dialog?.kind === "not-in-stock" && (
        <NotInStockDialog
          name={dialog.line.name}
          online={online}
          pomForNonPharmacist={dialog.line.schedule === "pom" && !isPharmacist}
          onClose={closeDialog}
        />
      )}
    </div>
  );
}

function SaleLine({
  line,
  picks,
  shortOf,
  onQty,
  onRemove,
}: {
  line: CartLine;
  picks: PackPicks | undefined;
  shortOf: number | undefined;
  /** A new quantity; the focus goes back to the search box unless the cashier tabbed away. */
  onQty(qty: number, backToSearch?: boolean): void;
  onRemove(): void;
}) {
  const batch = line.batch ? chosenBatchText(line.batch) : picksText(picks);
  let tag: { tone: string; text: string } | null = null;
  if (shortOf !== undefined) tag = { tone: "danger", text: `Only ${shortOf} in stock` };
  else if (line.detailsToFinish) tag = { tone: "warning", text: "Details to finish" };
  else if (line.batch) tag = { tone: "warning", text: `Chosen · ${line.batch.reason}` };
  else if (picks && picks.picks.length > 0) tag = { tone: "success", text: "Earliest expiry" };
  return (
    <li className="sale-line" aria-label={line.name} {...{ [lineKeyAttribute]: line.key }}>
      <div className="sale-line-name">
        <strong>{line.name}</strong>
        <span className="muted">
          {packLabel(line)}
          {batch && ` · ${batch}`}
        </span>
        {tag && <span className={`tag ${tag.tone}`}>{tag.text}</span>}
      </div>
      <div className="stepper" role="group" aria-label={`Quantity of ${line.name}`}>
        <button type="button" className="button" aria-label={`One less ${line.name}`} onClick={() => onQty(line.qty - 1)}>
          −
        </button>
        <QuantityField name={line.name} qty={line.qty} onQty={onQty} />
        <button type="button" className="button" aria-label={`One more ${line.name}`} onClick={() => onQty(line.qty + 1)}>
          +
        </button>
      </div>
      <div className="sale-line-money">
        <span className="muted">Each {formatNaira(line.unitPriceKobo)}</span>
        <strong>{formatNaira(lineTotalKobo(line.unitPriceKobo, line.qty))}</strong>
      </div>
      <button type="button" className="button quiet" aria-label={`Remove ${line.name}`} onClick={onRemove}>
        ×
      </button>
    </li>
  );
}

/** The quantity typed on a line: Enter or leaving the field sets it; an empty or 0 entry keeps the old one. */
function QuantityField({ name, qty, onQty }: { name: string; qty: number; onQty(qty: number, backToSearch?: boolean): void }) {
  const [text, setText] = useState(String(qty));
  useEffect(() => setText(String(qty)), [qty]);
  function settle(backToSearch: boolean) {
    const typed = Number.parseInt(text, 10);
    if (!(typed > 0)) setText(String(qty));
    else if (typed !== qty) return onQty(typed, backToSearch);
    if (backToSearch) onQty(qty, true);
  }
  return (
    <input
      className="input qty-input"
      inputMode="numeric"
      autoComplete="off"
      aria-label={`Quantity of ${name}`}
      value={text}
      maxLength={4}
      onFocus={(event) => event.currentTarget.select()}
      onChange={(event) => setText(event.target.value.replace(/\D/g, ""))}
      onBlur={() => settle(false)}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          settle(true);
        } else if (event.key === "Escape") {
          setText(String(qty));
        }
      }}
    />
  );
}
