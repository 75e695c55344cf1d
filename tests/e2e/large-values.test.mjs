// A page that sends the store a huge value: the window keeps answering while the program reads
// it, a value over the store's limit is refused with the store's failure and nothing written, and
// a large value under the limit is stored.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { openProgram, removeFolders, eventually, invokeFromPage } from "./harness.mjs";

const MiB = 1024 * 1024;
const STORE_FAILED = { code: "store_failed", message: "This PC couldn't read or save the till's offline data." };

let app;
before(async () => {
  app = await openProgram();
  await eventually(async () => (await app.driver.getCurrentUrl()).startsWith("bundle://localhost/"), {
    what: "the start page",
  });
});
after(async () => {
  await app?.close();
  if (app) removeFolders(app.folders);
});

// Starts `store_set` with a value of about `mebibytes` MiB of price-list records (many small
// objects, the costly kind to read) and a timer that ticks every 50 ms, then asks the window for
// the tick count over and over until the call answers. Every one of those round trips goes
// through the program's main thread.
async function storeWhileWatching(t, key, mebibytes) {
  const { driver } = app;
  const began = Date.now();
  await driver.executeScript(
    `const [key, bytes] = arguments;
     window.__ticks = 0;
     clearInterval(window.__ticker);
     window.__ticker = setInterval(() => window.__ticks++, 50);
     const record = (i) => ({ id: "product-" + i, name: "Paracetamol 500 mg tablets", priceKobo: 12500 + i });
     const count = Math.ceil(bytes / JSON.stringify(record(100000)).length);
     const value = Array.from({ length: count }, (_, i) => record(i));
     window.__answer = undefined;
     window.__SHELL_INTERNALS__.invoke("store_set", { part: "cache", key, value }).then(
       (ok) => { window.__answer = { ok }; },
       (failure) => { window.__answer = { error: { code: failure.code, message: failure.message } }; });`,
    key,
    mebibytes * MiB,
  );
  const sentAt = Date.now();
  const roundTrips = [];
  const ticksSeen = [];
  for (;;) {
    const asked = Date.now();
    const [ticks, answer] = await driver.executeScript("return [window.__ticks, window.__answer ?? null]");
    roundTrips.push(Date.now() - asked);
    ticksSeen.push(ticks);
    if (answer) {
      t.diagnostic(`${mebibytes} MiB: sent after ${sentAt - began} ms, answered ${Date.now() - sentAt} ms later; ` +
        `${roundTrips.length} round trips, the longest ${Math.max(...roundTrips)} ms`);
      return { answer, roundTrips, ticksSeen };
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Without reading off the main thread, a value this size held the window for several seconds:
// no round trip could finish in that time. The bound is generous for a busy machine.
const ANSWERING_MS = 3000;

test("a value over the limit is refused with the store's failure while the window keeps answering", async (t) => {
  const { answer, roundTrips, ticksSeen } = await storeWhileWatching(t, "huge", 48);
  assert.deepEqual(answer, { error: STORE_FAILED });
  assert.ok(Math.max(...roundTrips) < ANSWERING_MS, `round trips (ms): ${roundTrips.join(", ")}`);
  assert.ok(ticksSeen.at(-1) > ticksSeen[0], `the page's timer ticked: ${ticksSeen.join(", ")}`);
  assert.deepEqual(await invokeFromPage(app.driver, "store_keys", { part: "cache" }), { ok: [] });
});

test("a large value under the limit is stored, and a call made after it answers after it", async (t) => {
  const { answer, roundTrips } = await storeWhileWatching(t, "price-list", 24);
  assert.deepEqual(answer, { ok: null });
  assert.ok(Math.max(...roundTrips) < ANSWERING_MS, `round trips (ms): ${roundTrips.join(", ")}`);
  assert.deepEqual(await invokeFromPage(app.driver, "store_keys", { part: "cache" }), { ok: ["price-list"] });

  // Store commands keep the order the page called them in, large or not.
  const order = await app.driver.executeAsyncScript(
    `const done = arguments[0];
     const answered = [];
     const big = Array.from({ length: 200000 }, (_, i) => ({ id: i, name: "Amoxicillin 250 mg capsules" }));
     Promise.all([
       window.__SHELL_INTERNALS__.invoke("store_set", { part: "cache", key: "order", value: big }).then(() => answered.push("large set")),
       window.__SHELL_INTERNALS__.invoke("store_get", { part: "cache", key: "order" }).then((v) => answered.push("get " + v.length)),
     ]).then(() => done(answered), (failure) => done(String(failure)));`,
  );
  assert.deepEqual(order, ["large set", "get 200000"]);
});
