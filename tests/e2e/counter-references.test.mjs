// The counter's references in the real program against the demo server: a manager registers the
// PC from the dashboard and reaches the sale screen; the cashier collects a transfer order that
// arrived for a customer (TO-) and an item another branch referred a customer here for (SH-),
// pays for each, and the back end no longer offers them. Screenshots with QUORVIA_E2E_SHOTS.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";
import { screenshot, elementWhenReady, clickWhenReady, By } from "./harness.mjs";
import {
  CASHIER,
  HOSTED_APP,
  MANAGER,
  STEP_MS,
  cartLines,
  preparePayment,
  programAgainstDemo,
  salesAtBackEnd,
  signIn,
  skipWithoutTillPages as skip,
  step,
} from "./till.mjs";

const SIZES = [
  { width: 1280, height: 800 },
  { width: 1024, height: 640 },
];
const suite = programAgainstDemo();

const bodyText = (driver) => driver.executeScript("return document.body?.innerText ?? ''");
const searchBox = (driver) => elementWhenReady(driver, By.css('[role="combobox"][aria-label="Product search"]'), STEP_MS);

/** The notice bar's text once it starts with `title`. */
async function noticeFor(driver, title) {
  return step(driver, `the notice "${title}"`, async () => {
    const text = await driver.executeScript(`return document.querySelector(".sale-notice")?.textContent ?? ""`);
    return text.startsWith(title) ? text : false;
  });
}

async function enterReference(driver, reference) {
  const box = await searchBox(driver);
  await box.sendKeys(reference, Key.ENTER);
}

async function shots(driver, name) {
  if (!process.env.QUORVIA_E2E_SHOTS) return;
  for (const size of SIZES) {
    await driver.manage().window().setRect(size);
    await screenshot(driver, `${name}-${size.width}x${size.height}`);
  }
  await driver.manage().window().setRect(SIZES[0]);
}

/** Pays the sale on the screen in cash, marked by the naira handed over, and waits for the back end. */
async function payInCash(driver, tenderedNaira) {
  const take = await preparePayment(driver, tenderedNaira);
  await take.click();
  await step(driver, "the sale at the back end", async () => (await salesAtBackEnd(tenderedNaira * 100)).length === 1);
  await driver.get(`${HOSTED_APP}/pos`);
}

test("a manager registers this PC from the dashboard and the sale screen opens at the branch", { skip }, async () => {
  const driver = suite.driver();
  await signIn(driver, MANAGER.email);
  await step(driver, "the dashboard", async () => (await driver.getCurrentUrl()).includes("/dashboard"));
  await clickWhenReady(driver, By.xpath("//nav[@aria-label='Till']//button[normalize-space()='Till Settings']"), { timeoutMs: STEP_MS });
  const register = await elementWhenReady(driver, By.id("register-button"), STEP_MS);
  await clickWhenReady(driver, By.xpath("//label[contains(., 'Till 2')]/input"), { timeoutMs: STEP_MS });
  await register.click();
  await step(driver, "the registration", async () => /This PC is now Till 2 at Ikeja GRA Branch/.test(await bodyText(driver)));
  await clickWhenReady(driver, By.xpath("//a[normalize-space()='Point of Sale']"));
  // Till 2 is on the cashier's shift and Ikeja shares its tills: the manager sells on it.
  await searchBox(driver);
  const text = await bodyText(driver);
  assert.doesNotMatch(text, /not at \./);
  assert.match(text, /Selling on Chiamaka’s shift/);
  await clickWhenReady(driver, By.xpath("//button[normalize-space()='Sign Out']"), { timeoutMs: STEP_MS });
});

test("the cashier collects transfer TO-1042: its packs join the sale, payment records it collected", { skip }, async () => {
  const driver = suite.driver();
  await signIn(driver, CASHIER.email, { keep: true });
  await driver.get(`${HOSTED_APP}/pos`);
  await enterReference(driver, "to-1042");
  assert.match(await noticeFor(driver, "TO-1042 added"), /Taking payment records that the customer collected it\./);
  const lines = await cartLines(driver);
  assert.equal(lines.length, 2);
  const quantities = await Promise.all(lines.map((line) => line.findElement(By.css("input.qty-input")).getAttribute("value")));
  assert.deepEqual(quantities.sort(), ["1", "2"]);
  await shots(driver, "transfer-added");

  await enterReference(driver, "TO-1043");
  assert.match(await noticeFor(driver, "TO-1043 not added"), /TO-1043 hasn’t arrived yet: scan it in at Receiving first\./);

  await payInCash(driver, 91_042);
  await enterReference(driver, "TO-1042");
  assert.match(await noticeFor(driver, "TO-1042 not added"), /TO-1042 was collected already\./);
  assert.equal((await cartLines(driver)).length, 0);
});

test("an item held for a customer joins from the hold parameter as a locked line and is collected once", { skip }, async () => {
  const driver = suite.driver();
  await driver.get(`${HOSTED_APP}/pos?hold=sh-ig-0002`);
  await noticeFor(driver, "SH-IG-0002 added");
  assert.doesNotMatch(await driver.getCurrentUrl(), /hold=/);
  const [line] = await cartLines(driver);
  const text = await line.getText();
  assert.match(text, /Held for SH-IG-0002 · from Lekki Phase 1 Branch/);
  assert.match(text, /1 · held/);
  assert.equal((await line.findElements(By.css("input.qty-input"))).length, 0, "the held quantity cannot change");
  await shots(driver, "held-item-line");

  await payInCash(driver, 92_002);
  await enterReference(driver, "SH-IG-0002");
  assert.match(await noticeFor(driver, "SH-IG-0002 not added"), /SH-IG-0002 was collected already\./);
  await shots(driver, "held-item-refused");
});
