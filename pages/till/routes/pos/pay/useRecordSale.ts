// Recording the sale once the money is taken: with the back end when it answers, else in this
// till's offline queue. The cart is emptied only once the sale is recorded: until then the money
// taken has no other record than what is on the screen.
import { useRef, useState } from "react";
import { actionFailedText, isApiError } from "../../../lib/api/ApiError";
import { createCounterSale, createSale, getCurrentShift } from "../../../lib/api/operations";
import type { Session } from "../../../lib/api/types";
import { DesktopError, desktopBridge } from "../../../lib/bridge/desktopBridge";
import { basketTiming, type CartApi } from "../../../lib/cart";
import { isOnline } from "../../../lib/connectivity/online";
import { offlineRouter } from "../../../lib/connectivity/offlineRouter";
import { noPharmacistText } from "../../../lib/duty";
import { offlineCache } from "../../../lib/offline/offlineCache";
import { offlineQueue, type SalePayment } from "../../../lib/offline/offlineQueue";
import { problem, toPayments, type PaymentForm } from "./paymentForm";
import { branchCode, buildSaleLines, offlineEntry, onlineSaleBody, type SaleInput } from "./saleRecord";
import { texts } from "./texts";

const ignoredDrawerCodes = new Set(["drawer_not_set_up", "printer_not_set_up"]);

export const salePagePath = (receiptNumber: string) => `/pos/sales/${encodeURIComponent(receiptNumber)}`;
export const offlineReceiptPath = (offlineNumber: string) => `/pos/offline-receipt?n=${encodeURIComponent(offlineNumber)}`;

/** A failure as the form shows it: its text, in the duty notice or as a danger notice. */
export interface Failure {
  message: string;
}

export interface SaleRecording {
  /** A request is on its way: the form takes nothing more. */
  busy: boolean;
  failure: Failure | null;
  drawerFailure: string | null;
  /** Set once the sale is recorded: the emptied cart must not read as "nothing to pay for" while
   * the receipt page loads. */
  leaving: boolean;
  /** Takes the payment in the form, unless its checks fail or a request is on its way. */
  take(form: PaymentForm): Promise<void>;
}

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

const messageOf = (error: unknown) => (error instanceof Error && error.message ? error.message : actionFailedText);

function failureOf(error: unknown, cart: CartApi): Failure {
  if (!isApiError(error)) return { message: messageOf(error) };
  switch (error.code) {
    case "cd_needs_prescription":
      return { message: texts.cdNeedsPrescription };
    case "approval_invalid":
      cart.set((current) => (current.discount ? { ...current, discount: { kind: current.discount.kind, value: current.discount.value } } : current));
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

/** Records the branch's cart as a sale, for the cashier in `session` at the till named `branchName`. */
export function useRecordSale(session: Session | null, branchName: string, cart: CartApi): SaleRecording {
  const branchId = session?.branch?.id ?? "";
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [failure, setFailure] = useState<Failure | null>(null);
  const [drawerFailure, setDrawerFailure] = useState<string | null>(null);
  const [leaving, setLeaving] = useState(false);

  function openDrawer(payments: SalePayment[]) {
    if (!payments.some((payment) => payment.method === "cash") || !desktopBridge.available()) return;
    // Not awaited: the receipt opens at once; a drawer that is not set up is no failure.
    desktopBridge.openCashDrawer().catch((error: unknown) => {
      const code = error instanceof DesktopError ? error.code : "desktop_failed";
      if (ignoredDrawerCodes.has(code)) return;
      setDrawerFailure(`The cash drawer didn't open. ${messageOf(error)}`);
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
      stored = await offlineQueue.add(entry, branchCode(session?.branch?.name || branchName), attemptId);
    } catch (error) {
      // Nothing is cleared: the cart is the only record of this sale until the queue holds it.
      throw new Error(`${messageOf(error)} ${texts.notSaved}`);
    }
    recorded(input.payments, offlineReceiptPath(stored.offlineNumber));
  }

  async function saveOnline(input: Omit<SaleInput, "lines">, attemptId: string, hasRx: boolean) {
    try {
      const lines = await buildSaleLines(branchId, input.totals.sellableLines, false);
      const body = onlineSaleBody({ ...input, lines });
      const answer = hasRx
        ? await createCounterSale(body as Parameters<typeof createCounterSale>[0], attemptId)
        : await createSale(body, attemptId);
      recorded(input.payments, salePagePath(answer.receiptNumber));
    } catch (error) {
      // No answer (never reached, cut off, or too slow): a counter sale is kept on this till
      // instead, under the same id, so that the back end takes it once if it did arrive.
      if (isApiError(error) && error.code === "offline" && !hasRx) await saveOffline(input, attemptId);
      else throw error;
    }
  }

  async function take(taking: PaymentForm) {
    if (busyRef.current || problem(taking) !== null) return;
    const hasRx = (cart.cart.prescriptions?.length ?? 0) > 0;
    if (hasRx && !isOnline()) {
      setFailure({ message: texts.rxNeedsConnection });
      return;
    }
    busyRef.current = true;
    setBusy(true);
    setFailure(null);
    const attemptId = saleAttemptId(cart);
    const input = {
      cart: cart.cart,
      totals: cart.totals,
      payments: toPayments(taking),
      timing: basketTiming.snapshot(),
      basketStartedAt: basketTiming.startedAt(),
    };
    try {
      if (isOnline()) await saveOnline(input, attemptId, hasRx);
      else await saveOffline(input, attemptId);
    } catch (error) {
      setFailure(failureOf(error, cart));
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }

  return { busy, failure, drawerFailure, leaving, take };
}
