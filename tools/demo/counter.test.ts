// Online sales at the counter: the refusals the payment page maps to its own texts, and the
// batch picks the sale screen shows.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import type { DemoHandle } from "./demo.ts";
import { Client, EMAILS, registerTill, signIn, startTestDemo, tillClient } from "./test-support.ts";

describe("online sales", () => {
  let demo: DemoHandle;
  let cashier: Client;
  let products: any[];

  const find = (schedule: string) => {
    const product = products.find(
      (p) => p.schedule === schedule && p.status === "active" && p.packs[0]?.price && p.stock[0]?.units >= p.packs[0].units * 3,
    );
    assert.ok(product, `a ${schedule} product in stock`);
    return product;
  };

  const saleOf = (product: any, qty = 1, extra: Record<string, unknown> = {}) => {
    const pack = product.packs[0];
    const batch = product.stock[0];
    const total = pack.price.priceKobo * qty;
    return {
      lines: [{ packId: pack.id, qty, batchId: batch.batchId, locationId: batch.locationId, unitPriceKobo: pack.price.priceKobo }],
      payments: [{ method: "cash", amountKobo: total }],
      ...extra,
    };
  };

  before(async () => {
    demo = await startTestDemo();
    cashier = await tillClient(demo, await registerTill(demo), EMAILS.cashier);
    products = (await cashier.get("/products/price-list")).body.products;
  });
  after(() => demo.close());

  it("records a sale, takes its stock and gives the branch receipt", async () => {
    const product = find("otc");
    const before = demo.backend.unitsOnHand("br_ikeja", product.id);
    const reply = await cashier.post("/sales", saleOf(product, 2));
    assert.equal(reply.status, 201);
    assert.match(reply.body.receiptNumber, /^R-IG-\d{6}$/);
    assert.equal(demo.backend.unitsOnHand("br_ikeja", product.id), before - 2 * product.packs[0].units);
    const receipt = await cashier.get(`/sales/${reply.body.receiptNumber.toLowerCase()}`);
    assert.equal(receipt.body.totalKobo, 2 * product.packs[0].price.priceKobo);
    assert.equal(receipt.body.till.name, "Till 2");
    assert.equal(receipt.body.branch.name, "Ikeja GRA Branch");
  });

  it("refuses sales the counter must not make, with the codes the payment page knows", async () => {
    const otc = find("otc");
    const pom = find("pom");
    const cd = find("cd");
    const price = otc.packs[0].price.priceKobo;
    const cases: { name: string; body: unknown; status: number; code: string }[] = [
      { name: "a controlled drug", body: saleOf(cd), status: 409, code: "cd_needs_prescription" },
      { name: "POM with no pharmacist on duty", body: saleOf(pom), status: 409, code: "not_on_duty" },
      { name: "more than the batch holds", body: saleOf(otc, 100_00), status: 409, code: "out_of_stock" },
      { name: "a discount above the cashier's limit", body: saleOf(otc, 3, { discount: { kind: "percent", value: 50 }, payments: [{ method: "cash", amountKobo: Math.round(price * 1.5) }] }), status: 409, code: "approval_invalid" },
      { name: "a price the till no longer matches", body: { ...saleOf(otc), lines: [{ ...saleOf(otc).lines[0], unitPriceKobo: price + 100 }], payments: [{ method: "cash", amountKobo: price + 100 }] }, status: 409, code: "price_changed" },
      { name: "payments short of the total", body: saleOf(otc, 1, { payments: [{ method: "cash", amountKobo: price - 1 }] }), status: 422, code: "payments_dont_match" },
      { name: "a card payment without a slip number", body: saleOf(otc, 1, { payments: [{ method: "card", amountKobo: price }] }), status: 422, code: "validation_failed" },
      { name: "an empty sale", body: { lines: [], payments: [{ method: "cash", amountKobo: 1 }] }, status: 422, code: "validation_failed" },
    ];
    const salesBefore = demo.received().sales.length;
    for (const c of cases) {
      const reply = await cashier.post("/sales", c.body);
      assert.equal(reply.status, c.status, c.name);
      assert.equal(reply.body.code, c.code, `${c.name}: ${reply.body.message}`);
      assert.ok(reply.body.message, c.name);
    }
    assert.equal(demo.received().sales.length, salesBefore, "nothing recorded");
  });

  it("accepts a discount above the limit with a manager's PIN approval", async () => {
    const otc = find("otc");
    const price = otc.packs[0].price.priceKobo;
    const wrongPin = await cashier.post("/approvals", { action: "discount", amountKobo: price, approverId: "usr_ifeoma", pin: "1111" });
    assert.deepEqual([wrongPin.body.code, wrongPin.body.details], ["bad_pin", { attemptsLeft: 4 }]);
    const approval = await cashier.post("/approvals", { action: "discount", amountKobo: price, approverId: "usr_ifeoma", pin: "7410" });
    assert.equal(approval.status, 200);
    const reply = await cashier.post("/sales", saleOf(otc, 2, {
      discount: { kind: "percent", value: 50 },
      discountApprovalToken: approval.body.approvalToken,
      payments: [{ method: "cash", amountKobo: price }],
    }));
    assert.equal(reply.status, 201, reply.body.message);
    assert.deepEqual(reply.body.discount, { kobo: price, approvedBy: { name: "Ifeoma Nwachukwu" } });
  });

  it("answers a repeated request with the same sale when it carries the same idempotency key", async () => {
    const otc = find("otc");
    const first = await cashier.call("POST", "/sales", saleOf(otc), { "Idempotency-Key": "sale-key-1" });
    const second = await cashier.call("POST", "/sales", saleOf(otc), { "Idempotency-Key": "sale-key-1" });
    assert.equal(first.status, 201);
    assert.equal(second.status, 201);
    assert.deepEqual(second.body, first.body);
  });

  it("refuses a sale on another person's shift when the branch doesn't share tills", async () => {
    const lekki = await tillClient(demo, await registerTill(demo, "till_lp1", "br_lekki"), "kemi.balogun@greenleaf.example");
    const lekkiProducts = (await lekki.get("/products/price-list")).body.products;
    const product = lekkiProducts.find((p: any) => p.schedule === "otc" && p.status === "active" && p.packs[0]?.price && p.stock[0]?.units >= p.packs[0].units);
    const reply = await lekki.post("/sales", saleOf(product));
    assert.equal(reply.body.code, "shift_belongs_to_other");
    assert.equal(reply.body.message, "Till 1 is on Tunde Bakare’s shift.");
    const state = await lekki.get("/tills/current/shift");
    assert.deepEqual([state.body.sharedTills, state.body.shift.openedBy.name], [false, "Tunde Bakare"]);
  });

  it("lists the prescriptions waiting here and takes one paid in a counter sale off the list", async () => {
    const waiting = (await cashier.get("/counter-sales/prescriptions")).body;
    assert.ok(new Set(waiting.map((rx: any) => rx.patient.number)).size >= 2, "prescriptions of two patients at least");
    for (const rx of waiting) {
      assert.deepEqual(Object.keys(rx).sort(), ["checkedAt", "checkedBy", "lines", "number", "patient", "prescriptionId", "signOff", "totalKobo"]);
      assert.equal(rx.totalKobo, rx.lines.reduce((sum: number, line: any) => sum + line.totalKobo, 0));
      assert.ok(rx.signOff.by.name && rx.checkedBy.name && rx.lines.every((line: any) => line.batchNumber && line.packs >= 1));
    }
    const [rx, other] = [waiting[0], waiting.find((w: any) => w.patient.number !== waiting[0].patient.number)];
    const payFor = (ids: string[], patientId = rx.patient.number, totalKobo = rx.totalKobo) => ({
      lines: [],
      prescriptionIds: ids,
      patientId,
      payments: [{ method: "cash", amountKobo: totalKobo }],
    });

    // Prescriptions are sold only while a pharmacist is on duty.
    assert.equal((await cashier.post("/counter-sales", payFor([rx.prescriptionId]))).body.code, "not_on_duty");
    const pharmacist = new Client(demo.apiUrl);
    await signIn(pharmacist, EMAILS.pharmacist);
    assert.equal((await pharmacist.post("/session/on-duty")).status, 200);
    const refusals: { name: string; body: unknown; code: string }[] = [
      { name: "another patient's prescription", body: payFor([rx.prescriptionId, other.prescriptionId], rx.patient.number, rx.totalKobo + other.totalKobo), code: "prescription_other_patient" },
      { name: "a customer who is not the patient", body: payFor([other.prescriptionId], rx.patient.number, other.totalKobo), code: "prescription_other_patient" },
      { name: "a prescription of no branch here", body: payFor(["rx_nowhere"]), code: "not_found" },
    ];
    for (const c of refusals) assert.equal((await cashier.post("/counter-sales", c.body)).body.code, c.code, c.name);

    const paid = await cashier.post("/counter-sales", payFor([rx.prescriptionId]));
    assert.equal(paid.status, 201, paid.body.message);
    assert.deepEqual(paid.body.lines.map((line: any) => line.name), rx.lines.map((line: any) => line.name));
    assert.equal(paid.body.totalKobo, rx.totalKobo);
    assert.deepEqual(demo.received().sales.at(-1)?.prescriptionIds, [rx.prescriptionId]);
    const still = (await cashier.get("/counter-sales/prescriptions")).body.map((w: any) => w.prescriptionId);
    assert.ok(!still.includes(rx.prescriptionId) && still.includes(other.prescriptionId));
    assert.equal((await cashier.post("/counter-sales", payFor([rx.prescriptionId]))).body.code, "prescription_paid");
    await pharmacist.post("/session/off-duty");
  });

  it("picks batches earliest expiry first and reports what is left when there isn't enough", async () => {
    const product = products.find((p) => p.stock.length >= 2 && p.packs[0]?.price && p.status === "active");
    assert.ok(product, "a product with two batches");
    const pack = product.packs[0];
    const packsOnShelf = product.stock.reduce((s: number, b: any) => s + Math.floor(b.units / pack.units), 0);
    const all = await cashier.post("/sales/pick", { lines: [{ packId: pack.id, qty: packsOnShelf }] });
    assert.equal(all.status, 200);
    const expiries = all.body.lines[0].picks.map((p: any) => p.expiresOn);
    assert.deepEqual(expiries, [...expiries].sort());
    assert.equal(all.body.lines[0].picks.reduce((s: number, p: any) => s + p.qty, 0), packsOnShelf);

    const tooMany = await cashier.post("/sales/pick", { lines: [{ packId: pack.id, qty: packsOnShelf + 1 }] });
    assert.equal(tooMany.status, 409);
    assert.deepEqual(tooMany.body.details, { packId: pack.id, available: packsOnShelf });
  });
});
