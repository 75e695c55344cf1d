// Held sales: what a till puts aside comes back to any till of the branch exactly as it was sent,
// once, and the list shows what the cashier needs to recognise it.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import type { DemoHandle } from "./demo.ts";
import { Client, EMAILS, registerTill, startTestDemo, tillClient } from "./test-support.ts";

describe("held sales", () => {
  let demo: DemoHandle;
  let till2: Client;
  let frontCounter: Client;

  const line = { productId: "prd_x", packId: "pk_x", name: "Vitamin C 1000mg tablet", packName: "Tube of 20", packUnits: 20, unitPriceKobo: 150_000, qty: 3, batch: null, department: "other" };

  before(async () => {
    demo = await startTestDemo();
    till2 = await tillClient(demo, await registerTill(demo), EMAILS.cashier);
    frontCounter = await tillClient(demo, await registerTill(demo, "till_igfc"), EMAILS.cashier);
  });
  after(() => demo.close());

  it("seeds two held sales at Ikeja, one with a customer and a discount", async () => {
    const list = (await till2.get("/held-sales")).body;
    assert.equal(list.length, 2);
    const withCustomer = list.find((sale: any) => sale.patient);
    assert.ok(withCustomer, "a held sale with a customer");
    assert.deepEqual(withCustomer.cart.discount, { kind: "percent", value: 5 });
    assert.equal(withCustomer.items, withCustomer.cart.lines.length);
    const gross = withCustomer.cart.lines.reduce((sum: number, l: any) => sum + l.qty * l.unitPriceKobo, 0);
    assert.equal(withCustomer.totalKobo, gross - Math.round(gross * 0.05));
  });

  it("keeps what one till holds for another till of the branch to resume once", async () => {
    const cart = { lines: [line, { ...line, productId: "prd_y", packId: "pk_y", name: "Glucose powder", qty: 1, unitPriceKobo: 90_000, brand: "Glucose-D", batch: { batchId: "bt_1", batchNumber: "G7", expiresOn: "2027-01-31", locationId: "loc_1", reason: "Customer asked for a longer expiry" } }], discount: { kind: "amount", value: 40_000 } };
    const held = await till2.post("/held-sales", { cart, patientId: "P-10231" });
    assert.equal(held.status, 201, held.body.message);
    assert.deepEqual(
      [held.body.label, held.body.items, held.body.totalKobo, held.body.patient?.id, held.body.till.name, held.body.heldBy.name],
      ["Vitamin C 1000mg tablet and 1 more", 2, 3 * 150_000 + 90_000 - 40_000, "P-10231", "Till 2", "Chiamaka Okafor"],
    );
    const resumed = await frontCounter.post(`/held-sales/${held.body.id}/resume`);
    assert.equal(resumed.status, 200);
    assert.deepEqual(resumed.body.cart, cart);
    const again = await till2.post(`/held-sales/${held.body.id}/resume`);
    assert.deepEqual([again.status, again.body.message], [404, "That held sale was resumed or cleared already."]);
    assert.ok(!(await till2.get("/held-sales")).body.some((sale: any) => sale.id === held.body.id));
  });

  it("refuses carts the till could not sell from again, with the field named", async () => {
    const cases: { name: string; body: unknown; field: string }[] = [
      { name: "no lines", body: { cart: { lines: [] } }, field: "cart.lines" },
      { name: "a line without its pack", body: { cart: { lines: [{ ...line, packId: undefined }] } }, field: "cart.lines[0].packId" },
      { name: "no packs", body: { cart: { lines: [{ ...line, qty: 0 }] } }, field: "cart.lines[0].qty" },
      { name: "a price in naira", body: { cart: { lines: [{ ...line, unitPriceKobo: 1500.5 }] } }, field: "cart.lines[0].unitPriceKobo" },
      { name: "a discount of another kind", body: { cart: { lines: [line], discount: { kind: "bogof", value: 1 } } }, field: "cart.discount.kind" },
      { name: "a customer nobody knows", body: { cart: { lines: [line] }, patientId: "P-00000" }, field: "patientId" },
    ];
    for (const c of cases) {
      const reply = await till2.post("/held-sales", c.body);
      assert.equal(reply.status, 422, c.name);
      assert.equal(reply.body.code, "validation_failed", c.name);
      assert.equal(reply.body.details?.field, c.field, `${c.name}: ${reply.body.message}`);
    }
  });

  it("lets no till of another branch take a held sale", async () => {
    const lekki = await tillClient(demo, await registerTill(demo, "till_lp1", "br_lekki"), "tunde.bakare@greenleaf.example");
    const [seeded] = (await till2.get("/held-sales")).body;
    const reply = await lekki.post(`/held-sales/${seeded.id}/discard`);
    assert.equal(reply.status, 404);
    assert.ok((await till2.get("/held-sales")).body.some((sale: any) => sale.id === seeded.id));
  });
});
