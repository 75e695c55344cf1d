import { delay, http, HttpResponse } from "msw";
import { afterEach, describe, expect, it, vi } from "vitest";
import { deviceRecord } from "../device/deviceRecord";
import { api, useFakeBackEnd } from "../test/backEnd";
import { ApiError } from "./ApiError";
import { download, notOnDutyEvent, request, requestTimeoutMs } from "./client";
import { setStepUpHandler } from "./stepUp";

const server = useFakeBackEnd();
const failureOf = (promise: Promise<unknown>) => promise.then(() => expect.fail("no failure"), (error: unknown) => error);

afterEach(() => setStepUpHandler(null));

describe("request", () => {
  it("leaves out empty query members and keeps 0", async () => {
    let seen = "";
    server.use(http.get(api("/patients"), ({ request: req }) => ((seen = new URL(req.url).search), HttpResponse.json([]))));
    await request("/patients", { query: { tab: "", page: 0, search: undefined, pageSize: 25 } });
    expect(seen).toBe("?page=0&pageSize=25");
  });

  it("sends the standard headers, the device token when asked, and cookies", async () => {
    await deviceRecord.set({ token: "qdt1.abc.till-9", branchId: "b1", branchName: "", tillName: "" });
    let headers = new Headers();
    server.use(http.post(api("/sales"), ({ request: req }) => ((headers = req.headers), HttpResponse.json({}))));
    await request("/sales", { method: "POST", body: { a: 1 }, device: true, idempotencyKey: "op-1", bearer: "t0k" });
    expect(Object.fromEntries(headers)).toMatchObject({
      accept: "application/json",
      "content-type": "application/json",
      "x-device-token": "qdt1.abc.till-9",
      "idempotency-key": "op-1",
      authorization: "Bearer t0k",
    });
  });

  it.each([
    ["an empty body", () => new HttpResponse("", { status: 200 })],
    ["204", () => new HttpResponse(null, { status: 204 })],
  ])("gives nothing for %s", async (_name, answer) => {
    server.use(http.get(api("/session"), answer));
    expect(await request("/session")).toBeUndefined();
  });

  it("reports a network failure as offline", async () => {
    server.use(http.get(api("/session"), () => HttpResponse.error()));
    const failure = await failureOf(request("/session"));
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ code: "offline", message: "No internet connection" });
  });

  describe("time limit", () => {
    afterEach(() => vi.useRealTimers());
    const endless = () => new ReadableStream({ start: (controller) => controller.enqueue(new TextEncoder().encode('{"receiptNumber":')) });
    it.each([
      ["never answers", async () => (await delay("infinite"), HttpResponse.json({}))],
      ["never finishes its answer", () => new HttpResponse(endless(), { status: 201, headers: { "Content-Type": "application/json" } })],
    ])("a back end that %s counts as offline once the limit has passed", async (_name, answer) => {
      vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
      server.use(http.post(api("/sales"), answer));
      let settled = false;
      const failure = failureOf(request("/sales", { method: "POST", body: {} })).finally(() => (settled = true));
      await vi.advanceTimersByTimeAsync(requestTimeoutMs - 100);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(100);
      expect(await failure).toMatchObject({ code: "offline", message: "No internet connection" });
    });
  });

  it.each([
    [{ code: "out_of_stock", message: "Only 2 left.", details: { available: 2 } }, 409, { code: "out_of_stock", message: "Only 2 left.", details: { available: 2 } }],
    [{ code: "locked" }, 423, { code: "locked", message: "Action failed. Try again." }],
    ["<html>oops</html>", 502, { code: "server", message: "An unexpected error occurred. Try again; if it persists, contact support." }],
    ["", 404, { code: "bad_request", message: "An unexpected error occurred. Try again; if it persists, contact support." }],
  ])("maps the error answer %j (%i)", async (answer, status, expected) => {
    const body = typeof answer === "string" ? answer : JSON.stringify(answer);
    server.use(http.get(api("/quick-add"), () => new HttpResponse(body, { status })));
    expect(await failureOf(request("/quick-add"))).toMatchObject(expected);
  });

  it("sends the not-on-duty window event", async () => {
    const heard = vi.fn();
    window.addEventListener(notOnDutyEvent, heard);
    server.use(http.post(api("/sales"), () => HttpResponse.json({ code: "not_on_duty", message: "Sign on first." }, { status: 403 })));
    await failureOf(request("/sales", { method: "POST", body: {} }));
    window.removeEventListener(notOnDutyEvent, heard);
    expect(heard).toHaveBeenCalledTimes(1);
  });
});

describe("keeping the person signed in", () => {
  it("refreshes once for two calls answered 401 together, then repeats both", async () => {
    let refreshes = 0;
    let renewed = false;
    const calls = { session: 0, shift: 0 };
    server.use(
      http.post(api("/auth/refresh"), async () => {
        refreshes += 1;
        await delay(20);
        renewed = true;
        return new HttpResponse(null, { status: 204 });
      }),
      http.get(api("/session"), () => (calls.session++, renewed ? HttpResponse.json({ who: "me" }) : new HttpResponse(null, { status: 401 }))),
      http.get(api("/tills/current/shift"), () => (calls.shift++, renewed ? HttpResponse.json({ floatKobo: 0 }) : new HttpResponse(null, { status: 401 }))),
    );
    const answers = await Promise.all([request("/session"), request("/tills/current/shift")]);
    expect(answers).toEqual([{ who: "me" }, { floatKobo: 0 }]);
    expect(refreshes).toBe(1);
    expect(calls).toEqual({ session: 2, shift: 2 });
  });

  it.each([
    [
      "with details ends the sign-in",
      { code: "unauthenticated", details: { reason: "idle" } },
      { code: "unauthenticated", message: "Please sign in again.", details: { reason: "idle" } },
    ],
    [
      "without details gives the call's own 401 answer",
      { code: "session_expired" },
      { code: "signed_out", message: "You were signed out." },
    ],
  ])("a refused refresh %s", async (_name, refreshAnswer, expected) => {
    server.use(
      http.post(api("/auth/refresh"), () => HttpResponse.json(refreshAnswer, { status: 401 })),
      http.get(api("/session"), () => HttpResponse.json({ code: "signed_out", message: "You were signed out." }, { status: 401 })),
    );
    expect(await failureOf(request("/session"))).toMatchObject(expected);
  });

  it("a refused refresh and a 401 without an error answer give bad_request", async () => {
    server.use(
      http.post(api("/auth/refresh"), () => new HttpResponse(null, { status: 401 })),
      http.get(api("/session"), () => new HttpResponse(null, { status: 401 })),
    );
    expect(await failureOf(request("/session"))).toMatchObject({ code: "bad_request" });
  });

  it("does not refresh for a call with noRefresh", async () => {
    const refresh = vi.fn(() => new HttpResponse(null, { status: 204 }));
    server.use(
      http.post(api("/auth/refresh"), refresh),
      http.post(api("/auth/sign-in"), () => HttpResponse.json({ code: "invalid_credentials", message: "Wrong password." }, { status: 401 })),
    );
    const failure = await failureOf(request("/auth/sign-in", { method: "POST", body: {}, noRefresh: true }));
    expect(failure).toMatchObject({ code: "invalid_credentials", message: "Wrong password." });
    expect(refresh).not.toHaveBeenCalled();
  });
});

describe("step-up", () => {
  const stepUpRequired = { code: "step_up_required", message: "Enter your code." };

  it("gives the first step_up_required error when the person cancels", async () => {
    let calls = 0;
    setStepUpHandler(async () => false);
    server.use(http.post(api("/approvals"), () => (calls++, HttpResponse.json(stepUpRequired, { status: 403 }))));
    expect(await failureOf(request("/approvals", { method: "POST", body: {} }))).toMatchObject(stepUpRequired);
    expect(calls).toBe(1);
  });

  it("repeats the call once after the person confirmed, sharing one ask between calls", async () => {
    let confirmed = false;
    const handler = vi.fn(async () => {
      await delay(10);
      confirmed = true;
      return true;
    });
    setStepUpHandler(handler);
    server.use(
      http.post(api("/approvals"), () => (confirmed ? HttpResponse.json({ ok: 1 }) : HttpResponse.json(stepUpRequired, { status: 403 }))),
    );
    const answers = await Promise.all([
      request("/approvals", { method: "POST", body: {} }),
      request("/approvals", { method: "POST", body: {} }),
    ]);
    expect(answers).toEqual([{ ok: 1 }, { ok: 1 }]);
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it("is not asked for with noStepUp or without a handler", async () => {
    const handler = vi.fn(async () => true);
    server.use(http.post(api("/approvals"), () => HttpResponse.json(stepUpRequired, { status: 403 })));
    expect(await failureOf(request("/approvals", { method: "POST", noStepUp: true }))).toMatchObject(stepUpRequired);
    setStepUpHandler(handler);
    await failureOf(request("/approvals", { method: "POST", noStepUp: true }));
    expect(handler).not.toHaveBeenCalled();
    setStepUpHandler(null);
    expect(await failureOf(request("/approvals", { method: "POST" }))).toMatchObject(stepUpRequired);
  });
});

describe("download", () => {
  it.each([
    ['attachment; filename="sales-2025-03.csv"', "sales-2025-03.csv"],
    [null, "export.csv"],
  ])("takes the file name from %j", async (disposition, fileName) => {
    const headers: Record<string, string> = disposition ? { "Content-Disposition": disposition } : {};
    server.use(http.get(api("/exports/sales"), () => new HttpResponse("a,b\n1,2\n", { headers })));
    expect(await download("/exports/sales")).toEqual({ text: "a,b\n1,2\n", fileName });
  });

  it("fails with the generic text even when the error answer has a code", async () => {
    server.use(http.get(api("/exports/sales"), () => HttpResponse.json({ code: "too_large" }, { status: 413 })));
    expect(await failureOf(download("/exports/sales"))).toMatchObject({
      code: "too_large",
      message: "An unexpected error occurred. Try again; if it persists, contact support.",
    });
  });
});
