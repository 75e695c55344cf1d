// The version prefix of device tokens issued by the back end when a PC is registered as a till.
// The back end and this check must agree; this module imports nothing so that a back end written
// in TypeScript (the demo server) can use the very same text.
export const deviceTokenPrefix = "qdt1.";

/** The till's id: the token's third dot-separated part, empty when there is none. */
export function tillIdOf(token: string): string {
  return token.split(".")[2] ?? "";
}
