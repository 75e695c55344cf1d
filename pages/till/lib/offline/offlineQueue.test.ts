import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SyncResult } from "../api/operations";
import { api, useFakeBackEnd } from "../test/backEnd";
import { createTillStorage } from "../storage/tillStorage";
import { installFakeShell, storeFailure, type FakeShell } from "../test/fakeShell";
import { tillToken } from "../test/fixtures";
import { deviceRecord } from "../device/deviceRecord";
import { batchesOf, createOfflineQueue, syncBatchLimits, tillCode, type NewSaleEntry, type OfflineQueue, type QueueEntry } from "./offlineQueue";

const server = useFakeBackEnd();
const now = Date.parse("2025-06-02T10:00:00.000Z");
const daysAgo = (days: number) => new Date(now - days * 86_400_000).toISOString();

const sale = (actingUserId = "u-ada", totalKobo = 135000): NewSaleEntry => ({
  actingUserId,
  branchId: "br-ikeja",
  sale: { lines: [{ packId: "pk-1", qty: 2, batchId: "b-1", locationId: "l-1", unitPriceKobo: 67500 }], payments: [{ method: "cash", amountKobo: totalKobo }] },
  summary: { lines: [{ name: "Paracetamol 500 mg", qty: 2, lineTotalKobo: totalKobo }], totalKobo },
});

let shell: FakeShell;
let online: boolean;
let ids: number;
let clock: number;
let queue: OfflineQueue;

beforeEach(async () => {
  shell = installFakeShell();
  online = true;
  ids = 0;
  clock = now;
  await deviceRecord.set({ token: tillToken, branchId: "br-ikeja", branchName: "Ikeja GRA Branch", tillName: "Till 2" });
  queue = createOfflineQueue({
    online: () => online,
    now: () => new Date(clock),
    // Each entry a minute after the last, ids in order, so that orders are plain to read.
    newId: () => `op-${++ids}`,
  });
});
afterEach(() => vi.restoreAllMocks());

async function addSales(...sellers: string[]) {
  const added = [];
  for (const seller of sellers) {
    added.push(await queue.add(sale(seller), "MH"));
    clock += 60_000;
  }
  return added;
}

/** The back end's /sync: answers with `answer(ops)` and keeps what it was sent. */
function syncAnswers(answer: (ops: Array<{ clientOpId: string }>) => SyncResult[] | Response) {
  const sent: Array<{ body: any; token: string | null }> = [];
  server.use(
    http.post(api("/sync"), async ({ request }) => {
      const body = (await request.json()) as any;
      sent.push({ body, token: request.headers.get("X-Device-Token") });
      const result = answer(body.ops);
      return result instanceof Response ? result : HttpResponse.json({ results: result });
    }),
  );
  return sent;
}

const stored = (clientOpId: string) => shell.stores.queue.get(clientOpId) as QueueEntry;

describe("offline sale numbers", () => {
  it.each([
    ["Till 2", 0, "MH-T2-0001"],
    ["Till 2", 9999, "MH-T2-10000"],
    ["Front Counter", 41, "MH-FRONTCOUNTER-0042"],
    ["till-7", 0, "MH-T7-0001"],
    ["#! ?", 0, "MH-T1-0001"],
    ["", 0, "MH-T1-0001"],
  ])("till %j after %i sales gives %s", async (tillName, counter, expected) => {
    await deviceRecord.set({ token: tillToken, branchId: "br-ikeja", branchName: "", tillName });
    if (counter > 0) shell.stores.cache.set("offline-counter", counter);
    const entry = await queue.add(sale(), "MH");
    expect(entry.offlineNumber).toBe(expected);
    expect(shell.stores.cache.get("offline-counter")).toBe(counter + 1);
    expect(stored(entry.clientOpId)).toEqual(entry);
  });

  it("keeps counting across sales and never reuses a number", async () => {
    const numbers = (await addSales("u-ada", "u-ada", "u-bola")).map((entry) => entry.offlineNumber);
    expect(numbers).toEqual(["MH-T2-0001", "MH-T2-0002", "MH-T2-0003"]);
  });

  it("a sale queued again under its attempt's id gives back the first entry: no second entry, no second number", async () => {
    const first = await queue.add(sale(), "MH", "attempt-1");
    clock += 60_000;
    const again = await queue.add(sale("u-other"), "MH", "attempt-1");
    expect(again).toEqual(first);
    expect(first).toMatchObject({ clientOpId: "attempt-1", offlineNumber: "MH-T2-0001" });
    expect([...shell.stores.queue.keys()]).toEqual(["attempt-1"]);
    expect(shell.stores.cache.get("offline-counter")).toBe(1);
  });

  it("a leading Till is shortened only at the start", () => {
    expect(tillCode("Back Till")).toBe("BACKTILL");
  });
});

describe("reading the queue", () => {
  it("lists entries by clientAt, sales apart, pending apart, and finds a sale by its number", async () => {
    clock = now + 3_600_000;
    await queue.addCountLine({ actingUserId: "u-ada", countLine: { countId: "c1", batchId: "b-1", locationId: "l-1", countedQty: 4, name: "Amoxil" } });
    clock = now;
    const [first] = await addSales("u-ada");
    shell.stores.queue.set("answered", { ...first!, clientOpId: "answered", offlineNumber: "MH-T2-0099", clientAt: daysAgo(1), result: { clientOpId: "answered", status: "applied" } });

    expect((await queue.everything()).map((entry) => entry.clientOpId)).toEqual(["answered", "op-2", "op-1"]);
    expect((await queue.all()).map((entry) => entry.clientOpId)).toEqual(["answered", "op-2"]);
    expect((await queue.pending()).map((entry) => entry.clientOpId)).toEqual(["op-2", "op-1"]);
    expect((await queue.get("MH-T2-0099"))?.clientOpId).toBe("answered");
    expect(await queue.get("MH-T2-0404")).toBeUndefined();
  });

  it("the first subscriber counts the pending entries, and adding counts on", async () => {
    shell.stores.queue.set("old", { ...sale(), clientOpId: "old", offlineNumber: "x", clientAt: daysAgo(2) });
    const heard = vi.fn();
    queue.subscribe(heard);
    await vi.waitFor(() => expect(queue.state().pending).toBe(1));
    await queue.addCountLine({ actingUserId: "u-ada", countLine: { countId: "c1", batchId: "b", locationId: "l", countedQty: 1, name: "n" } });
    expect(queue.state().pending).toBe(2);
    expect(heard).toHaveBeenCalled();
  });
});

describe("sync", () => {
  it("sends every pending entry in one request, in clientAt order, with one credential per seller", async () => {
    shell.stores.cache.set("credential:u-ada", { credential: "tok-ada", expiresAt: "z", claims: {} });
    clock = now + 120_000;
    await queue.addCountLine({ actingUserId: "u-chi", countLine: { countId: "c1", batchId: "b-1", locationId: "l-1", countedQty: 4, name: "Amoxil" } });
    clock = now;
    await addSales("u-ada", "u-ada");
    const sent = syncAnswers(() => []);

    await queue.sync();

    expect(sent).toHaveLength(1);
    const { body, token } = sent[0]!;
    expect(token).toBe(tillToken);
    expect(body.deviceId).toBe("till-02");
    // u-chi has no cached credential: left out, but their entry still goes.
    expect(body.credentials).toEqual({ "u-ada": "tok-ada" });
    expect(body.ops.map((op: any) => [op.clientOpId, op.type])).toEqual([
      ["op-2", "sales.create"],
      ["op-3", "sales.create"],
      ["op-1", "stock.count_line"],
    ]);
    expect(body.ops[0]).toEqual({
      clientOpId: "op-2",
      actingUserId: "u-ada",
      clientAt: new Date(now).toISOString(),
      type: "sales.create",
      payload: { ...sale().sale, offlineNumber: "MH-T2-0001" },
    });
    expect(body.ops[2].payload).toEqual({ countId: "c1", batchId: "b-1", locationId: "l-1", countedQty: 4 });
  });

  it("records each answer on its entry, ignores unknown ones and sums them up", async () => {
    await addSales("u-ada", "u-ada", "u-ada", "u-ada");
    clock = now + 600_000;
    syncAnswers(() => [
      { clientOpId: "op-1", status: "applied", receiptNumber: "IKJ-1001", saleId: "s1" },
      { clientOpId: "op-2", status: "duplicate", original: "applied", receiptNumber: "IKJ-0999", saleId: "s0" },
      { clientOpId: "op-3", status: "clash", receiptNumber: "IKJ-1002", saleId: "s2" },
      { clientOpId: "op-4", status: "rejected", error: { message: "The seller’s offline sign-in had expired." } },
      { clientOpId: "op-unknown", status: "applied" },
    ]);

    const summary = await queue.sync();

    const syncedAt = new Date(now + 600_000).toISOString();
    expect(summary).toEqual({ synced: 3, clashes: 1, rejected: 1, at: syncedAt });
    expect(queue.state()).toEqual({ pending: 0, syncing: false, last: summary });
    expect(stored("op-1")).toMatchObject({ result: { status: "applied", receiptNumber: "IKJ-1001" }, syncedAt });
    expect(stored("op-4")).toMatchObject({ result: { status: "rejected", error: { message: "The seller’s offline sign-in had expired." } } });
    expect(shell.stores.queue.has("op-unknown")).toBe(false);
    expect(shell.stores.queue.size).toBe(4);
  });

  it("a partial answer records only what was answered; the rest goes again, refused ones never", async () => {
    await addSales("u-ada", "u-ada", "u-ada");
    const sent = syncAnswers((ops) =>
      sent.length === 1
        ? [
            { clientOpId: "op-1", status: "rejected", error: { message: "Unknown batch." } },
            { clientOpId: "op-3", status: "applied" },
          ]
        : ops.map((op) => ({ clientOpId: op.clientOpId, status: "applied" as const })),
    );

    await queue.sync();
    expect(stored("op-2").result).toBeUndefined();
    expect(queue.state().pending).toBe(1);

    await queue.sync();
    expect(sent.map(({ body }) => body.ops.map((op: any) => op.clientOpId))).toEqual([["op-1", "op-2", "op-3"], ["op-2"]]);
    expect(stored("op-1").result?.status).toBe("rejected");
    expect(queue.state().pending).toBe(0);
  });

  it.each([
    ["no connection", () => HttpResponse.error()],
    ["a server failure", () => new HttpResponse("busy", { status: 502 })],
  ])("after %s it gives nothing, marks nothing and keeps the pending count", async (_name, failure) => {
    await addSales("u-ada", "u-ada");
    const before = new Map(shell.stores.queue);
    syncAnswers(failure);

    expect(await queue.sync()).toBeUndefined();
    expect(shell.stores.queue).toEqual(before);
    expect(queue.state()).toEqual({ pending: 2, syncing: false });
  });

  it("passes other failures to the caller and still marks nothing", async () => {
    await addSales("u-ada");
    syncAnswers(() => HttpResponse.json({ code: "device_mismatch", message: "The sync names another till." }, { status: 409 }));

    await expect(queue.sync()).rejects.toMatchObject({ code: "device_mismatch" });
    expect(stored("op-1").result).toBeUndefined();
    expect(queue.state()).toEqual({ pending: 1, syncing: false });
  });

  it("does nothing while offline or with nothing pending", async () => {
    const sent = syncAnswers(() => []);
    expect(await queue.sync()).toBeUndefined();
    await addSales("u-ada");
    online = false;
    expect(await queue.sync()).toBeUndefined();
    expect(queue.state().pending).toBe(1);
    expect(sent).toHaveLength(0);
  });

  it("runs one sync at a time; a sale queued meanwhile waits for the next one", async () => {
    await addSales("u-ada");
    let answer!: () => void;
    const answered = new Promise<void>((resolve) => (answer = resolve));
    const sent: string[][] = [];
    server.use(
      http.post(api("/sync"), async ({ request }) => {
        const { ops } = (await request.json()) as { ops: Array<{ clientOpId: string }> };
        sent.push(ops.map((op) => op.clientOpId));
        if (sent.length === 1) await answered;
        return HttpResponse.json({ results: ops.map((op) => ({ clientOpId: op.clientOpId, status: "applied" })) });
      }),
    );

    const first = queue.sync();
    await vi.waitFor(() => expect(queue.state().syncing).toBe(true));
    expect(await queue.sync()).toBeUndefined();
    await addSales("u-bola");
    answer();
    expect(await first).toMatchObject({ synced: 1 });
    expect(queue.state()).toMatchObject({ pending: 1, syncing: false });
    expect(stored("op-2").result).toBeUndefined();

    await queue.sync();
    expect(sent).toEqual([["op-1"], ["op-2"]]);
  });
});

describe("batches", () => {
  const entryAt = (n: number): QueueEntry => ({ ...sale(), clientOpId: `op-${String(n).padStart(4, "0")}`, offlineNumber: `MH-T2-${n}`, clientAt: new Date(now + n * 1000).toISOString() });
  const opBytes = new TextEncoder().encode(JSON.stringify({ clientOpId: "op-0001", actingUserId: "u-ada", clientAt: entryAt(1).clientAt, type: "sales.create", payload: { ...sale().sale, offlineNumber: "MH-T2-1" } })).length + 1;

  it.each([
    ["nothing", 0, { maxOps: 3, maxBytes: 1e9 }, []],
    ["fewer than the most", 2, { maxOps: 3, maxBytes: 1e9 }, [2]],
    ["exactly the most", 3, { maxOps: 3, maxBytes: 1e9 }, [3]],
    ["one over", 4, { maxOps: 3, maxBytes: 1e9 }, [3, 1]],
    ["bytes bind before operations", 5, { maxOps: 100, maxBytes: 2 * opBytes }, [2, 2, 1]],
    ["exactly the bytes", 2, { maxOps: 100, maxBytes: 2 * opBytes }, [2]],
    ["an entry over the bytes alone still goes, alone", 2, { maxOps: 100, maxBytes: 10 }, [1, 1]],
    ["a long day at the shipped limits", 1001, syncBatchLimits, [200, 200, 200, 200, 200, 1]],
  ])("%s: %i entries go as %j", (_name, count, limits, sizes) => {
    const entries = Array.from({ length: count }, (_, i) => entryAt(i + 1));
    const batches = batchesOf(entries, limits);
    expect(batches.map((batch) => batch.length)).toEqual(sizes);
    expect(batches.flat().map(({ entry }) => entry.clientOpId)).toEqual(entries.map((entry) => entry.clientOpId));
  });

  it("the shipped limits stay well under what the back end takes in one request", () => {
    const biggest = Array.from({ length: syncBatchLimits.maxOps }, (_, i) => entryAt(i + 1));
    const body = JSON.stringify({ deviceId: "till-02", ops: batchesOf(biggest)[0]!.map(({ op }) => op), credentials: {} });
    expect(syncBatchLimits.maxOps).toBeLessThanOrEqual(1000 / 2);
    expect(syncBatchLimits.maxBytes).toBeLessThanOrEqual((5 * 1024 * 1024) / 2);
    expect(new TextEncoder().encode(body).length).toBeLessThan(syncBatchLimits.maxBytes + 1000);
  });

  /** `count` sales queued in `clientAt` order, stored in reverse so that key order is no help. */
  function queueSales(count: number) {
    for (let n = count; n >= 1; n--) shell.stores.queue.set(`op-${String(n).padStart(4, "0")}`, entryAt(n));
  }
  const answerAll = (ops: Array<{ clientOpId: string }>) => ops.map((op) => ({ clientOpId: op.clientOpId, status: "applied" as const }));

  it("sends a long queue in order, batch by batch, each recorded before the next goes, the count right throughout", async () => {
    queueSales(450);
    const pendingWhenSent: number[] = [];
    const sent = syncAnswers((ops) => (pendingWhenSent.push(queue.state().pending), answerAll(ops)));
    const summary = await queue.sync();
    expect(sent.map(({ body }) => body.ops.length)).toEqual([200, 200, 50]);
    expect(sent.flatMap(({ body }) => body.ops.map((op: any) => op.clientOpId))).toEqual(Array.from({ length: 450 }, (_, i) => `op-${String(i + 1).padStart(4, "0")}`));
    expect(pendingWhenSent).toEqual([450, 250, 50]);
    expect(summary).toMatchObject({ synced: 450, clashes: 0, rejected: 0 });
    expect(queue.state()).toMatchObject({ pending: 0, syncing: false, last: summary });
  });

  it.each([
    ["a server failure", () => new HttpResponse("busy", { status: 502 })],
    ["a lost connection", () => HttpResponse.error()],
  ])("%s in a middle batch stops the run, keeping what went before and leaving the rest pending", async (_name, failure) => {
    queueSales(450);
    const sent = syncAnswers((ops) => (sent.length === 2 ? failure() : answerAll(ops)));
    const summary = await queue.sync();
    expect(sent).toHaveLength(2);
    expect(summary).toMatchObject({ synced: 200 });
    expect(queue.state()).toMatchObject({ pending: 250, syncing: false, last: summary });
    expect(stored("op-0200").result?.status).toBe("applied");
    expect(stored("op-0201").result).toBeUndefined();

    syncAnswers(answerAll);
    await queue.sync();
    expect(queue.state().pending).toBe(0);
  });

  it("another failure in a middle batch is passed on, after recording what went before", async () => {
    queueSales(250);
    const sent = syncAnswers((ops) => (sent.length === 2 ? HttpResponse.json({ code: "device_mismatch", message: "Another till." }, { status: 409 }) : answerAll(ops)));
    await expect(queue.sync()).rejects.toMatchObject({ code: "device_mismatch" });
    expect(stored("op-0001").result?.status).toBe("applied");
    expect(stored("op-0201").result).toBeUndefined();
    expect(queue.state()).toMatchObject({ pending: 50, syncing: false });
  });
});

describe("a damaged row", () => {
  it("hides no other entry: the others are listed, counted and sent; its key is listed; nothing is deleted", async () => {
    await addSales("u-ada", "u-ada", "u-ada");
    shell.damage("queue", "op-2");
    expect((await queue.everything()).map((entry) => entry.clientOpId)).toEqual(["op-1", "op-3"]);
    expect((await queue.contents()).unreadable).toEqual(["op-2"]);
    const sent = syncAnswers((ops) => ops.map((op) => ({ clientOpId: op.clientOpId, status: "applied" as const })));
    await queue.sync();
    await queue.prune();
    expect(sent[0]!.body.ops.map((op: any) => op.clientOpId)).toEqual(["op-1", "op-3"]);
    expect(shell.stores.queue.has("op-2")).toBe(true);
  });
});

describe("storing a sale", () => {
  it("reports a failure when neither the native store nor the browser database took it, and counts nothing", async () => {
    queue = createOfflineQueue({ storage: createTillStorage({ indexedDB: () => undefined }), online: () => online, now: () => new Date(clock) });
    shell.fail("store_set", storeFailure);
    await expect(queue.add(sale(), "MH")).rejects.toMatchObject(storeFailure);
    expect(queue.state().pending).toBe(0);
  });

  it("a sale kept in the browser database while the native store failed is sent at the next sync", async () => {
    shell.fail("store_set", storeFailure);
    const entry = await queue.add(sale(), "MH");
    shell.succeed("store_set");
    expect(shell.stores.queue.has(entry.clientOpId)).toBe(false);
    const sent = syncAnswers((ops) => ops.map((op) => ({ clientOpId: op.clientOpId, status: "applied" as const })));
    await queue.sync();
    expect(sent[0]!.body.ops.map((op: any) => op.clientOpId)).toEqual([entry.clientOpId]);
    expect((shell.stores.queue.get(entry.clientOpId) as QueueEntry).result?.status).toBe("applied");
  });
});

describe("pruning", () => {
  it.each([
    ["refused 8 days ago", { result: { status: "rejected" }, syncedAt: daysAgo(8) }, false],
    ["pending and unreadably dated", { clientAt: "not a time" }, true],
    ["synced 6 days ago", { result: { status: "applied" }, syncedAt: daysAgo(6) }, true],
    ["synced without a time, made 8 days ago", { result: { status: "applied" }, clientAt: daysAgo(8) }, false],
    ["pending from a month ago", { clientAt: daysAgo(30) }, true],
  ])("an entry %s", async (_name, fields, kept) => {
    shell.stores.queue.set("e1", { ...sale(), clientOpId: "e1", offlineNumber: "MH-T2-0001", clientAt: daysAgo(9), ...fields });
    await queue.prune();
    expect(shell.stores.queue.has("e1")).toBe(kept);
  });
});
