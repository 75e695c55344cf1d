// Other branches for a product not in stock here, customer holds with their undo window, and a
// batch the cashier chose with its reason, as the sale screen's dialogs use them.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import type { DemoHandle } from "./demo.ts";
import { Client, EMAILS, registerTill, startTestDemo, tillClient } from "./test-support.ts";

describe("other branches, customer holds and chosen batches", () => {
  let demo: DemoHandle;
  let cashier: Client;
  let products: any[];
  const byBrand = (brand: string) => products.find((p) => p.brand === brand && p.genericName !== undefined)!;

  before(async () => {
    demo = await startTestDemo();
    cashier = await tillClient(demo, await registerTill(demo), EMAILS.cashier);
    products = (await cashier.get("/products/price-list")).body.products;
  });
  after(() => demo.close());

  it("lists the other live pharmacies that have the product, with how much and whether they can hold it", async () => {
    const piriton = byBrand("Piriton");
    assert.deepEqual(piriton.stock, [], "none at Ikeja GRA");
    const reply = await cashier.get(`/network/where-else?productId=${piriton.id}&qty=5`);
    assert.equal(reply.status, 200);
    const rows = reply.body.branches.map((b: any) => [b.id, b.bucket, b.bucketLabel, b.canHoldToday]);
    assert.deepEqual(rows, [
      ["br_lekki", "11_50", "11–50", true],
      ["br_wuse", "1_10", "1–10", false],
    ]);
    const lekki = reply.body.branches[0];
    for (const member of ["name", "phone", "opensAt", "closesAt", "distanceKm"]) assert.ok(lekki[member] !== undefined, member);
    assert.equal(reply.body.network.status, "available");
  });

  it("lists a product's batches at the branch in expiry order, with their locations", async () => {
    const zyrtec = byBrand("Zyrtec");
    const reply = await cashier.get(`/products/${zyrtec.id}/stock?branchId=br_ikeja`);
    assert.deepEqual(
      reply.body.map((b: any) => [b.batchNumber, b.locationName, b.qty, b.state]),
      [
        ["HLN2404A17", "Front shop", 40, "available"],
        ["HLN2411C42", "Store room", 120, "available"],
        ["HLN2502B08", "Front shop", 60, "available"],
      ],
    );
  });

  it("holds the pack asked for at another branch, undoes it within the window and refuses after", async () => {
    const piriton = byBrand("Piriton");
    const strip = piriton.packs.find((p: any) => p.units === 10);
    const hold = await cashier.post("/customer-holds", { productId: piriton.id, packId: strip.id, qty: 3, branchId: "br_lekki", phone: "0803 000 1111" });
    assert.equal(hold.status, 201);
    assert.match(hold.body.number, /^SH-LP-\d{4}$/);
    assert.equal(hold.body.fromBranchName, "Lekki Phase 1 Branch");
    assert.equal(hold.body.packId, strip.id);
    assert.equal(hold.body.schedule, "otc");
    assert.ok(Date.parse(hold.body.undoUntil) > Date.now());
    assert.equal((await cashier.get(`/customer-holds/${hold.body.id}`)).body.number, hold.body.number);
    const undone = await cashier.post(`/customer-holds/${hold.body.id}/undo`, {});
    assert.equal(undone.body.status, "undone");

    const late = await cashier.post("/customer-holds", { productId: piriton.id, packId: strip.id, qty: 1, branchId: "br_lekki" });
    // Its undo window is over (two minutes on the back end's clock).
    demo.backend.data.customerHolds.find((h) => h.id === late.body.id)!.undoUntil = new Date(Date.now() - 1000).toISOString();
    const refused = await cashier.post(`/customer-holds/${late.body.id}/undo`, {});
    assert.equal(refused.status, 409);
    assert.equal(refused.body.code, "too_late");
  });

  it("keeps the reason of a batch chosen at the counter with the sale", async () => {
    const zyrtec = byBrand("Zyrtec");
    const strip = zyrtec.packs.find((p: any) => p.id === zyrtec.countPackId);
    const later = zyrtec.stock.find((b: any) => b.batchNumber === "HLN2411C42");
    const reason = "Customer asked for a longer expiry";
    const reply = await cashier.post("/sales", {
      lines: [{ packId: strip.id, qty: 1, batchId: later.batchId, locationId: later.locationId, unitPriceKobo: strip.price.priceKobo, batchReason: reason }],
      payments: [{ method: "cash", amountKobo: strip.price.priceKobo }],
    });
    assert.equal(reply.status, 201, JSON.stringify(reply.body));
    const sale = demo.received().sales.find((s) => s.receiptNumber === reply.body.receiptNumber)!;
    assert.deepEqual(sale.lines.map((l) => [l.batchId, l.batchReason]), [[later.batchId, reason]]);
  });
});
