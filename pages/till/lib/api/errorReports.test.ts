import { http, HttpResponse } from "msw";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { api, useFakeBackEnd } from "../test/backEnd";
import { createErrorReporter, type ErrorReporter } from "./errorReports";

const server = useFakeBackEnd();
let received: Array<Record<string, unknown>>;
let reporter: ErrorReporter;

beforeEach(() => {
  received = [];
  reporter = createErrorReporter();
  server.use(
    http.post(api("/client-errors"), async ({ request }) => {
      received.push((await request.json()) as Record<string, unknown>);
      return new HttpResponse(null, { status: 204 });
    }),
  );
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

describe("error reports", () => {
  it("sends the kind, message, stack, page path and release", async () => {
    const error = new Error("Cannot read properties of undefined");
    reporter.report("error", error);
    await settle();
    expect(received).toEqual([
      {
        kind: "error",
        message: "Cannot read properties of undefined",
        stack: error.stack?.slice(0, 4000),
        path: location.pathname,
        release: "desktop-production-0.1.0",
      },
    ]);
  });

  it.each([
    ["an empty message", ""],
    ["a ResizeObserver loop", "ResizeObserver loop completed with undelivered notifications."],
    ["Script error.", "script error."],
    ["Script error", "Script error"],
    ["a failed chunk", new Error("Loading chunk 42 failed.")],
  ])("sends nothing for %s", async (_name, value) => {
    reporter.report("error", value);
    await settle();
    expect(received).toEqual([]);
  });

  it("reports texts as they are, other values as JSON, and long texts cut", async () => {
    reporter.report("unhandledrejection", "x".repeat(600));
    reporter.report("unhandledrejection", { code: 7 });
    await settle();
    expect(received.map((report) => report.message)).toEqual(["x".repeat(500), '{"code":7}']);
  });

  it("sends each kind and message once, and 20 reports at most", async () => {
    reporter.report("error", "same");
    reporter.report("error", "same");
    reporter.report("unhandledrejection", "same");
    for (let n = 0; n < 30; n++) reporter.report("error", `fault ${n}`);
    await settle();
    expect(received).toHaveLength(20);
    expect(received.slice(0, 2).map((report) => report.kind)).toEqual(["error", "unhandledrejection"]);
  });

  it("sends nothing while the browser is offline", async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    reporter.report("error", new Error("while offline"));
    await settle();
    expect(received).toEqual([]);
  });

  it("drops a report that cannot be sent", async () => {
    server.use(http.post(api("/client-errors"), () => HttpResponse.error()));
    expect(() => reporter.report("error", new Error("lost"))).not.toThrow();
    await settle();
  });

  it("listens to the page's uncaught errors and rejections once installed", async () => {
    reporter.install(window);
    reporter.install(window);
    window.dispatchEvent(new ErrorEvent("error", { error: new Error("boom"), message: "Uncaught Error: boom" }));
    await settle();
    expect(received.map((report) => [report.kind, report.message])).toEqual([["error", "boom"]]);
  });
});
