// The sale itself, once the till may sell: find products, build the cart, and hand it to payment.
import { useEffect, useRef, useState } from "react";
import type { Session, TillState } from "../../lib/api/types";
import { basketTiming, useCart, type AddSource, type CartLine, type NewCartLine } from "../../lib/cart";
import { offlineRouter } from "../../lib/connectivity/offlineRouter";
import { useOnline } from "../../lib/connectivity/online";
import { counterLock, pharmacistRoles } from "../../lib/duty";
import { formatNaira } from "../../lib/money/money";
import {
  ProductSearchBox,
  elsewhereText,
  type FoundProduct,
  type ProductSearchBoxHandle,
} from "../../lib/products";
import { BatchDialog } from "./batch/BatchDialog";
import { NotInStockDialog } from "./not-in-stock/NotInStockDialog";
import { ReferralBanner } from "./not-in-stock/ReferralBanner";
import { useElsewhere } from "./not-in-stock/useElsewhere";
import { ClearDialog, CustomerDialog, DiscountDialog } from "./SaleDialogs";
import { PrescriptionSaleLines } from "./prescriptions/PrescriptionSaleLines";
import { PrescriptionsToPayDialog } from "./prescriptions/PrescriptionsToPayDialog";
import { usePrescriptionsToPay } from "./prescriptions/usePrescriptionsToPay";
import { CountButton, NoticeBar, SaleHead, type Notice } from "./SaleHead";
import { SaleLine } from "./SaleLine";
import { CustomerCard, PayBar, PaymentChoice, SaleTotals, type PaymentMethod } from "./SaleSide";
import { HeldSalesDialog } from "./held/HeldSalesDialog";
import { useHeldSales } from "./held/useHeldSales";
import { useReferences } from "./references/useReferences";
import { useSentHoldsCount } from "./references/useSentHolds";
import { useRevealChangedLine } from "./revealChangedLine";
import { plural, shortName, type DiscountLimits } from "./saleTexts";
import { useSalePicks } from "./useSalePicks";
import { PackChoiceDialog } from "./pack-choice/PackChoiceDialog";
import { packLine, scannedPack, sellablePacks, type SellablePack } from "./pack-choice/packs";
import { QuickAddDialog } from "./quick-add/QuickAddDialog";
import { EmptyCart, QuickPicksPopover } from "./quick-picks/QuickPicks";
import { quickPickProduct, useQuickPicks } from "./quick-picks/useQuickPicks";

export const searchPlaceholder = "Scan a barcode, or enter a product name";

type DialogState =
  | { kind: "discount" }
  | { kind: "customer" }
  | { kind: "clear" }
  | { kind: "quick-add"; gtin: string }
  | { kind: "not-in-stock"; line: CartLine }
  | { kind: "held-sales" }
  | { kind: "batch"; lineKey: string }
  | { kind: "pack"; product: FoundProduct; source: AddSource }
  | { kind: "prescriptions" }
  | null;

/** F8 anywhere on the page takes the payment, with whatever the screen holds at that moment. */
function usePayKey(takePayment: () => void) {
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
}

export function SaleScreen({ session, state }: { session: Session; state: TillState }) {
  const branchId = session.branch!.id;
  const online = useOnline();
  const { cart, totals, add, update, remove, set, clear, addRx, removeRx } = useCart(branchId);
  const search = useRef<ProductSearchBoxHandle>(null);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [dialog, setDialog] = useState<DialogState>(null);
  const [method, setMethod] = useState<PaymentMethod>("cash");
  const [holdHint, setHoldHint] = useState<string | null>(null);
  const refocus = () => window.setTimeout(() => search.current?.focus(), 0);
  const closeDialog = () => {
    setDialog(null);
    refocus();
  };

  useEffect(() => basketTiming.install(), []);
  const isPharmacist = pharmacistRoles.includes(session.user.role);
  const elsewhere = useElsewhere({
    branchId,
    online,
    isPharmacist,
    notify: setNotice,
    openFor: (line) => setDialog({ kind: "not-in-stock", line }),
    closeDialog,
  });
  const onReference = useReferences(session, branchId, setNotice);
  const sentHolds = useSentHoldsCount(branchId, online);

  const heldSales = useHeldSales(branchId, online);
  const picks = useSalePicks(branchId, totals.sellableLines);
  const quick = useQuickPicks(branchId, online);
  const prescriptionsToPay = usePrescriptionsToPay(branchId, online, cart.prescriptions);
  useRevealChangedLine(totals.sellableLines, picks.answer);

  const hasRx = (cart.prescriptions?.length ?? 0) > 0;
  const payBlocked = !totals.canPay || Boolean(picks.outOfStock) || picks.loading || (!online && hasRx);
  const takePayment = () => {
    if (payBlocked) return;
    offlineRouter.push(`/pos/pay?method=${method}`);
  };
  usePayKey(takePayment);

  function addProduct(product: FoundProduct, source: AddSource, scannedGtin?: string) {
    const label = `${product.genericName} ${product.strength}`.trim();
    const lock = counterLock(product.schedule, session);
    const packs = sellablePacks(product);
    const pack = scannedPack(product, scannedGtin) ?? (packs.length === 1 ? packs[0] : undefined);
    if (lock === "needs_prescription") {
      setNotice({ tone: "danger", title: `${label} needs a prescription`, body: "controlled drugs are dispensed from the Prescriptions queue with a witness" });
    } else if (lock === "no_pharmacist") {
      setNotice({ tone: "warning", title: `${label} needs a pharmacist on duty`, body: "prescription-only medicines are locked until a pharmacist signs on" });
    } else if (packs.length === 0) {
      setNotice({ tone: "warning", title: `${label} has no price`, body: "a pharmacist or manager sets it in Inventory" });
    } else if (!pack) {
      // Several packs (a box and a strip): the cashier says which; the chooser has the focus.
      setDialog({ kind: "pack", product, source });
      return;
    } else {
      addPack(product, pack, source);
      return;
    }
    refocus();
  }

  /** Adds one pack; the focus goes back to the search box unless the not-in-stock dialog opens. */
  function addPack(product: FoundProduct, pack: SellablePack, source: AddSource) {
    const line = packLine(product, pack);
    basketTiming.added(source);
    if (product.availableUnits < pack.units && !product.detailsToFinish) {
      add({ ...line, unavailable: true, schedule: product.schedule as CartLine["schedule"], elsewhere: elsewhereText(product) });
      setDialog({ kind: "not-in-stock", line: { ...line, key: "", qty: 1, schedule: product.schedule as CartLine["schedule"] } });
      return;
    }
    add(product.detailsToFinish ? { ...line, detailsToFinish: true } : line);
    setNotice(null);
    refocus();
  }

  function addQuickAdded(line: NewCartLine, approvedBy: string) {
    add(line);
    basketTiming.added("scan");
    setNotice({ tone: "success", title: `${line.name} added`, body: `approved by ${approvedBy}; a to-do is created to complete its details` });
    closeDialog();
  }

  function clearSale() {
    clear();
    basketTiming.reset();
    setHoldHint(null);
    setDialog(null);
    setNotice({ tone: "success", title: "Sale cleared" });
    refocus();
  }

  async function holdThisSale() {
    const outcome = await heldSales.hold(cart);
    if (!outcome) return;
    setHoldHint(outcome.hint);
    if (outcome.notice) setNotice(outcome.notice);
    if (outcome.held) {
      clear();
      basketTiming.reset();
    }
    refocus();
  }

  const limits = (session.limits ?? {}) as DiscountLimits;
  const pomLocked = counterLock("pom", session) !== null;
  const batchLine = dialog?.kind === "batch" ? totals.sellableLines.find((line) => line.key === dialog.lineKey) : undefined;

  return (
    <div className="sale">
      <SaleHead session={session} state={state}>
        {/* Lists the back end keeps: offline they show no count and cannot open. */}
        <CountButton label="Held Sales" count={heldSales.count} online={online} onClick={() => setDialog({ kind: "held-sales" })} />
        <CountButton label="Prescriptions to Pay" count={prescriptionsToPay.count} online={online} onClick={() => setDialog({ kind: "prescriptions" })} />
        <CountButton label="Sent to Branches" count={sentHolds} online={online} onClick={() => offlineRouter.push("/between-branches?tab=customers")} />
      </SaleHead>
      {notice && <NoticeBar notice={notice} onDismiss={() => setNotice(null)} />}
      {elsewhere.referral && <ReferralBanner referral={elsewhere.referral} onUndo={elsewhere.undo} onDismiss={elsewhere.dismissReferral} />}

      <div className="sale-body">
        <section className="sale-cart" aria-label="Sale">
          <ProductSearchBox
            ref={search}
            onPick={addProduct}
            onUnknownBarcode={(gtin) => setDialog({ kind: "quick-add", gtin })}
            onReference={online ? onReference : undefined}
            placeholder={searchPlaceholder}
            shortcut="F2"
            tillLayout
            cdNeedsPrescription
            pomLocked={pomLocked}
            accessory={
              totals.hasSomething && <QuickPicksPopover quick={quick} pomLocked={pomLocked} onPick={(pick) => addProduct(quickPickProduct(pick), "quick")} onClose={refocus} />
            }
            autoFocus
          />
          {totals.sellableLines.length === 0 && !hasRx ? (
            <EmptyCart quick={quick} pomLocked={pomLocked} onPick={(pick) => addProduct(quickPickProduct(pick), "quick")} />
          ) : (
            <ul className="sale-lines" aria-label="Sale lines">
              {totals.sellableLines.map((line) => (
                <SaleLine
                  key={line.key}
                  line={line}
                  picks={picks.byPack.get(line.packId)}
                  shortOf={picks.outOfStock?.packId === line.packId ? (picks.outOfStock.available ?? 0) : undefined}
                  onQty={(qty, backToSearch = true) => {
                    if (qty < 1) remove(line.key);
                    else update(line.key, { qty });
                    if (backToSearch) refocus();
                  }}
                  onRemove={() => {
                    remove(line.key);
                    refocus();
                  }}
                  onChangeBatch={line.hold ? undefined : () => setDialog({ kind: "batch", lineKey: line.key })}
                />
              ))}
              <PrescriptionSaleLines prescriptions={cart.prescriptions} />
            </ul>
          )}
          {picks.failure && (
            <p className="notice danger" role="alert">
              {picks.failure}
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
          <CustomerCard patient={cart.patient} hasRx={hasRx} onChoose={() => setDialog({ kind: "customer" })} />
          <SaleTotals
            cart={cart}
            totals={totals}
            hasRx={hasRx}
            online={online}
            canDiscount={session.permissions.includes("discount")}
            holdHint={holdHint}
            onDiscount={() => setDialog({ kind: "discount" })}
            onHold={() => void holdThisSale()}
            onClear={() => (totals.hasSomething ? setDialog({ kind: "clear" }) : clearSale())}
          />
          <PaymentChoice
            method={method}
            totalKobo={totals.totalKobo}
            blocked={payBlocked}
            hint={!online && hasRx ? "Paying for a prescription needs a connection." : null}
            onMethod={setMethod}
            onTake={takePayment}
          />
        </aside>
      </div>
      <PayBar totalKobo={totals.totalKobo} blocked={payBlocked} onTake={takePayment} />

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
      {dialog?.kind === "held-sales" && (
        <HeldSalesDialog
          held={heldSales}
          online={online}
          canResume={!totals.hasSomething}
          onResume={(resumed) => {
            set(resumed);
            basketTiming.reset();
            setHoldHint(null);
            setNotice(null);
            closeDialog();
          }}
          onClose={closeDialog}
        />
      )}
      {dialog?.kind === "quick-add" && (
        <QuickAddDialog gtin={dialog.gtin} online={online} branchId={branchId} userId={session.user.id} onAdded={addQuickAdded} onClose={closeDialog} />
      )}
      {dialog?.kind === "pack" && (
        <PackChoiceDialog
          product={dialog.product}
          onChoose={(pack) => {
            setDialog(null);
            addPack(dialog.product, pack, dialog.source);
          }}
          onClose={closeDialog}
        />
      )}
      {dialog?.kind === "prescriptions" && (
        <PrescriptionsToPayDialog
          branchId={branchId}
          online={online}
          joined={cart.prescriptions ?? []}
          onAdd={addRx}
          onRemove={removeRx}
          onClose={closeDialog}
        />
      )}
      {dialog?.kind === "not-in-stock" && <NotInStockDialog line={dialog.line} onClose={closeDialog} {...elsewhere.dialogProps(dialog.line)} />}
      {batchLine && (
        <BatchDialog
          line={batchLine}
          branchId={branchId}
          online={online}
          picks={picks.byPack.get(batchLine.packId)}
          onChoose={(batch) => {
            update(batchLine.key, { batch });
            closeDialog();
          }}
          onClose={closeDialog}
        />
      )}
    </div>
  );
}
