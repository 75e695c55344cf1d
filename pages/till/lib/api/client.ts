// Every call from the till pages to the back end goes through `request`: standard headers, the
// device token, one shared sign-in refresh on 401, the step-up when the back end asks for it, and
// one error type whose code says what happened ("offline": the back end was never reached).
import { deviceRecord } from "../device/deviceRecord";
import {
  ApiError,
  actionFailedText,
  fileRefusedText,
  genericFailureText,
  offlineError,
  signInAgainText,
} from "./ApiError";
import { pageApiBase } from "./apiBase";
import { runStepUp } from "./stepUp";
import type { ErrorAnswer } from "./types";

/** Sent on the window when the back end says the person is not (or no longer) on duty. */
export const notOnDutyEvent = "quorvia:not-on-duty";

export type QueryValue = string | number | boolean | undefined;

/**
 * How long one exchange with the back end may take, answer included. A request that outlasts it
 * counts as never answered ("offline"), so no screen waits for ever: the payment page then keeps
 * the sale on this till under the same id, and the back end recognises it if it did arrive.
 */
export const requestTimeoutMs = 20_000;

export interface RequestOptions {
  method?: string;
  query?: Record<string, QueryValue>;
  body?: unknown;
  /** A raw body with its media type, sent instead of JSON. */
  file?: { type: string; data: BodyInit };
  /** Send this PC's device token. */
  device?: boolean;
  idempotencyKey?: string;
  bearer?: string;
  noRefresh?: boolean;
  noStepUp?: boolean;
  /** Time limit of each exchange; `requestTimeoutMs` when not given. */
  timeoutMs?: number;
}

interface Answer {
  status: number;
  text: string;
  headers: Headers;
}

function addressOf(path: string, query: RequestOptions["query"]): string {
  const address = new URL(pageApiBase() + path);
  for (const [name, value] of Object.entries(query ?? {})) {
    if (value === undefined || value === "") continue;
    address.searchParams.append(name, String(value));
  }
  return address.toString();
}

function headersOf(options: RequestOptions): Headers {
  const headers = new Headers({ Accept: "application/json" });
  if (options.file) headers.set("Content-Type", options.file.type);
  else if (options.body !== undefined) headers.set("Content-Type", "application/json");
  if (options.device) {
    const token = deviceRecord.current().token;
    if (token) headers.set("X-Device-Token", token);
  }
  if (options.idempotencyKey) headers.set("Idempotency-Key", options.idempotencyKey);
  if (options.bearer) headers.set("Authorization", `Bearer ${options.bearer}`);
  return headers;
}

/**
 * Runs `exchange`, failing once `timeoutMs` has passed: the signal aborts the request, and the
 * wait ends then even where an abort does not reach a half-read answer.
 */
async function withTimeLimit<T>(timeoutMs: number, exchange: (signal: AbortSignal) => Promise<T>): Promise<T> {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      controller.abort();
      reject(new Error("The back end did not answer in time."));
    }, timeoutMs);
  });
  try {
    return await Promise.race([exchange(controller.signal), expired]);
  } finally {
    clearTimeout(timer);
  }
}

/**
 * One exchange with the back end; any failure to send or to receive the whole answer within the
 * time limit is "offline".
 */
async function send(path: string, options: RequestOptions): Promise<Answer> {
  try {
    return await withTimeLimit(options.timeoutMs ?? requestTimeoutMs, async (signal) => {
      const response = await fetch(addressOf(path, options.query), {
        method: options.method ?? "GET",
        headers: headersOf(options),
        body: options.file ? options.file.data : options.body !== undefined ? JSON.stringify(options.body) : undefined,
        credentials: "include",
        signal,
      });
      return { status: response.status, text: await response.text(), headers: response.headers };
    });
  } catch {
    throw offlineError();
  }
}

const isSuccess = (status: number) => status >= 200 && status < 300;

function errorAnswerOf(text: string): ErrorAnswer | undefined {
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value === "object" && value !== null && typeof (value as ErrorAnswer).code === "string") {
      return value as ErrorAnswer;
    }
  } catch {
    // not an error answer
  }
  return undefined;
}

type RefreshOutcome = { renewed: true } | { renewed: false; details?: unknown };
let refreshing: Promise<RefreshOutcome> | null = null;

async function refreshOnce(): Promise<RefreshOutcome> {
  try {
    return await withTimeLimit(requestTimeoutMs, async (signal) => {
      const response = await fetch(`${pageApiBase()}/auth/refresh`, {
        method: "POST",
        headers: { Accept: "application/json" },
        credentials: "include",
        signal,
      });
      if (response.ok) return { renewed: true } as const;
      return { renewed: false, details: errorAnswerOf(await response.text())?.details } as const;
    });
  } catch {
    return { renewed: false };
  }
}

/** One refresh at a time: every call that meets a 401 meanwhile waits for the same one. */
function refreshSignIn(): Promise<RefreshOutcome> {
  refreshing ??= refreshOnce().finally(() => {
    refreshing = null;
  });
  return refreshing;
}

async function sendKeepingSignedIn(path: string, options: RequestOptions): Promise<Answer> {
  const first = await send(path, options);
  if (first.status !== 401 || options.noRefresh) return first;
  const outcome = await refreshSignIn();
  if (outcome.renewed) return send(path, options);
  if (outcome.details !== undefined && outcome.details !== null) {
    throw new ApiError("unauthenticated", signInAgainText, outcome.details);
  }
  return first;
}

function bodyOf<T>(answer: Answer): T {
  if (answer.status === 204 || answer.text === "") return undefined as T;
  try {
    return JSON.parse(answer.text) as T;
  } catch {
    throw new ApiError("server", genericFailureText);
  }
}

const statusCode = (status: number) => (status >= 500 ? "server" : "bad_request");

function failureOf(status: number, error: ErrorAnswer | undefined): ApiError {
  if (error) return new ApiError(error.code, error.message || actionFailedText, error.details);
  return new ApiError(statusCode(status), genericFailureText);
}

export async function request<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
  let answer = await sendKeepingSignedIn(path, options);
  if (isSuccess(answer.status)) return bodyOf<T>(answer);
  let error = errorAnswerOf(answer.text);
  if (error?.code === "step_up_required" && !options.noStepUp && (await runStepUp())) {
    answer = await send(path, options);
    if (isSuccess(answer.status)) return bodyOf<T>(answer);
    error = errorAnswerOf(answer.text);
  }
  if (error?.code === "not_on_duty") window.dispatchEvent(new Event(notOnDutyEvent));
  throw failureOf(answer.status, error);
}

function fileNameOf(disposition: string | null): string {
  const match = /filename\*?=(?:UTF-8'')?"?([^";]+)"?/i.exec(disposition ?? "");
  if (!match?.[1]) return "export.csv";
  try {
    return decodeURIComponent(match[1]);
  } catch {
    return match[1];
  }
}

/** Like `request`, for answers that are files to save (exports). */
export async function download(path: string, options: RequestOptions = {}): Promise<{ text: string; fileName: string }> {
  const answer = await sendKeepingSignedIn(path, options);
  if (!isSuccess(answer.status)) {
    const error = errorAnswerOf(answer.text);
    throw new ApiError(error?.code ?? statusCode(answer.status), error?.message || genericFailureText, error?.details);
  }
  return { text: answer.text, fileName: fileNameOf(answer.headers.get("Content-Disposition")) };
}

const uploadTimeoutMs = 300_000;

/**
 * Sends a file to an address the back end handed out (a storage upload address); nothing of the
 * till's own (cookies, device token) goes with it. XHR rather than fetch for upload progress.
 */
export function upload(
  url: string,
  fields: Record<string, string>,
  file: Blob,
  onProgress?: (fraction: number) => void,
): Promise<void> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open("POST", url);
    // A file of up to 10 MB on a slow line: far longer than a request, but never for ever.
    xhr.timeout = uploadTimeoutMs;
    if (onProgress) {
      xhr.upload.onprogress = (event) => {
        if (event.lengthComputable && event.total > 0) onProgress(event.loaded / event.total);
      };
    }
    xhr.onload = () => (isSuccess(xhr.status) ? resolve() : reject(new ApiError("validation_failed", fileRefusedText)));
    xhr.onerror = () => reject(offlineError());
    xhr.onabort = () => reject(offlineError());
    xhr.ontimeout = () => reject(offlineError());
    const form = new FormData();
    for (const [name, value] of Object.entries(fields)) form.append(name, value);
    form.append("file", file);
    xhr.send(form);
  });
}
