// Every paid sale reaches the back end exactly once, whatever fails on the way. The program is
// killed (SIGKILL) at each moment of a sale's road, or the back end fails mid-sync; then the
// program is started again, the cashier does what the screen asks of her (a cart still on the
// screen is paid again), the till syncs, and the sale is counted at the back end: exactly once,
// none lost, none duplicated, no offline number used twice. The demo server's faults (control API
// /faults) catch the right moment instead of sleeping. tests/e2e/README.md lists the table.
//
// Each sale is marked by the cash handed over (a naira amount no other sale of the run uses), which
// the back end keeps with the sale; that is how a sale is found there.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { connect } from "node:net";
import { dirname, join } from "node:path";
import { removeFolders, screenshot, userFolders, elementWhenReady, By } from "./harness.mjs";
import {
  HOSTED_APP,
  STEP_MS,
  addToCart,
  cartLines,
  control,
  endLeftoverPrograms,
  openOnlineTill,
  pageCommand,
  preparePayment,
  readStore,
  salesAtBackEnd,
  setUpTill,
  skipWithoutTillPages as skip,
  startDemoServer,
  startProgram,
  step,
  unlockOfflineTill,
} from "./till.mjs";

const folders = userFolders();
// The printer must be on the shop's network: tools/netns-run.sh gives its namespace this address.
const PRINTER = { host: "10.213.0.1", port: 9187 };
let stopDemo;
let stopPrinter;

/** What the run made and found, for the closing count. */
const tally = { made: 0, once: 0, lost: 0, duplicated: 0 };

before(async () => {
  if (skip) return;
  stopDemo = await startDemoServer();
  const app = await startProgram(folders);
  try {
    await setUpTill(app.driver, { keep: true });
  } finally {
    await app.close();
  }
  const [saved] = readStore(folders, [
    {
      command: "save_printer_settings",
      args: { settings: { connection: "network", ...PRINTER, paperWidth: "80", cashDrawer: false } },
    },
  ]);
  assert.equal(saved, null, JSON.stringify(saved));
  stopPrinter = await startSlowPrinter(PRINTER);
});

after(async () => {
  await endLeftoverPrograms();
  await stopPrinter?.();
  await stopDemo?.();
  removeFolders(folders);
});

// ---- the moments -------------------------------------------------------------------------

const armFault = (path, when, action, times = 1) => control("/faults", { method: "POST", path, when, action, times });
const waitEvent = (path, event, count = 1) => control("/faults/wait", { path, event, count, timeoutMs: STEP_MS });

/** Presses Take and waits until the page has moved on or says why it could not. */
async function takeAndSettle(driver, take) {
  await take.click();
  await step(driver, "the payment to settle", async () => {
    if (!(await driver.getCurrentUrl()).includes("/pos/pay")) return true;
    return (await driver.findElements(By.css('[role="alert"]'))).length > 0;
  });
}

/**
 * What the cashier does with a cart still on the screen: takes the payment again. A failure on
 * the payment page is retried the same way, once.
 */
async function payAgainIfCartKept(driver, tendered) {
  const url = await driver.getCurrentUrl();
  if (!/\/pos\/?$/.test(new URL(url).pathname)) await driver.get(`${url.startsWith("bundle:") ? "bundle://localhost" : HOSTED_APP}/pos`);
  if ((await cartLines(driver)).length === 0) return;
  const take = await preparePayment(driver, tendered);
  await takeAndSettle(driver, take);
  if ((await driver.getCurrentUrl()).includes("/pos/pay")) await takeAndSettle(driver, take);
}

/** Readable entries of store "queue" that the back end has not answered for, read one by one. */
async function pendingEntries(driver) {
  const keys = await pageCommand(driver, "store_keys", { part: "queue" });
  const pending = [];
  for (const key of Array.isArray(keys) ? keys : []) {
    const entry = await pageCommand(driver, "store_get", { part: "queue", key });
    if (entry && typeof entry === "object" && !("failed" in entry) && entry.result === undefined) pending.push(key);
  }
  return pending;
}

/** Opens the hosted app's sync page, where the signed-in frame syncs, until nothing is pending. */
async function syncUntilDone(driver, timeoutMs = STEP_MS) {
  await driver.get(`${HOSTED_APP}/pos/sync`);
  let lastLoad = Date.now();
  await step(
    driver,
    "the queue to sync",
    async () => {
      if ((await pendingEntries(driver)).length === 0) return true;
      if (Date.now() - lastLoad > 20_000) {
        // A sync that failed is tried again on the next page load.
        await driver.get(`${HOSTED_APP}/pos/sync`);
        lastLoad = Date.now();
      }
      return false;
    },
    timeoutMs,
  );
}

/** Start again after a failure: finish what the screen shows, then sync. */
async function recover(tendered, { offline = false } = {}) {
  const app = await openOnlineTill(folders);
  try {
    if (offline) await unlockOfflineTill(app.driver);
    await payAgainIfCartKept(app.driver, tendered);
    await syncUntilDone(app.driver);
  } finally {
    await app.close();
  }
}

/** Sells one pack offline on the program's own till pages, up to the offline receipt. */
async function queueOfflineSale(driver, tendered) {
  await unlockOfflineTill(driver);
  await addToCart(driver);
  await takeAndSettle(driver, await preparePayment(driver, tendered));
  await step(driver, "the offline receipt", async () => (await driver.getCurrentUrl()).includes("/pos/offline-receipt"));
}

/** Kills the program while a back-end request is held at `when`, then lets the request go on. */
async function killWhileHeld(app, path) {
  await waitEvent(path, "held");
  await app.kill();
  await waitEvent(path, "disconnected");
  await control("/faults/release", {});
  await waitEvent(path, "abandoned");
}

const onlineKill = (when) => async (tendered) => {
  await armFault("/sales", when, "hold");
  const app = await openOnlineTill(folders);
  await addToCart(app.driver);
  await (await preparePayment(app.driver, tendered)).click();
  await killWhileHeld(app, "/sales");
  await recover(tendered);
};

const onlineAnswerLost = (action) => async (tendered) => {
  await armFault("/sales", "after", action);
  const app = await openOnlineTill(folders);
  try {
    await addToCart(app.driver);
    await takeAndSettle(app.driver, await preparePayment(app.driver, tendered));
    await waitEvent("/sales", action === "drop" ? "dropped" : "failed");
    await payAgainIfCartKept(app.driver, tendered);
    await syncUntilDone(app.driver);
  } finally {
    await app.close();
  }
};

const syncKill = (when) => async (tendered) => {
  const app = await openOnlineTill(folders);
  await queueOfflineSale(app.driver, tendered);
  await armFault("/sync", when, "hold");
  await app.driver.get(`${HOSTED_APP}/pos`);
  await killWhileHeld(app, "/sync");
  await recover(tendered);
};

const syncAnswerLost = (action) => async (tendered) => {
  const app = await openOnlineTill(folders);
  try {
    await queueOfflineSale(app.driver, tendered);
    await armFault("/sync", "after", action);
    await app.driver.get(`${HOSTED_APP}/pos`);
    await waitEvent("/sync", action === "drop" ? "dropped" : "failed");
    await syncUntilDone(app.driver);
  } finally {
    await app.close();
  }
};

const cases = [
  {
    name: "online: killed after Take Payment, before the back end has the sale",
    run: onlineKill("before"),
  },
  {
    name: "online: killed after the back end recorded the sale, before the page saw the answer",
    run: onlineKill("after"),
  },
  {
    name: "online: the answer is lost after the back end recorded the sale (connection dropped)",
    run: onlineAnswerLost("drop"),
  },
  {
    name: "online: the back end answers 500 after recording the sale",
    run: onlineAnswerLost("fail"),
  },
  {
    name: "offline: killed right after Take Payment, before the queue write",
    async run(tendered) {
      const app = await openOnlineTill(folders);
      await unlockOfflineTill(app.driver);
      await addToCart(app.driver);
      await (await preparePayment(app.driver, tendered)).click();
      await app.kill();
      await recover(tendered, { offline: true });
    },
  },
  {
    name: "offline: killed as soon as the queue holds the sale",
    async run(tendered) {
      const app = await openOnlineTill(folders);
      await unlockOfflineTill(app.driver);
      await addToCart(app.driver);
      await (await preparePayment(app.driver, tendered)).click();
      await step(app.driver, "the queue write", () => queuedWith(tendered * 100), STEP_MS);
      await app.kill();
      await recover(tendered, { offline: true });
    },
  },
  {
    name: "offline: killed while the receipt prints on a printer that accepts slowly",
    async run(tendered) {
      const app = await openOnlineTill(folders);
      await queueOfflineSale(app.driver, tendered);
      const print = await elementWhenReady(app.driver, By.xpath("//button[normalize-space()='Print Receipt']"), STEP_MS);
      await print.click();
      await step(app.driver, "the receipt to be printing", async () => (await print.getAttribute("aria-busy")) === "true");
      await app.kill();
      await recover(tendered, { offline: true });
    },
  },
  {
    name: "sync: killed before the back end has the upload",
    run: syncKill("before"),
  },
  {
    name: "sync: killed after the back end applied the upload, before the page stored the results",
    run: syncKill("after"),
  },
  {
    name: "sync: the back end answers 500 after applying the upload",
    run: syncAnswerLost("fail"),
  },
  {
    name: "sync: the answer is lost after the back end applied the upload (connection dropped)",
    run: syncAnswerLost("drop"),
  },
  {
    name: "sync: two pages sync at once",
    async run(tendered) {
      const app = await openOnlineTill(folders);
      try {
        await queueOfflineSale(app.driver, tendered);
        await armFault("/sync", "before", "hold", 2);
        await app.driver.get(`${HOSTED_APP}/pos`);
        // A second page of the hosted app in the same window syncs the same queue.
        await app.driver.executeScript(`const frame = document.createElement("iframe");
          frame.src = "/pos/sync"; frame.style.cssText = "width:600px;height:400px";
          document.body.append(frame);`);
        await waitEvent("/sync", "held", 2);
        await control("/faults/release", {});
        await waitEvent("/sync", "answered", 2);
        await syncUntilDone(app.driver);
      } finally {
        await app.close();
      }
    },
  },
];

/** True once store "queue" (read beside the running program) holds a sale with this much handed over. */
function queuedWith(tenderedKobo) {
  const [entries] = readStore(folders, [{ command: "store_all", args: { part: "queue" } }]);
  return Array.isArray(entries) && entries.some((e) => e.sale?.payments?.some((p) => p.tenderedKobo === tenderedKobo));
}

let nextTender = 50_000;
for (const c of cases) {
  test(c.name, { skip }, async () => {
    await control("/faults/clear", {});
    nextTender += 10;
    const tendered = nextTender;
    tally.made += 1;
    try {
      await c.run(tendered);
    } finally {
      await endLeftoverPrograms();
    }
    const found = (await salesAtBackEnd(tendered * 100)).length;
    if (found === 0) tally.lost += 1;
    else if (found === 1) tally.once += 1;
    else tally.duplicated += 1;
    assert.equal(found, 1, `sales at the back end with ₦${tendered} handed over`);
  });
}

// ---- a long day offline and a damaged row ------------------------------------------------------

/** Offline sale entries in the pages' own format, for sales of one pack each. */
function offlineEntries(count, firstNumber) {
  const [prices, credential] = readStore(folders, [
    { command: "store_get", args: { part: "cache", key: "prices:br_ikeja" } },
    { command: "store_get", args: { part: "cache", key: "credential:usr_chiamaka" } },
  ]);
  assert.ok(credential, "the cashier's offline credential is cached");
  // Spread over many products, so that a long day does not empty one shelf a thousand times over.
  const shelf = (prices.products ?? prices).filter(
    (p) => p.schedule === "otc" && p.status === "active" && p.packs[0]?.price && p.stock?.[0]?.units >= 20 * p.packs[0].units,
  );
  assert.ok(shelf.length > 0, "products on the shelf");
  const start = Date.now() - count * 1000;
  return Array.from({ length: count }, (_, i) => {
    const product = shelf[i % shelf.length];
    const pack = product.packs[0];
    const batch = product.stock[0];
    const price = pack.price.priceKobo;
    const clientOpId = randomUUID();
    return {
      clientOpId,
      offlineNumber: `IG-T2-${String(firstNumber + i).padStart(4, "0")}`,
      clientAt: new Date(start + i * 1000).toISOString(),
      actingUserId: "usr_chiamaka",
      branchId: "br_ikeja",
      sale: {
        lines: [{ packId: pack.id, qty: 1, batchId: batch.batchId, locationId: batch.locationId, unitPriceKobo: price }],
        payments: [{ method: "cash", amountKobo: price }],
      },
      summary: { lines: [{ name: product.genericName, qty: 1, lineTotalKobo: price }], totalKobo: price },
    };
  });
}

/** Puts entries into store "queue" and moves the offline counter past their numbers (program not running). */
function queueBeforeStart(entries, lastNumber) {
  const answers = readStore(folders, [
    { command: "store_set_many", args: { part: "queue", entries: entries.map((e) => [e.clientOpId, e]) } },
    { command: "store_get", args: { part: "cache", key: "offline-counter" } },
  ]);
  assert.equal(answers[0], null, JSON.stringify(answers[0]));
  const counter = Math.max(Number(answers[1]) || 0, lastNumber);
  readStore(folders, [{ command: "store_set", args: { part: "cache", key: "offline-counter", value: counter } }]);
}

async function countAtBackEnd(clientOpIds) {
  const wanted = new Set(clientOpIds);
  const { sales } = await control("/received");
  const counts = new Map();
  for (const sale of sales) if (wanted.has(sale.clientOpId)) counts.set(sale.clientOpId, (counts.get(sale.clientOpId) ?? 0) + 1);
  return { reached: counts.size, duplicated: [...counts.values()].filter((n) => n > 1).length };
}

function offlineCounter() {
  return Number(readStore(folders, [{ command: "store_get", args: { part: "cache", key: "offline-counter" } }])[0]) || 0;
}

test("one damaged row among three queued sales: the two good ones sync, the damaged one is listed", { skip }, async () => {
  const first = offlineCounter() + 1;
  const entries = offlineEntries(3, first);
  queueBeforeStart(entries, first + 2);
  const damaged = entries[1].clientOpId;
  const database = storeFile();
  const broke = spawnSync("sqlite3", [database, `UPDATE entries SET value = '{"clientOpId": "${damaged}", "sale": {' WHERE part = 'queue' AND key = '${damaged}';`], { encoding: "utf8" });
  assert.equal(broke.status, 0, broke.stderr);
  const app = await openOnlineTill(folders);
  try {
    const { driver } = app;
    await syncUntilDone(driver);
    assert.deepEqual(await countAtBackEnd([entries[0].clientOpId, entries[2].clientOpId]), { reached: 2, duplicated: 0 });
    assert.deepEqual(await countAtBackEnd([damaged]), { reached: 0, duplicated: 0 });
    await driver.get(`${HOSTED_APP}/pos/sync`);
    await step(driver, "the damaged entry listed", async () =>
      (await driver.findElement(By.css("body")).getText()).includes(`Damaged entry ${damaged}: this sale could not be read on this PC`));
  } finally {
    await app.close();
    // Left in place by the till on purpose; removed here so the run's later checks read the queue whole.
    spawnSync("sqlite3", [database, `DELETE FROM entries WHERE part = 'queue' AND key = '${damaged}';`]);
  }
});

test(
  "a payment with the disk full is refused with the cart kept, or queued, and syncs once space is back",
  { skip: skip || (process.env.QUORVIA_PRIVATE_MOUNTS !== "1" && "needs the private mount namespace of tools/netns-run.sh") },
  async (t) => {
    nextTender += 10;
    const tendered = nextTender;
    tally.made += 1;
    const folder = dirname(storeFile());
    const disk = onSmallDisk(folder);
    try {
      const app = await openOnlineTill(folders);
      try {
        const { driver } = app;
        await unlockOfflineTill(driver);
        await addToCart(driver);
        const take = await preparePayment(driver, tendered);
        disk.fill();
        await takeAndSettle(driver, take);
        const url = await driver.getCurrentUrl();
        const alerts = await driver.findElements(By.css('[role="alert"]'));
        const shown = url.includes("/pos/pay") ? `refused: ${await alerts[0]?.getText()}` : `moved on to ${url}`;
        t.diagnostic(`with the disk full the payment was ${shown}`);
        await screenshot(driver, "disk-full-payment");
        disk.free();
        // The cashier takes the payment again if the cart is still there; the till syncs.
        await payAgainIfCartKept(driver, tendered);
        await syncUntilDone(driver);
      } finally {
        await app.close();
      }
    } finally {
      disk.remove();
    }
    const found = (await salesAtBackEnd(tendered * 100)).length;
    tally[found === 0 ? "lost" : found === 1 ? "once" : "duplicated"] += 1;
    assert.equal(found, 1, `sales at the back end with ₦${tendered} handed over`);
  },
);

/**
 * Moves `folder` onto a tmpfs just big enough for what it holds, in this test's private mount
 * namespace. `fill()` takes every free byte, `free()` gives it back, `remove()` puts the folder's
 * contents back on the real disk (the program must have ended).
 */
function onSmallDisk(folder) {
  const run = (command, ...args) => {
    const done = spawnSync(command, args, { encoding: "utf8" });
    assert.equal(done.status, 0, `${command} ${args.join(" ")}: ${done.stderr}`);
    return done.stdout;
  };
  const saved = `${folder}.saved`;
  const filler = join(folder, "filler");
  run("rm", "-rf", saved);
  run("cp", "-a", folder, saved);
  const used = Number(run("du", "-sb", folder).split("\t")[0]);
  run("mount", "-t", "tmpfs", "-o", `size=${used + 8 * 1024 * 1024},mode=0700`, "tmpfs", folder);
  run("cp", "-a", `${saved}/.`, folder);
  return {
    fill() {
      const free = Number(run("df", "--output=avail", "-B1", folder).trim().split("\n").pop());
      run("fallocate", "-l", String(free), filler);
    },
    free() {
      run("rm", "-f", filler);
    },
    remove() {
      run("rm", "-f", filler);
      run("rm", "-rf", saved);
      run("cp", "-a", folder, saved);
      run("umount", folder);
      run("rm", "-rf", folder);
      run("mv", saved, folder);
    },
  };
}

function storeFile() {
  const found = spawnSync("find", [folders.home, "-name", "offline.sqlite3"], { encoding: "utf8" }).stdout.trim().split("\n")[0];
  assert.ok(found, "the store file");
  return found;
}

test("1,001 queued offline sales all reach the back end after one reconnection, exactly once", { skip }, async (t) => {
  const first = offlineCounter() + 1;
  const entries = offlineEntries(1001, first);
  queueBeforeStart(entries, first + 1000);
  const started = Date.now();
  const app = await openOnlineTill(folders);
  try {
    await syncUntilDone(app.driver, 600_000);
    const seconds = (Date.now() - started) / 1000;
    t.diagnostic(`1,001 queued sales synced ${seconds.toFixed(1)} s after the program started`);
    const { reached, duplicated } = await countAtBackEnd(entries.map((e) => e.clientOpId));
    assert.deepEqual({ reached, duplicated }, { reached: 1001, duplicated: 0 });
    const requests = (await control("/received")).syncRequests.filter((r) => r.results.some((x) => entries.some((e) => e.clientOpId === x.clientOpId)));
    t.diagnostic(`in ${requests.length} sync requests of at most ${Math.max(...requests.map((r) => r.opCount))} operations`);
  } finally {
    await app.close();
  }
});

// ---- the whole run -------------------------------------------------------------------------

test("no offline number was used twice, on this PC or at the back end", { skip }, async (t) => {
  const [entries] = readStore(folders, [{ command: "store_all", args: { part: "queue" } }]);
  const numbers = entries.filter((e) => e.offlineNumber).map((e) => e.offlineNumber);
  assert.equal(new Set(numbers).size, numbers.length, "offline numbers in the queue");
  const atBackEnd = (await control("/received")).sales.filter((s) => s.offlineNumber).map((s) => s.offlineNumber);
  assert.equal(new Set(atBackEnd).size, atBackEnd.length, "offline numbers at the back end");
  t.diagnostic(`sales made ${tally.made}: once ${tally.once}, lost ${tally.lost}, duplicated ${tally.duplicated}`);
});

// ---- a printer that accepts slowly -------------------------------------------------------------

/**
 * A receipt printer inside the test's network namespace whose connection queue is full: it never accepts, so a connection
 * to it waits as one to a busy printer does. Held by a small child process, since Node accepts every
 * connection by itself.
 */
async function startSlowPrinter({ host, port }) {
  const child = spawn("python3", ["-c", `import socket, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("${host}", ${port})); s.listen(0); print("ready", flush=True); time.sleep(86400)`], { stdio: ["ignore", "pipe", "inherit"] });
  await new Promise((resolve) => child.stdout.once("data", resolve));
  // These connections fill the queue; the program's connection then waits for its turn.
  const fillers = [];
  for (let i = 0; i < 3; i++) {
    fillers.push(await new Promise((resolve) => {
      const socket = connect({ host, port }, () => resolve(socket));
      socket.on("error", () => resolve(socket));
      setTimeout(() => resolve(socket), 500);
    }));
  }
  return async () => {
    for (const socket of fillers) socket.destroy();
    child.kill();
  };
}
