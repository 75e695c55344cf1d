// Compact signed tokens (three base64url parts: header, claims, HMAC-SHA256 signature) and the
// keys they are signed with. One master secret is taken from DEMO_SECRET or made at start; each
// kind of token signs with its own key derived from it, so a token of one kind never passes as
// another.
import { createHmac, randomBytes, timingSafeEqual } from "node:crypto";

export type TokenKind = "access" | "refresh" | "credential" | "device" | "approval";

export class Keys {
  private readonly master: Buffer;

  constructor(secret?: string) {
    this.master = secret ? Buffer.from(secret, "utf8") : randomBytes(32);
  }

  key(kind: TokenKind): Buffer {
    return createHmac("sha256", this.master).update(`quorvia-demo:${kind}`).digest();
  }

  mac(kind: TokenKind, text: string): string {
    return createHmac("sha256", this.key(kind)).update(text).digest("base64url");
  }
}

const HEADER = base64url(JSON.stringify({ alg: "HS256", typ: "JWT" }));

export function base64url(text: string): string {
  return Buffer.from(text, "utf8").toString("base64url");
}

export function signToken(keys: Keys, kind: TokenKind, claims: Record<string, unknown>): string {
  const body = `${HEADER}.${base64url(JSON.stringify(claims))}`;
  return `${body}.${keys.mac(kind, body)}`;
}

/** The claims of a token signed by us for `kind`, or null. Expiry is the caller's business. */
export function verifyToken(keys: Keys, kind: TokenKind, token: unknown): Record<string, unknown> | null {
  if (typeof token !== "string" || token.length > 8192) return null;
  const parts = token.split(".");
  if (parts.length !== 3) return null;
  const [header, claims, signature] = parts as [string, string, string];
  if (!sameText(signature, keys.mac(kind, `${header}.${claims}`))) return null;
  try {
    const decoded: unknown = JSON.parse(Buffer.from(claims, "base64url").toString("utf8"));
    return typeof decoded === "object" && decoded !== null && !Array.isArray(decoded)
      ? (decoded as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

export function sameText(a: string, b: string): boolean {
  const left = Buffer.from(a);
  const right = Buffer.from(b);
  return left.length === right.length && timingSafeEqual(left, right);
}

export function randomId(prefix: string, bytes = 9): string {
  return `${prefix}_${randomBytes(bytes).toString("base64url").replace(/[-_]/g, "x")}`;
}
