// The till when the back end is gone, in the real program against the demo server. The browser
// reads online whenever the local network is up, so the lock screen must notice an unreachable
// back end itself and check the PIN on this PC; every page of one outage shows when it began; and
// wrong offline PINs are counted on this PC, so a restart of the program does not start the count
// afresh.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { openProgram, eventually, clickWhenReady, userFolders, removeFolders, screenshot, invokeFromPage, elementWhenReady, By, until } from "./harness.mjs";
import { demoServerForSuite, setUpTill, readStore, control as callControl, skipWithoutTillPages as skip, CASHIER } from "./till.mjs";

const cashier = { ...CASHIER, name: "Chiamaka Okafor", userId: "usr_chiamaka" };

demoServerForSuite();
const folders = userFolders();
after(() => removeFolders(folders));

/** Takes the demo's back end, hosted app or `both` out of reach ("offline") or back ("online"). */
const control = (call, part) => callControl(`/${call}`, { part });

async function pressPin(driver, digits) {
  const pad = await driver.findElement(By.css('section[aria-label="PIN entry"]'));
  for (const digit of digits) {
    const key = await pad.findElement(By.xpath(`.//button[normalize-space()='${digit}']`));
    await driver.wait(until.elementIsEnabled(key), 15000);
    await key.click();
  }
}

const alertText = (driver) => driver.executeScript(`return document.querySelector('[role="alert"]')?.textContent ?? ""`);

/** Screenshots at the smallest size the window keeps and at its first size, where it ends. */
async function screenshotsAtBothSizes(driver, name) {
  for (const [width, height] of [[1024, 640], [1280, 800]]) {
    await driver.manage().window().setRect({ width, height });
    // The first snapshot after a change can show an older frame; the second shows the page as it is.
    if (process.env.QUORVIA_E2E_SHOTS) await driver.takeScreenshot();
    await screenshot(driver, `${name}-${width}x${height}`);
  }
}

test("with the back end out of reach while the page reads online, the lock screen unlocks with the PIN", { skip }, async () => {
  const app = await openProgram({ folders });
  try {
    const { driver } = app;
    await setUpTill(driver);

    await control("offline", "api");
    await clickWhenReady(driver, By.xpath("//button[normalize-space()='Switch User']"), { timeoutMs: 15000 });
    await driver.wait(until.urlContains("/locked"), 15000);
    const chosen = await elementWhenReady(driver, By.xpath(`//label[contains(., '${cashier.name}')]/input`), 15000);
    assert.equal(await chosen.isSelected(), true);
    assert.equal(await driver.executeScript("return navigator.onLine"), true, "the page still reads online");

    await pressPin(driver, "1111");
    await eventually(async () => (await alertText(driver)) === "Incorrect PIN.", { what: "the wrong PIN answered on this PC", timeoutMs: 20000 });
    await screenshotsAtBothSizes(driver, "lock-screen-back-end-gone");

    await pressPin(driver, cashier.pin);
    await driver.wait(until.urlMatches(/^http:\/\/localhost:3000\/pos/), 20000);
    const stored = await driver.executeScript(`return localStorage.getItem("quorvia-session") ?? sessionStorage.getItem("quorvia-session")`);
    assert.match(stored, /"locked":false/);
    assert.match(stored, new RegExp(`"id":"${cashier.userId}"`));
    // The right PIN cleared the count of the wrong one.
    assert.equal((await invokeFromPage(driver, "store_get", { part: "local", key: `pin-attempts:${cashier.userId}` })).ok, null);
  } finally {
    await app.close();
    await control("online", "api").catch(() => {});
  }
});

async function openOfflineTill(driver) {
  await eventually(() => driver.executeScript(`return !document.getElementById("offline")?.hidden`), { what: "the offline panel", timeoutMs: 20000 });
  await clickWhenReady(driver, By.id("offline-till"), { what: "Open Offline Till" });
}

const outageClock = (driver) =>
  driver.executeScript(`return { pageStart: Math.round(performance.timeOrigin), since: sessionStorage.getItem("quorvia.offlineSince") }`);

test("every page of an outage shows when it began; the next outage starts afresh", { skip }, async () => {
  await control("offline", "both");
  const app = await openProgram({ folders });
  try {
    const { driver } = app;
    await openOfflineTill(driver);
    // The manager who registered the PC can sign in here too: choose the cashier.
    await clickWhenReady(driver, By.xpath(`//label[contains(., 'Chiamaka')]`), { timeoutMs: 15000, what: "the cashier" });
    const first = await outageClock(driver);
    assert.equal(first.since, String(first.pageStart), "the first offline page records when it opened");

    await pressPin(driver, cashier.pin);
    await driver.wait(until.urlContains("/pos"), 20000);
    const indicator = await elementWhenReady(driver, By.xpath("//header//span[@role='status']"), 15000);
    const onSaleScreen = await outageClock(driver);
    assert.ok(onSaleScreen.pageStart > first.pageStart, "the sale screen is a later document");
    assert.equal(onSaleScreen.since, first.since, "the sale screen keeps the outage's beginning");
    const began = await driver.executeScript(
      `return new Intl.DateTimeFormat("en-GB", { hour: "2-digit", minute: "2-digit", hourCycle: "h23" }).format(Number(arguments[0]))`,
      first.since,
    );
    assert.equal(await indicator.getText(), `Offline since ${began}`);

    // The start page finds the hosted app again: that outage is over.
    await control("online", "both");
    await driver.executeScript(`location.replace("/index.html")`);
    await driver.wait(until.urlContains("localhost:3000"), 30000);
    await control("offline", "both");
    const secondOutage = await driver.executeScript("return Date.now()");
    await driver.get("bundle://localhost/index.html");
    await openOfflineTill(driver);
    // Still signed in on the offline till: the offline sign-in page passes on to the sale screen.
    await driver.wait(until.urlContains("/pos"), 20000);
    const next = await outageClock(driver);
    assert.ok(Number(next.since) >= secondOutage, `the new outage began at ${next.since}, not before ${secondOutage}`);
    assert.ok(Number(next.since) <= next.pageStart);
  } finally {
    await app.close();
    await control("online", "both").catch(() => {});
  }
});

test("offline sign-in: the only person is chosen, and a wait after wrong PINs survives a restart", { skip }, async () => {
  await control("offline", "both");
  // Only the cashier keeps her offline credential on this PC (the manager who registered it had one).
  const [keys] = readStore(folders, [{ command: "store_keys", args: { part: "cache" } }]);
  const others = keys.filter((key) => key.startsWith("credential:") && key !== `credential:${cashier.userId}`);
  if (others.length > 0) readStore(folders, others.map((key) => ({ command: "store_delete", args: { part: "cache", key } })));
  const openOfflineSignIn = async () => {
    const app = await openProgram({ folders });
    try {
      const { driver } = app;
      await openOfflineTill(driver);
      const chosen = await elementWhenReady(driver, By.xpath(`//label[contains(., 'Chiamaka')]/input`), 15000);
      await eventually(() => chosen.isSelected(), { what: "the only person chosen" });
      return app;
    } catch (error) {
      await app.close();
      throw error;
    }
  };
  try {
    let app = await openOfflineSignIn();
    try {
      await screenshotsAtBothSizes(app.driver, "offline-sign-in-one-person");
      // Each round waits for the pad to open again after the last check.
      for (let round = 1; round <= 5; round++) await pressPin(app.driver, "1111");
      await eventually(async () => (await alertText(app.driver)) === "Too many attempts. Wait for the connection, then sign in with your password.", {
        what: "the fifth wrong PIN answered",
        timeoutMs: 20000,
      });
    } finally {
      await app.close();
    }

    app = await openOfflineSignIn();
    try {
      const { driver } = app;
      const text = await eventually(async () => {
        const shown = await alertText(driver);
        return shown.startsWith("Too many wrong PINs") && shown;
      }, { what: "the wait after a restart", timeoutMs: 10000 });
      assert.match(text, /^Too many wrong PINs\. Try again in \d+ seconds?\.$/);
      const key = await driver.findElement(By.xpath("//section[@aria-label='PIN entry']//button[normalize-space()='2']"));
      assert.equal(await key.isEnabled(), false);
      await screenshotsAtBothSizes(driver, "offline-sign-in-wait");
    } finally {
      await app.close();
    }
  } finally {
    await control("online", "both").catch(() => {});
  }
});
