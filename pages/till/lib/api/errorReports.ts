// Uncaught errors of a page, reported to the back end so that faults seen at counters reach the
// developers. Reports are few and plain by design: noise the browser makes on its own is left
// out, each fault is sent once per page, a page sends at most 20, and an offline page sends none.
import { releaseTag } from "../config";
import { pageApiBase } from "./apiBase";

export type ReportKind = "error" | "unhandledrejection";

const maxReports = 20;
const noise = [/resizeobserver loop/i, /^script error\.?$/i, /loading chunk \d+ failed/i];

function messageOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Error || (typeof value === "object" && value !== null && "message" in value)) {
    const { message, name } = value as { message?: unknown; name?: unknown };
    if (typeof message === "string" && message !== "") return message;
    if (typeof name === "string") return name;
  }
  try {
    return JSON.stringify(value) ?? "";
  } catch {
    return "";
  }
}

function stackOf(value: unknown): string | undefined {
  const stack = typeof value === "object" && value !== null ? (value as { stack?: unknown }).stack : undefined;
  return typeof stack === "string" && stack !== "" ? stack.slice(0, 4000) : undefined;
}

export interface ErrorReporter {
  report(kind: ReportKind, value: unknown): void;
  /** Listens for the page's uncaught errors and unhandled rejections. */
  install(target?: Window): void;
}

export function createErrorReporter(): ErrorReporter {
  const reported = new Set<string>();
  let sent = 0;
  let installed = false;

  function report(kind: ReportKind, value: unknown): void {
    const message = messageOf(value).slice(0, 500);
    if (message === "" || noise.some((pattern) => pattern.test(message))) return;
    const seenKey = `${kind}\n${message}`;
    if (reported.has(seenKey) || sent >= maxReports || !navigator.onLine) return;
    reported.add(seenKey);
    sent += 1;
    const body = {
      kind,
      message,
      stack: stackOf(value),
      path: location.pathname.slice(0, 300),
      release: releaseTag.slice(0, 60),
    };
    try {
      fetch(`${pageApiBase()}/client-errors`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(body),
        credentials: "omit",
        keepalive: true,
      }).catch(() => undefined);
    } catch {
      // a report that cannot be sent is dropped
    }
  }

  return {
    report,
    install(target = window) {
      if (installed) return;
      installed = true;
      target.addEventListener("error", (event) => report("error", event.error ?? event.message));
      target.addEventListener("unhandledrejection", (event) => report("unhandledrejection", event.reason));
    },
  };
}

const pageReporter = createErrorReporter();

export function installErrorReports(): void {
  pageReporter.install();
}
