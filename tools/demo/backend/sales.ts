// Recording sales: the rules every sale meets, whether it comes from the counter online or from
// an offline till's sync. Online sales are checked strictly (stock, price, discount approval);
// offline sales were already paid, so they are recorded even when they take stock below zero,
// and the caller turns that into a stock conflict.
// Kobo are computed by the till pages' own money module, so both sides price a sale alike.
import {
  changeDueKobo,
  discountOfKobo,
  formatNairaExact,
  includedTaxKobo,
  lineTotalKobo,
  withinDiscountLimits,
} from "../../../pages/till/lib/money/money.ts";
import { ApiFailure, invalid, notFound } from "../lib/errors.ts";
import type { RequestContext, Router } from "../lib/http.ts";
import { verifyToken } from "../lib/tokens.ts";
import {
  asObject,
  integer,
  isObject,
  list,
  objectBody,
  oneOf,
  optionalBoolean,
  optionalInteger,
  optionalNumber,
  optionalText,
  text,
  type Json,
} from "../lib/validate.ts";
import { requireSession, type SignedIn } from "./auth.ts";
import { Backend, productName, requirePermission } from "./backend.ts";
import { sellable } from "./catalogue.ts";
import { counterCollections } from "./network.ts";
import { requireDevice, type RegisteredTill } from "./deviceTokens.ts";
import type { Branch, Payment, PrescriptionToPay, Product, Sale, SaleLine, StaffMember, SyncResult, Till } from "./model.ts";

export interface SaleInput {
  lines: {
    packId: string;
    qty: number;
    batchId: string;
    locationId: string;
    unitPriceKobo: number | null;
    batchReason?: string;
    customerHoldId?: string;
  }[];
  discount?: { kind: "percent" | "amount"; value: number };
  discountApprovalToken?: string;
  payments: Payment[];
  patientId?: string;
  timing?: unknown;
  /** Transfer orders the customer collects with this sale (online only). */
  collectsTransferIds?: string[];
}

export function readSaleInput(body: Json, options: { linesRequired: boolean }): SaleInput {
  const lines = list(body, "lines", options.linesRequired ? 1 : 0, 200).map((raw, i) => {
    const field = `lines[${i}]`;
    const line = asObject(raw, field);
    const price = line.unitPriceKobo;
    if (price !== null && price !== undefined && (typeof price !== "number" || !Number.isInteger(price) || price < 0)) {
      throw invalid(`${field}.unitPriceKobo`, "must be a whole number of kobo or null.");
    }
    const batchReason = optionalText(line, "batchReason", { max: 200 }, `${field}.batchReason`);
    const customerHoldId = optionalText(line, "customerHoldId", { max: 80 }, `${field}.customerHoldId`);
    return {
      packId: text(line, "packId", { max: 80 }, `${field}.packId`),
      qty: integer(line, "qty", 1, 10_000, `${field}.qty`),
      batchId: text(line, "batchId", { max: 80 }, `${field}.batchId`),
      locationId: text(line, "locationId", { max: 80 }, `${field}.locationId`),
      unitPriceKobo: typeof price === "number" ? price : null,
      ...(batchReason ? { batchReason } : {}),
      ...(customerHoldId ? { customerHoldId } : {}),
    };
  });
  const input: SaleInput = { lines, payments: readPayments(body) };
  if (body.discount !== undefined && body.discount !== null) {
    const discount = asObject(body.discount, "discount");
    const kind = oneOf(discount, "kind", ["percent", "amount"] as const, "discount.kind");
    const value = optionalNumber(discount, "value", 0, kind === "percent" ? 100 : 1_000_000_000, "discount.value") ?? 0;
    input.discount = { kind, value };
  }
  const token = optionalText(body, "discountApprovalToken", { max: 2000 });
  if (token) input.discountApprovalToken = token;
  const patientId = optionalText(body, "patientId", { max: 80 });
  if (patientId) input.patientId = patientId;
  if (isObject(body.timing)) input.timing = body.timing;
  if (body.collectsTransferIds !== undefined) {
    input.collectsTransferIds = list(body, "collectsTransferIds", 0, 10).map((raw, i) => {
      if (typeof raw !== "string" || raw === "" || raw.length > 80) throw invalid(`collectsTransferIds[${i}]`, "must be a transfer order id.");
      return raw;
    });
  }
  return input;
}

function readPayments(body: Json): Payment[] {
  return list(body, "payments", 1, 5).map((raw, i) => {
    const field = `payments[${i}]`;
    const payment = asObject(raw, field);
    const method = oneOf(payment, "method", ["cash", "card", "transfer"] as const, `${field}.method`);
    const amountKobo = integer(payment, "amountKobo", 1, 10_000_000_000, `${field}.amountKobo`);
    const result: Payment = { method, amountKobo };
    if (method === "cash") {
      const tendered = optionalInteger(payment, "tenderedKobo", 0, 10_000_000_000, `${field}.tenderedKobo`);
      if (tendered !== undefined) {
        if (tendered < amountKobo) throw invalid(`${field}.tenderedKobo`, "is less than the amount paid in cash.");
        result.tenderedKobo = tendered;
      }
    } else {
      const reference = optionalText(payment, "reference", { max: 80 }, `${field}.reference`);
      if (!reference || reference.length < 3) {
        throw invalid(`${field}.reference`, method === "card" ? "needs the slip number." : "needs the transfer reference.");
      }
      result.reference = reference;
      if (method === "transfer") {
        if (optionalBoolean(payment, "seenInBank", `${field}.seenInBank`) !== true) {
          throw invalid(`${field}.seenInBank`, "must be ticked once the transfer shows in the bank app.");
        }
        result.seenInBank = true;
      }
    }
    return result;
  });
}

export interface PricedLine extends SaleLine {
  product: Product;
  packUnits: number;
}

/**
 * Resolves the lines against the price list and this branch's batches. With `trustSentPrices`
 * (offline sales, already paid at the till's cached price) a sent price stands; otherwise the
 * current price must match what the till showed.
 */
export function priceLines(b: Backend, branch: Branch, input: SaleInput, trustSentPrices: boolean): PricedLine[] {
  return input.lines.map((line, i) => {
    const found = b.data.index.packById.get(line.packId);
    if (!found) throw new ApiFailure(422, "unknown_pack", "A product in the sale isn’t in the price list.", { packId: line.packId });
    const { pack, product } = found;
    if (product.schedule === "cd") {
      throw new ApiFailure(
        409,
        "cd_needs_prescription",
        "A controlled drug is in this sale. It can only be dispensed against a prescription, from the Prescriptions queue.",
        { packId: pack.id },
      );
    }
    const batch = b.data.index.batchById.get(line.batchId);
    if (!batch || batch.productId !== product.id || batch.branchId !== branch.id) {
      throw new ApiFailure(422, "unknown_batch", `The batch chosen for ${productName(product)} isn’t at this branch. Pick the batch again.`, { packId: pack.id, line: i });
    }
    let unitPriceKobo = pack.priceKobo;
    if (trustSentPrices && line.unitPriceKobo !== null) unitPriceKobo = line.unitPriceKobo;
    if (unitPriceKobo === null || !pack.canSell) {
      throw new ApiFailure(409, "no_price", `${productName(product)} has no price. A pharmacist or manager sets it in Inventory.`, { packId: pack.id });
    }
    if (!trustSentPrices && line.unitPriceKobo !== null && line.unitPriceKobo !== unitPriceKobo) {
      throw new ApiFailure(409, "price_changed", `The price of ${productName(product)} has changed. Remove it from the sale and add it again.`, { packId: pack.id, priceKobo: unitPriceKobo });
    }
    return {
      productId: product.id,
      packId: pack.id,
      name: productName(product),
      qty: line.qty,
      batchId: batch.id,
      locationId: batch.locationId,
      unitPriceKobo,
      lineTotalKobo: lineTotalKobo(unitPriceKobo, line.qty),
      taxRateBp: product.taxRateBp,
      ...(line.batchReason ? { batchReason: line.batchReason } : {}),
      ...(line.customerHoldId ? { customerHoldId: line.customerHoldId } : {}),
      product,
      packUnits: pack.units,
    };
  });
}

export function discountKobo(subtotal: number, discount: SaleInput["discount"]): number {
  return discountOfKobo(discount, subtotal);
}

export function withinLimit(user: StaffMember, discount: number, subtotal: number): boolean {
  return withinDiscountLimits(discount, subtotal, user.limits);
}

/** The approver's name when the token approves at least this discount at this branch, else null. */
export function approvedBy(b: Backend, token: string | undefined, branchId: string, amount: number): string | null {
  if (!token) return null;
  const claims = verifyToken(b.keys, "approval", token);
  if (!claims || claims.action !== "discount" || claims.branchId !== branchId) return null;
  if (typeof claims.exp !== "number" || claims.exp * 1000 < b.now().getTime()) return null;
  if (typeof claims.amountKobo !== "number" || claims.amountKobo < amount) return null;
  return typeof claims.approverName === "string" ? claims.approverName : null;
}

export function checkPayments(payments: Payment[], totalKobo: number): void {
  const paid = payments.reduce((sum, p) => sum + p.amountKobo, 0);
  if (paid !== totalKobo) {
    throw new ApiFailure(
      422,
      "payments_dont_match",
      `The payments add up to ${naira(paid)} but the sale comes to ${naira(totalKobo)}.`,
      { paidKobo: paid, totalKobo },
    );
  }
}

export function naira(kobo: number): string {
  return formatNairaExact(kobo);
}

/** Online: every line's batch must still hold what the sale takes. */
export function checkStock(b: Backend, branchId: string, lines: PricedLine[]): void {
  const today = b.todayInLagos();
  const needed = new Map<string, number>();
  for (const line of lines) needed.set(line.batchId, (needed.get(line.batchId) ?? 0) + line.qty * line.packUnits);
  for (const line of lines) {
    const batch = b.data.index.batchById.get(line.batchId)!;
    if (line.product.detailsToFinish) continue;
    if (sellable(batch, today) && (needed.get(batch.id) ?? 0) <= batch.units) continue;
    const units = b.batchesOf(branchId, line.productId).reduce((s, x) => s + (sellable(x, today) ? x.units : 0), 0);
    const available = Math.floor(units / line.packUnits);
    throw new ApiFailure(409, "out_of_stock", `Only ${available} in stock.`, { packId: line.packId, available });
  }
}

export interface StockChange {
  product: Product;
  unitsBefore: number;
  unitsAfter: number;
}

/**
 * Takes the sold units off the named batches. A batch that runs short borrows from the product's
 * other batches at this branch; only when the product as a whole runs out does stock go negative.
 */
export function takeStock(b: Backend, branchId: string, lines: PricedLine[]): StockChange[] {
  const changes = new Map<string, StockChange>();
  for (const line of lines) {
    if (!changes.has(line.productId)) {
      const before = b.unitsOnHand(branchId, line.productId);
      changes.set(line.productId, { product: line.product, unitsBefore: before, unitsAfter: before });
    }
    const batch = b.data.index.batchById.get(line.batchId)!;
    batch.units -= line.qty * line.packUnits;
    for (const other of b.batchesOf(branchId, line.productId)) {
      if (batch.units >= 0) break;
      if (other === batch || other.units <= 0) continue;
      const moved = Math.min(-batch.units, other.units);
      other.units -= moved;
      batch.units += moved;
    }
  }
  const stamp = b.now().getTime();
  for (const change of changes.values()) {
    change.unitsAfter = b.unitsOnHand(branchId, change.product.id);
    change.product.updatedAt = stamp;
  }
  return [...changes.values()];
}

export function nextReceiptNumber(branch: Branch): string {
  branch.receiptCounter += 1;
  return `R-${branch.code}-${String(branch.receiptCounter).padStart(6, "0")}`;
}

export function recordSale(b: Backend, sale: Omit<Sale, "id" | "receiptNumber">, branch: Branch): Sale {
  const full: Sale = { ...sale, id: `sale_${b.nextNumber("sale")}`, receiptNumber: nextReceiptNumber(branch) };
  b.data.sales.push(full);
  b.data.received.sales.push(full);
  return full;
}

export function stripLine(line: PricedLine): SaleLine {
  const { product: _product, packUnits: _packUnits, ...saleLine } = line;
  return saleLine;
}

export function changeOf(payments: Payment[]): number {
  const cash = payments.find((p) => p.method === "cash" && p.tenderedKobo !== undefined);
  return cash ? changeDueKobo(cash.tenderedKobo ?? 0, cash.amountKobo) : 0;
}

/** The branch receipt as the receipt page shows and prints it. */
export function saleView(b: Backend, sale: Sale) {
  const branch = b.branch(sale.branchId);
  const patient = sale.patientId ? b.data.patients.find((p) => p.id === sale.patientId) : undefined;
  const prescriptionLines = b.data.prescriptions
    .filter((rx) => sale.prescriptionIds.includes(rx.prescriptionId))
    .flatMap((rx) => rx.lines.map((l) => ({ name: l.name, qty: l.packs, lineTotalKobo: l.totalKobo, taxRateBp: 0 })));
  const lines = [
    ...sale.lines.map((l) => ({ name: l.name, qty: l.qty, lineTotalKobo: l.lineTotalKobo, taxRateBp: l.taxRateBp })),
    ...prescriptionLines,
  ];
  // Prices include VAT; the receipt shows the VAT inside the taxed lines and the exempt total.
  const taxedKobo = lines.filter((l) => l.taxRateBp > 0).reduce((s, l) => s + l.lineTotalKobo, 0);
  const vatKobo = includedTaxKobo(taxedKobo, 750);
  const exemptKobo = lines.filter((l) => l.taxRateBp === 0).reduce((s, l) => s + l.lineTotalKobo, 0);
  return {
    id: sale.id,
    saleId: sale.id,
    receiptNumber: sale.receiptNumber,
    branch: { id: branch.id, name: branch.name },
    branchAddress: branch.address,
    vatTin: b.data.business.vatTin,
    soldAt: sale.soldAt,
    ...(patient ? { patient: { id: patient.id, name: patient.name } } : {}),
    lines,
    ...(sale.discount && sale.discount.kobo > 0
      ? { discount: { kobo: sale.discount.kobo, ...(sale.discount.approvedByName ? { approvedBy: { name: sale.discount.approvedByName } } : {}) } }
      : {}),
    totalKobo: sale.totalKobo,
    taxLines: vatKobo > 0 ? [{ label: "VAT 7.5% included", kobo: vatKobo }] : [],
    vatExemptKobo: exemptKobo,
    payments: sale.payments.map((p) => ({ method: p.method, amountKobo: p.amountKobo, ...(p.reference ? { reference: p.reference } : {}) })),
    changeKobo: sale.changeKobo,
    soldBy: { name: b.user(sale.soldById)?.name ?? "" },
    till: { name: b.till(sale.tillId)?.name ?? "" },
    ...(sale.offlineNumber ? { offlineNumber: sale.offlineNumber } : {}),
  };
}

/** The gate every counter sale passes: the right branch, the right to sell, an open shift. */
function counterGate(b: Backend, signedIn: SignedIn, registered: RegisteredTill): { branch: Branch; till: Till } {
  const { user, session } = signedIn;
  const { till, branch } = registered;
  if (session.branchId !== branch.id) {
    throw new ApiFailure(403, "device_not_registered", `This device is a till at ${branch.name}, not at the branch you signed in to.`);
  }
  requirePermission(user, "sell", "Your role cannot sell at the counter.");
  if (!branch.live) throw new ApiFailure(409, "branch_not_live", "This branch isn’t live yet.");
  const shift = till.shift;
  if (!shift) throw new ApiFailure(409, "no_shift_open", "No shift is open on this till. Count the float to open it.");
  if (shift.openedById !== user.id && !branch.sharedTills) {
    const owner = b.user(shift.openedById)?.name ?? "someone else";
    throw new ApiFailure(409, "shift_belongs_to_other", `${till.name} is on ${owner}’s shift.`);
  }
  return { branch, till };
}

const NOT_ON_DUTY = () => new ApiFailure(409, "not_on_duty", "No pharmacist is on duty at this branch.");

export function registerSaleRoutes(router: Router, b: Backend): void {
  function createSale(ctxBody: Json, signedIn: SignedIn, registered: RegisteredTill, withPrescriptions: boolean, key?: string) {
    const { branch, till } = counterGate(b, signedIn, registered);
    const input = readSaleInput(ctxBody, { linesRequired: !withPrescriptions });
    const prescriptions = withPrescriptions ? readPrescriptions(b, ctxBody, branch) : [];
    onePatientOnly(prescriptions, input.patientId);
    const lines = priceLines(b, branch, input, false);
    const needsPharmacist = prescriptions.length > 0 || lines.some((l) => l.product.schedule === "pom");
    if (needsPharmacist && !branch.pharmacistOnDutyUserId) throw NOT_ON_DUTY();
    checkStock(b, branch.id, lines);
    const handOver = counterCollections(b, branch.id, input.collectsTransferIds ?? [], lines);
    const subtotal = lines.reduce((s, l) => s + l.lineTotalKobo, 0);
    const discount = discountKobo(subtotal, input.discount);
    let approver: string | null = null;
    if (discount > 0) {
      requirePermission(signedIn.user, "discount", "Your role can’t give discounts.");
      approver = approvedBy(b, input.discountApprovalToken, branch.id, discount);
      if (!withinLimit(signedIn.user, discount, subtotal) && !approver) {
        throw new ApiFailure(409, "approval_invalid", "The manager’s approval for the discount has expired. Apply the discount again.");
      }
    }
    const prescriptionsKobo = prescriptions.reduce((s, rx) => s + rx.totalKobo, 0);
    const totalKobo = subtotal - discount + prescriptionsKobo;
    if (totalKobo <= 0) throw new ApiFailure(422, "nothing_to_pay", "The sale comes to ₦0. Add items, or remove the discount.");
    checkPayments(input.payments, totalKobo);
    takeStock(b, branch.id, lines);
    const sale = recordSale(b, {
      branchId: branch.id,
      tillId: till.id,
      soldById: signedIn.user.id,
      soldAt: b.now().toISOString(),
      lines: lines.map(stripLine),
      prescriptionIds: prescriptions.map((rx) => rx.prescriptionId),
      prescriptionsKobo,
      ...(input.discount && discount > 0
        ? { discount: { ...input.discount, kobo: discount, ...(approver ? { approvedByName: approver } : {}) } }
        : {}),
      payments: input.payments,
      ...(input.patientId ? { patientId: input.patientId } : {}),
      totalKobo,
      changeKobo: changeOf(input.payments),
      source: "online",
      ...(key ? { clientOpId: key } : {}),
      ...(input.timing ? { timing: input.timing } : {}),
    }, branch);
    for (const rx of prescriptions) rx.paidInSaleId = sale.id;
    handOver();
    return sale;
  }

  async function handleCreate(ctx: RequestContext, withPrescriptions: boolean) {
    const signedIn = requireSession(b, ctx);
    const registered = requireDevice(b, ctx);
    const key = idempotencyKey(ctx.header("idempotency-key"));
    const body = objectBody(await ctx.json());
    // From here on nothing waits, so two requests with one key can never both be applied.
    const earlier = key ? b.data.syncResults.get(key) : undefined;
    if (earlier) return repeatedAnswer(b, earlier, registered);
    const sale = createSale(body, signedIn, registered, withPrescriptions, key);
    if (key) b.data.syncResults.set(key, { clientOpId: key, status: "applied", receiptNumber: sale.receiptNumber, saleId: sale.id });
    return { status: 201, body: saleView(b, sale) };
  }

  router.post("/sales", (ctx) => handleCreate(ctx, false));
  router.post("/counter-sales", (ctx) => handleCreate(ctx, true));

  router.get("/sales/:receiptNumber", (ctx) => {
    const { user } = requireSession(b, ctx);
    const sale = findSale(b, ctx.params.receiptNumber!, user);
    return { body: saleView(b, sale) };
  });

  router.post("/sales/:receiptNumber/receipt", async (ctx) => {
    const { user } = requireSession(b, ctx);
    const sale = findSale(b, ctx.params.receiptNumber!, user);
    const body = objectBody(await ctx.json());
    oneOf(body, "channel", ["sms"] as const);
    const typed = optionalText(body, "phone", { max: 20 });
    const patientPhone = sale.patientId ? b.data.patients.find((p) => p.id === sale.patientId)?.phone : undefined;
    const phone = typed?.replace(/[\s-]/g, "") ?? patientPhone;
    if (!phone) throw new ApiFailure(422, "phone_required", "Enter a phone number to send the receipt to.");
    if (!/^(\+?234|0)\d{10}$/.test(phone)) throw new ApiFailure(422, "validation_failed", "Enter a Nigerian phone number, like 0812 345 6789.", { field: "phone" });
    const to = `${phone.slice(0, 4)} *** ${phone.slice(-4)}`;
    return { body: { channel: "sms", to } };
  });
}

/**
 * The Idempotency-Key of an online sale. The till makes one id per sale attempt and uses it as the
 * `clientOpId` too when the attempt ends up in its offline queue, so both roads share one ledger
 * (`syncResults`): whichever arrives second answers with what the first did.
 */
function idempotencyKey(value: string | undefined): string | undefined {
  if (value === undefined || value === "") return undefined;
  if (value.length > 100) throw invalid("Idempotency-Key", "must be at most 100 characters.");
  return value;
}

/**
 * A sale sent again under an id the back end has seen: the first outcome, applied nothing again.
 * Refusals of online requests are not remembered (nothing was applied, so trying again is safe);
 * an offline sale refused at sync is, and stays refused.
 */
function repeatedAnswer(b: Backend, earlier: SyncResult, registered: RegisteredTill) {
  const sale = earlier.saleId ? b.data.sales.find((s) => s.id === earlier.saleId) : undefined;
  if (sale && sale.tillId === registered.till.id) return { status: 201, body: saleView(b, sale) };
  if (sale) throw new ApiFailure(409, "idempotency_key_reused", "Another till used this sale’s id. Take the payment again.");
  throw new ApiFailure(409, "sale_refused", `This sale was refused when the till synced: ${earlier.error?.message ?? "it could not be recorded."}`);
}

function findSale(b: Backend, receiptNumber: string, user: StaffMember): Sale {
  const sale = b.data.sales.find((s) => s.receiptNumber.toUpperCase() === receiptNumber.toUpperCase());
  if (!sale || !user.branchIds.includes(sale.branchId)) throw notFound(`No sale has the receipt number ${receiptNumber}.`);
  return sale;
}

/** One sale pays the prescriptions of one patient, who is then its customer. */
function onePatientOnly(prescriptions: PrescriptionToPay[], patientId: string | undefined) {
  const patientNumber = patientId ?? prescriptions[0]?.patient.number;
  const other = prescriptions.find((rx) => rx.patient.number !== patientNumber);
  if (other) {
    throw new ApiFailure(409, "prescription_other_patient", `${other.number} is for ${other.patient.name}: another patient’s prescription is paid in a separate sale.`);
  }
}

function readPrescriptions(b: Backend, body: Json, branch: Branch) {
  const ids = list(body, "prescriptionIds", 1, 10).map((raw, i) => {
    if (typeof raw !== "string" || raw.length > 80) throw invalid(`prescriptionIds[${i}]`, "must be a prescription id.");
    return raw;
  });
  return [...new Set(ids)].map((id) => {
    const rx = b.data.prescriptions.find((p) => p.prescriptionId === id && p.branchId === branch.id);
    if (!rx) throw new ApiFailure(404, "not_found", "A prescription in the sale isn’t waiting for payment here.");
    if (rx.paidInSaleId) throw new ApiFailure(409, "prescription_paid", `${rx.number} has been paid already.`);
    return rx;
  });
}
