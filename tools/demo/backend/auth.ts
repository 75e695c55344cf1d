// Cookie sessions. Signing in sets two HttpOnly cookies: a short-lived access token (so the pages'
// 401 → /auth/refresh path really runs) and a refresh token that names the server-side session.
// A session ended on the server (sign-out, switch of user, removal of the device, a reset of the
// demo) refuses refresh with `details.reason`, which is how the pages learn why they were signed out.
import { ApiFailure, unauthenticated } from "../lib/errors.ts";
import type { RequestContext, Router } from "../lib/http.ts";
import { randomId, signToken, verifyToken } from "../lib/tokens.ts";
import { objectBody, optionalBoolean, optionalText, text } from "../lib/validate.ts";
import { Backend } from "./backend.ts";
import { findDevice, requireDevice } from "./deviceTokens.ts";
import type { Session, StaffMember } from "./model.ts";
import { verifyPassword, verifyPin } from "./secrets.ts";
import { totpMatches } from "./two-step.ts";

export const ACCESS_COOKIE = "quorvia_access";
export const REFRESH_COOKIE = "quorvia_refresh";

const MAX_ATTEMPTS = 5;
const LOCK_MINUTES = 15;
const PHARMACIST_ROLES = ["pharmacist", "superintendent", "hospital_pharmacist"];

export interface SignedIn {
  session: Session;
  user: StaffMember;
}

/** The signed-in person of a request, or the 401 that makes the pages refresh. */
export function requireSession(b: Backend, ctx: RequestContext): SignedIn {
  const claims = verifyToken(b.keys, "access", ctx.cookies[ACCESS_COOKIE]);
  if (!claims || typeof claims.sid !== "string" || typeof claims.exp !== "number") throw unauthenticated();
  if (claims.exp * 1000 <= b.now().getTime() || claims.gen !== b.accessGeneration) throw unauthenticated();
  const session = b.data.sessions.get(claims.sid);
  const user = session && b.user(session.userId);
  if (!session || session.endedReason || !user) throw unauthenticated();
  user.lastActiveAt = b.now().toISOString();
  return { session, user };
}

export function sessionView(b: Backend, session: Session) {
  const user = b.user(session.userId)!;
  const branch = b.findBranch(session.branchId);
  return {
    user: {
      id: user.id,
      name: user.name,
      initials: user.initials,
      email: user.email,
      role: user.role,
      roleLabel: user.roleLabel,
      branchIds: [...user.branchIds],
      ...(user.pcnLicence ? { pcnLicence: { ...user.pcnLicence } } : {}),
    },
    ...(branch
      ? {
          branch: {
            id: branch.id,
            name: branch.name,
            kind: branch.kind,
            live: branch.live,
            pharmacistOnDuty: b.pharmacistOnDutyName(branch),
          },
        }
      : {}),
    permissions: [...user.permissions],
    limits: { ...user.limits },
    onDuty: Boolean(branch && branch.pharmacistOnDutyUserId === user.id),
    needsStepUp: session.needsStepUp,
    viewingOnly: false,
  };
}

export function startSession(
  b: Backend,
  ctx: RequestContext,
  user: StaffMember,
  fields: { branchId: string | null; needsStepUp: boolean; keep: boolean; deviceId?: string },
): Session {
  const now = b.now().getTime();
  const lifetimeMs = fields.keep ? b.options.keepSignedInDays * 86_400_000 : 12 * 3_600_000;
  const session: Session = {
    id: randomId("ses"),
    userId: user.id,
    ...fields,
    createdAt: now,
    refreshExpiresAt: now + lifetimeMs,
  };
  b.data.sessions.set(session.id, session);
  user.lastActiveAt = new Date(now).toISOString();
  setSessionCookies(b, ctx, session);
  return session;
}

function setSessionCookies(b: Backend, ctx: RequestContext, session: Session): void {
  ctx.setCookie({ name: ACCESS_COOKIE, value: accessToken(b, session) });
  const refresh = signToken(b.keys, "refresh", { sid: session.id });
  ctx.setCookie({
    name: REFRESH_COOKIE,
    value: refresh,
    ...(session.keep ? { maxAge: b.options.keepSignedInDays * 86_400 } : {}),
  });
}

function accessToken(b: Backend, session: Session): string {
  const exp = Math.floor(b.now().getTime() / 1000) + b.options.accessTtlSeconds;
  return signToken(b.keys, "access", { sid: session.id, exp, gen: b.accessGeneration });
}

function clearSessionCookies(ctx: RequestContext): void {
  ctx.setCookie({ name: ACCESS_COOKIE, value: "", maxAge: 0 });
  ctx.setCookie({ name: REFRESH_COOKIE, value: "", maxAge: 0 });
}

export function endSession(session: Session, reason: NonNullable<Session["endedReason"]>, details?: Record<string, unknown>) {
  if (session.endedReason) return;
  session.endedReason = reason;
  if (details) session.endedDetails = details;
}

/** Counts a wrong PIN or code and answers the failure the pages show; resets on success. */
async function checkSecret(
  b: Backend,
  user: StaffMember,
  kind: "pin" | "code",
  isRight: () => boolean | Promise<boolean>,
): Promise<void> {
  const now = b.now().getTime();
  const lockedUntil = kind === "pin" ? user.pinLockedUntil : user.codeLockedUntil;
  if (lockedUntil && lockedUntil > now) {
    throw new ApiFailure(423, "locked", `Too many attempts. Try again in ${LOCK_MINUTES} minutes.`);
  }
  if (await isRight()) {
    if (kind === "pin") user.failedPins = 0;
    else user.failedCodes = 0;
    return;
  }
  const failures = (kind === "pin" ? ++user.failedPins : ++user.failedCodes);
  const attemptsLeft = Math.max(0, MAX_ATTEMPTS - failures);
  if (attemptsLeft === 0) {
    if (kind === "pin") {
      user.pinLockedUntil = now + LOCK_MINUTES * 60_000;
      user.failedPins = 0;
    } else {
      user.codeLockedUntil = now + LOCK_MINUTES * 60_000;
      user.failedCodes = 0;
    }
    throw new ApiFailure(423, "locked", `Too many attempts. Try again in ${LOCK_MINUTES} minutes.`);
  }
  if (kind === "pin") throw new ApiFailure(422, "bad_pin", "Incorrect PIN.", { attemptsLeft });
  throw new ApiFailure(422, "invalid_code", "Incorrect code.", { attemptsLeft });
}

export function checkPin(b: Backend, user: StaffMember, pin: string): Promise<void> {
  return checkSecret(b, user, "pin", () => verifyPin(pin, user.pinVerifier));
}

export async function checkTwoStepCode(b: Backend, user: StaffMember, code: string): Promise<void> {
  const secret = user.twoStepSecret;
  if (!secret) {
    throw new ApiFailure(
      409,
      "two_step_not_set_up",
      "Two-step sign-in isn’t set up for your account. Ask your superintendent to set it up.",
    );
  }
  await checkSecret(b, user, "code", () => /^\d{6}$/.test(code) && totpMatches(secret, code, b.now()));
}

/** Approvals and changes to prices, stock and settings need a password session or a step-up. */
export function requireSteppedUp(session: Session): void {
  if (session.needsStepUp) {
    throw new ApiFailure(
      403,
      "step_up_required",
      "Enter the 6-digit code from your authenticator app to continue.",
    );
  }
}

export function registerAuthRoutes(router: Router, b: Backend): void {
  router.post("/auth/sign-in", async (ctx) => {
    const body = objectBody(await ctx.json());
    const email = text(body, "email", { max: 200 }).toLowerCase();
    const password = text(body, "password", { max: 200 });
    const keep = optionalBoolean(body, "keepSignedIn") ?? false;
    const user = b.data.staff.find((s) => s.email === email);
    if (!user || !(await verifyPassword(password, user.passwordHash))) {
      throw new ApiFailure(401, "invalid_credentials", "The email or password is wrong. Try again.");
    }
    // On a registered till the person starts at the till's branch; elsewhere at their only branch.
    const device = findDevice(b, ctx.header("x-device-token"));
    const deviceBranch = device && b.till(device.tillId)?.branchId;
    const branchId =
      deviceBranch && user.branchIds.includes(deviceBranch)
        ? deviceBranch
        : user.branchIds.length === 1
          ? user.branchIds[0]!
          : null;
    const session = startSession(b, ctx, user, {
      branchId,
      needsStepUp: false,
      keep,
      ...(device ? { deviceId: device.id } : {}),
    });
    return { body: { status: "signed_in", session: sessionView(b, session) } };
  });

  router.post("/auth/refresh", (ctx) => {
    const token = ctx.cookies[REFRESH_COOKIE];
    if (!token) throw new ApiFailure(401, "unauthenticated", "Please sign in.");
    const claims = verifyToken(b.keys, "refresh", token);
    const session = typeof claims?.sid === "string" ? b.data.sessions.get(claims.sid) : undefined;
    if (!session) throw unauthenticated({ reason: "session_ended" });
    if (session.refreshExpiresAt <= b.now().getTime()) endSession(session, "idle");
    if (session.endedReason) {
      clearSessionCookies(ctx);
      const reason = session.endedReason === "signed_out" ? "session_ended" : session.endedReason;
      throw unauthenticated({ reason, ...session.endedDetails });
    }
    ctx.setCookie({ name: ACCESS_COOKIE, value: accessToken(b, session) });
    return { status: 204 };
  });

  router.post("/auth/sign-out", async (ctx) => {
    const body = objectBody(await ctx.json());
    optionalText(body, "reason", { max: 60 });
    const claims = verifyToken(b.keys, "refresh", ctx.cookies[REFRESH_COOKIE]);
    const session = typeof claims?.sid === "string" ? b.data.sessions.get(claims.sid) : undefined;
    if (session) endSession(session, "signed_out");
    clearSessionCookies(ctx);
    return { status: 204 };
  });

  router.get("/session", (ctx) => {
    const { session } = requireSession(b, ctx);
    return { body: sessionView(b, session) };
  });

  router.post("/session/step-up", async (ctx) => {
    const { session, user } = requireSession(b, ctx);
    const body = objectBody(await ctx.json());
    const code = text(body, "code", { max: 12 }, "code");
    await checkTwoStepCode(b, user, code);
    session.needsStepUp = false;
    return { body: sessionView(b, session) };
  });

  router.post("/session/on-duty", (ctx) => {
    const { session, user } = requireSession(b, ctx);
    const branch = b.findBranch(session.branchId);
    if (!branch) throw new ApiFailure(409, "no_branch", "Choose the branch you work at today first.");
    if (!PHARMACIST_ROLES.includes(user.role)) {
      throw new ApiFailure(403, "not_a_pharmacist", "Only a pharmacist can sign on as the pharmacist on duty.");
    }
    if (!user.pcnLicence) {
      throw new ApiFailure(409, "no_licence", "No PCN licence is on record for you. Ask your superintendent to add it.");
    }
    if (user.pcnLicence.validTo < b.todayInLagos()) {
      throw new ApiFailure(
        409,
        "licence_expired",
        "Your PCN licence has expired. Renew it with the PCN, then ask your superintendent to update it.",
      );
    }
    branch.pharmacistOnDutyUserId = user.id;
    return { body: sessionView(b, session) };
  });

  router.post("/session/off-duty", (ctx) => {
    const { session, user } = requireSession(b, ctx);
    const branch = b.findBranch(session.branchId);
    if (branch?.pharmacistOnDutyUserId === user.id) branch.pharmacistOnDutyUserId = null;
    return { body: sessionView(b, session) };
  });

  // The lock screen's PIN sign-in. It needs the till's device token, not a live session: the
  // person before may have been idle long past the access cookie's lifetime.
  router.post("/session/switch-user", async (ctx) => {
    const { device, till } = requireDevice(b, ctx);
    const body = objectBody(await ctx.json());
    const userId = text(body, "userId", { max: 80 });
    const pin = text(body, "pin", { max: 12 });
    const user = b.user(userId);
    if (!user || !user.branchIds.includes(till.branchId)) {
      throw new ApiFailure(403, "not_at_this_branch", "That person doesn’t work at this branch.");
    }
    await checkPin(b, user, pin);
    const previous = previousSession(b, ctx);
    if (previous) endSession(previous, "signed_out");
    const session = startSession(b, ctx, user, {
      branchId: till.branchId,
      needsStepUp: true,
      keep: false,
      deviceId: device.id,
    });
    return { body: sessionView(b, session) };
  });

  router.post("/session/branch", async (ctx) => {
    const { session, user } = requireSession(b, ctx);
    const body = objectBody(await ctx.json());
    const branchId = text(body, "branchId", { max: 80 });
    if (!user.branchIds.includes(branchId)) {
      throw new ApiFailure(403, "not_at_this_branch", "You don’t work at that branch.");
    }
    b.branch(branchId);
    session.branchId = branchId;
    return { body: sessionView(b, session) };
  });
}

function previousSession(b: Backend, ctx: RequestContext): Session | undefined {
  const claims = verifyToken(b.keys, "refresh", ctx.cookies[REFRESH_COOKIE]);
  return typeof claims?.sid === "string" ? b.data.sessions.get(claims.sid) : undefined;
}
