// The offline till's upload. Each operation is idempotent by its `clientOpId`: a resent one
// answers "duplicate" with what it got the first time, so a sync whose answer was lost does no
// harm. Offline sales were paid already, so they are kept even when they take stock below zero;
// such a sale answers "clash" and opens a stock conflict for a manager to decide.
import { ApiFailure } from "../lib/errors.ts";
import { verifyToken } from "../lib/tokens.ts";
import type { Router } from "../lib/http.ts";
import {
  asObject,
  integer,
  isObject,
  isoTime,
  list,
  objectBody,
  oneOf,
  optionalText,
  text,
  type Json,
} from "../lib/validate.ts";
import { requireSession, requireSteppedUp } from "./auth.ts";
import { Backend, productName, requirePermission } from "./backend.ts";
import { credentialProblem } from "./credentials.ts";
import { requireDevice, type RegisteredTill } from "./deviceTokens.ts";
import type { Clash, Product, Sale, SyncResult } from "./model.ts";
import {
  changeOf,
  checkPayments,
  discountKobo,
  priceLines,
  readSaleInput,
  recordSale,
  stripLine,
  takeStock,
  withinLimit,
  type StockChange,
} from "./sales.ts";

const OP_TYPES = ["sales.create", "stock.count_line"] as const;

/** The most operations one sync request may carry; tills send a longer queue in batches. */
export const SYNC_MAX_OPS = 1000;

interface OpContext {
  b: Backend;
  registered: RegisteredTill;
  credentials: Json;
}

function processOp(ctx: OpContext, raw: unknown): SyncResult {
  const { b } = ctx;
  const op = isObject(raw) ? raw : {};
  const clientOpId = typeof op.clientOpId === "string" ? op.clientOpId.slice(0, 100) : "";
  const earlier = clientOpId ? b.data.syncResults.get(clientOpId) : undefined;
  if (earlier) {
    return {
      clientOpId,
      status: "duplicate",
      original: earlier.status,
      ...(earlier.receiptNumber ? { receiptNumber: earlier.receiptNumber } : {}),
      ...(earlier.saleId ? { saleId: earlier.saleId } : {}),
      ...(earlier.error ? { error: earlier.error } : {}),
    };
  }
  let result: SyncResult;
  try {
    if (!clientOpId) throw new ApiFailure(422, "validation_failed", "The operation has no clientOpId.");
    result = { clientOpId, ...applyOp(ctx, op) };
  } catch (error) {
    if (!(error instanceof ApiFailure)) throw error;
    result = { clientOpId, status: "rejected", error: { message: error.message } };
  }
  if (clientOpId) b.data.syncResults.set(clientOpId, result);
  return result;
}

function applyOp(ctx: OpContext, op: Json): Omit<SyncResult, "clientOpId"> {
  const { b, registered } = ctx;
  const type = oneOf(op, "type", OP_TYPES);
  const actingUserId = text(op, "actingUserId", { max: 80 });
  const clientAt = isoTime(op, "clientAt");
  const problem = credentialProblem(b, ctx.credentials[actingUserId], actingUserId, registered.till.id, clientAt);
  if (problem) throw new ApiFailure(422, "credential_invalid", problem);
  const user = b.user(actingUserId)!;
  if (!user.branchIds.includes(registered.branch.id)) {
    throw new ApiFailure(403, "not_at_this_branch", `${user.name} doesn’t work at ${registered.branch.name}.`);
  }
  const payload = asObject(op.payload, "payload");
  return type === "sales.create"
    ? applyOfflineSale(ctx, payload, actingUserId, clientAt, String(op.clientOpId))
    : applyCountLine(ctx, payload, actingUserId);
}

function applyOfflineSale(
  ctx: OpContext,
  payload: Json,
  actingUserId: string,
  clientAt: string,
  clientOpId: string,
): Omit<SyncResult, "clientOpId"> {
  const { b, registered } = ctx;
  const { branch, till } = registered;
  const offlineNumber = text(payload, "offlineNumber", { max: 40 });
  const input = readSaleInput(payload, { linesRequired: true });
  const lines = priceLines(b, branch, input, true);
  const subtotal = lines.reduce((s, l) => s + l.lineTotalKobo, 0);
  const discount = discountKobo(subtotal, input.discount);
  const user = b.user(actingUserId)!;
  if (discount > 0 && !withinLimit(user, discount, subtotal)) {
    throw new ApiFailure(409, "approval_invalid", `The discount is above ${user.name}’s limit and had no manager’s approval.`);
  }
  const totalKobo = subtotal - discount;
  checkPayments(input.payments, totalKobo);
  const changes = takeStock(b, branch.id, lines);
  const sale = recordSale(b, {
    branchId: branch.id,
    tillId: till.id,
    soldById: actingUserId,
    soldAt: clientAt,
    lines: lines.map(stripLine),
    prescriptionIds: [],
    prescriptionsKobo: 0,
    ...(input.discount && discount > 0 ? { discount: { ...input.discount, kobo: discount } } : {}),
    payments: input.payments,
    ...(input.patientId ? { patientId: input.patientId } : {}),
    totalKobo,
    changeKobo: changeOf(input.payments),
    source: "offline",
    offlineNumber,
    clientOpId,
    ...(input.timing ? { timing: input.timing } : {}),
  }, branch);
  const shortfalls = changes.filter((c) => c.unitsAfter < 0);
  for (const change of shortfalls) openClash(b, sale, change);
  return {
    status: shortfalls.length > 0 ? "clash" : "applied",
    receiptNumber: sale.receiptNumber,
    saleId: sale.id,
  };
}

/** Stock figures for people are in the product's counting pack (strips, bottles, tins). */
function inCountPacks(product: Product, units: number): number {
  const per = product.packs.find((p) => p.id === product.countPackId)?.units ?? 1;
  return units >= 0 ? Math.floor(units / per) : -Math.ceil(-units / per);
}

function openClash(b: Backend, sale: Sale, change: StockChange): void {
  // The other sales involved: those at this branch that sold the product while the till was
  // offline (from the offline sale's time on), as well as this one.
  const involved = b.data.sales.filter(
    (s) =>
      s.branchId === sale.branchId &&
      s.id !== sale.id &&
      s.soldAt >= sale.soldAt &&
      s.lines.some((l) => l.productId === change.product.id),
  );
  const clash: Clash = {
    id: `clash_${b.nextNumber("clash")}`,
    branchId: sale.branchId,
    productId: change.product.id,
    productName: productName(change.product),
    stockBefore: inCountPacks(change.product, change.unitsBefore),
    stockAfter: inCountPacks(change.product, change.unitsAfter),
    saleIds: [...involved.map((s) => s.id), sale.id],
    status: "open",
    createdAt: b.now().toISOString(),
  };
  b.data.clashes.push(clash);
}

function applyCountLine(ctx: OpContext, payload: Json, actingUserId: string): Omit<SyncResult, "clientOpId"> {
  const { b, registered } = ctx;
  const countId = text(payload, "countId", { max: 80 });
  const batchId = text(payload, "batchId", { max: 80 });
  const locationId = text(payload, "locationId", { max: 80 });
  const countedQty = integer(payload, "countedQty", 0, 10_000_000);
  const batch = b.data.index.batchById.get(batchId);
  if (!batch || batch.branchId !== registered.branch.id) {
    throw new ApiFailure(422, "unknown_batch", "The counted batch isn’t at this branch.");
  }
  b.data.received.countLines.push({ countId, batchId, locationId, countedQty, actingUserId, at: b.now().toISOString() });
  return { status: "applied" };
}

function syncOps(body: Json): unknown[] {
  const ops = list(body, "ops", 0, Number.MAX_SAFE_INTEGER);
  if (ops.length > SYNC_MAX_OPS) {
    throw new ApiFailure(
      413,
      "too_many_operations",
      `The sync sent ${ops.length.toLocaleString("en-NG")} operations; one request takes at most ${SYNC_MAX_OPS.toLocaleString("en-NG")}. Send them in batches.`,
      { count: ops.length, maxOps: SYNC_MAX_OPS },
    );
  }
  return ops;
}

/**
 * The sellers' credentials by user id. Tills send an object keyed by user id; a plain list of
 * tokens is accepted too, keyed by each genuine token's own `sub`.
 */
function credentialMap(b: Backend, value: unknown): Json {
  if (value === undefined || value === null) return {};
  if (!Array.isArray(value)) return asObject(value, "credentials");
  const map: Json = {};
  for (const token of value.slice(0, 1000)) {
    const claims = verifyToken(b.keys, "credential", token);
    if (claims && typeof claims.sub === "string") map[claims.sub] = token;
  }
  return map;
}

export function clashView(clash: Clash) {
  return {
    id: clash.id,
    productName: clash.productName,
    stockBefore: clash.stockBefore,
    stockAfter: clash.stockAfter,
    saleIds: [...clash.saleIds],
    status: clash.status,
    createdAt: clash.createdAt,
    ...(clash.resolution ? { resolution: clash.resolution } : {}),
  };
}

export function registerSyncRoutes(router: Router, b: Backend): void {
  router.post("/sync", async (ctx) => {
    requireSession(b, ctx);
    const registered = requireDevice(b, ctx);
    const body = objectBody(await ctx.json());
    const deviceId = text(body, "deviceId", { max: 80 });
    if (deviceId !== registered.till.id) {
      throw new ApiFailure(409, "device_mismatch", "The sync names another till than this device. Reload the page and try again.");
    }
    const ops = syncOps(body);
    const credentials = credentialMap(b, body.credentials);
    const opContext = { b, registered, credentials };
    const at = b.now().toISOString();
    const results = ops.map((op) => {
      const result = processOp(opContext, op);
      b.data.received.syncOps.push({ at, op, result });
      return result;
    });
    b.data.received.syncRequests.push({ at, deviceId, opCount: ops.length, results });
    return { body: { results } };
  });

  router.get("/sync/clashes", (ctx) => {
    const { session, user } = requireSession(b, ctx);
    const status = ctx.query.get("status") ?? "";
    const branchIds = session.branchId ? [session.branchId] : user.branchIds;
    const clashes = b.data.clashes.filter(
      (c) => branchIds.includes(c.branchId) && (!status || status === "all" || c.status === status),
    );
    return { body: clashes.map(clashView) };
  });

  router.post("/sync/clashes/:id/resolve", async (ctx) => {
    const { session, user } = requireSession(b, ctx);
    const body = objectBody(await ctx.json());
    const resolution = oneOf(body, "resolution", ["found_stock", "refund_customer"] as const);
    const note = optionalText(body, "note", { max: 500 });
    const clash = b.data.clashes.find((c) => c.id === ctx.params.id && user.branchIds.includes(c.branchId));
    if (!clash) throw new ApiFailure(404, "not_found", "That sync conflict doesn’t exist.");
    if (resolution === "found_stock") {
      requirePermission(user, "approve_count", "Recording found stock needs a manager.");
    } else {
      requirePermission(user, "refund", "Recording a refund needs the refund permission.");
    }
    requireSteppedUp(session);
    if (clash.status !== "open") throw new ApiFailure(409, "already_resolved", "This sync conflict was resolved already.");
    // Either way the shelf count goes back to what is really there: nothing below zero.
    for (const batch of b.batchesOf(clash.branchId, clash.productId)) if (batch.units < 0) batch.units = 0;
    b.product(clash.productId).updatedAt = b.now().getTime();
    Object.assign(clash, {
      status: "resolved",
      resolution,
      ...(note ? { note } : {}),
      resolvedById: user.id,
      resolvedAt: b.now().toISOString(),
    });
    return { body: clashView(clash) };
  });
}
