// The claims of a compact signed token (header.payload.signature): the payload, base64url-decoded.
// The till does not check the signature; it only lists people and checks PINs with the claims,
// and hands the token itself back to the back end, which does check it.
import type { CredentialClaims } from "../api/types";

export function decodeClaims(token: string): CredentialClaims {
  const payload = token.split(".")[1];
  if (!payload) throw new Error("The token has no claims part.");
  const base64 = payload.replace(/-/g, "+").replace(/_/g, "/");
  const padded = base64 + "=".repeat((4 - (base64.length % 4)) % 4);
  const bytes = Uint8Array.from(atob(padded), (char) => char.charCodeAt(0));
  const claims: unknown = JSON.parse(new TextDecoder().decode(bytes));
  if (typeof claims !== "object" || claims === null || Array.isArray(claims)) throw new Error("The claims are not an object.");
  return claims as CredentialClaims;
}
