// Held sales in the real program against the demo server: the cashier holds a sale with a discount
// and a customer, the till reloads, and she resumes it: the lines, the discount and the customer
// come back and the sale leaves the branch's list. Screenshots of the dialog at both window sizes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { clickWhenReady, elementWhenReady, screenshot, eventually, By } from "./harness.mjs";
import { programAgainstDemo, skipWithoutTillPages as skip, setUpTill, addToCart, cartLines, step, CASHIER, HOSTED_APP, STEP_MS } from "./till.mjs";

const SIZES = [
  { width: 1280, height: 800 },
  { width: 1024, height: 640 },
];
const CUSTOMER_ID = "P-10232";

const suite = programAgainstDemo();
const driver = () => suite.driver();
const byText = (tag, text) => By.xpath(`//${tag}[normalize-space()='${text}']`);
const button = (text) => byText("button", text);
const startsWith = (tag, text) => By.xpath(`//${tag}[starts-with(normalize-space(), '${text}')]`);
const dialog = () => elementWhenReady(driver(), By.css('[role="dialog"]'), STEP_MS);
const pageText = () => driver().executeScript("return document.body.innerText");
/** The header button's label, "Held Sales 2" once the list has loaded. */
const heldCount = () =>
  driver().executeScript(
    `return [...document.querySelectorAll(".sale-head-actions button")].map((b) => b.textContent.trim()).find((t) => t.startsWith("Held Sales")) ?? null`,
  );

/** What sticks out sideways from the open dialog, cut off or scrolled out of view, with how far. */
const sidewaysOverflow = () =>
  driver().executeScript(`
    const dialog = document.querySelector('[role="dialog"]');
    if (!dialog) return null;
    const box = dialog.getBoundingClientRect();
    const out = [...dialog.querySelectorAll("*")].filter((e) => e.getBoundingClientRect().right > box.left + dialog.clientWidth + 0.5)
      .map((e) => e.tagName + "." + e.className + " " + Math.round(e.getBoundingClientRect().right - box.left - dialog.clientWidth) + "px");
    const scrollbar = dialog.offsetHeight - dialog.clientHeight - parseFloat(getComputedStyle(dialog).borderTopWidth) - parseFloat(getComputedStyle(dialog).borderBottomWidth);
    return out.length > 0 || scrollbar > 0 ? { out: out.slice(0, 8), scrollbar } : null;`);

/** Screenshots at both window sizes; an open dialog must fit each without scrolling sideways. */
async function shots(name) {
  for (const size of SIZES) {
    await driver().manage().window().setRect(size);
    await eventually(async () => (await driver().executeScript("return innerWidth")) === size.width, { what: `the window at ${size.width} wide` });
    await screenshot(driver(), `${name}-${size.width}x${size.height}`);
    assert.equal(JSON.stringify(await sidewaysOverflow()), "null", `${name} at ${size.width} × ${size.height}`);
  }
  await driver().manage().window().setRect(SIZES[0]);
}

test("a registered till with the cashier signed in", { skip }, async () => {
  await step(driver(), "the hosted app", async () => (await driver().getCurrentUrl()).startsWith(HOSTED_APP));
  await setUpTill(driver());
  await driver().get(`${HOSTED_APP}/pos`);
  // The demo seeds two held sales at Ikeja; the header counts them once the list loads.
  await step(driver(), "the held sales count", async () => (await heldCount()) === "Held Sales 2");
});

test("holds a sale with its discount and customer, and resumes it after a reload", { skip }, async () => {
  await addToCart(driver(), "Paracetamol");
  const [line] = await cartLines(driver());
  const lineName = (await line.getAttribute("aria-label")) ?? "";
  assert.ok(lineName, "the line names its product");

  await clickWhenReady(driver(), button("Discount"));
  const percentage = await elementWhenReady(driver(), By.xpath("//div[contains(@class, 'field')]/label[normalize-space()='Percentage']/following-sibling::input[1]"), STEP_MS);
  await percentage.sendKeys("5");
  await clickWhenReady(driver(), By.xpath("//button[starts-with(normalize-space(), 'Apply ') and contains(., 'Discount')]"));
  await step(driver(), "the discount on the sale", async () => (await pageText()).includes("Discount · 5%"));

  await clickWhenReady(driver(), button("Add Customer"));
  const patientSearch = await elementWhenReady(driver(), By.id("patient-search"), STEP_MS);
  await patientSearch.sendKeys(CUSTOMER_ID);
  await clickWhenReady(driver(), By.xpath(`//button[contains(., '${CUSTOMER_ID}')]`), { timeoutMs: STEP_MS, what: "the customer" });
  const customerName = await driver().executeScript(`return document.querySelector('[aria-label="Customer"] strong')?.textContent ?? ""`);
  assert.ok(customerName && customerName !== "Walk-in customer", `a customer on the sale: ${customerName}`);

  await clickWhenReady(driver(), button("Hold Sale"));
  await step(driver(), "the sale held", async () => (await pageText()).includes("Sale held"));
  assert.equal((await cartLines(driver())).length, 0, "the till is free for the next customer");
  await step(driver(), "the held sales count", async () => (await heldCount()) === "Held Sales 3");

  // The page is loaded afresh: what was held lives on the back end, not in this page.
  await driver().navigate().refresh();
  await step(driver(), "the held sales count after the reload", async () => (await heldCount()) === "Held Sales 3");
  await clickWhenReady(driver(), startsWith("button", "Held Sales"));
  const list = await dialog();
  const row = await elementWhenReady(driver(), By.xpath(`//li[contains(@class, 'held-row')][contains(., '${customerName}')][contains(., 'Held by ')]`), STEP_MS);
  assert.match(await row.getText(), /1 item · ₦[\d,]+ · /);
  assert.match(await row.getText(), new RegExp(`Held by ${CASHIER.name} Okafor on Till 2 at \\d\\d:\\d\\d`));
  await shots("held-sales-dialog");
  assert.ok(await list.isDisplayed());

  await row.findElement(By.xpath(".//button[normalize-space()='Resume Sale']")).click();
  await step(driver(), "the sale back on the till", async () => (await cartLines(driver())).length === 1);
  await step(driver(), "the discount and the customer back on the sale", async () => {
    const text = await pageText();
    return text.includes("Discount · 5%") && text.includes(customerName) && text.includes(CUSTOMER_ID);
  });
  const [resumed] = await cartLines(driver());
  assert.equal(await resumed.getAttribute("aria-label"), lineName, "the same line came back");
  await step(driver(), "the held sale gone from the list", async () => (await heldCount()) === "Held Sales 2");
  await shots("held-sale-resumed");

  // With a sale on the till, another held sale waits: Resume Sale is disabled with the reason.
  await clickWhenReady(driver(), startsWith("button", "Held Sales"));
  await elementWhenReady(driver(), By.xpath("//*[normalize-space()='Finish, hold or clear the sale on the till before resuming another.']"), STEP_MS);
  const resumes = await driver().findElements(button("Resume Sale"));
  assert.ok(resumes.length > 0);
  for (const resume of resumes) assert.equal(await resume.isEnabled(), false);
  await shots("held-sales-dialog-busy-till");
});
