// The counter's quick ways in: a quick-pick tile (in the empty sale and from the search box once
// the sale has something), a product sold in several packs, and a barcode the till has never seen,
// added with the manager's PIN. Walked in the program against the demo server.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";
import { By, clickWhenReady, elementWhenReady, screenshot } from "./harness.mjs";
import { HOSTED_APP, STEP_MS, programAgainstDemo, setUpTill, skipWithoutTillPages as skip, step } from "./till.mjs";

/** On no product of the demo: scanning it opens quick add. */
const UNKNOWN_BARCODE = "6001234500018";
const suite = programAgainstDemo();
const driver = () => suite.driver();
const dialogNamed = (title) => By.xpath(`//*[@role='dialog'][.//h2[normalize-space()='${title}']]`);
const bodyText = () => driver().executeScript("return document.body.innerText");
const search = () => elementWhenReady(driver(), By.css('[role="combobox"][aria-label="Product search"]'), STEP_MS);
const lineNames = async () =>
  Promise.all((await driver().findElements(By.css("ul[aria-label='Sale lines'] > li"))).map((line) => line.getAttribute("aria-label")));

/** What the cashier sees at the window's smallest size and at its first size. */
async function shots(name) {
  for (const [width, height] of [[1024, 640], [1280, 800]]) {
    await driver().manage().window().setRect({ width, height });
    await screenshot(driver(), `${name}-${width}x${height}`);
  }
}

test("the manager registers the till and the cashier signs in online", { skip }, async () => {
  await setUpTill(driver());
  await driver().get(`${HOSTED_APP}/pos`);
  await search();
});

test("a quick-pick tile adds its line, in the empty sale and from the search box", { skip }, async () => {
  await elementWhenReady(driver(), By.xpath("//section[.//h2[normalize-space()='Quick picks']]//button[contains(., 'Ibuprofen 400mg')]"), STEP_MS);
  const legend = await driver().findElement(By.css("ul[aria-label='Departments']")).getText();
  assert.match(legend, /medicines[\s\S]*groceries/);
  await shots("quick-picks-empty-sale");
  await clickWhenReady(driver(), By.xpath("//section[.//h2[normalize-space()='Quick picks']]//button[contains(., 'Ibuprofen 400mg')]"));
  await step(driver(), "the Ibuprofen line", async () => (await lineNames()).includes("Ibuprofen 400mg tablet"));

  await clickWhenReady(driver(), By.xpath("//button[normalize-space()='Quick picks']"), { timeoutMs: STEP_MS });
  const popover = await elementWhenReady(driver(), By.css("[role='dialog'][aria-label='Quick picks']"));
  assert.match(await popover.getText(), /Eva Table Water 75cl/);
  await shots("quick-picks-popover");
  await clickWhenReady(driver(), By.xpath("//*[@role='dialog'][@aria-label='Quick picks']//button[contains(., 'Eva Table Water')]"));
  await step(driver(), "the Eva line", async () => (await lineNames()).includes("Eva Table Water 75cl bottle"));
});

test("a product sold in several packs asks which pack, the usual one first", { skip }, async () => {
  await (await search()).sendKeys("Loratadine 10mg");
  // Every Loratadine 10mg tablet of the demo sells by the strip, the tablet and the box.
  await clickWhenReady(driver(), By.xpath("//*[@role='listbox']//*[@role='option'][contains(., 'Loratadine 10mg tablet')]"), {
    timeoutMs: STEP_MS,
    what: "a Loratadine 10mg tablet",
  });
  const dialog = await elementWhenReady(driver(), dialogNamed("Choose a Pack"), STEP_MS);
  const packs = await Promise.all((await dialog.findElements(By.css("ul[aria-label='Packs'] button"))).map((button) => button.getText()));
  assert.match(packs[0], /^Strip of 10/);
  assert.ok(packs.some((pack) => pack.startsWith("Box of 100")), packs.join(" | "));
  await shots("pack-choice");
  await (await driver().switchTo().activeElement()).sendKeys(Key.ESCAPE);
  await step(driver(), "the chooser closed", async () => (await driver().findElements(dialogNamed("Choose a Pack"))).length === 0);
});

test("an unknown barcode joins the sale at a price the manager approves with a PIN", { skip }, async () => {
  await (await search()).sendKeys(UNKNOWN_BARCODE, Key.ENTER);
  const dialog = await elementWhenReady(driver(), dialogNamed("Barcode not recognised"), STEP_MS);
  assert.match(await dialog.getText(), /0?6001234500018 · scanned just now\. Add it to continue the sale\./);
  await shots("quick-add-empty");

  await (await dialog.findElement(By.xpath(".//label[normalize-space()='Product name, as on the pack']/following::input[1]"))).sendKeys("Zobo Drink 50cl");
  await clickWhenReady(driver(), By.xpath("//*[@role='dialog']//label[normalize-space()='Groceries']"));
  await (await dialog.findElement(By.xpath(".//label[normalize-space()='Price']/following::input[1]"))).sendKeys("1,350");
  await clickWhenReady(driver(), By.xpath("//*[@role='dialog']//select/option[starts-with(normalize-space(), 'Ifeoma Nwachukwu')]"));
  const pin = await elementWhenReady(driver(), By.xpath("//label[normalize-space()='Ifeoma’s PIN']/following::input[1]"));
  await pin.sendKeys("0000", Key.ENTER);
  await step(driver(), "the wrong PIN refused", async () => /Incorrect PIN\. \d attempts? remaining before lockout\./.test(await dialog.getText()));
  await shots("quick-add-bad-pin");

  await (await elementWhenReady(driver(), By.xpath("//label[normalize-space()='Ifeoma’s PIN']/following::input[1]"))).sendKeys("7410");
  await clickWhenReady(driver(), By.xpath("//button[normalize-space()='Add with Manager PIN · ₦1,350']"));
  await step(driver(), "the new line, marked to finish", async () => {
    const line = await driver().findElements(By.css("ul[aria-label='Sale lines'] > li[aria-label='Zobo Drink 50cl']"));
    return line.length === 1 && (await line[0].getText()).includes("Details to finish");
  });
  assert.match(await bodyText(), /Zobo Drink 50cl added\s*— approved by Ifeoma Nwachukwu; a to-do is created to complete its details/);
  await shots("quick-add-done");
});
