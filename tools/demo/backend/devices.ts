// Tills and the PCs registered as them (their device tokens are in deviceTokens.ts).
import { ApiFailure, notFound } from "../lib/errors.ts";
import type { RequestContext, Router } from "../lib/http.ts";
import { randomId } from "../lib/tokens.ts";
import { integer, objectBody, optionalInteger, optionalText, queryText, text } from "../lib/validate.ts";
import { endSession, requireSession, requireSteppedUp } from "./auth.ts";
import { Backend, requirePermission } from "./backend.ts";
import { deviceToken, requireDevice } from "./deviceTokens.ts";
import type { Branch, Device, Till } from "./model.ts";

export function tillState(b: Backend, till: Till, branch: Branch) {
  const shift = till.shift;
  const openedBy = shift ? b.user(shift.openedById) : undefined;
  return {
    till: { id: till.id, name: till.name },
    shift: shift
      ? {
          openedAt: shift.openedAt,
          openedBy: { id: shift.openedById, name: openedBy?.name ?? "" },
          leftOpen: shift.leftOpen,
          floatCountedKobo: shift.floatCountedKobo,
        }
      : null,
    floatKobo: branch.floatKobo,
    sharedTills: branch.sharedTills,
  };
}

/** Removes a device as a till; everyone signed in on it is signed out with the reason. */
export function removeDevice(b: Backend, device: Device, removedById: string): void {
  device.removedAt = b.now().toISOString();
  device.removedById = removedById;
  const till = b.till(device.tillId);
  const details = { removedBy: b.user(removedById)?.name ?? null, device: till?.name ?? null };
  for (const session of b.data.sessions.values()) {
    if (session.deviceId === device.id) endSession(session, "device_removed", details);
  }
}

function tillView(b: Backend, till: Till) {
  const branch = b.branch(till.branchId);
  return {
    id: till.id,
    name: till.name,
    branchId: branch.id,
    branchName: branch.name,
    registered: b.data.devices.some((d) => d.tillId === till.id && !d.removedAt),
    shiftOpen: Boolean(till.shift),
  };
}

export function registerDeviceRoutes(router: Router, b: Backend): void {
  router.get("/tills/current/shift", (ctx) => {
    requireSession(b, ctx);
    const { till, branch } = requireDevice(b, ctx);
    return { body: tillState(b, till, branch) };
  });

  router.post("/tills/current/shift/open", async (ctx) => {
    const { user } = requireSession(b, ctx);
    const { till, branch } = requireDevice(b, ctx);
    requirePermission(user, "sell");
    const body = objectBody(await ctx.json());
    const floatCountedKobo = optionalInteger(body, "floatCountedKobo", 0, 100_000_000) ?? branch.floatKobo;
    if (till.shift) throw new ApiFailure(409, "shift_open", `${till.name} already has an open shift.`);
    till.shift = { openedAt: b.now().toISOString(), openedById: user.id, leftOpen: false, floatCountedKobo };
    return { body: tillState(b, till, branch) };
  });

  // Taking the till over: the drawer is counted, which closes the other person's shift with that
  // count, and a shift opens for the person signed in.
  router.post("/tills/current/shift/take-over", async (ctx) => {
    const { user } = requireSession(b, ctx);
    const { till, branch } = requireDevice(b, ctx);
    requirePermission(user, "sell");
    const body = objectBody(await ctx.json());
    integer(body, "countedKobo", 0, 10_000_000_000);
    const floatCountedKobo = optionalInteger(body, "floatCountedKobo", 0, 100_000_000) ?? branch.floatKobo;
    if (!till.shift) throw new ApiFailure(409, "no_shift_open", "No shift is open on this till. Open one instead.");
    if (till.shift.openedById === user.id) throw new ApiFailure(409, "shift_is_yours", `${till.name} is on your shift already.`);
    till.shift = { openedAt: b.now().toISOString(), openedById: user.id, leftOpen: false, floatCountedKobo };
    return { body: tillState(b, till, branch) };
  });

  router.post("/tills/current/shift/close", (ctx) => {
    const { user } = requireSession(b, ctx);
    const { till, branch } = requireDevice(b, ctx);
    if (!till.shift) throw new ApiFailure(409, "no_shift_open", "No shift is open on this till.");
    if (till.shift.openedById !== user.id) requirePermission(user, "approve_count");
    till.shift = null;
    return { body: tillState(b, till, branch) };
  });

  router.get("/branches/:id/till-staff", (ctx) => {
    requireSession(b, ctx);
    requireDevice(b, ctx);
    const branch = b.branch(ctx.params.id!);
    const staff = b.data.staff
      .filter((s) => s.branchIds.includes(branch.id))
      .sort((x, y) => (y.lastActiveAt ?? "").localeCompare(x.lastActiveAt ?? "") || x.name.localeCompare(y.name));
    return {
      body: staff.map((s) => ({
        id: s.id,
        name: s.name,
        initials: s.initials,
        roleLabel: s.roleLabel,
        ...(s.lastActiveAt ? { lastActiveAt: s.lastActiveAt } : {}),
      })),
    };
  });

  // The hosted app's till settings: list, register this PC, remove.
  router.get("/tills", (ctx) => {
    const { user } = requireSession(b, ctx);
    const branchId = queryText(ctx.query, "branchId", 80);
    const tills = b.data.tills.filter(
      (t) => user.branchIds.includes(t.branchId) && (!branchId || t.branchId === branchId),
    );
    return { body: tills.map((t) => tillView(b, t)) };
  });

  router.post("/tills/register", async (ctx) => {
    const { session, user } = requireSession(b, ctx);
    requirePermission(user, "manage_tills", "Only a manager can register a till. Ask your branch manager.");
    requireSteppedUp(session);
    const body = objectBody(await ctx.json());
    const branchId = text(body, "branchId", { max: 80 });
    if (!user.branchIds.includes(branchId)) {
      throw new ApiFailure(403, "not_at_this_branch", "You don’t work at that branch.");
    }
    const branch = b.branch(branchId);
    const till = chooseTill(b, branch, optionalText(body, "tillId", { max: 80 }), optionalText(body, "tillName", { max: 40 }));
    // One PC per till: registering a till again replaces the PC that had it.
    for (const old of b.data.devices.filter((d) => d.tillId === till.id && !d.removedAt)) removeDevice(b, old, user.id);
    const device: Device = {
      id: randomId("dev"),
      tillId: till.id,
      registeredAt: b.now().toISOString(),
      registeredById: user.id,
    };
    b.data.devices.push(device);
    if (session.branchId === null) session.branchId = branch.id;
    return {
      status: 201,
      body: {
        deviceToken: deviceToken(b, device),
        till: tillView(b, till),
        branch: { id: branch.id, name: branch.name },
      },
    };
  });

  router.post("/tills/:id/remove", (ctx) => {
    const { session, user } = requireSession(b, ctx);
    requirePermission(user, "manage_tills", "Only a manager can remove a till. Ask your branch manager.");
    requireSteppedUp(session);
    const till = b.till(ctx.params.id!);
    if (!till || !user.branchIds.includes(till.branchId)) throw notFound("That till doesn’t exist.");
    for (const device of b.data.devices.filter((d) => d.tillId === till.id && !d.removedAt)) {
      removeDevice(b, device, user.id);
    }
    return { status: 204 };
  });
}

function chooseTill(b: Backend, branch: Branch, tillId: string | undefined, tillName: string | undefined): Till {
  if (tillId) {
    const till = b.till(tillId);
    if (!till || till.branchId !== branch.id) throw notFound("That till isn’t at this branch.");
    return till;
  }
  if (!tillName) throw new ApiFailure(422, "validation_failed", "Choose a till or enter the new till’s name.", { field: "tillName" });
  const existing = b.data.tills.find((t) => t.branchId === branch.id && t.name.toLowerCase() === tillName.toLowerCase());
  if (existing) return existing;
  const till: Till = { id: randomId("till"), branchId: branch.id, name: tillName, shift: null };
  b.data.tills.push(till);
  return till;
}
