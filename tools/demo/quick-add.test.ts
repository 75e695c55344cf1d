// Quick picks and quick add of an unknown barcode, as the sale screen asks for them.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import type { DemoHandle } from "./demo.ts";
import { buildDemoData, UNKNOWN_GTIN } from "./seed/index.ts";
import { Client, EMAILS, registerTill, startTestDemo, tillClient } from "./test-support.ts";

describe("quick picks", () => {
  it("seeds each branch's picks across the departments, with a prescription-only one and one run out", async () => {
    const data = await buildDemoData({ now: new Date("2026-03-02T09:00:00Z") });
    for (const branch of data.branches) {
      const picks = (data.quickPicks[branch.id] ?? []).map((id) => data.index.productById.get(id)!);
      const units = (productId: string) => (data.index.batchesByBranch.get(branch.id)?.get(productId) ?? []).reduce((sum, b) => sum + b.units, 0);
      assert.ok(new Set(picks.map((p) => p.department)).size >= 4, `${branch.id}: several departments`);
      assert.ok(picks.some((p) => p.schedule === "pom"), `${branch.id}: a prescription-only pick`);
      assert.ok(picks.some((p) => units(p.id) < p.packs[0]!.units), `${branch.id}: a pick run out here`);
    }
    assert.ok(!data.products.some((p) => p.packs.some((pack) => pack.gtin?.replace(/^0+/, "") === UNKNOWN_GTIN)), "the unknown barcode is unknown");
  });
});

describe("quick add of an unknown barcode", () => {
  let demo: DemoHandle;
  let cashier: Client;
  const manager = { id: "usr_ifeoma", pin: "7410" };
  const entry = { gtin: `0${UNKNOWN_GTIN}`, name: "Zobo Drink 50cl", department: "groceries", priceKobo: 135_000 };

  before(async () => {
    demo = await startTestDemo();
    cashier = await tillClient(demo, await registerTill(demo), EMAILS.cashier);
  });
  after(() => demo.close());

  it("lists the picks with what a tile shows", async () => {
    const reply = await cashier.get("/quick-add");
    assert.equal(reply.status, 200);
    for (const pick of reply.body) {
      assert.deepEqual(Object.keys(pick).sort(), ["availableUnits", "department", "form", "name", "packId", "packName", "packUnits", "priceKobo", "productId", "schedule"]);
      assert.equal(pick.form, pick.form.toLowerCase());
    }
  });

  it("refuses a wrong PIN with the attempts left, adds the product with the right one, and knows its barcode after", async () => {
    const wrong = await cashier.post("/sales/quick-add", { ...entry, managerId: manager.id, managerPin: "0000" });
    assert.equal(wrong.status, 422);
    assert.equal(wrong.body.code, "bad_pin");
    assert.equal(typeof wrong.body.details.attemptsLeft, "number");

    const added = await cashier.post("/sales/quick-add", { ...entry, managerId: manager.id, managerPin: manager.pin });
    assert.equal(added.status, 201);
    assert.equal(added.body.detailsToFinish, true);
    assert.deepEqual(added.body.packs.map((p: any) => [p.units, p.price.priceKobo]), [[1, 135_000]]);
    assert.equal(added.body.approvedBy.id, manager.id);

    const found = await cashier.get(`/products?search=${UNKNOWN_GTIN}&limit=2`);
    assert.deepEqual(found.body.map((p: any) => p.id), [added.body.id]);
    const again = await cashier.post("/sales/quick-add", { ...entry, managerId: manager.id, managerPin: manager.pin });
    assert.equal(again.body.code, "barcode_exists");
  });

  it("takes no department it may not and no approver who cannot approve prices", async () => {
    const medicines = await cashier.post("/sales/quick-add", { ...entry, gtin: "6001234500025", department: "medicines", managerId: manager.id, managerPin: manager.pin });
    assert.equal(medicines.status, 422);
    const cashierApproves = await cashier.post("/sales/quick-add", { ...entry, gtin: "6001234500025", managerId: "usr_tunde", managerPin: "1357" });
    assert.equal(cashierApproves.body.code, "approver_invalid");
  });
});
