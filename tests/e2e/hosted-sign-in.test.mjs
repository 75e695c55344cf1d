// The road of an offline sale's first steps in the real program, against the demo server: online on
// a PC registered as a till, signing in on the hosted app fills the program's store with what the
// offline till needs; then, with the connection gone, the cashier unlocks the offline till with
// her PIN.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";
import { openProgram, removeFolders, eventually, clickWhenReady, userFolders, screenshot, elementWhenReady, By, until } from "./harness.mjs";
import { demoServerForSuite, setUpTill, chooseUsualPackIfAsked, step, control, readStore, skipWithoutTillPages as skip } from "./till.mjs";

demoServerForSuite();
const folders = userFolders();
after(() => removeFolders(folders));

test("signing in on a registered till saves session, credential, price list, staff and till state", { skip }, async () => {
  const app = await openProgram({ folders });
  try {
    // Saving runs in the background of the signed-in frame.
    await setUpTill(app.driver);
  } finally {
    await app.close();
  }
  const [keys, device, credential, prices] = readStore(folders, [
    { command: "store_keys", args: { part: "cache" } },
    { command: "store_get", args: { part: "local", key: "quorvia.device" } },
    { command: "store_get", args: { part: "cache", key: "credential:usr_chiamaka" } },
    { command: "store_get", args: { part: "cache", key: "prices:br_ikeja" } },
  ]);
  for (const key of ["session:usr_chiamaka", "credential:usr_chiamaka", "prices:br_ikeja", "staff:br_ikeja", "till-state"]) {
    assert.ok(keys.includes(key), `${key} in ${JSON.stringify(keys)}`);
  }
  assert.ok(device, "device record in store local");
  assert.ok(credential, "credential saved");
  assert.ok(JSON.stringify(credential).includes("argon2id"), "the credential carries its PIN verifier");
  assert.ok(Array.isArray(prices.products ?? prices) && (prices.products ?? prices).length > 100);
});

test("without a connection the cashier unlocks the offline till with her PIN and queues a cash sale", { skip }, async () => {
  await control("/offline", { part: "both" });
  const app = await openProgram({ folders });
  try {
    const { driver } = app;
    await eventually(() => driver.executeScript(`return !document.getElementById("offline")?.hidden`), {
      what: "the offline panel",
      timeoutMs: 20000,
    });
    await clickWhenReady(driver, By.id("offline-till"));
    const person = await elementWhenReady(driver, By.xpath("//label[contains(., 'Chiamaka')]"), 15000);
    await person.click();
    await screenshot(driver, "offline-sign-in");
    for (const digit of "2580") await clickWhenReady(driver, By.xpath(`//button[normalize-space()='${digit}']`));
    await clickWhenReady(driver, By.css('button[aria-label="Sign in"]'));
    await eventually(async () => !(await driver.getCurrentUrl()).includes("/sign-in"), {
      what: "the offline sign-in to finish",
      timeoutMs: 20000,
    });
    assert.match(await driver.getCurrentUrl(), /^bundle:\/\/localhost\//);
    await screenshot(driver, "offline-signed-in");
    assert.equal(await driver.executeScript("return navigator.onLine"), false);

    // She sells a pack from the cached price list and takes cash: the sale is queued on this PC.
    const search = await elementWhenReady(driver, By.css('[role="combobox"][aria-label="Product search"]'), 15000);
    await search.sendKeys("Paracetamol");
    await clickWhenReady(driver, By.css('[role="listbox"] [role="option"]'), { timeoutMs: 15000 });
    await step(driver, "the line in the sale", async () => {
      if ((await driver.findElements(By.css('ul[aria-label="Sale lines"] li'))).length > 0) return true;
      await chooseUsualPackIfAsked(driver);
      return false;
    });
    await screenshot(driver, "offline-sale");
    await driver.wait(until.elementIsEnabled(await driver.findElement(By.css("button.take-payment"))), 10000);
    await search.sendKeys(Key.F8); // Take Payment

    await driver.wait(until.urlContains("/pos/pay"), 15000);
    await clickWhenReady(driver, By.xpath("//button[normalize-space()='Exact']"), { timeoutMs: 15000 });
    await screenshot(driver, "offline-payment");
    const take = await driver.findElements(By.xpath("//button[starts-with(normalize-space(), 'Take ₦')]"));
    if (take.length > 0 && (await driver.getCurrentUrl()).includes("/pos/pay")) await take[0].click().catch(() => {});
    await driver.wait(until.urlContains("/pos/offline-receipt"), 20000);
    await screenshot(driver, "offline-receipt");
    const queued = await driver.executeAsyncScript(`const done = arguments[0];
      __SHELL_INTERNALS__.invoke("store_all", { part: "queue" }).then(done, (e) => done(String(e)));`);
    assert.equal(queued.length, 1, JSON.stringify(queued));
    assert.match(JSON.stringify(queued[0]), /IG-T2-0001/);
  } finally {
    await app.close();
    await control("/online", { part: "both" }).catch(() => {});
  }
});
