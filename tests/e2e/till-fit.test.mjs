// The till at the window's first size (1280 × 800) and at its minimum (1024 × 640), with the worst
// stack of bars on screen (reconnection bar, offline line, duty line, a notice) and a long sale:
// Take Payment, the line just added and the printer dialog's buttons stay inside the view, and the
// walk from the sale to the receipt is done from the keyboard.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";
import { eventually, clickWhenReady, screenshot, invokeFromPage, elementWhenReady, By, until } from "./harness.mjs";
import { programAgainstDemo, setUpTill, chooseUsualPackIfAsked, control, skipWithoutTillPages as skip, CASHIER } from "./till.mjs";

const SIZES = [
  { width: 1280, height: 800 },
  { width: 1024, height: 640 },
];
const suite = programAgainstDemo();
const driver = suite.driver;
const url = () => driver().getCurrentUrl();
const byText = (tag, text) => By.xpath(`//${tag}[normalize-space()='${text}']`);
const saleLines = () => driver().findElements(By.css('ul[aria-label="Sale lines"] > li'));

async function resize(size) {
  await driver().manage().window().setRect(size);
  await eventually(async () => (await driver().executeScript("return innerWidth")) === size.width, { what: `the window at ${size.width} wide` });
}

/** The box of the element, and whether it lies wholly inside the view. */
const placement = (selectorOrElement) =>
  driver().executeScript(
    `const e = typeof arguments[0] === "string" ? document.querySelector(arguments[0]) : arguments[0];
     if (!e) return null;
     const r = e.getBoundingClientRect();
     return { top: Math.round(r.top), bottom: Math.round(r.bottom), view: innerHeight, inside: r.top >= 0 && r.bottom <= innerHeight && r.height > 0 };`,
    selectorOrElement,
  );

async function assertInView(what, selectorOrElement) {
  let box;
  // A line added a moment ago is scrolled to once the page has drawn it.
  await eventually(async () => (box = await placement(selectorOrElement))?.inside, { timeoutMs: 3000 }).catch(() => {});
  assert.ok(box?.inside, `${what} is outside the view: ${JSON.stringify(box)}`);
}

/**
 * The visible buttons whose label is cut off (wider than the button), runs onto a second line, or
 * that the window cuts off at its side, with what was measured. A label's pieces (text, key cap) must share one line.
 */
const cutOrWrappedButtons = () =>
  driver().executeScript(`
    const found = [];
    for (const button of document.querySelectorAll("button")) {
      if (!button.offsetParent || button.closest("[hidden]")) continue;
      const pieces = [];
      const walker = document.createTreeWalker(button, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!node.textContent.trim()) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        pieces.push(...range.getClientRects());
      }
      const middles = pieces.map((r) => r.top + r.height / 2);
      const lineHeight = Math.min(...pieces.map((r) => r.height));
      const wrapped = pieces.length > 1 && Math.max(...middles) - Math.min(...middles) > lineHeight / 2;
      const cut = button.scrollWidth > button.clientWidth + 1;
      const box = button.getBoundingClientRect();
      const offWindow = box.left < -1 || box.right > innerWidth + 1;
      if (wrapped || cut || offWindow) found.push({ label: button.textContent.trim(), wrapped, cut, offWindow, scrollWidth: button.scrollWidth, clientWidth: button.clientWidth });
    }
    return found;`);

async function assertLabelsFit(where) {
  assert.deepEqual(await cutOrWrappedButtons(), [], `${where}: button labels cut off or wrapped`);
}

/**
 * Walks the page with Tab from the focused element until the focus comes round to it again, and
 * returns each stop: its name, whether it shows where the focus is (an outline or a ring), and
 * where it sits. Stepping out of the page (to the window's menu) is passed over.
 */
async function tabStops() {
  const where = () =>
    driver().executeScript(`
      const e = document.activeElement;
      if (!e || e === document.body) return null;
      const s = getComputedStyle(e);
      const r = e.getBoundingClientRect();
      const name = e.getAttribute("aria-label") || e.textContent.trim() || e.getAttribute("placeholder") || e.tagName;
      return { name: name.replace(/\\s+/g, " ").slice(0, 48), shown: (s.outlineStyle !== "none" && parseFloat(s.outlineWidth) > 0) || s.boxShadow !== "none",
        top: Math.round(r.top), left: Math.round(r.left) };`);
  const first = await where();
  const stops = [];
  for (let press = 0; press < 80; press += 1) {
    await driver().actions().sendKeys(Key.TAB).perform();
    const stop = await where();
    if (!stop) continue;
    if (first && stop.name === first.name && stop.top === first.top && stop.left === first.left) break;
    stops.push(stop);
  }
  return stops;
}

async function assertFocusShown(where, t) {
  const stops = await tabStops();
  t.diagnostic(`${where}: ${stops.map((stop) => stop.name).join(" → ")}`);
  assert.ok(stops.length > 0, `${where}: nothing to Tab to`);
  assert.deepEqual(stops.filter((stop) => !stop.shown).map((stop) => stop.name), [], `${where}: stops that do not show the focus`);
}

const search = () => elementWhenReady(driver(), By.css('[role="combobox"][aria-label="Product search"]'), 20000);

/** Picks search results for the query until the sale has `count` lines; a product out of stock is passed over. */
async function fillSale(query, count) {
  for (let option = 0; (await saleLines()).length < count; option += 1) {
    const box = await search();
    await driver().executeScript("arguments[0].select()", box);
    await box.sendKeys(query);
    const options = await driver().wait(async () => {
      const found = await driver().findElements(By.css('[role="listbox"] [role="option"]'));
      return found.length > option ? found : null;
    }, 20000, `result ${option + 1} for ${query}`).catch(async (error) => {
      await screenshot(driver(), `fit-failed-search-${option}`);
      throw error;
    });
    const linesBefore = (await saleLines()).length;
    await options[option].click();
    // The pick settles as a new line, the pack question (the usual pack is taken) or the
    // not-in-stock dialog (passed over).
    await eventually(
      async () => {
        if (await chooseUsualPackIfAsked(driver())) return false;
        const [dialog] = await driver().findElements(By.css('[role="dialog"]'));
        if (dialog) {
          await dialog.findElement(byText("button", "Cancel")).click();
          return true;
        }
        return (await saleLines()).length > linesBefore;
      },
      { what: `pick ${option + 1} settled`, timeoutMs: 10000 },
    ).catch(() => {});
    const last = (await saleLines()).at(-1);
    if (last) await assertInView("the line just added", last).catch(async (error) => {
      await screenshot(driver(), `fit-failed-line-${option}`);
      throw error;
    });
  }
}

/** A barcode of a prescription-only medicine in the till's cached price list that no other pack shares. */
async function prescriptionOnlyBarcode() {
  const keys = (await invokeFromPage(driver(), "store_keys", { part: "cache" })).ok ?? [];
  const key = keys.find((k) => k.startsWith("prices:"));
  const products = (await invokeFromPage(driver(), "store_get", { part: "cache", key })).ok?.products ?? [];
  const packs = products.flatMap((product) => product.packs.map((pack) => ({ product, gtin: pack.gtin })));
  const shared = (gtin) => packs.filter((pack) => pack.gtin === gtin).length > 1;
  return packs.find(({ product, gtin }) => product.schedule === "pom" && product.status !== "discontinued" && /^\d{8,14}$/.test(gtin ?? "") && !shared(gtin))?.gtin;
}

test("the cashier signs in online on a registered till, so the offline till has her data", { skip }, async () => {
  await setUpTill(driver(), { keep: true });
});

test("offline: the empty sale screen fits at both sizes", { skip }, async () => {
  await control("/offline", { part: "both" });
  if (await driver().executeScript(`return "serviceWorker" in navigator`)) {
    await driver().executeAsyncScript(`const done = arguments[0];
      navigator.serviceWorker.getRegistrations().then((all) => Promise.all(all.map((r) => r.unregister())))
        .then(() => caches.keys()).then((names) => Promise.all(names.map((n) => caches.delete(n)))).then(() => done(), () => done());`);
  }
  await driver().executeScript(`location.assign("/pos")`);
  await eventually(() => driver().executeScript(`return location.href === "bundle://localhost/index.html" && !document.getElementById("offline").hidden`), {
    what: "the start page's offline panel",
    timeoutMs: 30000,
  });
  await clickWhenReady(driver(), By.id("offline-till"), { what: "Open Offline Till" });
  // The offline sign-in page is loading meanwhile: wait for it without tripping over the change.
  await clickWhenReady(driver(), By.xpath(`//label[contains(., '${CASHIER.name}')]`), { what: "the cashier's name" });
  for (const digit of CASHIER.pin) await clickWhenReady(driver(), byText("button", digit));
  await driver().wait(until.urlContains("/pos"), 30000);
  await search();
  for (const size of SIZES) {
    await resize(size);
    await assertInView("Take Payment", "button.take-payment");
    await screenshot(driver(), `fit-01-empty-sale-${size.width}`);
  }
});

test("with every bar on screen and 8 lines, Take Payment and the line just added stay in view", { skip }, async () => {
  await fillSale("Paracetamol", 8);
  // The hosted app answers again: the reconnection bar joins the offline and duty lines.
  await control("/online", { part: "both" });
  await driver().navigate().refresh();
  await elementWhenReady(driver(), By.xpath("//*[@role='status'][contains(., 'The connection is back')]"), 70000);
  // The bar can show before the reloaded sale has drawn its lines.
  await eventually(async () => (await saleLines()).length === 8, { what: "the 8 lines after the reload", timeoutMs: 20000 });
  // A prescription-only medicine scanned while no pharmacist is on duty adds its notice to the stack.
  const barcode = await prescriptionOnlyBarcode();
  assert.ok(barcode, "the price list has a prescription-only medicine with a barcode of its own");
  await (await search()).sendKeys(barcode, Key.ENTER);
  await elementWhenReady(driver(), By.xpath("//*[contains(@class, 'sale-notice')][contains(., 'needs a pharmacist on duty')]"), 10000);
  for (const size of SIZES) {
    await resize(size);
    await elementWhenReady(driver(), By.css(".duty-bar"), 10000);
    await assertInView("Take Payment", "button.take-payment");
    await assertLabelsFit(`the sale screen at ${size.width}`);
    await screenshot(driver(), `fit-02-eight-lines-banners-${size.width}`);
  }
});

test("F1 lists the keys over the sale screen at both sizes; Escape gives the focus back to the search", { skip }, async (t) => {
  for (const size of SIZES) {
    await resize(size);
    const box = await search();
    await box.click();
    await box.sendKeys(Key.F1);
    const list = await elementWhenReady(driver(), By.css('[role="dialog"][aria-labelledby]'), 10000);
    assert.match(await list.getText(), /Keyboard Shortcuts/);
    await assertInView("the list's Close button", await list.findElement(byText("button", "Close")));
    await screenshot(driver(), `fit-06-keys-${size.width}`);
    await driver().actions().sendKeys(Key.ESCAPE).perform();
    await eventually(async () => (await driver().findElements(By.css('[role="dialog"]'))).length === 0, { what: "the list closed" });
    assert.equal(await driver().executeScript("return document.activeElement?.getAttribute('aria-label')"), "Product search");
  }
  await assertFocusShown("the sale screen", t);
});

test("payment, receipt and printer dialog fit at both sizes, driven from the keyboard", { skip }, async (t) => {
  for (const size of SIZES) {
    await resize(size);
    // F8 does nothing while Take Payment is disabled (the batch picks are still being worked out).
    await eventually(() => driver().executeScript(`return document.querySelector("button.take-payment")?.disabled === false`), { what: "Take Payment enabled" });
    await (await search()).sendKeys(Key.F8);
    await driver().wait(until.urlContains("/pos/pay"), 20000);
    await elementWhenReady(driver(), By.xpath("//label[normalize-space()='Handed over']"), 20000);
    await eventually(async () => (await driver().executeScript("return document.activeElement?.placeholder")) === "Optional · for the change", {
      what: "the focus in Handed over",
    });
    await assertInView("Take", "button.take");
    await driver().actions().sendKeys("50000").perform();
    await elementWhenReady(driver(), byText("span", "Give change"), 10000);
    await assertInView("Take", "button.take");
    await assertLabelsFit(`the payment page at ${size.width}`);
    await screenshot(driver(), `fit-03-payment-cash-change-${size.width}`);
    if (size.width === 1280) {
      await driver().actions().sendKeys(Key.ESCAPE).perform();
      await driver().wait(until.urlContains("/pos"), 20000);
      await eventually(async () => !(await url()).includes("/pos/pay"), { what: "back on the sale" });
      continue;
    }
    await assertFocusShown("the payment page", t);
    await clickWhenReady(driver(), By.css('input[placeholder="Optional · for the change"]'));
    await driver().actions().sendKeys(Key.ENTER).perform();
    await driver().wait(until.urlContains("offline-receipt"), 30000);
    await elementWhenReady(driver(), byText("button", "New Sale"), 20000);
    assert.equal(await driver().executeScript("return document.activeElement?.textContent"), "Print Receipt");
    await assertFocusShown("the receipt page", t);
    for (const receiptSize of SIZES) {
      await resize(receiptSize);
      const headline = await driver().findElement(By.css(".change-due"));
      assert.match(await headline.getText(), /^Give change\s*₦\d[\d,]*$/);
      await assertInView("the change to give", headline);
      await assertInView("New Sale", await driver().findElement(byText("button", "New Sale")));
      await assertLabelsFit(`the receipt page at ${receiptSize.width}`);
      await screenshot(driver(), `fit-04-receipt-${receiptSize.width}`);
      await clickWhenReady(driver(), byText("button", "Receipt Printer Settings"));
      const dialog = await elementWhenReady(driver(), By.css('[role="dialog"]'), 10000);
      await dialog.findElement(byText("button", "On the Network")).click();
      await assertInView("Save Printer", await dialog.findElement(By.xpath(".//button[contains(., 'Save Printer')]")));
      await assertInView("Print Test Receipt", await dialog.findElement(By.xpath(".//button[contains(., 'Print Test Receipt')]")));
      await screenshot(driver(), `fit-05-printer-dialog-${receiptSize.width}`);
      await driver().actions().sendKeys(Key.ESCAPE).perform();
      await eventually(async () => (await driver().findElements(By.css('[role="dialog"]'))).length === 0, { what: "the dialog closed" });
    }
  }
});
