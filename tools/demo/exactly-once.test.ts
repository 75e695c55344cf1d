// Every sale is recorded once, whichever road it takes and whatever is lost on the way: online
// sales are idempotent by their Idempotency-Key, offline ones by their clientOpId, and the two
// share one ledger because the till uses the same id when an online attempt falls back to its
// queue. Also the sync's request limits and the control API's faults that end-to-end tests use
// to catch a request in flight.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { after, before, describe, it } from "node:test";
import type { DemoHandle } from "./demo.ts";
import { Client, EMAILS, registerTill, saleOp, shelfItem, startTestDemo, tillClient, type ShelfItem } from "./test-support.ts";

const TILL = "till_ig2";

function onlineSale(item: ShelfItem) {
  const { offlineNumber: _number, ...sale } = saleOp("", item).payload;
  return sale;
}

describe("exactly once", () => {
  let demo: DemoHandle;
  let cashier: Client;
  let cashierId: string;
  let credential: string;
  let control: Client;

  const salesWith = (id: string) => demo.received().sales.filter((s) => s.clientOpId === id);
  const sync = (ops: unknown[]) => cashier.post("/sync", { deviceId: TILL, ops, credentials: { [cashierId]: credential } });
  const sell = (item: ShelfItem, key: string) => cashier.call("POST", "/sales", onlineSale(item), { "Idempotency-Key": key });

  before(async () => {
    demo = await startTestDemo({ controlPort: 0 });
    control = new Client(demo.controlUrl!);
    cashier = await tillClient(demo, await registerTill(demo, TILL), EMAILS.cashier);
    cashierId = (await cashier.get("/session")).body.user.id;
    credential = (await cashier.post("/session/offline-credential")).body.credential;
  });
  after(() => demo.close());

  describe("one id, one sale", () => {
    it("answers a repeated online sale with the first answer and takes stock once", async () => {
      const item = await shelfItem(cashier);
      const before = demo.backend.unitsOnHand("br_ikeja", item.productId);
      const key = randomUUID();
      const first = await sell(item, key);
      const again = await sell(item, key);
      assert.equal(first.status, 201, first.body.message);
      assert.deepEqual([again.status, again.body], [first.status, first.body]);
      assert.equal(salesWith(key).length, 1);
      assert.equal(demo.backend.unitsOnHand("br_ikeja", item.productId), before - item.units);
    });

    it("records one sale when the same key arrives twice at once", async () => {
      const item = await shelfItem(cashier);
      const key = randomUUID();
      const answers = await Promise.all([sell(item, key), sell(item, key), sell(item, key)]);
      assert.deepEqual(answers.map((a) => a.status), [201, 201, 201]);
      assert.equal(new Set(answers.map((a) => a.body.receiptNumber)).size, 1);
      assert.equal(salesWith(key).length, 1);
    });

    it("does not remember a refused online sale: the same key goes through once the problem is fixed", async () => {
      const item = await shelfItem(cashier);
      const key = randomUUID();
      const short = await cashier.call("POST", "/sales", { ...onlineSale(item), payments: [{ method: "cash", amountKobo: 1 }] }, { "Idempotency-Key": key });
      assert.equal(short.body.code, "payments_dont_match");
      assert.equal((await sell(item, key)).status, 201);
      assert.equal(salesWith(key).length, 1);
    });

    it("refuses an Idempotency-Key too long to be an id", async () => {
      const item = await shelfItem(cashier);
      const reply = await sell(item, "k".repeat(101));
      assert.deepEqual([reply.status, reply.body.code], [422, "validation_failed"]);
    });
  });

  describe("online and offline share one ledger", () => {
    const roads: {
      name: string;
      first: "online" | "sync" | "refused sync";
      check: (second: { status: number; body: any }, first: { status: number; body: any }) => void;
    }[] = [
      {
        name: "online first, then the same sale synced from the queue: duplicate of the online sale",
        first: "online",
        check: (second, first) => {
          const [result] = second.body.results;
          assert.equal(result.status, "duplicate");
          assert.equal(result.original, "applied");
          assert.equal(result.receiptNumber, first.body.receiptNumber);
        },
      },
      {
        name: "synced first, then the late online request: the synced sale's receipt",
        first: "sync",
        check: (second, first) => {
          assert.equal(second.status, 201, second.body.message);
          assert.equal(second.body.receiptNumber, first.body.results[0].receiptNumber);
          assert.equal(second.body.offlineNumber, "IG-T2-0001");
        },
      },
      {
        name: "refused at sync, then the late online request: still refused, not recorded",
        first: "refused sync",
        check: (second) => {
          assert.deepEqual([second.status, second.body.code], [409, "sale_refused"]);
          assert.match(second.body.message, /refused when the till synced: .*payments add up/);
        },
      },
    ];
    for (const road of roads) {
      it(road.name, async () => {
        const item = await shelfItem(cashier);
        const op = saleOp(cashierId, item);
        if (road.first === "refused sync") op.payload.payments = [{ method: "cash", amountKobo: 1, tenderedKobo: 1 }];
        const key = op.clientOpId;
        const online = () => sell(item, key);
        const first = road.first === "online" ? await online() : await sync([op]);
        const second = road.first === "online" ? await sync([op]) : await online();
        road.check(second, first);
        assert.equal(salesWith(key).length, road.first === "refused sync" ? 0 : 1);
      });
    }
  });

  describe("sync request limits", () => {
    it("takes 1,000 operations in one request and refuses 1,001 as too many, applying none", async () => {
      const item = await shelfItem(cashier);
      const ops = Array.from({ length: 1001 }, () => saleOp(cashierId, item));
      const salesBefore = demo.received().sales.length;
      const tooMany = await sync(ops);
      assert.deepEqual([tooMany.status, tooMany.body.code, tooMany.body.details], [413, "too_many_operations", { count: 1001, maxOps: 1000 }]);
      assert.match(tooMany.body.message, /at most 1,000\. Send them in batches\./);
      assert.equal(demo.received().sales.length, salesBefore);
      const most = await sync(ops.slice(0, 1000));
      assert.equal(most.status, 200);
      assert.equal(most.body.results.length, 1000);
      assert.equal(demo.received().sales.length, salesBefore + 1000);
    });
  });

  describe("faults for tests", () => {
    const arm = (fault: Record<string, unknown>) => control.post("/faults", { method: "POST", path: "/sales", ...fault });
    const waitFor = (event: string, count = 1) => control.post("/faults/wait", { path: "/sales", event, count, timeoutMs: 5000 });

    it("holds a request before it is handled until released", async () => {
      await control.post("/faults/clear");
      const item = await shelfItem(cashier);
      const key = randomUUID();
      assert.equal((await arm({ when: "before", action: "hold" })).status, 204);
      const answer = sell(item, key);
      assert.equal((await waitFor("held")).status, 200);
      assert.equal(salesWith(key).length, 0, "not handled while held");
      assert.deepEqual((await control.post("/faults/release")).body, { released: 1 });
      assert.equal((await answer).status, 201);
      assert.equal(salesWith(key).length, 1);
    });

    it("never handles a request held before handling whose client went away", async () => {
      await control.post("/faults/clear");
      const item = await shelfItem(cashier);
      const key = randomUUID();
      await arm({ when: "before", action: "hold" });
      const gone = new AbortController();
      const answer = fetch(`${demo.apiUrl}/sales`, { method: "POST", signal: gone.signal, body: "{}" }).catch(() => "aborted");
      await waitFor("held");
      gone.abort();
      assert.equal(await answer, "aborted");
      assert.equal((await waitFor("disconnected")).status, 200);
      await control.post("/faults/release");
      assert.equal((await waitFor("abandoned")).status, 200);
      assert.equal((await control.get("/faults/events?path=/sales&event=handled")).body.events.length, 0);
      assert.equal(salesWith(key).length, 0);
    });

    const afterHandling: { action: string; outcome: (reply: Promise<unknown>) => Promise<void> }[] = [
      {
        action: "drop",
        outcome: async (reply) => assert.equal(await reply.then(() => "answered", () => "connection lost"), "connection lost"),
      },
      {
        action: "fail",
        outcome: async (reply) => {
          const answer = (await reply) as { status: number; body: any };
          assert.deepEqual([answer.status, answer.body.code], [500, "server_error"]);
        },
      },
    ];
    for (const c of afterHandling) {
      it(`applies the sale and then ${c.action === "drop" ? "drops the connection" : "answers 500"}`, async () => {
        await control.post("/faults/clear");
        const item = await shelfItem(cashier);
        const key = randomUUID();
        await arm({ when: "after", action: c.action });
        await c.outcome(sell(item, key));
        assert.equal(salesWith(key).length, 1);
        const events = (await control.get("/faults/events?path=/sales")).body.events.map((e: any) => e.event);
        assert.deepEqual(events, ["arrived", "handled", c.action === "drop" ? "dropped" : "failed"]);
        assert.equal((await sell(item, key)).status, 201, "a fault is used once by default");
      });
    }

    it("holds the answer after the sale was applied, and reports each step", async () => {
      await control.post("/faults/clear");
      const item = await shelfItem(cashier);
      const key = randomUUID();
      await arm({ when: "after", action: "hold", times: 2 });
      const answers = [sell(item, key), sell(item, key)];
      await waitFor("held", 2);
      assert.equal(salesWith(key).length, 1, "applied once before either answer");
      await control.post("/faults/release");
      assert.deepEqual((await Promise.all(answers)).map((a) => a.status), [201, 201]);
      const answered = await waitFor("answered", 2);
      assert.deepEqual(answered.body.events.map((e: any) => e.status), [201, 201]);
    });

    it("answers 408 when the awaited event does not come", async () => {
      await control.post("/faults/clear");
      const reply = await control.post("/faults/wait", { path: "/sync", event: "held", timeoutMs: 50 });
      assert.deepEqual([reply.status, reply.body.code], [408, "timeout"]);
      const bad = await control.post("/faults", { method: "POST", path: "/sync", when: "during", action: "hold" });
      assert.deepEqual([bad.status, bad.body.code], [422, "validation_failed"]);
    });
  });
});
