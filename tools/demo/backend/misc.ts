// Smaller back-end services the pages call: error reports from pages, and the figures behind
// the dashboard (sales, prescriptions, expiring stock, notifications, onboarding).
import type { Router } from "../lib/http.ts";
import { isObject, queryInteger, queryText } from "../lib/validate.ts";
import { requireSession } from "./auth.ts";
import { Backend } from "./backend.ts";
import { branchFor } from "./catalogue.ts";
import { addDays } from "../seed/dates.ts";

const MAX_CLIENT_ERRORS = 500;

export function registerMiscRoutes(router: Router, b: Backend): void {
  // Pages report uncaught errors here without cookies; we keep the last few for tests to read.
  router.post("/client-errors", async (ctx) => {
    const body = await ctx.json();
    if (isObject(body)) {
      const report = Object.fromEntries(
        ["kind", "message", "stack", "path", "release"].map((k) => [k, typeof body[k] === "string" ? (body[k] as string).slice(0, 4000) : undefined]),
      );
      b.data.received.clientErrors.push({ ...report, at: b.now().toISOString() });
      if (b.data.received.clientErrors.length > MAX_CLIENT_ERRORS) b.data.received.clientErrors.shift();
    }
    return { status: 204 };
  });

  router.get("/branches/:id/expiring", (ctx) => {
    const signedIn = requireSession(b, ctx);
    const branch = b.branch(ctx.params.id!);
    if (!signedIn.user.branchIds.includes(branch.id)) return { status: 403, body: { code: "forbidden", message: "You don’t work at that branch." } };
    const days = queryInteger(ctx.query, "days", 30, 1, 365);
    const today = b.todayInLagos();
    const until = addDays(today, days);
    const within = b.data.batches.filter((x) => x.branchId === branch.id && x.units > 0 && x.expiresOn >= today && x.expiresOn <= until);
    return { body: { days, within30: within.length, batches: within.length } };
  });

  router.get("/overview", (ctx) => {
    const signedIn = requireSession(b, ctx);
    const branch = branchFor(b, ctx, signedIn);
    const period = ["today", "week", "month"].includes(queryText(ctx.query, "period", 10)) ? queryText(ctx.query, "period", 10) : "today";
    const sinceDays = period === "today" ? 0 : period === "week" ? 6 : 29;
    const from = addDays(b.todayInLagos(), -sinceDays);
    const sales = b.data.sales.filter((s) => s.branchId === branch.id && s.soldAt.slice(0, 10) >= from);
    const kobo = sales.reduce((sum, s) => sum + s.totalKobo, 0);
    const cashKobo = b.data.tills
      .filter((t) => t.branchId === branch.id && t.shift)
      .reduce((sum, t) => sum + (t.shift?.floatCountedKobo ?? 0), 0) +
      sales.flatMap((s) => s.payments).filter((p) => p.method === "cash").reduce((sum, p) => sum + p.amountKobo, 0);
    const waiting = b.data.prescriptions.filter((rx) => rx.branchId === branch.id && !rx.paidInSaleId).length;
    const pharmacist = b.pharmacistOnDutyName(branch);
    return {
      body: {
        period,
        businessName: b.data.business.name,
        window: { previousFrom: addDays(from, -(sinceDays + 1)) },
        sales: { kobo, changePct: null },
        prescriptions: { dispensed: 0, waiting, oldestWaitingMinutes: waiting ? 42 : 0 },
        margin: null,
        tills: { cashKobo, open: b.data.tills.filter((t) => t.branchId === branch.id && t.shift).length },
        health: [
          { key: "pharmacist", status: pharmacist ? "ok" : "danger", route: "/dashboard", detail: pharmacist || "Nobody signed on", word: pharmacist ? "On duty" : "None" },
          { key: "stock_counts", status: "ok", route: "/dashboard", detail: "Last count 3 days ago", word: "Up to date" },
        ],
        needsALook: pharmacist ? [] : [{ kind: "no_pharmacist", branch: { id: branch.id, name: branch.name }, since: null }],
        branches: b.data.branches.filter((x) => signedIn.user.branchIds.includes(x.id)).map((x) => ({ id: x.id, name: x.name, now: x.live ? "open" : "not_live" })),
        onboarding: { done: 9, total: 9 },
      },
    };
  });

  router.get("/notifications/summary", (ctx) => {
    requireSession(b, ctx);
    return { body: { todo: 0, urgent: 0, updates: 0 } };
  });

  router.get("/notifications", (ctx) => {
    requireSession(b, ctx);
    return { body: { items: [], total: 0 } };
  });

  router.get("/onboarding/me", (ctx) => {
    requireSession(b, ctx);
    return { body: { name: b.data.business.name, done: 9, total: 9, items: [] } };
  });
}
