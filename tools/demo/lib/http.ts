// Small HTTP plumbing for the demo back end: a route table with path parameters, JSON bodies with
// a size limit, cookies, CORS for the one allowed page origin, and the error answer shape.
import type { IncomingMessage, ServerResponse } from "node:http";
import { ApiFailure } from "./errors.ts";
import type { FaultAction, FaultPlan, RequestEventName } from "./faults.ts";

export interface Answer {
  status?: number;
  body?: unknown;
  headers?: Record<string, string | string[]>;
}

export interface Cookie {
  name: string;
  value: string;
  /** Seconds; absent makes a browser-session cookie, 0 deletes it. */
  maxAge?: number;
}

export class RequestContext {
  readonly cookies: Record<string, string>;
  readonly outgoingCookies: Cookie[] = [];
  params: Record<string, string> = {};

  constructor(
    readonly req: IncomingMessage,
    readonly method: string,
    readonly path: string,
    readonly query: URLSearchParams,
    private readonly bodyLimit: number,
  ) {
    this.cookies = parseCookies(req.headers.cookie);
  }

  header(name: string): string | undefined {
    const value = this.req.headers[name.toLowerCase()];
    return Array.isArray(value) ? value[0] : value;
  }

  setCookie(cookie: Cookie): void {
    this.outgoingCookies.push(cookie);
  }

  private bodyPromise?: Promise<unknown>;

  /** The parsed JSON body, or undefined when the request has none. */
  json(): Promise<unknown> {
    this.bodyPromise ??= readJson(this.req, this.bodyLimit);
    return this.bodyPromise;
  }
}

export type Handler = (ctx: RequestContext) => Promise<Answer | void> | Answer | void;

interface Route {
  method: string;
  pattern: RegExp;
  names: string[];
  handler: Handler;
}

export class Router {
  private readonly routes: Route[] = [];

  add(method: string, path: string, handler: Handler): this {
    const names: string[] = [];
    const source = path
      .split("/")
      .map((part) => {
        if (!part.startsWith(":")) return part.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
        names.push(part.slice(1));
        return "([^/]+)";
      })
      .join("/");
    this.routes.push({ method, pattern: new RegExp(`^${source}/?$`), names, handler });
    return this;
  }

  get(path: string, handler: Handler): this {
    return this.add("GET", path, handler);
  }

  post(path: string, handler: Handler): this {
    return this.add("POST", path, handler);
  }

  /** The handler for a request, with its path parameters; a failure when none fits. */
  match(method: string, path: string): { handler: Handler; params: Record<string, string> } {
    let pathMatched = false;
    for (const route of this.routes) {
      const found = route.pattern.exec(path);
      if (!found) continue;
      pathMatched = true;
      if (route.method !== method) continue;
      const params: Record<string, string> = {};
      route.names.forEach((name, i) => {
        params[name] = decodeParam(found[i + 1] ?? "");
      });
      return { handler: route.handler, params };
    }
    if (pathMatched) throw new ApiFailure(405, "method_not_allowed", `${method} is not allowed on ${path}.`);
    throw new ApiFailure(404, "not_found", `There is nothing at ${path} on this server.`);
  }
}

function decodeParam(raw: string): string {
  try {
    return decodeURIComponent(raw);
  } catch {
    throw new ApiFailure(400, "bad_request", "The address is not properly encoded.");
  }
}

export interface ApiServerOptions {
  router: Router;
  /** The page origin allowed to call with credentials (the hosted app); nobody else gets CORS. */
  allowedOrigin: () => string;
  bodyLimit: number;
  /** Called for failures that are bugs, not answers; never given request bodies or secrets. */
  onBug?: (error: unknown, method: string, path: string) => void;
  /** Test faults armed through the control API; none on the control API itself. */
  faults?: FaultPlan;
}

const ALLOWED_HEADERS = "Accept, Content-Type, X-Device-Token, Idempotency-Key, Authorization";

/** A node:http request listener that runs the route table and always answers JSON. */
export function apiRequestListener(options: ApiServerOptions) {
  return (req: IncomingMessage, res: ServerResponse): void => {
    void handle(options, req, res);
  };
}

async function handle(options: ApiServerOptions, req: IncomingMessage, res: ServerResponse): Promise<void> {
  const method = req.method ?? "GET";
  let path = "/";
  const corsHeaders = cors(req, options.allowedOrigin());
  let fault: FaultRun | undefined;
  try {
    const url = new URL(req.url ?? "/", "http://localhost");
    path = url.pathname;
    if (method === "OPTIONS") {
      send(res, corsHeaders ? 204 : 403, undefined, { ...corsHeaders, ...preflightHeaders(corsHeaders) });
      return;
    }
    fault = options.faults ? new FaultRun(options.faults, res, method, path, corsHeaders ?? {}) : undefined;
    if (fault && !(await fault.before())) return;
    const ctx = new RequestContext(req, method, path, url.searchParams, options.bodyLimit);
    const { handler, params } = options.router.match(method, path);
    ctx.params = params;
    const answer = (await handler(ctx)) ?? {};
    if (fault && !(await fault.after())) return;
    const headers: Record<string, string | string[]> = { ...corsHeaders, ...answer.headers };
    if (ctx.outgoingCookies.length) headers["Set-Cookie"] = ctx.outgoingCookies.map(serialiseCookie);
    const status = answer.status ?? (answer.body === undefined ? 204 : 200);
    send(res, status, answer.body, headers);
    fault?.answered(status);
  } catch (error) {
    if (error instanceof ApiFailure) {
      send(res, error.status, error.toBody(), corsHeaders ?? {});
      fault?.answered(error.status);
      return;
    }
    options.onBug?.(error, method, path);
    send(res, 500, SERVER_ERROR, corsHeaders ?? {});
    fault?.answered(500);
  }
}

const SERVER_ERROR = { code: "server_error", message: "Something went wrong on the demo server. Try again." };

/** One request's way past the armed test faults, with its events in the plan's log. */
class FaultRun {
  private readonly request: number;
  private clientGone = false;
  private holding = false;

  constructor(
    private readonly plan: FaultPlan,
    private readonly res: ServerResponse,
    private readonly method: string,
    private readonly path: string,
    private readonly corsHeaders: Record<string, string>,
  ) {
    this.request = plan.arrive(method, path);
    res.once("close", () => {
      this.clientGone = !res.writableFinished;
      if (this.clientGone && this.holding) this.note("disconnected");
    });
  }

  /** False when the request must not be handled. */
  async before(): Promise<boolean> {
    const action = this.plan.take(this.method, this.path, "before");
    return action ? this.apply(action) : true;
  }

  /** False when the answer must not be sent. */
  after(): Promise<boolean> {
    this.note("handled");
    const action = this.plan.take(this.method, this.path, "after");
    return action ? this.apply(action) : Promise.resolve(true);
  }

  answered(status: number): void {
    this.note("answered", status);
  }

  private async apply(action: FaultAction): Promise<boolean> {
    if (action === "drop") {
      this.res.destroy();
      this.note("dropped");
      return false;
    }
    if (action === "fail") {
      send(this.res, 500, SERVER_ERROR, this.corsHeaders);
      this.note("failed", 500);
      return false;
    }
    this.note("held");
    this.holding = true;
    await this.plan.hold();
    this.holding = false;
    if (!this.clientGone) return true;
    this.note("abandoned");
    return false;
  }

  private note(event: Exclude<RequestEventName, "arrived">, status?: number): void {
    this.plan.record(this.request, this.method, this.path, event, status);
  }
}

function cors(req: IncomingMessage, allowedOrigin: string): Record<string, string> | undefined {
  const origin = req.headers.origin;
  if (!origin || origin !== allowedOrigin) return undefined;
  return {
    "Access-Control-Allow-Origin": origin,
    "Access-Control-Allow-Credentials": "true",
    "Access-Control-Expose-Headers": "Content-Disposition",
    Vary: "Origin",
  };
}

function preflightHeaders(corsHeaders: Record<string, string> | undefined): Record<string, string> {
  if (!corsHeaders) return {};
  return {
    "Access-Control-Allow-Methods": "GET, POST, PUT, PATCH, DELETE",
    "Access-Control-Allow-Headers": ALLOWED_HEADERS,
    "Access-Control-Max-Age": "600",
  };
}

export function send(
  res: ServerResponse,
  status: number,
  body: unknown,
  headers: Record<string, string | string[]> = {},
): void {
  if (res.headersSent) {
    res.end();
    return;
  }
  const text = body === undefined || status === 204 ? "" : JSON.stringify(body);
  res.writeHead(status, {
    ...headers,
    "Cache-Control": "no-store",
    ...(text ? { "Content-Type": "application/json; charset=utf-8" } : {}),
    "Content-Length": Buffer.byteLength(text),
  });
  res.end(text);
}

function readJson(req: IncomingMessage, limit: number): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    let failed = false;
    req.on("data", (chunk: Buffer) => {
      if (failed) return;
      size += chunk.length;
      if (size > limit) {
        failed = true;
        const mib = Math.round((limit / (1024 * 1024)) * 10) / 10;
        reject(new ApiFailure(413, "too_large", `The request is larger than ${mib} MiB, the most this server takes. Send less at once.`, { maxBytes: limit }));
        return;
      }
      chunks.push(chunk);
    });
    req.on("error", () => {
      if (!failed) reject(new ApiFailure(400, "bad_request", "The request could not be read."));
      failed = true;
    });
    req.on("end", () => {
      if (failed) return;
      const text = Buffer.concat(chunks).toString("utf8");
      if (text.trim() === "") {
        resolve(undefined);
        return;
      }
      try {
        resolve(JSON.parse(text));
      } catch {
        reject(new ApiFailure(400, "bad_json", "The request body is not valid JSON."));
      }
    });
  });
}

export function parseCookies(header: string | undefined): Record<string, string> {
  const cookies: Record<string, string> = {};
  if (!header) return cookies;
  for (const part of header.split(";")) {
    const eq = part.indexOf("=");
    if (eq <= 0) continue;
    const name = part.slice(0, eq).trim();
    const value = part.slice(eq + 1).trim();
    if (!(name in cookies)) cookies[name] = value;
  }
  return cookies;
}

function serialiseCookie(cookie: Cookie): string {
  // Lax is enough: the hosted app (port 3000) and the back end (port 3001) are the same site,
  // so the pages' credentialed fetches carry the cookies; other sites' pages never do.
  const parts = [`${cookie.name}=${cookie.value}`, "Path=/", "HttpOnly", "SameSite=Lax"];
  if (cookie.maxAge !== undefined) parts.push(`Max-Age=${cookie.maxAge}`);
  return parts.join("; ");
}
