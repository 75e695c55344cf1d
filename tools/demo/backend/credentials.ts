// Offline credentials: what lets a person sign in on this till with their PIN while the back end
// can't be reached. A compact signed token bound to one till (`dev`) and one person (`sub`),
// carrying their PIN verifier and licence date; the till reads the claims, and sends the token
// back with every offline sale it syncs so the back end knows who really sold.
import { ApiFailure } from "../lib/errors.ts";
import type { Router } from "../lib/http.ts";
import { signToken, verifyToken } from "../lib/tokens.ts";
import { requireSession } from "./auth.ts";
import type { Backend } from "./backend.ts";
import { requireDevice } from "./deviceTokens.ts";
import type { StaffMember, Till } from "./model.ts";

export interface CredentialClaims {
  dev: string;
  sub: string;
  pin: string;
  licenceValidTo?: string;
  iat: number;
  exp: number;
}

export function issueCredential(b: Backend, user: StaffMember, till: Till) {
  const now = b.now().getTime();
  const expiresAtMs = now + b.options.offlineCredentialDays * 86_400_000;
  const claims: CredentialClaims = {
    dev: till.id,
    sub: user.id,
    pin: user.pinVerifier,
    ...(user.pcnLicence ? { licenceValidTo: user.pcnLicence.validTo } : {}),
    iat: Math.floor(now / 1000),
    exp: Math.floor(expiresAtMs / 1000),
  };
  return {
    credential: signToken(b.keys, "credential", { ...claims }),
    expiresAt: new Date(expiresAtMs).toISOString(),
    userId: user.id,
    tillId: till.id,
  };
}

/**
 * Why a credential can't vouch for an offline operation, or null when it can: it must be ours,
 * for this person and this till, and still valid when the operation was made.
 */
export function credentialProblem(
  b: Backend,
  token: unknown,
  actingUserId: string,
  tillId: string,
  clientAt: string,
): string | null {
  if (typeof token !== "string") return "No offline sign-in was sent for the person who made this sale.";
  const claims = verifyToken(b.keys, "credential", token);
  if (!claims) return "The offline sign-in sent with this sale isn’t valid.";
  if (claims.sub !== actingUserId) return "The offline sign-in sent with this sale belongs to someone else.";
  if (claims.dev !== tillId) return "The offline sign-in sent with this sale was issued for another till.";
  if (typeof claims.exp !== "number" || Date.parse(clientAt) > claims.exp * 1000) {
    return "The offline sign-in had expired when this sale was made.";
  }
  if (!b.user(actingUserId)) return "The person who made this sale no longer has an account.";
  return null;
}

export function registerCredentialRoutes(router: Router, b: Backend): void {
  router.post("/session/offline-credential", (ctx) => {
    const { user } = requireSession(b, ctx);
    const { till } = requireDevice(b, ctx);
    if (!user.branchIds.includes(till.branchId)) {
      throw new ApiFailure(403, "not_at_this_branch", "This till is at a branch you don’t work at.");
    }
    return { body: issueCredential(b, user, till) };
  });
}
