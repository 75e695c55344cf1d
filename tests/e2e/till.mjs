// A till in the real program against the demo server (tools/demo): the steps a cashier takes
// (sign in, register the PC, sell, open the offline till) and what tests read behind them (the
// program's store through the command host, the back end through the control API).
import { before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import {
  openProgram,
  removeFolders,
  userFolders,
  eventually,
  clickWhenReady,
  screenshot,
  elementWhenReady,
  By,
  until,
  ROOT,
  COMMAND_HOST,
  TILL_PAGES,
} from "./harness.mjs";

export const CONTROL = "http://127.0.0.1:3099";
export const HOSTED_APP = "http://localhost:3000";
export const CASHIER = { email: "chiamaka.okafor@greenleaf.example", name: "Chiamaka", pin: "2580" };
export const MANAGER = { email: "ifeoma.nwachukwu@greenleaf.example" };
/** Longest wait for one step of a page; generous, since six suites may share two cores. */
export const STEP_MS = 90_000;

/** The `skip` option of a test that needs the till pages: they are built by `make build`. */
export const skipWithoutTillPages = !existsSync(join(TILL_PAGES, "sign-in/index.html")) && "the till pages are not built";

/**
 * For a file whose tests walk one program against the demo server, one step after the other:
 * starts both before the first test and ends them after the last. `suite.app` may be replaced
 * (a restart); `suite.driver()` is always the running program's.
 */
export function programAgainstDemo() {
  const suite = { app: undefined, folders: userFolders(), driver: () => suite.app.driver };
  let stopDemo;
  // One hook each way: the program must find the demo server when it starts.
  before(async () => {
    if (skipWithoutTillPages) return;
    stopDemo = await startDemoServer();
    suite.app = await openProgram({ folders: suite.folders });
  });
  after(async () => {
    await suite.app?.close();
    removeFolders(suite.folders);
    await stopDemo?.();
  });
  return suite;
}

/**
 * Starts the demo server before the file's first test and stops it after its last. Start programs
 * inside the tests: a file's own top-level `before` is not ordered after this one's (both ran at
 * once), which is why `programAgainstDemo` starts both in one hook.
 */
export function demoServerForSuite() {
  let stopDemo;
  before(async () => {
    if (!skipWithoutTillPages) stopDemo = await startDemoServer();
  });
  after(async () => stopDemo?.());
}

/** Starts the program with page-load and script limits fit for a loaded machine. */
export async function startProgram(folders) {
  const app = await openProgram({ folders });
  running.add(app);
  const { close, kill } = app;
  app.close = async () => {
    running.delete(app);
    await close();
  };
  app.kill = async () => {
    running.delete(app);
    await kill();
  };
  await app.driver.manage().setTimeouts({ script: STEP_MS, pageLoad: STEP_MS, implicit: 0 });
  return app;
}

const running = new Set();

/** Ends every program a failed step left running, so the next case starts on a quiet machine. */
export async function endLeftoverPrograms() {
  for (const app of [...running]) await app.kill();
}

/** Starts tools/demo on its fixed ports; gives a function that stops it. */
export async function startDemoServer() {
  const demo = spawn(join(ROOT, "node_modules/.bin/tsx"), [join(ROOT, "tools/demo/server.ts")], { stdio: "ignore" });
  await eventually(async () => (await fetch(`${CONTROL}/status`)).ok, { what: "the demo server", timeoutMs: 60000, intervalMs: 250 });
  return async () => {
    await fetch(`${CONTROL}/shutdown`, { method: "POST" }).catch(() => {});
    demo.kill();
  };
}

/** One call of the demo's control API; gives the parsed answer and fails on an error status. */
export async function control(path, body) {
  const response = await fetch(CONTROL + path, {
    method: body === undefined ? "GET" : "POST",
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`control ${path}: ${response.status} ${text}`);
  return text ? JSON.parse(text) : undefined;
}

/** Runs store commands on the program's folders through the command host (the program not running). */
export function readStore(folders, calls) {
  const input = calls.map((call, id) => JSON.stringify({ id, page: "bundle://localhost/index.html", ...call })).join("\n");
  const run = spawnSync(COMMAND_HOST, [], {
    input,
    env: { ...process.env, ...folders.env },
    encoding: "utf8",
    maxBuffer: 256 * 1024 * 1024,
  });
  assert.equal(run.status, 0, `${run.error ?? ""} ${run.signal ?? ""} ${run.stderr}`);
  const answers = run.stdout.trim().split("\n").map((line) => JSON.parse(line));
  return answers.sort((a, b) => a.id - b.id).map((answer) => ("ok" in answer ? answer.ok : answer));
}

/** A store command from the page the program shows. */
export function pageCommand(driver, command, args) {
  return driver.executeAsyncScript(
    `const [command, args, done] = arguments;
     __SHELL_INTERNALS__.invoke(command, args).then(done, (e) => done({ failed: e }));`,
    command,
    args,
  );
}

const PRODUCT_SEARCH = By.css('[role="combobox"][aria-label="Product search"]');
const EMAIL_FIELD = By.css('input[type="email"], input[autocomplete="username"]');

export async function signIn(driver, email, { keep = false } = {}) {
  await driver.wait(until.urlContains("/sign-in"), STEP_MS);
  // A form filled in before the page has finished starting can lose what was typed: try again.
  for (let attempt = 1; ; attempt++) {
    try {
      await fillSignIn(driver, email, keep);
    } catch (error) {
      if (attempt >= 3) throw error;
      continue;
    }
    try {
      await step(driver, `${email} signed in`, async () => !(await driver.getCurrentUrl()).includes("/sign-in"), attempt < 3 ? 20_000 : STEP_MS);
      return;
    } catch (error) {
      if (attempt >= 3) throw error;
    }
  }
}

async function fillSignIn(driver, email, keep) {
  await driver.wait(async () => (await driver.executeScript("return document.readyState")) === "complete", STEP_MS);
  const field = await elementWhenReady(driver, EMAIL_FIELD, STEP_MS);
  await field.clear();
  await field.sendKeys(email);
  const password = await driver.findElement(By.css('input[type="password"]'));
  await password.clear();
  await password.sendKeys("greenleaf-demo");
  const box = await driver.findElement(By.xpath("//label[contains(., 'Keep me signed in')]//input | //input[@id=(//label[contains(., 'Keep me signed in')]/@for)]"));
  if ((await box.isSelected()) !== keep) await clickWhenReady(driver, By.xpath("//label[contains(., 'Keep me signed in')]"));
  await clickWhenReady(driver, By.xpath("//button[normalize-space()='Sign In']"));
}

/** Waits for `condition`; a timeout says where the page was and what it showed. */
export async function step(driver, what, condition, timeoutMs = STEP_MS) {
  try {
    return await eventually(condition, { what, timeoutMs, intervalMs: 200 });
  } catch (error) {
    const url = await driver.getCurrentUrl().catch(() => "?");
    const text = await driver.executeScript("return document.body?.innerText ?? ''").catch(() => "?");
    await screenshot(driver, `failed-${what.replace(/[^a-z0-9]+/gi, "-")}`).catch(() => {});
    throw new Error(`${error.message}\n  at ${url}\n  showing: ${String(text).replace(/\s+/g, " ").slice(0, 600)}`);
  }
}

/** The manager registers this PC as Till 2 of Ikeja GRA, then signs out. */
export async function registerTill(driver) {
  await driver.get(`${HOSTED_APP}/settings/tills`);
  const register = await elementWhenReady(driver, By.id("register-button"), STEP_MS);
  await clickWhenReady(driver, By.xpath("//label[contains(., 'Till 2')]/input"), { timeoutMs: STEP_MS });
  await screenshot(driver, "settings-tills");
  await register.click();
  await eventually(() => driver.executeScript(`return localStorage.getItem("quorvia.device")`), { what: "the device record", timeoutMs: STEP_MS });
  await driver.get(`${HOSTED_APP}/pos`);
  await clickWhenReady(driver, By.xpath("//button[normalize-space()='Sign Out']"), { timeoutMs: STEP_MS });
}

/**
 * On the hosted app's sign-in page: the manager registers this PC as a till, then the cashier signs
 * in and the frame saves her offline data. Leaves her signed in on the hosted app.
 */
export async function setUpTill(driver, { keep = false } = {}) {
  await signIn(driver, MANAGER.email);
  await registerTill(driver);
  await signIn(driver, CASHIER.email, { keep });
  await waitForOfflineCache(driver);
}

/** Waits until the signed-in frame has saved what the offline till needs into store "cache". */
export async function waitForOfflineCache(driver) {
  await eventually(
    async () => {
      const keys = await pageCommand(driver, "store_keys", { part: "cache" });
      return Array.isArray(keys) && ["session:", "credential:", "prices:", "staff:", "till-state"].every((k) => keys.some((key) => key.startsWith(k)));
    },
    { what: "the offline cache", timeoutMs: STEP_MS, intervalMs: 500 },
  );
}

/**
 * Starts the program with the demo online and brings it to the hosted app's sale screen, signed in
 * as the cashier (with her password when the kept sign-in did not survive).
 */
export async function openOnlineTill(folders) {
  const app = await startProgram(folders);
  const { driver } = app;
  await step(driver, "the hosted app", async () => (await driver.getCurrentUrl()).startsWith(HOSTED_APP));
  // A kept sign-in passes through /sign-in on its way to the till, so only a form that stays is filled.
  let asked = Date.now();
  await step(driver, "the till, signed in", async () => {
    const url = await driver.getCurrentUrl();
    if (url.includes("/pos") && (await driver.findElements(PRODUCT_SEARCH)).length > 0) return true;
    if (url.includes("/sign-in") && (await driver.findElements(EMAIL_FIELD)).length > 0) {
      await new Promise((r) => setTimeout(r, 1500));
      if ((await driver.getCurrentUrl()).includes("/sign-in")) await signIn(driver, CASHIER.email, { keep: true }).catch(() => undefined);
      asked = Date.now();
    } else if (!url.includes("/pos") && !url.includes("/sign-in") && Date.now() - asked > 5000) {
      await driver.get(`${HOSTED_APP}/pos`);
      asked = Date.now();
    }
    return false;
  });
  return app;
}

/** Unlocks the offline till (the program's own pages) with the cashier's PIN; leaves it on its sale screen. */
export async function unlockOfflineTill(driver) {
  await driver.get("bundle://localhost/sign-in/offline");
  await clickWhenReady(driver, By.xpath(`//label[contains(., '${CASHIER.name}')]`), { timeoutMs: STEP_MS, what: "the cashier's name" });
  // The pad redraws as digits go in: each press finds its key afresh.
  for (const digit of CASHIER.pin) await clickWhenReady(driver, By.xpath(`//button[normalize-space()='${digit}']`), { what: `PIN key ${digit}` });
  // The last digit may already have sent the PIN: press "Sign in" only while it is still there.
  await step(driver, "the offline sign-in", async () => {
    if (!(await driver.getCurrentUrl()).includes("/sign-in")) return true;
    const [signIn] = await driver.findElements(By.css('button[aria-label="Sign in"]'));
    if (signIn) await signIn.click().catch(() => {});
    return false;
  });
  await driver.get("bundle://localhost/pos");
}

/** The cart's lines on the sale screen (waits for the screen). */
export async function cartLines(driver) {
  await searchField(driver);
  await new Promise((r) => setTimeout(r, 500)); // the cart is read from local storage after the first paint
  return driver.findElements(By.css('ul[aria-label="Sale lines"] li'));
}

const searchField = (driver) => elementWhenReady(driver, PRODUCT_SEARCH, STEP_MS);

/** On the sale screen: puts one pack of the first product the search finds into the cart. */
export async function addToCart(driver, search = "Paracetamol") {
  const field = await searchField(driver);
  await field.sendKeys(search);
  // The results list redraws as the search settles: click whichever first option is there then.
  await clickWhenReady(driver, By.css('[role="listbox"] [role="option"]'), { timeoutMs: STEP_MS, what: `a result for ${search}` });
  await step(driver, `${search} in the sale`, async () => {
    if ((await driver.findElements(By.css('ul[aria-label="Sale lines"] li'))).length > 0) return true;
    await chooseUsualPackIfAsked(driver);
    return false;
  });
}

const USUAL_PACK = By.xpath("//*[@role='dialog'][.//h2[normalize-space()='Choose a Pack']]//ul[@aria-label='Packs']//li[1]/button");

/**
 * A product that sells in several packs (a box and a strip) asks which one: this takes the usual
 * (first) pack, as Enter does. Gives whether the question was there.
 */
export async function chooseUsualPackIfAsked(driver) {
  const [usual] = await driver.findElements(USUAL_PACK);
  if (!usual) return false;
  await usual.click().catch(() => {});
  return true;
}

/**
 * From the sale screen with a cart: goes to the payment page and fills in a cash payment with
 * `tenderedNaira` handed over, which marks the sale so that it can be found at the back end.
 * Gives the Take button, not yet pressed.
 */
export async function preparePayment(driver, tenderedNaira) {
  const take = await elementWhenReady(driver, By.css("button.take-payment"), STEP_MS);
  await driver.wait(until.elementIsEnabled(take), STEP_MS);
  await (await searchField(driver)).sendKeys(Key.F8);
  await driver.wait(until.urlContains("/pos/pay"), STEP_MS);
  const handed = await elementWhenReady(driver, By.xpath("//label[normalize-space()='Handed over']/following::input[1]"), STEP_MS);
  await handed.sendKeys(String(tenderedNaira));
  const button = await elementWhenReady(driver, By.xpath("//button[starts-with(normalize-space(), 'Take ₦')]"), STEP_MS);
  await driver.wait(until.elementIsEnabled(button), STEP_MS);
  return button;
}

/** Every entry of store "queue", read from the page. */
export async function queueEntries(driver) {
  const entries = await pageCommand(driver, "store_all", { part: "queue" });
  assert.ok(Array.isArray(entries), `store_all queue: ${JSON.stringify(entries)}`);
  return entries;
}

/** The sales the back end recorded whose cash payment had `tenderedKobo` handed over. */
export async function salesAtBackEnd(tenderedKobo) {
  const { sales } = await control("/received");
  return sales.filter((sale) => sale.payments.some((p) => p.tenderedKobo === tenderedKobo));
}
