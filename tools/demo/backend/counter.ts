// Counter work that only the back end can hold: held sales, prescriptions waiting for payment,
// and a manager's PIN approval (for a discount above the cashier's limit, a refund, a cash
// difference or a price).
import { discountOfKobo, lineTotalKobo } from "../../../pages/till/lib/money/money.ts";
import { ApiFailure, invalid, notFound } from "../lib/errors.ts";
import type { Router } from "../lib/http.ts";
import { randomId, signToken } from "../lib/tokens.ts";
import { asObject, integer, isObject, list, objectBody, oneOf, optionalNumber, optionalText, text } from "../lib/validate.ts";
import { checkPin, checkTwoStepCode, requireSession } from "./auth.ts";
import { Backend } from "./backend.ts";
import { branchFor } from "./catalogue.ts";
import { requireDevice } from "./deviceTokens.ts";
import type { HeldCart, HeldSale } from "./model.ts";

const APPROVAL_PERMISSION = {
  discount: "approve_discount",
  refund: "refund",
  shift_difference: "approve_count",
  price: "approve_price",
} as const;

/** Approvals of this size also need the approver's authenticator code. */
const STEP_UP_APPROVAL_KOBO = 5_000_000;

function heldView(b: Backend, held: HeldSale) {
  const patient = held.patientId ? b.data.patients.find((p) => p.id === held.patientId) : undefined;
  return {
    id: held.id,
    label: held.label,
    cart: held.cart,
    ...(patient ? { patient: { id: patient.id, name: patient.name } } : {}),
    heldBy: { id: held.heldById, name: b.user(held.heldById)?.name ?? "" },
    till: { name: b.till(held.tillId)?.name ?? "" },
    heldAt: held.heldAt,
    items: held.items,
    totalKobo: held.totalKobo,
  };
}

/** The label, item count and total (after the discount) that the Held Sales list shows. */
export function heldSummary(cart: HeldCart): { label: string; items: number; totalKobo: number } {
  const subtotal = cart.lines.reduce((sum, line) => sum + lineTotalKobo(line.unitPriceKobo, line.qty), 0);
  const first = cart.lines[0]?.name ?? "";
  const label = cart.lines.length > 1 ? `${first} and ${cart.lines.length - 1} more` : first;
  return { label, items: cart.lines.length, totalKobo: subtotal - discountOfKobo(cart.discount, subtotal) };
}

/** The cart a till sends to hold: its counter lines as the till will need them back, and the discount. */
function readHeldCart(sent: unknown): HeldCart {
  const cart = asObject(sent, "cart");
  const lines = list(cart, "lines", 1, 200, "cart.lines").map((item, index) => {
    const field = `cart.lines[${index}]`;
    const line = asObject(item, field);
    const batch = line.batch === undefined || line.batch === null ? null : asObject(line.batch, `${field}.batch`);
    return {
      productId: text(line, "productId", { max: 80 }, `${field}.productId`),
      packId: text(line, "packId", { max: 80 }, `${field}.packId`),
      name: text(line, "name", { max: 200 }, `${field}.name`),
      packName: text(line, "packName", { max: 120 }, `${field}.packName`),
      packUnits: integer(line, "packUnits", 1, 100_000, `${field}.packUnits`),
      unitPriceKobo: integer(line, "unitPriceKobo", 0, 1_000_000_000, `${field}.unitPriceKobo`),
      qty: integer(line, "qty", 1, 10_000, `${field}.qty`),
      batch: batch && {
        batchId: text(batch, "batchId", { max: 80 }, `${field}.batch.batchId`),
        batchNumber: text(batch, "batchNumber", { max: 80 }, `${field}.batch.batchNumber`),
        expiresOn: text(batch, "expiresOn", { max: 10 }, `${field}.batch.expiresOn`),
        locationId: text(batch, "locationId", { max: 80 }, `${field}.batch.locationId`),
        reason: text(batch, "reason", { max: 500 }, `${field}.batch.reason`),
      },
      ...keptText(line, "department", field),
      ...keptText(line, "brand", field),
      ...(line.detailsToFinish === true ? { detailsToFinish: true } : {}),
    };
  });
  if (cart.discount === undefined || cart.discount === null) return { lines };
  const discount = asObject(cart.discount, "cart.discount");
  const kind = oneOf(discount, "kind", ["percent", "amount"] as const, "cart.discount.kind");
  const value = optionalNumber(discount, "value", 0, kind === "percent" ? 100 : 1_000_000_000, "cart.discount.value") ?? 0;
  return { lines, discount: { kind, value } };
}

/** A display member the till sends back with the line, when it is given. */
function keptText(line: Record<string, unknown>, key: string, field: string): Record<string, string> {
  const value = optionalText(line, key, { max: 120 }, `${field}.${key}`);
  return value === undefined ? {} : { [key]: value };
}

export function registerCounterRoutes(router: Router, b: Backend): void {
  router.get("/held-sales", (ctx) => {
    const signedIn = requireSession(b, ctx);
    const branch = branchFor(b, ctx, signedIn);
    return { body: b.data.heldSales.filter((h) => h.branchId === branch.id).map((h) => heldView(b, h)) };
  });

  router.post("/held-sales", async (ctx) => {
    const { user } = requireSession(b, ctx);
    const { till, branch } = requireDevice(b, ctx);
    const body = objectBody(await ctx.json());
    if (JSON.stringify(body.cart ?? null).length > 100_000) throw new ApiFailure(413, "too_large", "The held sale is too large.");
    if (isObject(body.cart) && Array.isArray(body.cart.lines) && body.cart.lines.length === 0) {
      throw new ApiFailure(422, "validation_failed", "There is nothing in the sale to hold.", { field: "cart.lines" });
    }
    const cart = readHeldCart(body.cart);
    const summary = heldSummary(cart);
    const patientId = optionalText(body, "patientId", { max: 80 });
    const patient = patientId ? b.data.patients.find((p) => p.id === patientId) : undefined;
    if (patientId && !patient) throw invalid("patientId", "is not a patient of this business.");
    const held: HeldSale = {
      id: randomId("held"),
      branchId: branch.id,
      cart,
      ...(patient ? { patientId: patient.id } : {}),
      heldById: user.id,
      tillId: till.id,
      heldAt: b.now().toISOString(),
      ...summary,
    };
    b.data.heldSales.push(held);
    return { status: 201, body: heldView(b, held) };
  });

  // Any till of the branch where the sale was held may take it up; no other branch's till can.
  const takeHeld = (id: string, branchId: string) => {
    const index = b.data.heldSales.findIndex((h) => h.id === id && h.branchId === branchId);
    if (index < 0) throw notFound("That held sale was resumed or cleared already.");
    return b.data.heldSales.splice(index, 1)[0]!;
  };

  router.post("/held-sales/:id/resume", (ctx) => {
    requireSession(b, ctx);
    const { branch } = requireDevice(b, ctx);
    const held = takeHeld(ctx.params.id!, branch.id);
    return { body: heldView(b, held) };
  });

  router.post("/held-sales/:id/discard", (ctx) => {
    requireSession(b, ctx);
    const { branch } = requireDevice(b, ctx);
    takeHeld(ctx.params.id!, branch.id);
    return { status: 204 };
  });

  router.get("/counter-sales/prescriptions", (ctx) => {
    const signedIn = requireSession(b, ctx);
    const branch = branchFor(b, ctx, signedIn);
    return {
      body: b.data.prescriptions
        .filter((rx) => rx.branchId === branch.id && !rx.paidInSaleId)
        .map(({ branchId: _branchId, paidInSaleId: _paid, ...rx }) => rx),
    };
  });

  router.post("/approvals", async (ctx) => {
    const { user } = requireSession(b, ctx);
    const { branch } = requireDevice(b, ctx);
    const body = objectBody(await ctx.json());
    const action = oneOf(body, "action", ["discount", "refund", "shift_difference", "price"] as const);
    const amountKobo = integer(body, "amountKobo", 0, 10_000_000_000);
    const approver = b.user(text(body, "approverId", { max: 80 }));
    const pin = text(body, "pin", { max: 12 });
    const code = optionalText(body, "code", { max: 12 });
    const subjectId = optionalText(body, "subjectId", { max: 80 });
    if (!approver || approver.id === user.id || !approver.branchIds.includes(branch.id) ||
        !approver.permissions.includes(APPROVAL_PERMISSION[action])) {
      throw new ApiFailure(403, "approver_invalid", "Choose a manager of this branch who can approve this.");
    }
    await checkPin(b, approver, pin);
    if (amountKobo >= STEP_UP_APPROVAL_KOBO) {
      if (!code) {
        throw new ApiFailure(403, "step_up_required", `${approver.name} also needs to enter the code from their authenticator app.`);
      }
      await checkTwoStepCode(b, approver, code);
    }
    const expiresAt = new Date(b.now().getTime() + 10 * 60_000);
    const approvalToken = signToken(b.keys, "approval", {
      action,
      amountKobo,
      branchId: branch.id,
      approverId: approver.id,
      approverName: approver.name,
      requestedBy: user.id,
      ...(subjectId ? { subjectId } : {}),
      exp: Math.floor(expiresAt.getTime() / 1000),
    });
    return { body: { approvalToken, approvedBy: { id: approver.id, name: approver.name }, expiresAt: expiresAt.toISOString() } };
  });
}
