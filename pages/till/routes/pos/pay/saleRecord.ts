// Turning the cart into the sale that is recorded: the batch-level lines, the body sent to the back
// end, and the entry kept in the offline queue when the back end cannot be reached.
import { pickBatches } from "../../../lib/api/operations";
import type { Cart, CartTotals, TimingSnapshot } from "../../../lib/cart";
import { lineTotalKobo } from "../../../lib/money/money";
import type { NewSaleEntry, SaleLine, SalePayment } from "../../../lib/offline/offlineQueue";
import { allocateOfflineBatches, type PackPicks, type PackRequest } from "../../../lib/products";

/**
 * The branch's short code in offline numbers: the first letter of each word of its name, leaving
 * out the word "Branch" ("Ikeja GRA Branch" → "IG"); "BR" when the name gives nothing.
 */
export function branchCode(branchName: string): string {
  const words = branchName.split(/[^A-Za-z0-9]+/).filter((word) => word !== "" && word.toLowerCase() !== "branch");
  const code = words.map((word) => word[0]).join("").toUpperCase();
  return code === "" ? "BR" : code;
}

async function picksFor(branchId: string, requests: PackRequest[], offline: boolean): Promise<PackPicks[]> {
  if (requests.length === 0) return [];
  if (offline) return allocateOfflineBatches(branchId, requests);
  const answer = await pickBatches(requests);
  return (answer?.lines ?? []) as PackPicks[];
}

/**
 * One sale line per batch taken. Held items and chosen batches are sold as they are; every other
 * line is split over the batches picked for its pack. The price is always the cart line's.
 */
export async function buildSaleLines(branchId: string, lines: CartTotals["sellableLines"], offline: boolean): Promise<SaleLine[]> {
  const toPick = lines.filter((line) => !line.batch && !line.hold);
  const picks = await picksFor(branchId, toPick.map(({ packId, qty }) => ({ packId, qty })), offline);
  // Matched by pack and taken once each, so two lines of one pack get a pick each.
  const unused = [...picks];
  const saleLines: SaleLine[] = [];
  for (const line of lines) {
    const { packId, unitPriceKobo } = line;
    if (line.hold) {
      for (const held of line.hold.batches) {
        saleLines.push({ packId, qty: held.packs, batchId: held.batchId, locationId: held.locationId, unitPriceKobo, customerHoldId: line.hold.id });
      }
    } else if (line.batch) {
      const { batchId, locationId, reason } = line.batch;
      saleLines.push({ packId, qty: line.qty, batchId, locationId, unitPriceKobo, batchReason: reason });
    } else {
      const at = unused.findIndex((pick) => pick.packId === packId);
      const found = at >= 0 ? unused.splice(at, 1)[0] : undefined;
      for (const pick of found?.picks ?? []) {
        saleLines.push({ packId, qty: pick.qty, batchId: pick.batchId, locationId: pick.locationId, unitPriceKobo });
      }
    }
  }
  return saleLines;
}

const plainDiscount = (cart: Cart) => (cart.discount ? { kind: cart.discount.kind, value: cart.discount.value } : undefined);

export interface SaleInput {
  cart: Cart;
  totals: CartTotals;
  lines: SaleLine[];
  payments: SalePayment[];
  timing: TimingSnapshot | undefined;
  basketStartedAt: string | undefined;
}

/** The body of `createSale`, with `prescriptionIds` for `createCounterSale`. */
export function onlineSaleBody({ cart, lines, payments, timing, basketStartedAt }: SaleInput) {
  const body: Record<string, unknown> = { lines };
  const discount = plainDiscount(cart);
  if (discount) body.discount = discount;
  if (cart.discount?.approvalToken) body.discountApprovalToken = cart.discount.approvalToken;
  body.payments = payments;
  if (cart.patient) body.patientId = cart.patient.id;
  if (timing) body.timing = timing;
  if (basketStartedAt) body.basketStartedAt = basketStartedAt;
  if (cart.collects?.length) body.collectsTransferIds = cart.collects.map((order) => order.id);
  const prescriptions = cart.prescriptions ?? [];
  if (prescriptions.length > 0) body.prescriptionIds = prescriptions.map((rx) => rx.prescriptionId);
  return body;
}

/** The offline queue's entry: never an approval token, and a summary per cart line for the receipt. */
export function offlineEntry(input: SaleInput, actingUserId: string, branchId: string): NewSaleEntry {
  const { cart, totals, lines, payments, timing } = input;
  const sale: NewSaleEntry["sale"] = { lines, payments };
  const discount = plainDiscount(cart);
  if (discount) sale.discount = discount;
  if (cart.patient) sale.patientId = cart.patient.id;
  if (timing) sale.timing = timing;
  const summary: NewSaleEntry["summary"] = {
    lines: totals.sellableLines.map((line) => ({ name: line.name, qty: line.qty, lineTotalKobo: lineTotalKobo(line.unitPriceKobo, line.qty) })),
    totalKobo: totals.totalKobo,
  };
  if (cart.patient) summary.patient = { id: cart.patient.id, name: cart.patient.name };
  return { actingUserId, branchId, sale, summary };
}
