// A prescription the pharmacist signed off is paid at the counter, in the real program against the
// demo server: the cashier sees it counted in the header, joins it to the sale (the sale becomes
// its patient's, so another patient's prescription is refused), takes the payment, and the receipt
// shows its lines; the back end recorded one counter sale with its prescription, which has left
// the list of those waiting.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";
import { screenshot, clickWhenReady, elementWhenReady, eventually, By } from "./harness.mjs";
import { HOSTED_APP, STEP_MS, preparePayment, programAgainstDemo, salesAtBackEnd, setUpTill, skipWithoutTillPages as skip, step } from "./till.mjs";

const suite = programAgainstDemo();
const BACK_END = "http://localhost:3001";
const PHARMACIST = "adebayo.ogunleye@greenleaf.example";
// The cash handed over marks this run's sale at the back end.
const TENDERED_NAIRA = 987_654;
const SIZES = [
  { width: 1280, height: 800 },
  { width: 1024, height: 640 },
];

/** The pharmacist signs on duty from another PC: prescriptions are sold only while one is on duty. */
async function pharmacistSignsOn() {
  const signIn = await fetch(`${BACK_END}/auth/sign-in`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email: PHARMACIST, password: "greenleaf-demo", keepSignedIn: false }),
  });
  assert.equal(signIn.status, 200, await signIn.text());
  const cookie = signIn.headers.getSetCookie().map((c) => c.split(";")[0]).join("; ");
  const call = async (method, path) => {
    const response = await fetch(BACK_END + path, { method, headers: { Cookie: cookie, "Content-Type": "application/json" }, body: method === "POST" ? "{}" : undefined });
    assert.ok(response.ok, `${path}: ${response.status}`);
    return response.json();
  };
  await call("POST", "/session/on-duty");
  return { awaiting: () => call("GET", "/counter-sales/prescriptions") };
}

const rxButton = By.xpath("//button[starts-with(normalize-space(), 'Prescriptions to Pay')]");
const dialog = By.css('[role="dialog"][aria-modal="true"]');
const inDialog = (xpath) => By.xpath(`//*[@role='dialog']${xpath}`);

async function headerCount(driver) {
  const text = await (await elementWhenReady(driver, rxButton, STEP_MS)).getText();
  const count = /Prescriptions to Pay\s+(\d+)/.exec(text)?.[1];
  return count === undefined ? undefined : Number(count);
}

/** Screenshots at both sizes, the smaller first: a resize makes the window paint what it shows now. */
async function shots(driver, name) {
  for (const size of [...SIZES].reverse()) {
    await driver.manage().window().setRect(size);
    await eventually(async () => (await driver.executeScript("return innerWidth")) === size.width, { what: `${size.width} wide` });
    await screenshot(driver, `${name}-${size.width}x${size.height}`);
  }
  await driver.manage().window().setRect(SIZES[0]);
}

test("a signed-off prescription is joined to the sale, paid online and leaves the waiting list", { skip }, async () => {
  const pharmacist = await pharmacistSignsOn();
  const waitingBefore = await pharmacist.awaiting();
  assert.ok(waitingBefore.length >= 2, "the demo seeds prescriptions of two patients at least");

  const driver = suite.driver();
  await setUpTill(driver, { keep: true });
  await driver.get(`${HOSTED_APP}/pos`);
  await step(driver, "the header counting the prescriptions", async () => (await headerCount(driver)) === waitingBefore.length);

  // The dialog lists each prescription; the first joins the sale.
  await clickWhenReady(driver, rxButton, { timeoutMs: STEP_MS });
  await elementWhenReady(driver, inDialog("//button[normalize-space()='Add to Sale']"), STEP_MS);
  await shots(driver, "prescriptions-to-pay");
  const [rx] = waitingBefore;
  const other = waitingBefore.find((w) => w.patient.number !== rx.patient.number);
  await clickWhenReady(driver, inDialog(`//li[@aria-label='${rx.number} · ${rx.patient.name}']//button[normalize-space()='Add to Sale']`));
  await elementWhenReady(driver, inDialog("//section[@aria-label='In this sale']"), STEP_MS);

  // Another patient's prescription is refused while this one is in the sale.
  await clickWhenReady(driver, inDialog(`//li[@aria-label='${other.number} · ${other.patient.name}']//button[normalize-space()='Add to Sale']`));
  const refusal = await elementWhenReady(driver, inDialog("//*[@role='alert']"), STEP_MS);
  assert.equal(await refusal.getText(), `${other.number} is for ${other.patient.name} — another patient’s prescription is paid in a separate sale`);
  await shots(driver, "prescriptions-to-pay-refused");
  await (await driver.findElement(dialog)).sendKeys(Key.ESCAPE);
  await step(driver, "the dialog to close", async () => (await driver.findElements(dialog)).length === 0);

  // The lines join the sale as prepared, and the customer is the prescription's patient.
  const lines = await driver.findElements(By.xpath("//ul[@aria-label='Sale lines']/li[contains(., 'set by pharmacist')]"));
  assert.equal(lines.length, rx.lines.length);
  const customer = await driver.findElement(By.css('[aria-label="Customer"]')).getText();
  assert.match(customer, new RegExp(`${rx.patient.name}[\\s\\S]*${rx.patient.number} · the prescription’s patient`));
  assert.equal(await headerCount(driver), waitingBefore.length - 1);
  await shots(driver, "sale-with-prescription");

  const take = await preparePayment(driver, TENDERED_NAIRA);
  await take.click();
  await step(driver, "the receipt", async () => (await driver.getCurrentUrl()).includes("/pos/offline-receipt?n=R-"));
  const receipt = await elementWhenReady(driver, By.css("main"), STEP_MS);
  await step(driver, "the prescription lines on the receipt", async () => {
    const text = await receipt.getText();
    return rx.lines.every((line) => text.includes(line.name));
  });

  const [sale, ...more] = await salesAtBackEnd(TENDERED_NAIRA * 100);
  assert.equal(more.length, 0, "one sale");
  assert.deepEqual(sale.prescriptionIds, [rx.prescriptionId]);
  assert.equal(sale.patientId, rx.patient.number);
  const waitingAfter = (await pharmacist.awaiting()).map((w) => w.prescriptionId);
  assert.ok(!waitingAfter.includes(rx.prescriptionId), "paid: no longer waiting");
  assert.equal(waitingAfter.length, waitingBefore.length - 1);
});
