// The demo pharmacy: the same every time for a seed, and believable enough to sell from.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { checkDigit } from "./seed/catalogue.ts";
import { NO_EXPIRY } from "./seed/dates.ts";
import { buildDemoData, LARGE_PRODUCT_COUNT } from "./seed/index.ts";

const now = new Date("2026-03-02T09:00:00Z");

describe("seed data", () => {
  it("builds the same price list from the same seed", async () => {
    const [one, two] = await Promise.all([buildDemoData({ now }), buildDemoData({ now })]);
    assert.deepEqual(one.products, two.products);
    assert.deepEqual(one.batches, two.batches);
    assert.deepEqual(one.patients, two.patients);
    const other = await buildDemoData({ now, seed: 7 });
    assert.notDeepEqual(other.products.map((p) => p.id + p.brand), one.products.map((p) => p.id + p.brand));
  });

  it("covers every department and schedule with priced packs, valid barcodes and batches", async () => {
    const data = await buildDemoData({ now });
    assert.equal(data.products.length, 2000);
    const departments = new Set(data.products.map((p) => p.department));
    assert.deepEqual([...departments].sort(), ["baby", "cosmetics", "groceries", "household", "medicines", "other"]);
    assert.deepEqual([...new Set(data.products.map((p) => p.schedule))].sort(), ["cd", "otc", "pom"]);
    const gtins = data.products.flatMap((p) => p.packs.flatMap((k) => (k.gtin ? [k.gtin] : [])));
    assert.equal(new Set(gtins).size, gtins.length, "barcodes are unique");
    for (const gtin of gtins) {
      assert.match(gtin, /^\d{13}$/);
      assert.equal(Number(gtin[12]), checkDigit(gtin.slice(0, 12)), gtin);
    }
    for (const product of data.products) {
      assert.ok(product.packs.some((k) => k.canSell && k.priceKobo !== null && k.priceKobo > 0), product.id);
      assert.ok(product.packs.some((k) => k.id === product.countPackId), product.id);
    }
    assert.ok(data.batches.some((b) => b.expiresOn === NO_EXPIRY));
    assert.ok(data.batches.some((b) => b.expiresOn < "2026-03-02"), "some stock is past its date");
    assert.ok(data.products.some((p) => p.genericName === "Artemether and Lumefantrine" && p.brand === "Coartem"));
  });

  it("seeds the people and the counter the demo walks through", async () => {
    const data = await buildDemoData({ now });
    const branch = data.branches.find((b) => b.name === "Ikeja GRA Branch")!;
    const till2 = data.tills.find((t) => t.branchId === branch.id && t.name === "Till 2")!;
    assert.ok(till2.shift, "Till 2 has an open shift");
    const roles = new Set(data.staff.filter((s) => s.branchIds.includes(branch.id)).map((s) => s.role));
    for (const role of ["cashier", "pharmacist", "branch_manager", "superintendent"]) assert.ok(roles.has(role as never), role);
    const pharmacists = data.staff.filter((s) => s.role === "pharmacist" && s.branchIds.includes(branch.id));
    assert.deepEqual(
      pharmacists.map((p) => p.pcnLicence!.validTo > "2026-03-02").sort(),
      [false, true],
      "one licence in date, one expired",
    );
    assert.ok(data.patients.filter((p) => p.branchId === branch.id).length >= 20);
    assert.ok((data.quickPicks[branch.id] ?? []).length >= 8);
  });

  it("makes the large price list for benchmarks", async () => {
    const data = await buildDemoData({ now, products: LARGE_PRODUCT_COUNT });
    assert.equal(data.products.length, LARGE_PRODUCT_COUNT);
    assert.equal(new Set(data.products.map((p) => p.id)).size, LARGE_PRODUCT_COUNT);
  });
});
