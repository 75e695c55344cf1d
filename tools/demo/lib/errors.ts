// The one failure type of the demo back end. Every handler throws it (or lets a bug escape, which
// the HTTP layer turns into a generic 500); clients always receive `{code, message, details}`.

export class ApiFailure extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly details?: unknown,
  ) {
    super(message);
  }

  toBody(): { code: string; message: string; details?: unknown } {
    return this.details === undefined
      ? { code: this.code, message: this.message }
      : { code: this.code, message: this.message, details: this.details };
  }
}

export const unauthenticated = (details?: unknown) =>
  new ApiFailure(401, "unauthenticated", "Please sign in again.", details);

export const forbidden = (message = "Your role can’t do this. Ask your manager.") =>
  new ApiFailure(403, "forbidden", message);

export const notFound = (message: string) => new ApiFailure(404, "not_found", message);

export const conflict = (code: string, message: string, details?: unknown) =>
  new ApiFailure(409, code, message, details);

export const invalid = (field: string, problem: string) =>
  new ApiFailure(422, "validation_failed", `${field} ${problem}`, { field });
