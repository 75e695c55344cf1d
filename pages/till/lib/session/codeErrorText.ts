// What a person sees when an authenticator code is not accepted.
import { ApiError, actionFailedText } from "../api/ApiError";

export function codeErrorText(error: unknown): string {
  if (!(error instanceof ApiError)) return error instanceof Error ? error.message : actionFailedText;
  if (error.code === "locked") return "Too many attempts. Try again in 15 minutes.";
  if (error.code === "invalid_code") {
    const left = (error.details as { attemptsLeft?: unknown } | undefined)?.attemptsLeft;
    if (typeof left !== "number") return "Incorrect code.";
    return `Incorrect code. ${left} ${left === 1 ? "attempt" : "attempts"} remaining.`;
  }
  return error.message;
}
