// An outage that starts mid-day, walked in the real program against the demo server: the cashier
// sells on the hosted app, both listeners go away mid-sale, and she keeps selling (from the pages
// the hosted app kept, and through the start page and the offline till once no kept copy is left),
// unlocks the locked till with her PIN, queues sales, and comes back to the full app in one step
// when the listeners return. No step may show the web view's own error page.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";
import { openProgram, eventually, clickWhenReady, screenshot, invokeFromPage, elementWhenReady, By, until } from "./harness.mjs";
import { programAgainstDemo, setUpTill, addToCart, control, skipWithoutTillPages as skip, HOSTED_APP as HOSTED, CASHIER } from "./till.mjs";

const suite = programAgainstDemo();
const driver = suite.driver;
const url = () => driver().getCurrentUrl();
const byText = (tag, text) => By.xpath(`//${tag}[normalize-space()='${text}']`);

/** What the window shows, in a few words: never the web view's own error page. */
async function assertNoErrorPage() {
  const [address, text] = await driver().executeScript("return [location.href, document.body ? document.body.innerText : '']");
  assert.doesNotMatch(text, /Could not connect|Unable to connect|Connection refused|Problem loading/i, `error page at ${address}`);
  assert.match(address, /^(bundle:\/\/localhost\/|http:\/\/localhost:3000\/)/, address);
}

async function queue() {
  const answer = await invokeFromPage(driver(), "store_all", { part: "queue" });
  assert.ok(answer.ok, JSON.stringify(answer));
  return answer.ok;
}

/** Puts the first Paracetamol pack into the sale on the sale screen. */
async function addAPack() {
  await driver().wait(until.urlContains("/pos"), 15000);
  await addToCart(driver(), "Paracetamol");
  await eventually(() => driver().findElement(By.css("button.take-payment")).isEnabled().catch(() => false), { what: "Take Payment enabled", timeoutMs: 15000 });
}

/** Takes exact cash for the sale on screen and waits for its receipt. */
async function takeExactCash(shot) {
  // Found afresh: the sale screen may have redrawn the field since the pack went in.
  await driver().findElement(By.css('[role="combobox"][aria-label="Product search"]')).sendKeys(Key.F8);
  await driver().wait(until.urlContains("/pos/pay"), 20000);
  await clickWhenReady(driver(), byText("button", "Exact"), { timeoutMs: 20000 });
  if (shot) await screenshot(driver(), shot);
  const take = await driver().findElements(By.xpath("//button[starts-with(normalize-space(), 'Take ₦')]"));
  if (take.length > 0 && (await url()).includes("/pos/pay")) await take[0].click().catch(() => {});
  await driver().wait(until.urlContains("offline-receipt"), 30000);
  await elementWhenReady(driver(), byText("button", "New Sale"), 20000);
}

async function enterPin(pin) {
  for (const digit of pin) await clickWhenReady(driver(), byText("button", digit));
}

const workerSupported = () => driver().executeScript(`return "serviceWorker" in navigator`);

test("online: the manager registers the till, the cashier signs in and sells", { skip }, async () => {
  // The frame fills the offline cache in the background; the outage must not come before it.
  await setUpTill(driver(), { keep: true });

  // A sale with the back end answering: a branch receipt.
  await addAPack();
  await takeExactCash("outage-01-online-payment");
  assert.match(await url(), /n=R-IG-/);
  await screenshot(driver(), "outage-02-online-receipt");

  if (await workerSupported()) {
    // The hosted app's service worker has kept the till's pages by the time the outage starts.
    await eventually(
      () => driver().executeAsyncScript(`const done = arguments[0];
        caches.keys().then((names) => Promise.all(names.map((n) => caches.open(n).then((c) => c.keys()))))
          .then((lists) => done(lists.flat().map((r) => new URL(r.url).pathname)), () => done([]));`).then((kept) =>
        ["/pos", "/pos/pay", "/pos/offline-receipt", "/locked", "/offline"].every((p) => kept.includes(p))),
      { what: "the kept till pages", timeoutMs: 30000, intervalMs: 500 },
    );
  }
  await clickWhenReady(driver(), byText("button", "New Sale"));
  await addAPack();
  await screenshot(driver(), "outage-03-mid-sale");
});

test("mid-sale, both listeners go away: the kept pages take payment and start a new sale", { skip }, async (t) => {
  if (!(await workerSupported())) return t.skip("this web view runs no service worker");
  await control("/offline", { part: "both" });
  await takeExactCash("outage-04-kept-payment");
  assert.match(await url(), /^http:\/\/localhost:3000\/pos\/offline-receipt\?n=IG-T2-0001/);
  await screenshot(driver(), "outage-05-kept-receipt");
  assert.equal((await queue()).length, 1, "the sale waits in the queue");

  await clickWhenReady(driver(), byText("button", "New Sale"));
  await addAPack();
  await assertNoErrorPage();
  assert.match(await url(), /^http:\/\/localhost:3000\/pos/);
  await screenshot(driver(), "outage-06-kept-new-sale");

  // A screen of the hosted app that was never kept: its offline page, with a way on.
  await driver().get(`${HOSTED}/end-of-day`);
  await elementWhenReady(driver(), byText("h1", "Page not available offline"), 20000);
  await assertNoErrorPage();
  await screenshot(driver(), "outage-06-not-kept");
  await driver().navigate().back();
  await elementWhenReady(driver(), By.css('ul[aria-label="Sale lines"] li'), 20000);
});

/** Locks the till as the idle timer does ("Switch User" takes the same road) and unlocks it with her PIN. */
async function lockAndUnlock(shot) {
  await clickWhenReady(driver(), byText("button", "Switch User"));
  await driver().wait(until.urlContains("/locked"), 20000);
  await elementWhenReady(driver(), By.xpath(`//label[contains(., '${CASHIER.name}')]`), 20000);
  await assertNoErrorPage();
  await screenshot(driver(), `${shot}-locked`);
  await enterPin(CASHIER.pin);
  await eventually(async () => !(await url()).includes("/locked"), { what: "the unlock", timeoutMs: 30000 });
  await driver().wait(until.urlContains("/pos"), 15000);
  await elementWhenReady(driver(), By.css('ul[aria-label="Sale lines"] li'), 15000);
  await screenshot(driver(), `${shot}-unlocked`);
}

test("on the kept pages the locked till unlocks with her PIN", { skip }, async (t) => {
  if (!(await workerSupported())) return t.skip("this web view runs no service worker");
  await lockAndUnlock("outage-07-kept");
});

test("with no kept copy, a page that cannot load opens the start page, and the offline till sells", { skip }, async () => {
  await control("/offline", { part: "both" });
  // The web view's saved copy of the hosted app is gone (as after clearing its data).
  if (await workerSupported()) {
    await driver().executeAsyncScript(`const done = arguments[0];
      navigator.serviceWorker.getRegistrations()
        .then((all) => Promise.all(all.map((r) => r.unregister())))
        .then(() => caches.keys()).then((names) => Promise.all(names.map((n) => caches.delete(n))))
        .then(() => done(), () => done());`);
  }
  await driver().executeScript(`location.assign("/pos/pay")`);
  await eventually(() => driver().executeScript(`return location.href === "bundle://localhost/index.html" && !document.getElementById("offline").hidden`), {
    what: "the start page's offline panel",
    timeoutMs: 30000,
  });
  await assertNoErrorPage();
  await screenshot(driver(), "outage-09-start-page-offline");

  await clickWhenReady(driver(), By.id("offline-till"));
  await clickWhenReady(driver(), By.xpath(`//label[contains(., '${CASHIER.name}')]`), { timeoutMs: 20000 });
  await screenshot(driver(), "outage-10-offline-sign-in");
  await enterPin(CASHIER.pin);
  await eventually(async () => !(await url()).includes("/sign-in"), { what: "the offline sign-in", timeoutMs: 30000 });
  const before = (await queue()).length;
  await addAPack();
  await takeExactCash("outage-11-offline-payment");
  assert.match(await url(), /^bundle:\/\/localhost\/pos\/offline-receipt/);
  assert.equal((await queue()).length, before + 1);
  await screenshot(driver(), "outage-12-offline-receipt");
  await clickWhenReady(driver(), byText("button", "New Sale"));
  await addAPack();
  await lockAndUnlock("outage-13-offline");
});

/** Controls (buttons, links, fields) whose box meets the reconnection bar's box. */
const coveredControls = () =>
  driver().executeScript(`
    const bar = [...document.querySelectorAll('[role="status"]')].find((e) => e.textContent.includes("The connection is back"));
    if (!bar) return null;
    const b = bar.getBoundingClientRect();
    return [...document.querySelectorAll("button, a[href], input, select, textarea, [role=combobox]")]
      .filter((e) => !bar.contains(e) && e.getClientRects().length > 0)
      .filter((e) => { const r = e.getBoundingClientRect(); return r.right > b.left && r.left < b.right && r.bottom > b.top && r.top < b.bottom; })
      .map((e) => e.textContent.trim() || e.getAttribute("aria-label") || e.tagName);`);

test("the listeners come back: the bar hides nothing, and Open Full App finds her signed in and syncs the queue", { skip }, async () => {
  await control("/online", { part: "both" });
  // The offline till looks for the hosted app every minute, on "online" events and on each page load.
  const bar = await elementWhenReady(driver(), By.xpath("//*[@role='status'][contains(., 'The connection is back')]"), 70000);
  assert.deepEqual(await coveredControls(), [], "the bar covers no control");
  const [takePayment, barBox] = await driver().executeScript(`
    const box = (e) => { const r = e.getBoundingClientRect(); return { top: r.top, bottom: r.bottom, height: innerHeight }; };
    return [box(document.querySelector("button.take-payment")), box(arguments[0])];`, bar);
  assert.ok(takePayment.bottom <= takePayment.height || takePayment.top >= barBox.bottom, `Take Payment ${JSON.stringify(takePayment)}`);
  await screenshot(driver(), "outage-14-connection-back");

  const pending = (await queue()).filter((entry) => !entry.result).length;
  assert.ok(pending >= 1, "sales wait to sync");
  await clickWhenReady(driver(), byText("button", "Open Full App"));
  await eventually(async () => (await url()).startsWith(HOSTED), { what: "the hosted app", timeoutMs: 30000 });
  await eventually(async () => /^http:\/\/localhost:3000\/(pos|dashboard)/.test(await url()), {
    what: "her home page, still signed in",
    timeoutMs: 30000,
  }).catch(async (error) => assert.fail(`${error.message} at ${await url()}`));
  await eventually(async () => (await queue()).every((entry) => entry.result), { what: "the queue to sync", timeoutMs: 60000, intervalMs: 500 });
  const received = await control("/received");
  assert.equal(received.syncOps.length, pending, JSON.stringify(received.syncOps));
  await screenshot(driver(), "outage-15-back-online");
  await driver().get(`${HOSTED}/pos/sync`);
  await elementWhenReady(driver(), By.xpath("//*[contains(., 'Offline Sales Synced')]"), 20000);
  await screenshot(driver(), "outage-16-synced");
});

test("after a restart she is still signed in: the session she asked to keep survives", { skip }, async () => {
  await suite.app.close();
  suite.app = await openProgram({ folders: suite.folders });
  await eventually(async () => /^http:\/\/localhost:3000\/(pos|dashboard)/.test(await url()), {
    what: "her home page without the password",
    timeoutMs: 40000,
  }).catch(async (error) => assert.fail(`${error.message} at ${await url()}`));
  await elementWhenReady(driver(), By.xpath(`//*[contains(@class, 'person')][contains(., '${CASHIER.name}')]`), 20000);
  await screenshot(driver(), "outage-17-after-restart");
});
