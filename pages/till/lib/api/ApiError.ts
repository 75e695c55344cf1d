// The one error type of every back-end call. Screens branch on `code` ("offline" above all:
// the call never reached the back end, so the till falls back to its offline data) and show
// `message` otherwise.

export const genericFailureText = "An unexpected error occurred. Try again; if it persists, contact support.";
export const actionFailedText = "Action failed. Try again.";
export const offlineText = "No internet connection";
export const signInAgainText = "Please sign in again.";
export const fileRefusedText = "The file was refused. Check it is a PDF, JPEG or PNG under 10 MB.";

export class ApiError extends Error {
  readonly code: string;
  readonly details?: unknown;

  constructor(code: string, message: string, details?: unknown) {
    super(message);
    this.name = "ApiError";
    this.code = code;
    if (details !== undefined) this.details = details;
  }
}

export const isApiError = (value: unknown): value is ApiError => value instanceof ApiError;

/** What a failure says to staff: its own message, or "Action failed. Try again." when it has none. */
export function failureMessage(failure: unknown): string {
  const message = (failure as { message?: unknown } | null)?.message;
  return typeof message === "string" && message ? message : actionFailedText;
}

export function offlineError(): ApiError {
  return new ApiError("offline", offlineText);
}
