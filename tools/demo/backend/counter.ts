// Counter work that only the back end can hold: held sales, prescriptions waiting for payment,
// and a manager's PIN approval (for a discount above the cashier's limit, a refund, a cash
// difference or a price).
import { ApiFailure, notFound } from "../lib/errors.ts";
import type { Router } from "../lib/http.ts";
import { randomId, signToken } from "../lib/tokens.ts";
import { asObject, integer, isObject, objectBody, oneOf, optionalText, text } from "../lib/validate.ts";
import { checkPin, checkTwoStepCode, requireSession } from "./auth.ts";
import { Backend } from "./backend.ts";
import { branchFor } from "./catalogue.ts";
import { requireDevice } from "./deviceTokens.ts";
import type { HeldSale } from "./model.ts";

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

function cartSummary(cart: Record<string, unknown>): { items: number; totalKobo: number } {
  const lines = Array.isArray(cart.lines) ? cart.lines.filter(isObject) : [];
  const totalKobo = lines.reduce((sum, line) => {
    const qty = typeof line.qty === "number" ? line.qty : 0;
    const price = typeof line.unitPriceKobo === "number" ? line.unitPriceKobo : 0;
    return sum + Math.max(0, qty * price);
  }, 0);
  return { items: lines.length, totalKobo };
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
    const cart = asObject(body.cart, "cart");
    if (JSON.stringify(cart).length > 100_000) throw new ApiFailure(413, "too_large", "The held sale is too large.");
    const summary = cartSummary(cart);
    if (summary.items === 0) throw new ApiFailure(422, "validation_failed", "There is nothing in the sale to hold.", { field: "cart.lines" });
    const patientId = optionalText(body, "patientId", { max: 80 });
    const patient = patientId ? b.data.patients.find((p) => p.id === patientId) : undefined;
    const held: HeldSale = {
      id: randomId("held"),
      branchId: branch.id,
      label: patient?.name ?? "Walk-in customer",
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

  const takeHeld = (id: string, branchIds: string[]) => {
    const index = b.data.heldSales.findIndex((h) => h.id === id && branchIds.includes(h.branchId));
    if (index < 0) throw notFound("That held sale was resumed or cleared already.");
    return b.data.heldSales.splice(index, 1)[0]!;
  };

  router.post("/held-sales/:id/resume", (ctx) => {
    const { user } = requireSession(b, ctx);
    requireDevice(b, ctx);
    const held = takeHeld(ctx.params.id!, user.branchIds);
    return { body: heldView(b, held) };
  });

  router.post("/held-sales/:id/discard", (ctx) => {
    const { user } = requireSession(b, ctx);
    requireDevice(b, ctx);
    takeHeld(ctx.params.id!, user.branchIds);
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
