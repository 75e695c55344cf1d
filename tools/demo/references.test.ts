// What the counter collects by reference: transfer orders that arrived for a customer and items
// another branch referred a customer here for; and who a manager's approval asks for a code.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import type { DemoHandle } from "./demo.ts";
import { Client, EMAILS, registerTill, startTestDemo, tillClient } from "./test-support.ts";

describe("references collected at the counter", () => {
  let demo: DemoHandle;
  let cashier: Client;

  /** Pays for what a reference brings, the way the payment page sends it. */
  const payFor = (lines: any[], extra: Record<string, unknown> = {}) => {
    const total = lines.reduce((sum, line) => sum + line.unitPriceKobo * line.qty, 0);
    return cashier.post("/sales", { lines, payments: [{ method: "cash", amountKobo: total }], ...extra });
  };

  before(async () => {
    demo = await startTestDemo();
    cashier = await tillClient(demo, await registerTill(demo), EMAILS.cashier);
  });
  after(() => demo.close());

  it("answers a transfer order by its number, in any case, with what arrived", async () => {
    const cases = [
      { ref: "TO-1042", status: 200, orderStatus: "received" },
      { ref: "to-1043", status: 200, orderStatus: "in_transit" },
      { ref: "TO-1039", status: 200, orderStatus: "collected" },
      { ref: "TO-9999", status: 404, code: "not_found" },
    ];
    for (const c of cases) {
      const reply = await cashier.get(`/transfer-orders/ref/${c.ref}`);
      assert.equal(reply.status, c.status, c.ref);
      if (c.code) assert.equal(reply.body.code, c.code, c.ref);
      else {
        assert.equal(reply.body.status, c.orderStatus, c.ref);
        assert.ok(reply.body.items.length > 0 && reply.body.items.every((i: any) => i.packs > 0 && i.name), c.ref);
      }
    }
  });

  it("records a received order as collected with the sale that pays for it, and only once", async () => {
    const order = (await cashier.get("/transfer-orders/ref/TO-1042")).body;
    const products = (await cashier.get("/products/price-list")).body.products;
    const lines = order.items.map((item: any) => {
      const product = products.find((p: any) => p.id === item.productId);
      const pack = product.packs.find((p: any) => p.id === item.packId);
      const batch = product.stock.find((s: any) => s.units >= item.packs * pack.units);
      assert.ok(batch, `${item.name} is on the shelf at Ikeja`);
      return { packId: pack.id, qty: item.packs, batchId: batch.batchId, locationId: batch.locationId, unitPriceKobo: pack.price.priceKobo };
    });

    const notArrived = await payFor(lines, { collectsTransferIds: ["to_1043"] });
    assert.deepEqual([notArrived.status, notArrived.body.message], [409, "TO-1043 hasn’t arrived yet: scan it in at Receiving first."]);

    const paid = await payFor(lines, { collectsTransferIds: [order.id] });
    assert.equal(paid.status, 201, paid.body.message);
    assert.equal((await cashier.get("/transfer-orders/ref/TO-1042")).body.status, "collected");

    const again = await payFor(lines, { collectsTransferIds: [order.id] });
    assert.deepEqual([again.status, again.body.message], [409, "TO-1042 was collected already."]);
  });

  it("finds a held item only at the branch that holds it, and the sale of it closes the hold", async () => {
    const missing = await cashier.get("/customer-holds/ref/SH-LP-0001");
    assert.deepEqual([missing.status, missing.body.message], [404, "SH-LP-0001 isn’t held at this branch."]);

    const hold = (await cashier.get("/customer-holds/ref/sh-ig-0001")).body;
    assert.equal(hold.number, "SH-IG-0001");
    assert.equal(hold.fromBranchName, "Ikeja GRA Branch");
    assert.equal(hold.toBranchName, "Lekki Phase 1 Branch");
    assert.equal(hold.schedule, "otc");
    assert.ok(hold.department && hold.unitPriceKobo > 0 && hold.qty > 0);

    const lines = hold.batches.map((held: any) => ({
      packId: hold.packId, qty: held.packs, batchId: held.batchId, locationId: held.locationId, unitPriceKobo: hold.unitPriceKobo, customerHoldId: hold.id,
    }));
    const paid = await payFor(lines);
    assert.equal(paid.status, 201, paid.body.message);
    const closed = await cashier.get("/customer-holds/ref/SH-IG-0001");
    assert.deepEqual([closed.status, closed.body.message], [409, "SH-IG-0001 was collected already."]);
    const twice = await payFor(lines);
    assert.equal(twice.body.code, "hold_closed");
  });

  it("lists the holds this branch sent today", async () => {
    const sent = (await cashier.get("/customer-holds/sent")).body;
    assert.deepEqual(sent.map((h: any) => [h.number, h.fromBranchName]), [["SH-LP-0001", "Lekki Phase 1 Branch"]]);
  });
});

describe("manager approvals at the till", () => {
  let demo: DemoHandle;
  let cashier: Client;

  before(async () => {
    demo = await startTestDemo();
    cashier = await tillClient(demo, await registerTill(demo), EMAILS.cashier);
  });
  after(() => demo.close());

  it("asks the approving manager for their authenticator code from ₦50,000", async () => {
    const code = () => demo.twoStepCode(EMAILS.manager)!;
    const cases = [
      { name: "just under ₦50,000, PIN only", amountKobo: 4_999_999, withCode: false, status: 200 },
      { name: "₦50,000, PIN only", amountKobo: 5_000_000, withCode: false, status: 403, code: "step_up_required" },
      { name: "₦50,000 with the manager's code", amountKobo: 5_000_000, withCode: true, status: 200 },
      { name: "₦120,000 with the manager's code", amountKobo: 12_000_000, withCode: true, status: 200 },
    ];
    for (const c of cases) {
      const reply = await cashier.post("/approvals", {
        action: "discount", amountKobo: c.amountKobo, approverId: "usr_ifeoma", pin: "7410", ...(c.withCode ? { code: code() } : {}),
      });
      assert.equal(reply.status, c.status, `${c.name}: ${reply.body.message}`);
      if (c.code) {
        assert.equal(reply.body.code, c.code, c.name);
        assert.equal(reply.body.message, "Ifeoma Nwachukwu also needs to enter the code from their authenticator app.");
      } else {
        assert.equal(reply.body.approvedBy.name, "Ifeoma Nwachukwu", c.name);
      }
    }
    // The cashier's own session was never asked to step up.
    assert.equal((await cashier.get("/session")).body.needsStepUp, false);
  });
});

describe("shifts opened and taken over from the hosted app's screens", () => {
  let demo: DemoHandle;

  before(async () => {
    demo = await startTestDemo();
  });
  after(() => demo.close());

  it("a manager takes a till over from the cashier whose shift it is on, then nobody takes it twice", async () => {
    const token = await registerTill(demo, "till_lp1", "br_lekki");
    const manager = await tillClient(demo, token, EMAILS.manager);
    const cases = [
      { name: "without a count", body: {}, status: 422, code: "validation_failed" },
      { name: "with the drawer counted", body: { countedKobo: 2_530_000, floatCountedKobo: 2_000_000 }, status: 200 },
      { name: "once it is theirs", body: { countedKobo: 2_000_000 }, status: 409, code: "shift_is_yours" },
    ];
    for (const c of cases) {
      const reply = await manager.post("/tills/current/shift/take-over", c.body);
      assert.equal(reply.status, c.status, `${c.name}: ${reply.body.message}`);
      if (c.code) assert.equal(reply.body.code, c.code, c.name);
    }
    const state = (await manager.get("/tills/current/shift")).body;
    assert.deepEqual([state.shift.openedBy.name, state.shift.floatCountedKobo], ["Ifeoma Nwachukwu", 2_000_000]);
  });

  it("opens a shift on a till that has none, with the float counted", async () => {
    const cashier = await tillClient(demo, await registerTill(demo, "till_ig1"), EMAILS.cashier);
    const opened = await cashier.post("/tills/current/shift/open", { floatCountedKobo: 1_950_000 });
    assert.equal(opened.status, 200, opened.body.message);
    assert.deepEqual([opened.body.shift.openedBy.name, opened.body.shift.floatCountedKobo], ["Chiamaka Okafor", 1_950_000]);
    const again = await cashier.post("/tills/current/shift/open", {});
    assert.equal(again.body.code, "shift_open");
  });
});
