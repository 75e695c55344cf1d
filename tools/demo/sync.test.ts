// The back end's rules for offline sales: idempotent sync, stock conflicts, refusals, and the
// offline credential and device token they rest on.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { argon2Verify } from "hash-wasm";
import type { DemoHandle } from "./demo.ts";
import { Client, decodeClaims, EMAILS, registerTill, saleOp, shelfItem, startTestDemo, tillClient } from "./test-support.ts";

describe("offline sync", () => {
  let demo: DemoHandle;
  let deviceToken: string;
  let cashier: Client;
  let cashierId: string;
  let credential: string;
  const tillId = "till_ig2";

  const sync = (client: Client, ops: unknown[], credentials: Record<string, string> = { [cashierId]: credential }) =>
    client.post("/sync", { deviceId: tillId, ops, credentials });

  before(async () => {
    demo = await startTestDemo();
    deviceToken = await registerTill(demo, tillId);
    cashier = await tillClient(demo, deviceToken, EMAILS.cashier);
    const session = await cashier.get("/session");
    cashierId = session.body.user.id;
    const issued = await cashier.post("/session/offline-credential");
    assert.equal(issued.status, 200);
    credential = issued.body.credential;
  });

  after(() => demo.close());

  it("issues a credential bound to this till and person, with a verifier of the person's PIN", async () => {
    const claims = decodeClaims(credential);
    assert.equal(credential.split(".").length, 3);
    assert.equal(claims.dev, deviceToken.split(".")[2], "dev is the till id the pages read from the device token");
    assert.equal(claims.sub, cashierId);
    assert.match(claims.pin, /^\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]+\$[A-Za-z0-9+/]+$/);
    assert.equal(await argon2Verify({ password: "2580", hash: claims.pin }), true);
    assert.equal(await argon2Verify({ password: "2581", hash: claims.pin }), false);
    const pharmacist = await tillClient(demo, deviceToken, EMAILS.pharmacist);
    const theirs = await pharmacist.post("/session/offline-credential");
    assert.match(decodeClaims(theirs.body.credential).licenceValidTo, /^\d{4}-\d{2}-\d{2}$/);
    const days = (Date.parse(theirs.body.expiresAt) - Date.now()) / 86_400_000;
    assert.ok(days > 6.99 && days <= 7, `expires in ${days} days`);
  });

  it("applies an offline sale once and answers a resent one as a duplicate of it", async () => {
    const item = await shelfItem(cashier);
    const before = demo.backend.unitsOnHand("br_ikeja", item.productId);
    const op = saleOp(cashierId, item, 2);
    const first = await sync(cashier, [op]);
    assert.equal(first.status, 200);
    const [applied] = first.body.results;
    assert.equal(applied.clientOpId, op.clientOpId);
    assert.equal(applied.status, "applied");
    assert.match(applied.receiptNumber, /^R-IG-\d{6}$/);
    assert.ok(applied.saleId);

    const again = await sync(cashier, [op]);
    assert.deepEqual(again.body.results[0], {
      clientOpId: op.clientOpId,
      status: "duplicate",
      original: "applied",
      receiptNumber: applied.receiptNumber,
      saleId: applied.saleId,
    });
    assert.equal(demo.backend.unitsOnHand("br_ikeja", item.productId), before - 2 * item.units, "stock taken once");
    assert.equal(demo.received().sales.filter((s) => s.clientOpId === op.clientOpId).length, 1);
    const sale = await cashier.get(`/sales/${applied.receiptNumber}`);
    assert.equal(sale.status, 200);
    assert.equal(sale.body.offlineNumber, "IG-T2-0001");
    assert.equal(sale.body.soldBy.name, "Chiamaka Okafor");
  });

  it("refuses invalid operations with a reason and leaves stock alone", async () => {
    const item = await shelfItem(cashier);
    const cd = await shelfItem(cashier, "cd");
    const otherPerson = await tillClient(demo, deviceToken, EMAILS.cashier2);
    const otherCredential = (await otherPerson.post("/session/offline-credential")).body.credential;
    const cases: { name: string; op: Record<string, any>; credentials?: Record<string, string>; message: RegExp }[] = [
      { name: "no credential for the seller", op: saleOp(cashierId, item), credentials: {}, message: /No offline sign-in/ },
      { name: "someone else's credential", op: saleOp(cashierId, item), credentials: { [cashierId]: otherCredential }, message: /belongs to someone else/ },
      { name: "a forged credential", op: saleOp(cashierId, item), credentials: { [cashierId]: credential.slice(0, -4) + "AAAA" }, message: /isn’t valid/ },
      { name: "payments short of the total", op: saleOp(cashierId, item, 1, { payments: [{ method: "cash", amountKobo: 1 }] }), message: /payments add up/ },
      { name: "a pack not in the price list", op: saleOp(cashierId, { ...item, packId: "prd_nope_pk1" }), message: /isn’t in the price list/ },
      { name: "a controlled drug", op: saleOp(cashierId, cd), message: /controlled drug/ },
      { name: "an unknown kind of work", op: { ...saleOp(cashierId, item), type: "refunds.create" }, message: /type must be one of/ },
      { name: "a quantity of zero", op: saleOp(cashierId, item, 1, { lines: [{ packId: item.packId, qty: 0, batchId: item.batchId, locationId: item.locationId, unitPriceKobo: 1 }] }), message: /qty must be between/ },
      { name: "no payload", op: { ...saleOp(cashierId, item), payload: "sale" }, message: /payload must be an object/ },
    ];
    const stockBefore = demo.backend.unitsOnHand("br_ikeja", item.productId);
    const salesBefore = demo.received().sales.length;
    for (const c of cases) {
      const reply = await sync(cashier, [c.op], c.credentials);
      assert.equal(reply.status, 200, c.name);
      const [result] = reply.body.results;
      assert.equal(result.status, "rejected", c.name);
      assert.match(result.error.message, c.message, c.name);
    }
    assert.equal(demo.backend.unitsOnHand("br_ikeja", item.productId), stockBefore);
    assert.equal(demo.received().sales.length, salesBefore);

    const refused = cases[0]!.op;
    const resent = await sync(cashier, [refused]);
    assert.equal(resent.body.results[0].status, "duplicate", "a refused operation is not applied when resent");
    assert.equal(resent.body.results[0].original, "rejected");
  });

  it("keeps a sale that takes stock below zero, answers clash and opens a conflict for a manager", async () => {
    const item = await shelfItem(cashier);
    demo.setStock("br_ikeja", item.productId, item.units); // one pack left on the shelf
    // Meanwhile the last pack is sold at another till, online.
    const elsewhere = demo.backend.batchesOf("br_ikeja", item.productId).find((b) => b.units > 0)!;
    const op = saleOp(cashierId, { ...item, batchId: elsewhere.id, locationId: elsewhere.locationId }, 2);
    const reply = await sync(cashier, [op]);
    const [result] = reply.body.results;
    assert.equal(result.status, "clash");
    assert.match(result.receiptNumber, /^R-IG-/);

    const open = await cashier.get("/sync/clashes?status=open");
    const clash = open.body.find((c: any) => c.saleIds.includes(result.saleId));
    assert.ok(clash, "the conflict is listed");
    assert.deepEqual([clash.stockBefore, clash.stockAfter], [1, -1]);
    assert.ok(clash.productName.length > 0);

    const byCashier = await cashier.post(`/sync/clashes/${clash.id}/resolve`, { resolution: "found_stock" });
    assert.equal(byCashier.status, 403, "a cashier can't record found stock");
    const manager = new Client(demo.apiUrl);
    await manager.post("/auth/sign-in", { email: EMAILS.manager, password: "greenleaf-demo" });
    const resolved = await manager.post(`/sync/clashes/${clash.id}/resolve`, { resolution: "found_stock", note: "Pack was behind the counter" });
    assert.equal(resolved.status, 200);
    assert.equal(resolved.body.status, "resolved");
    assert.equal((await cashier.get("/sync/clashes?status=open")).body.some((c: any) => c.id === clash.id), false);
    assert.equal((await manager.post(`/sync/clashes/${clash.id}/resolve`, { resolution: "refund_customer" })).body.code, "already_resolved");
    assert.ok(demo.backend.unitsOnHand("br_ikeja", item.productId) >= 0, "no negative stock after the decision");
  });

  it("takes the sellers' credentials as a list of tokens too", async () => {
    const item = await shelfItem(cashier);
    const reply = await cashier.post("/sync", { deviceId: tillId, ops: [saleOp(cashierId, item)], credentials: [credential] });
    assert.equal(reply.body.results[0].status, "applied");
  });

  it("answers each operation of a mixed upload in order", async () => {
    const item = await shelfItem(cashier);
    const good = saleOp(cashierId, item);
    const bad = saleOp(cashierId, item, 1, { payments: [] });
    const reply = await sync(cashier, [good, bad, good]);
    assert.deepEqual(reply.body.results.map((r: any) => r.status), ["applied", "rejected", "duplicate"]);
  });

  it("accepts sync only from a registered till, with its own till id", async () => {
    const unregistered = new Client(demo.apiUrl);
    await unregistered.post("/auth/sign-in", { email: EMAILS.cashier, password: "greenleaf-demo" });
    const cases: { name: string; token?: string; code: string }[] = [
      { name: "no device token", code: "device_not_registered" },
      { name: "another till's id in the token", token: deviceToken.replace(".till_ig2.", ".till_ig1."), code: "device_not_registered" },
      { name: "an unknown prefix", token: "v9." + deviceToken.slice(5), code: "device_not_registered" },
    ];
    for (const c of cases) {
      unregistered.deviceToken = c.token;
      const reply = await unregistered.post("/sync", { deviceId: tillId, ops: [] });
      assert.equal(reply.status, 403, c.name);
      assert.equal(reply.body.code, c.code, c.name);
    }
    const mismatch = await cashier.post("/sync", { deviceId: "till_ig1", ops: [] });
    assert.equal(mismatch.body.code, "device_mismatch");

    // Registering the till on another PC retires this PC: its token stops working, and everyone
    // signed in on it is signed out, with the reason given when the page tries to refresh.
    await registerTill(demo, tillId);
    const retired = await cashier.post("/sync", { deviceId: tillId, ops: [] });
    assert.equal(retired.status, 401);
    const refresh = await cashier.post("/auth/refresh");
    assert.equal(refresh.status, 401);
    assert.deepEqual(refresh.body.details, { reason: "device_removed", removedBy: "Ifeoma Nwachukwu", device: "Till 2" });
    const fresh = await tillClient(demo, deviceToken, EMAILS.cashier);
    assert.equal((await fresh.post("/sync", { deviceId: tillId, ops: [] })).body.code, "device_not_registered");
  });
});
