// The control API for tests, on its own loopback port: take the PC "offline" and back by stopping
// and starting the hosted app and back-end listeners, reset the data, read what the back end
// received, and shut down. Not reachable from pages (no CORS), and never part of the back end.
import { ApiFailure } from "./lib/errors.ts";
import { apiRequestListener, Router } from "./lib/http.ts";
import type { EventFilter, RequestEventName } from "./lib/faults.ts";
import {
  integer,
  objectBody,
  oneOf,
  optionalBoolean,
  optionalInteger,
  optionalText,
  queryText,
  text,
  type Json,
} from "./lib/validate.ts";
import type { DemoHandle, ListenerPart } from "./demo.ts";

const PARTS = ["app", "api", "both"] as const;
const EVENTS = ["arrived", "held", "disconnected", "handled", "answered", "dropped", "failed", "abandoned"] as const;
/** Longest wait for a back-end request event. */
const MAX_WAIT_MS = 120_000;

export function controlListener(demo: DemoHandle, onShutdown: () => void, onBug: (e: unknown, m: string, p: string) => void) {
  const router = new Router();
  router.get("/status", () => ({ body: demo.status() }));
  router.post("/offline", async (ctx) => {
    const part = readPart(objectBody(await ctx.json()));
    await demo.goOffline(part);
    return { body: demo.status() };
  });
  router.post("/online", async (ctx) => {
    const part = readPart(objectBody(await ctx.json()));
    await demo.goOnline(part);
    return { body: demo.status() };
  });
  router.post("/reset", async (ctx) => {
    const body = objectBody(await ctx.json());
    await demo.reset({
      ...(body.products !== undefined ? { products: integer(body, "products", 1, 50_000) } : {}),
      ...(body.seed !== undefined ? { seed: integer(body, "seed", 0, 2 ** 31) } : {}),
      keepDevices: optionalBoolean(body, "keepDevices") ?? false,
    });
    return { body: demo.status() };
  });
  router.get("/received", () => ({ body: demo.received() }));
  router.post("/received/clear", () => {
    demo.clearReceived();
    return { status: 204 };
  });
  router.post("/expire-access", () => {
    demo.expireAccess();
    return { status: 204 };
  });
  router.get("/two-step-code", (ctx) => {
    const email = queryText(ctx.query, "email", 200);
    const code = demo.twoStepCode(email);
    if (!code) throw new ApiFailure(404, "not_found", "No account with two-step sign-in has that email.");
    return { body: { code } };
  });
  router.post("/stock", async (ctx) => {
    const body = objectBody(await ctx.json());
    demo.setStock(text(body, "branchId", { max: 80 }), text(body, "productId", { max: 80 }), integer(body, "units", 0, 10_000_000));
    return { status: 204 };
  });
  router.post("/shift", async (ctx) => {
    const body = objectBody(await ctx.json());
    const action = oneOf(body, "action", ["open", "close"] as const);
    demo.setShift(text(body, "tillId", { max: 80 }), action === "open" ? text(body, "userId", { max: 80 }) : null);
    return { status: 204 };
  });
  router.post("/branch-hours", async (ctx) => {
    const body = objectBody(await ctx.json());
    const clock = /^([01]\d|2[0-3]):[0-5]\d$/;
    const [opensAt, closesAt] = [text(body, "opensAt", { max: 5 }), text(body, "closesAt", { max: 5 })];
    if (!clock.test(opensAt) || !clock.test(closesAt)) throw new ApiFailure(422, "validation_failed", "Hours are HH:MM.");
    demo.setBranchHours(text(body, "branchId", { max: 80 }), opensAt, closesAt);
    return { status: 204 };
  });
  router.post("/clock", async (ctx) => {
    const body = objectBody(await ctx.json());
    demo.shiftClock((optionalInteger(body, "advanceSeconds", -10 * 365 * 86400, 10 * 365 * 86400) ?? 0) * 1000);
    return { body: { now: demo.backend.now().toISOString() } };
  });
  registerFaultRoutes(router, demo);
  router.get("/clashes", () => ({ body: demo.backend.data.clashes }));
  router.post("/shutdown", () => {
    setImmediate(onShutdown);
    return { status: 202, body: { stopping: true } };
  });
  return apiRequestListener({ router, allowedOrigin: () => "", bodyLimit: 64 * 1024, onBug });
}

function readPart(body: Record<string, unknown>): ListenerPart {
  return body.part === undefined ? "both" : oneOf(body, "part", PARTS);
}

/** Test faults on the back end's requests, and waiting for a request to reach a given point. */
function registerFaultRoutes(router: Router, demo: DemoHandle): void {
  router.post("/faults", async (ctx) => {
    const body = objectBody(await ctx.json());
    demo.faults.arm({
      method: oneOf(body, "method", ["GET", "POST"] as const),
      path: text(body, "path", { max: 200 }),
      when: oneOf(body, "when", ["before", "after"] as const),
      action: oneOf(body, "action", ["hold", "drop", "fail"] as const),
      times: optionalInteger(body, "times", 1, 100_000) ?? 1,
    });
    return { status: 204 };
  });
  router.post("/faults/release", () => ({ body: { released: demo.faults.release() } }));
  router.post("/faults/clear", () => {
    demo.faults.clear();
    return { status: 204 };
  });
  router.get("/faults/events", (ctx) => {
    const filter: EventFilter = {};
    for (const key of ["method", "path"] as const) {
      const value = ctx.query.get(key);
      if (value) filter[key] = value;
    }
    const event = ctx.query.get("event");
    if (event) filter.event = readEvent({ event });
    return { body: { events: demo.faults.matching(filter) } };
  });
  router.post("/faults/wait", async (ctx) => {
    const body = objectBody(await ctx.json());
    const method = optionalText(body, "method", { max: 10 });
    const filter: EventFilter = {
      ...(method ? { method } : {}),
      path: text(body, "path", { max: 200 }),
      event: readEvent(body),
    };
    const count = optionalInteger(body, "count", 1, 100_000) ?? 1;
    const events = await demo.faults.waitFor(filter, count, optionalInteger(body, "timeoutMs", 0, MAX_WAIT_MS) ?? 10_000);
    if (!events) {
      throw new ApiFailure(408, "timeout", `Fewer than ${count} ${filter.event} events of ${filter.path} came in time.`);
    }
    return { body: { events } };
  });
}

function readEvent(body: Json): RequestEventName {
  return oneOf(body, "event", EVENTS);
}
