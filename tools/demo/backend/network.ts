// Other branches and the pharmacy network: where else a product is, requests to the network,
// items another branch holds for a customer, and transfer orders collected at the counter.
import { ApiFailure, notFound } from "../lib/errors.ts";
import type { Router } from "../lib/http.ts";
import { integer, objectBody, optionalText, queryInteger, queryText, text } from "../lib/validate.ts";
import { requireSession } from "./auth.ts";
import { Backend, productName } from "./backend.ts";
import { availableUnits, pickBatches } from "./catalogue.ts";
import type { Branch, CustomerHold } from "./model.ts";

function bucketOf(packs: number) {
  if (packs <= 10) return { bucket: "1_10", bucketLabel: "1–10" };
  if (packs <= 50) return { bucket: "11_50", bucketLabel: "11–50" };
  return { bucket: "50_plus", bucketLabel: "50+" };
}

function holdView(b: Backend, hold: CustomerHold) {
  const found = b.data.index.packById.get(hold.packId);
  return {
    id: hold.id,
    number: hold.number,
    productId: hold.productId,
    packId: hold.packId,
    name: found ? productName(found.product) : "",
    department: found?.product.department ?? "other",
    schedule: found?.product.schedule ?? "otc",
    packName: found?.pack.name ?? "",
    packUnits: found?.pack.units ?? 1,
    qty: hold.qty,
    unitPriceKobo: found?.pack.priceKobo ?? null,
    fromBranchId: hold.fromBranchId,
    fromBranchName: b.findBranch(hold.fromBranchId)?.name ?? "",
    toBranchId: hold.toBranchId,
    toBranchName: b.findBranch(hold.toBranchId)?.name ?? "",
    status: hold.status,
    createdAt: hold.createdAt,
    undoUntil: hold.undoUntil,
    batches: hold.batches,
  };
}

export function registerNetworkRoutes(router: Router, b: Backend): void {
  router.get("/network/where-else", (ctx) => {
    const { session } = requireSession(b, ctx);
    const product = b.product(queryText(ctx.query, "productId", 80));
    const qty = queryInteger(ctx.query, "qty", 1, 1, 10_000);
    const today = b.todayInLagos();
    const countUnits = product.packs.find((p) => p.id === product.countPackId)?.units ?? 1;
    const branches = b.data.branches
      // Every live pharmacy of the business, not only the cashier's own: a customer can go anywhere.
      .filter((br): br is Branch => br.id !== session.branchId && br.kind === "pharmacy" && br.live)
      .map((br) => ({ br, packs: Math.floor(availableUnits(b, br.id, product.id, today) / countUnits) }))
      .filter((x) => x.packs > 0)
      .map(({ br, packs }) => ({
        id: br.id,
        name: br.name,
        distanceKm: br.distanceKm,
        phone: br.phone,
        opensAt: br.opensAt,
        closesAt: br.closesAt,
        ...bucketOf(packs),
        canHoldToday: packs >= qty,
      }));
    return { body: { productId: product.id, qty, branches, network: { status: "available", pharmacies: 37 } } };
  });

  router.post("/network/sale-requests", async (ctx) => {
    const { session } = requireSession(b, ctx);
    const body = objectBody(await ctx.json());
    const product = b.product(text(body, "productId", { max: 80 }));
    integer(body, "qty", 1, 10_000);
    const branch = b.findBranch(session.branchId);
    const pharmacist = branch ? b.pharmacistOnDutyName(branch) : "";
    return product.schedule === "otc"
      ? { body: { outcome: "search", productId: product.id } }
      : { body: { outcome: "queued", ...(pharmacist ? { pharmacist } : {}) } };
  });

  router.post("/customer-holds", async (ctx) => {
    const { session, user } = requireSession(b, ctx);
    const body = objectBody(await ctx.json());
    const product = b.product(text(body, "productId", { max: 80 }));
    const qty = integer(body, "qty", 1, 1000);
    const from = b.branch(text(body, "branchId", { max: 80 }));
    const phone = optionalText(body, "phone", { max: 20 });
    if (!session.branchId || from.id === session.branchId) {
      throw new ApiFailure(422, "validation_failed", "Choose another branch to hold the item.", { field: "branchId" });
    }
    if (product.schedule === "cd") {
      throw new ApiFailure(409, "cd_not_referrable", `${productName(product)} cannot be referred through the network.`);
    }
    const packId = optionalText(body, "packId", { max: 80 });
    const pack = packId ? product.packs.find((p) => p.id === packId) : (product.packs.find((p) => p.id === product.countPackId) ?? product.packs[0]!);
    if (!pack) throw new ApiFailure(422, "validation_failed", "That pack isn’t one of the product’s packs.", { field: "packId" });
    const picks = pickBatches(b, from.id, [{ packId: pack.id, qty }], b.todayInLagos())[0]!;
    const hold: CustomerHold = {
      id: `hold_${b.nextNumber("hold")}`,
      number: `SH-${from.code}-${String(b.nextNumber(`holdNumber:${from.id}`, 6)).padStart(4, "0")}`,
      productId: product.id,
      packId: pack.id,
      qty,
      fromBranchId: from.id,
      toBranchId: session.branchId,
      createdById: user.id,
      createdAt: b.now().toISOString(),
      undoUntil: new Date(b.now().getTime() + 2 * 60_000).toISOString(),
      ...(phone ? { phone } : {}),
      status: "held",
      batches: picks.picks.map((p) => ({ batchId: p.batchId, locationId: p.locationId, packs: p.qty })),
    };
    b.data.customerHolds.push(hold);
    return { status: 201, body: holdView(b, hold) };
  });

  router.post("/customer-holds/:id/undo", (ctx) => {
    const { user } = requireSession(b, ctx);
    const hold = b.data.customerHolds.find((h) => h.id === ctx.params.id && h.createdById === user.id);
    if (!hold) throw notFound("That hold doesn’t exist.");
    if (hold.status !== "held" || hold.undoUntil < b.now().toISOString()) {
      throw new ApiFailure(409, "too_late", "The hold can no longer be undone. Call the branch to release it.");
    }
    hold.status = "undone";
    return { body: holdView(b, hold) };
  });

  router.get("/customer-holds/sent", (ctx) => {
    const { session } = requireSession(b, ctx);
    const today = b.todayInLagos();
    return {
      body: b.data.customerHolds
        .filter((h) => h.toBranchId === session.branchId && h.status === "held" && h.createdAt.slice(0, 10) >= today.slice(0, 10))
        .map((h) => holdView(b, h)),
    };
  });

  // The customer comes to the branch that holds the item (`fromBranchId`, where its stock is).
  router.get("/customer-holds/ref/:ref", (ctx) => {
    const { session } = requireSession(b, ctx);
    const ref = ctx.params.ref!.toUpperCase();
    const hold = b.data.customerHolds.find((h) => h.number === ref);
    if (!hold || hold.fromBranchId !== session.branchId) throw notFound(`${ref} isn’t held at this branch.`);
    if (hold.status !== "held") throw new ApiFailure(409, "hold_closed", `${ref} was ${hold.status === "undone" ? "undone" : "collected already"}.`);
    return { body: holdView(b, hold) };
  });

  router.get("/customer-holds/:id", (ctx) => {
    const { user } = requireSession(b, ctx);
    const hold = b.data.customerHolds.find((h) => h.id === ctx.params.id);
    if (!hold || !(user.branchIds.includes(hold.toBranchId) || user.branchIds.includes(hold.fromBranchId))) {
      throw notFound("That hold doesn’t exist.");
    }
    return { body: holdView(b, hold) };
  });

  router.get("/transfer-orders/ref/:ref", (ctx) => {
    const { session } = requireSession(b, ctx);
    const ref = ctx.params.ref!.toUpperCase();
    const order = b.data.transfers.find((t) => t.number === ref && t.toBranchId === session.branchId);
    if (!order) throw notFound(`No transfer ${ref} is coming to this branch.`);
    return {
      body: {
        id: order.id,
        number: order.number,
        status: order.status,
        fromBranch: { id: order.fromBranchId, name: b.findBranch(order.fromBranchId)?.name ?? "" },
        items: order.items,
      },
    };
  });
}

/**
 * What a counter sale hands over besides its goods: transfer orders the customer collects and
 * items held for them here. Checked before the sale is recorded; the answer marks them collected
 * once it is.
 */
export function counterCollections(
  b: Backend,
  branchId: string,
  transferIds: string[],
  lines: { customerHoldId?: string; batchId: string }[],
): () => void {
  const orders = [...new Set(transferIds)].map((id) => {
    const order = b.data.transfers.find((t) => t.id === id && t.toBranchId === branchId);
    if (!order) throw notFound("A transfer in the sale isn’t coming to this branch.");
    if (order.status === "collected") throw new ApiFailure(409, "transfer_collected", `${order.number} was collected already.`);
    if (order.status !== "received") {
      throw new ApiFailure(409, "transfer_not_received", `${order.number} hasn’t arrived yet: scan it in at Receiving first.`);
    }
    return order;
  });
  const holds = new Set<CustomerHold>();
  for (const line of lines) {
    if (!line.customerHoldId) continue;
    const hold = b.data.customerHolds.find((h) => h.id === line.customerHoldId && h.fromBranchId === branchId);
    if (!hold) throw notFound("An item in the sale isn’t held at this branch.");
    if (hold.status !== "held") throw new ApiFailure(409, "hold_closed", `${hold.number} was ${hold.status === "undone" ? "undone" : "collected already"}.`);
    if (!hold.batches.some((held) => held.batchId === line.batchId)) {
      throw new ApiFailure(422, "hold_batch", `${hold.number} is held from other batches. Remove it and scan the reference again.`);
    }
    holds.add(hold);
  }
  return () => {
    for (const order of orders) order.status = "collected";
    for (const hold of holds) hold.status = "collected";
  };
}
