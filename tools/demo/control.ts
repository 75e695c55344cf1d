// The control API for tests, on its own loopback port: take the PC "offline" and back by stopping
// and starting the hosted app and back-end listeners, reset the data, read what the back end
// received, and shut down. Not reachable from pages (no CORS), and never part of the back end.
import { ApiFailure } from "./lib/errors.ts";
import { apiRequestListener, Router } from "./lib/http.ts";
import { integer, objectBody, oneOf, optionalBoolean, optionalInteger, queryText, text } from "./lib/validate.ts";
import type { DemoHandle, ListenerPart } from "./demo.ts";

const PARTS = ["app", "api", "both"] as const;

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
  router.post("/clock", async (ctx) => {
    const body = objectBody(await ctx.json());
    demo.shiftClock((optionalInteger(body, "advanceSeconds", -10 * 365 * 86400, 10 * 365 * 86400) ?? 0) * 1000);
    return { body: { now: demo.backend.now().toISOString() } };
  });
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
