// The counter's ways around stock: choosing a batch other than the earliest (with the reason the
// back end records with the sale), and a product this branch has none of, held for the customer at
// another branch and then undone. Walked in the program against the demo server.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";
import { By, clickWhenReady, elementWhenReady, screenshot } from "./harness.mjs";
import {
  HOSTED_APP,
  STEP_MS,
  addToCart,
  chooseUsualPackIfAsked,
  control,
  preparePayment,
  programAgainstDemo,
  salesAtBackEnd,
  setUpTill,
  skipWithoutTillPages as skip,
  step,
} from "./till.mjs";

const suite = programAgainstDemo();
const driver = () => suite.driver();
const searchBox = By.css('[role="combobox"][aria-label="Product search"]');
const dialogNamed = (title) => By.xpath(`//*[@role='dialog'][.//h2[normalize-space()='${title}']]`);
const bodyText = () => driver().executeScript("return document.body.innerText");

/** The dialog as the cashier sees it at the window's first size and at its smallest. */
async function shots(name) {
  for (const [width, height] of [[1024, 640], [1280, 800]]) {
    await driver().manage().window().setRect({ width, height });
    await screenshot(driver(), `${name}-${width}x${height}`);
  }
}

/** "HH:MM" on the Lagos clock, `hours` from now (wrapping at midnight). */
function lagosClock(hours) {
  const at = new Date(Date.now() + hours * 3600_000);
  return new Intl.DateTimeFormat("en-GB", { hour: "2-digit", minute: "2-digit", hourCycle: "h23", timeZone: "Africa/Lagos" }).format(at);
}

test("the manager registers the till and the cashier signs in online", { skip }, async () => {
  await setUpTill(driver());
  await driver().get(`${HOSTED_APP}/pos`);
  await elementWhenReady(driver(), searchBox, STEP_MS);
});

test("a line sold from a later batch: the back end records the batch and the reason", { skip }, async () => {
  await addToCart(driver(), "Zyrtec");
  await clickWhenReady(driver(), By.xpath("//ul[@aria-label='Sale lines']//button[normalize-space()='Change Batch']"), { timeoutMs: STEP_MS });
  const dialog = await elementWhenReady(driver(), dialogNamed("Choose a Batch · Cetirizine 10mg tablet"), STEP_MS);
  await step(driver(), "the batches", async () => (await dialog.findElements(By.css("tbody tr"))).length === 3);
  const rows = await Promise.all((await dialog.findElements(By.css("tbody tr"))).map((row) => row.getText()));
  assert.match(rows[0], /HLN2404A17\s*Earliest expiry/);
  assert.match(rows[1], /HLN2411C42.*Store room\s*12$/s);

  await clickWhenReady(driver(), By.css("input[aria-label='Batch HLN2411C42']"));
  await clickWhenReady(driver(), By.xpath("//label[normalize-space()='Customer asked for a longer expiry']/input"));
  await shots("batch-dialog");
  await clickWhenReady(driver(), By.xpath("//button[normalize-space()='Use Batch HLN2411C42']"));
  await step(driver(), "the chosen batch on the line", async () => (await bodyText()).includes("Chosen · Customer asked for a longer expiry"));
  assert.match(await bodyText(), /batch HLN2411C42, exp \d\d\/\d{4}/);
  await screenshot(driver(), "batch-chosen-line");

  const take = await preparePayment(driver(), 7_301);
  await take.click();
  const [sale] = await step(driver(), "the sale at the back end", async () => {
    const sales = await salesAtBackEnd(730_100);
    return sales.length > 0 && sales;
  });
  assert.deepEqual(
    sale.lines.map((line) => [line.batchId, line.batchReason]),
    [["bt_walk_2", "Customer asked for a longer expiry"]],
  );
});

test("a product not in stock here is held at another branch for the customer, then undone", { skip }, async () => {
  // Lekki is open for hours yet, whatever the time of the run.
  await control("/branch-hours", { branchId: "br_lekki", opensAt: lagosClock(-1), closesAt: lagosClock(3) });
  await driver().get(`${HOSTED_APP}/pos`);
  const search = await elementWhenReady(driver(), searchBox, STEP_MS);
  await search.sendKeys("Piriton");
  await clickWhenReady(driver(), By.xpath("//*[@role='listbox']//*[@role='option'][contains(., '4mg')]"), { timeoutMs: STEP_MS });

  const title = "Chlorphenamine 4mg not in stock here";
  const dialog = await step(driver(), "the not-in-stock dialog", async () => {
    const [shown] = await driver().findElements(dialogNamed(title));
    if (!shown) await chooseUsualPackIfAsked(driver());
    return shown;
  });
  await step(driver(), "the other branches", async () => (await dialog.findElements(By.css("li.elsewhere-branch"))).length === 2);
  const [lekki, wuse] = await dialog.findElements(By.css("li.elsewhere-branch"));
  assert.match(await lekki.getText(), /Lekki Phase 1 Branch .*11–50 in stock/);
  assert.match(await wuse.getText(), /Wuse II Branch .*1–10 in stock/);
  assert.equal(await lekki.findElement(By.linkText("Call")).getAttribute("href"), "tel:08056612040");
  await shots("not-in-stock-dialog");

  await clickWhenReady(driver(), By.xpath("//li[@aria-label='Lekki Phase 1 Branch']//button[normalize-space()='Refer to Branch']"));
  const quantity = await elementWhenReady(driver(), By.xpath("//label[starts-with(normalize-space(), 'Quantity')]/following::input[1]"));
  await quantity.sendKeys(Key.BACK_SPACE, "2");
  await (await driver().findElement(By.css("input[type='tel']"))).sendKeys("0803 000 1111");
  await shots("refer-to-branch");
  await clickWhenReady(driver(), By.xpath("//form//button[normalize-space()='Refer to Branch']"));

  await step(driver(), "the hold banner", async () =>
    /Chlorphenamine 4mg tablet held at Lekki Phase 1 Branch for the customer \(SH-LP-\d{4}\)/.test(await bodyText()),
  );
  assert.ok(!(await bodyText()).includes("Not in stock here:"), "the line left the sale");
  await screenshot(driver(), "referral-banner");
  await clickWhenReady(driver(), By.xpath("//button[starts-with(normalize-space(), 'Undo · ')]"));
  await step(driver(), "the line back as not in stock here", async () => {
    const text = await bodyText();
    return text.includes("Not in stock here:") && !text.includes("held at Lekki");
  });
});
