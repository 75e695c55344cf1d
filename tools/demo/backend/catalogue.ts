// The price list and everything the counter asks about products: the full and delta price list
// for the offline cache, product search and barcode lookup, batches in stock, batch picks
// (earliest expiry first), quick picks, the sales settings, and quick add of an unknown barcode.
import { bestMatches, matchRank, NO_MATCH, productText, typedText } from "../../../pages/till/lib/products/nameMatch.ts";
import { ApiFailure, invalid } from "../lib/errors.ts";
import type { RequestContext, Router } from "../lib/http.ts";
import { asObject, integer, list, objectBody, oneOf, queryInteger, queryText, text } from "../lib/validate.ts";
import { checkPin, requireSession, type SignedIn } from "./auth.ts";
import { Backend, productName } from "./backend.ts";
import { requireDevice } from "./deviceTokens.ts";
import { addBatchToIndex, type Batch, type Branch, type Department, type Pack, type Product } from "./model.ts";

export const DEPARTMENTS: { key: Department; label: string; colour: string; usualTax: "exempt" | "vat_7_5" }[] = [
  { key: "medicines", label: "Medicines", colour: "green", usualTax: "exempt" },
  { key: "groceries", label: "Groceries", colour: "orange", usualTax: "exempt" },
  { key: "cosmetics", label: "Cosmetics and personal care", colour: "purple", usualTax: "vat_7_5" },
  { key: "baby", label: "Baby and mother", colour: "pink", usualTax: "exempt" },
  { key: "household", label: "Household", colour: "blue", usualTax: "vat_7_5" },
  { key: "other", label: "Other", colour: "teal", usualTax: "exempt" },
];

/** A batch that can be sold: not past its expiry date and with something on the shelf. */
export function sellable(batch: Batch, today: string): boolean {
  return batch.units > 0 && batch.expiresOn >= today;
}

function packView(pack: Pack) {
  return {
    id: pack.id,
    name: pack.name,
    units: pack.units,
    canSell: pack.canSell,
    ...(pack.priceKobo !== null ? { price: { priceKobo: pack.priceKobo } } : {}),
    ...(pack.gtin ? { gtin: pack.gtin } : {}),
  };
}

function productBase(product: Product) {
  return {
    id: product.id,
    genericName: product.genericName,
    ...(product.brand ? { brand: product.brand } : {}),
    strength: product.strength,
    form: product.form,
    schedule: product.schedule,
    department: product.department,
    status: product.status,
    detailsToFinish: product.detailsToFinish,
    countPackId: product.countPackId,
    packs: product.packs.map(packView),
  };
}

export function priceListProduct(b: Backend, product: Product, branchId: string, today: string) {
  return {
    ...productBase(product),
    stock: b
      .batchesOf(branchId, product.id)
      .filter((batch) => sellable(batch, today))
      .map((batch) => ({
        batchId: batch.id,
        batchNumber: batch.batchNumber,
        expiresOn: batch.expiresOn,
        locationId: batch.locationId,
        locationName: b.locationName(batch.locationId),
        units: batch.units,
      })),
  };
}

export function availableUnits(b: Backend, branchId: string, productId: string, today: string): number {
  return b.batchesOf(branchId, productId).reduce((sum, batch) => sum + (sellable(batch, today) ? batch.units : 0), 0);
}

function stockBucket(packs: number): { bucket: string; bucketLabel: string } {
  if (packs <= 10) return { bucket: "1_10", bucketLabel: "1–10" };
  if (packs <= 50) return { bucket: "11_50", bucketLabel: "11–50" };
  return { bucket: "50_plus", bucketLabel: "50+" };
}

/** A search result: the product with stock here and a hint of where else it is. */
export function searchResult(b: Backend, product: Product, branchId: string, userBranchIds: string[], today: string) {
  const countUnits = product.packs.find((p) => p.id === product.countPackId)?.units ?? 1;
  const others = userBranchIds
    .filter((id) => id !== branchId)
    .map((id) => b.findBranch(id))
    .filter((br): br is Branch => Boolean(br && br.live && br.kind === "pharmacy"))
    .map((br) => ({ branch: br, units: availableUnits(b, br.id, product.id, today) }))
    .filter((o) => o.units >= countUnits)
    .sort((x, y) => y.units - x.units);
  const best = others[0];
  return {
    ...productBase(product),
    availableUnits: availableUnits(b, branchId, product.id, today),
    ...(best
      ? { elsewhere: { ...stockBucket(Math.floor(best.units / countUnits)), branchId: best.branch.id, branchName: best.branch.name } }
      : {}),
    otherBranches: userBranchIds.some((id) => id !== branchId),
  };
}

/** The branch a catalogue request is about: the one asked for, else the session's. */
export function branchFor(b: Backend, ctx: RequestContext, signedIn: SignedIn): Branch {
  const asked = queryText(ctx.query, "branchId", 80);
  const branchId = asked || signedIn.session.branchId;
  if (!branchId) throw new ApiFailure(409, "no_branch", "Choose the branch you work at today first.");
  if (!signedIn.user.branchIds.includes(branchId)) {
    throw new ApiFailure(403, "not_at_this_branch", "You don’t work at that branch.");
  }
  return b.branch(branchId);
}

function withoutLeadingZeros(digits: string): string {
  return digits.replace(/^0+/, "");
}

export interface BatchPick {
  packId: string;
  productId: string;
  unitPriceKobo: number | null;
  picks: { batchId: string; batchNumber: string; expiresOn: string; locationId: string; locationName: string; qty: number }[];
}

/**
 * Which batches a sale of these packs would take, earliest expiry first. Several lines of one
 * product share its batches. Products still being set up (quick-added) sell from their one batch
 * even without counted stock.
 */
export function pickBatches(b: Backend, branchId: string, lines: { packId: string; qty: number }[], today: string): BatchPick[] {
  const used = new Map<string, number>();
  return lines.map(({ packId, qty }) => {
    const found = b.data.index.packById.get(packId);
    if (!found) throw new ApiFailure(422, "unknown_pack", "A product in the sale isn’t in the price list.", { packId });
    const { pack, product } = found;
    const batches = b.batchesOf(branchId, product.id);
    const picks: BatchPick["picks"] = [];
    let needed = qty;
    for (const batch of batches) {
      if (needed === 0) break;
      if (!sellable(batch, today)) continue;
      const free = batch.units - (used.get(batch.id) ?? 0);
      const take = Math.min(needed, Math.floor(free / pack.units));
      if (take <= 0) continue;
      picks.push(pickOf(b, batch, take));
      used.set(batch.id, (used.get(batch.id) ?? 0) + take * pack.units);
      needed -= take;
    }
    if (needed > 0 && product.detailsToFinish && batches[0]) {
      picks.push(pickOf(b, batches[0], needed));
      needed = 0;
    }
    if (needed > 0) {
      const available = qty - needed;
      throw new ApiFailure(409, "out_of_stock", `Only ${available} in stock.`, { packId, available });
    }
    return { packId, productId: product.id, unitPriceKobo: pack.priceKobo, picks };
  });
}

function pickOf(b: Backend, batch: Batch, qty: number) {
  return {
    batchId: batch.id,
    batchNumber: batch.batchNumber,
    expiresOn: batch.expiresOn,
    locationId: batch.locationId,
    locationName: b.locationName(batch.locationId),
    qty,
  };
}

export function readPackLines(body: Record<string, unknown>, max = 200): { packId: string; qty: number }[] {
  return list(body, "lines", 1, max).map((raw, i) => {
    const line = asObject(raw, `lines[${i}]`);
    return {
      packId: text(line, "packId", { max: 80 }, `lines[${i}].packId`),
      qty: integer(line, "qty", 1, 10_000, `lines[${i}].qty`),
    };
  });
}

export function registerCatalogueRoutes(router: Router, b: Backend): void {
  router.get("/products/price-list", (ctx) => {
    const signedIn = requireSession(b, ctx);
    const branch = branchFor(b, ctx, signedIn);
    const sinceText = queryText(ctx.query, "since", 40);
    const since = sinceText ? Date.parse(sinceText) : undefined;
    if (since !== undefined && Number.isNaN(since)) throw invalid("since", "must be an ISO 8601 time.");
    const today = b.todayInLagos();
    const products = b.data.products
      .filter((p) => since === undefined || p.updatedAt > since)
      .map((p) => priceListProduct(b, p, branch.id, today));
    return { body: { asOf: b.now().toISOString(), products } };
  });

  router.get("/products", (ctx) => {
    const signedIn = requireSession(b, ctx);
    const branch = branchFor(b, ctx, signedIn);
    const search = queryText(ctx.query, "search", 120).toLowerCase();
    const limit = queryInteger(ctx.query, "limit", 10, 1, 50);
    const today = b.todayInLagos();
    const barcode = /^\d{8,14}$/.test(search) ? withoutLeadingZeros(search) : null;
    const typed = typedText(search);
    // The same matching and ranking as the till's offline search, so both find the same products.
    const rankOf = barcode
      ? (product: Product) => (product.packs.some((p) => p.gtin && withoutLeadingZeros(p.gtin) === barcode) ? 0 : NO_MATCH)
      : (product: Product) => matchRank(productText(product), typed);
    const matches = bestMatches(b.data.products, rankOf, limit);
    return { body: matches.map((p) => searchResult(b, p, branch.id, signedIn.user.branchIds, today)) };
  });

  router.get("/products/:id/stock", (ctx) => {
    const signedIn = requireSession(b, ctx);
    const branch = branchFor(b, ctx, signedIn);
    const product = b.product(ctx.params.id!);
    const today = b.todayInLagos();
    return {
      body: b
        .batchesOf(branch.id, product.id)
        .filter((batch) => batch.units > 0)
        .map((batch) => ({
          batchId: batch.id,
          batchNumber: batch.batchNumber,
          expiresOn: batch.expiresOn,
          locationId: batch.locationId,
          locationName: b.locationName(batch.locationId),
          qty: batch.units,
          state: batch.expiresOn < today ? "expired" : "available",
        })),
    };
  });

  router.post("/sales/pick", async (ctx) => {
    requireSession(b, ctx);
    const { branch } = requireDevice(b, ctx);
    const lines = readPackLines(objectBody(await ctx.json()));
    return { body: { lines: pickBatches(b, branch.id, lines, b.todayInLagos()) } };
  });

  router.get("/organisation/sales-settings", (ctx) => {
    requireSession(b, ctx);
    return {
      body: {
        departments: DEPARTMENTS.map((d) => ({ ...d, enabled: true })),
        vatRateBp: 750,
        currency: "NGN",
      },
    };
  });

  router.get("/quick-add", (ctx) => {
    const signedIn = requireSession(b, ctx);
    const branch = branchFor(b, ctx, signedIn);
    const today = b.todayInLagos();
    const ids = b.data.quickPicks[branch.id] ?? [];
    return {
      body: ids
        .map((id) => b.data.index.productById.get(id))
        .filter((p): p is Product => Boolean(p))
        .map((product) => {
          const pack = product.packs.find((p) => p.canSell && p.priceKobo !== null) ?? product.packs[0]!;
          return {
            productId: product.id,
            packId: pack.id,
            name: `${product.genericName} ${product.strength}`.trim(),
            form: product.form.toLowerCase(),
            schedule: product.schedule,
            department: product.department,
            priceKobo: pack.priceKobo,
            packName: pack.name,
            packUnits: pack.units,
            availableUnits: availableUnits(b, branch.id, product.id, today),
          };
        }),
    };
  });

  router.post("/sales/quick-add", async (ctx) => {
    const signedIn = requireSession(b, ctx);
    const { branch } = requireDevice(b, ctx);
    const body = objectBody(await ctx.json());
    const gtin = text(body, "gtin", { max: 14 });
    if (!/^\d{8,14}$/.test(gtin)) throw invalid("gtin", "must be 8 to 14 digits.");
    const name = text(body, "name", { min: 2, max: 120 });
    const department = oneOf(body, "department", ["groceries", "cosmetics", "baby", "household", "other"] as const);
    const priceKobo = integer(body, "priceKobo", 1, 100_000_000);
    const manager = b.user(text(body, "managerId", { max: 80 }));
    const managerPin = text(body, "managerPin", { max: 12 });
    if (!manager || manager.id === signedIn.user.id || !manager.branchIds.includes(branch.id) ||
        !manager.permissions.includes("approve_price")) {
      throw new ApiFailure(403, "approver_invalid", "Choose a manager of this branch who can approve prices.");
    }
    const existing = b.data.products.find((p) => p.packs.some((k) => k.gtin && withoutLeadingZeros(k.gtin) === withoutLeadingZeros(gtin)));
    if (existing) throw new ApiFailure(409, "barcode_exists", `That barcode is already ${productName(existing)}.`);
    await checkPin(b, manager, managerPin);
    const product = addQuickProduct(b, branch, { gtin, name, department, priceKobo });
    return { status: 201, body: { ...searchResult(b, product, branch.id, signedIn.user.branchIds, b.todayInLagos()), approvedBy: { id: manager.id, name: manager.name } } };
  });
}

function addQuickProduct(
  b: Backend,
  branch: Branch,
  fields: { gtin: string; name: string; department: Department; priceKobo: number },
): Product {
  const id = `prd_q${b.nextNumber("quickProduct")}`;
  const pack: Pack = { id: `${id}_pk1`, name: "Each", units: 1, canSell: true, priceKobo: fields.priceKobo, gtin: fields.gtin };
  const product: Product = {
    id,
    genericName: fields.name,
    strength: "",
    form: "",
    schedule: "otc",
    department: fields.department,
    status: "active",
    detailsToFinish: true,
    countPackId: pack.id,
    packs: [pack],
    taxRateBp: DEPARTMENTS.find((d) => d.key === fields.department)?.usualTax === "vat_7_5" ? 750 : 0,
    updatedAt: b.now().getTime(),
  };
  b.data.products.push(product);
  b.data.index.productById.set(id, product);
  b.data.index.packById.set(pack.id, { pack, product });
  const frontShop = b.data.locations.find((l) => l.branchId === branch.id);
  const batch: Batch = {
    id: `bt_q${b.nextNumber("quickBatch")}`,
    productId: id,
    branchId: branch.id,
    batchNumber: "UNCOUNTED",
    expiresOn: "2999-12-31",
    locationId: frontShop?.id ?? "",
    units: 0,
  };
  b.data.batches.push(batch);
  addBatchToIndex(b.data.index, batch);
  return product;
}
