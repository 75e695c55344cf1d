#!/usr/bin/env node
// The offline till's two slow steps measured inside the program's own WebKit, on its built-in till
// pages (their content policy and WebAssembly settings), against the demo server's large seed
// (20,000 products):
//
//   tools/netns-run.sh node bench/webkit/run.mjs [PIN_CHECKS] [PRICE_LIST_ROUNDS]
//
// PIN: the cashier types PINs on the offline sign-in pad (four wrong ones a visit, then her own,
// which resets the count of wrong ones); each check's time is the pages' own "quorvia:pin-check"
// timing around the Argon2id of her real verifier (m=19456 KiB, t=2, p=1). Reported: the first
// check of each visit, the median of all, and libsodium's median on this machine in the same run.
//
// Price list: each round loads the offline sale screen afresh, types "pa" as soon as the search box
// shows and waits for the first answer on screen. Reported from the pages' timings: reading the
// list from the store (the bridge's round trip, JSON.parse of its answer included), building the
// index, filling it, the answer after the box showed and after the key; the same read again split
// into the answer's text reaching the page and its parse in the bridge's page script, and
// JSON.parse of that text timed again; and the PSS of the web process showing the till pages on
// the sign-in page of a fresh start, before each sale screen, and once the list is indexed.
import { spawn, spawnSync } from "node:child_process";
import { readFileSync, readdirSync, readlinkSync } from "node:fs";
import { join } from "node:path";
import { BUILD, PROGRAM, ROOT, openProgram, removeFolders, userFolders, eventually, clickWhenReady, elementWhenReady, By } from "../../tests/e2e/harness.mjs";
import { CASHIER, CONTROL, control, setUpTill } from "../../tests/e2e/till.mjs";
import { FILL_LAYOUT, buildFill128, timeFill } from "../pin/fill128.mjs";

const pinChecks = Number(process.argv[2] ?? 9);
const priceListRounds = Number(process.argv[3] ?? 3);
const WRONG_PIN = "1111";
const WRONG_PER_VISIT = 4; // the fifth wrong PIN in a row would start a wait
const HUMAN_PAUSE_MS = 1000;
const SEARCH_BOX = By.css('[role="combobox"][aria-label="Product search"]');

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const round = (value) => (typeof value === "number" ? Number(value.toFixed(1)) : value);
const loadAverage = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

async function startLargeDemo() {
  const demo = spawn(join(ROOT, "node_modules/.bin/tsx"), [join(ROOT, "tools/demo/server.ts"), "--large"], { stdio: "ignore" });
  await eventually(async () => (await fetch(`${CONTROL}/status`)).ok, { what: "the demo server", timeoutMs: 120_000, intervalMs: 250 });
  return async () => {
    await fetch(`${CONTROL}/shutdown`, { method: "POST" }).catch(() => {});
    demo.kill();
  };
}

/** libsodium's Argon2id with the same parameters, natively on this machine. */
function nativeMedianMs(runs) {
  const built = spawnSync("cmake", ["--build", BUILD, "--target", "quorvia-bench-pin-native"], { encoding: "utf8" });
  if (built.status !== 0) throw new Error(`building the native PIN bench failed: ${built.stderr}`);
  const run = spawnSync(join(BUILD, "quorvia-bench-pin-native"), [String(runs)], { encoding: "utf8" });
  const found = /median ([\d.]+) ms/.exec(run.stdout);
  if (!found) throw new Error(`the native PIN bench said: ${run.stdout} ${run.stderr}`);
  return Number(found[1]);
}

// --- the web process -------------------------------------------------------------------------

function parentOf(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
}

function processesOf(executable) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === executable) found.push(Number(entry));
    } catch {
      // another user's process, or one that ended meanwhile
    }
  }
  return found;
}

const readsHome = (pid, home) => {
  try {
    return readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`);
  } catch {
    return false;
  }
};

/** The web processes of the program run with `home` (its descendants, a sandbox may sit between), by pid. */
function webProcesses(home) {
  const [program] = processesOf(PROGRAM).filter((pid) => readsHome(pid, home));
  if (!program) throw new Error("the program is not running");
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      parents.set(Number(entry), parentOf(entry));
    } catch {
      // ended meanwhile
    }
  }
  const descends = (pid) => {
    for (let at = parents.get(pid); at !== undefined && at > 1; at = parents.get(at)) if (at === program) return true;
    return false;
  };
  return [...parents.keys()].filter((pid) => {
    try {
      return descends(pid) && readlinkSync(`/proc/${pid}/exe`).endsWith("/WebKitWebProcess");
    } catch {
      return false;
    }
  });
}

const pssMiB = (pid) => Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))[1]) / 1024;

/** The PSS of the web process that shows the page now: the one whose CPU time grows while the page works. */
async function pageProcessPss(driver, home) {
  const cpuTicks = (pid) => {
    const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
    return Number(fields[11]) + Number(fields[12]);
  };
  const pids = webProcesses(home);
  const before = new Map(pids.map((pid) => [pid, cpuTicks(pid)]));
  await driver.executeScript("const end = performance.now() + 300; while (performance.now() < end);");
  const busiest = pids.reduce((best, pid) => (cpuTicks(pid) - before.get(pid) > cpuTicks(best) - before.get(best) ? pid : best));
  return { pid: busiest, pssMiB: pssMiB(busiest), all: Object.fromEntries(pids.map((pid) => [pid, round(pssMiB(pid))])) };
}

// --- the pages' timings ----------------------------------------------------------------------

const timings = (driver, name) =>
  driver.executeScript(`return performance.getEntriesByName(arguments[0]).map((e) => ({ start: e.startTime, ms: e.duration }))`, name);

const isTillPage = (url) => url.startsWith("bundle://localhost/") && !url.endsWith("/index.html");

/** The offline sign-in page with nobody signed in (the page moves on while somebody is). */
async function openOfflineSignIn(driver) {
  // The session lives in the till pages' origin. Right after a start the window shows the start
  // page: take its own way into the offline till, as a cashier does, so that none of its steps is
  // still under way when the bench moves on (a page asked for meanwhile could be replaced).
  if (!isTillPage(await driver.getCurrentUrl())) {
    await eventually(() => driver.executeScript(`return !document.getElementById("offline")?.hidden`), { what: "the start page's offline panel", timeoutMs: 60_000 });
    await clickWhenReady(driver, By.id("offline-till"), { what: "Open Offline Till" });
    await eventually(async () => isTillPage(await driver.getCurrentUrl()), { what: "the offline till", timeoutMs: 60_000 });
  }
  await driver.executeScript(`localStorage.removeItem("quorvia-session"); sessionStorage.removeItem("quorvia-session");`);
  // Now and then the window ends on the password sign-in instead (about one run in three), reading
  // itself offline there: most likely the page before, its session just cleared by this script,
  // sending the window there as the new page is asked for. Say where it went and ask again.
  for (let attempt = 1; ; attempt++) {
    await driver.get("bundle://localhost/sign-in/offline");
    try {
      await clickWhenReady(driver, By.xpath(`//label[contains(., '${CASHIER.name}')]`), { timeoutMs: 20_000, what: "the cashier's name" });
      return;
    } catch (error) {
      const where = await driver.executeScript(
        `return location.href + " | navigator.onLine " + navigator.onLine + " | " + document.body.innerText.slice(0, 200).replace(/\\s+/g, " ")`,
      );
      if (attempt === 3) throw new Error(`${error.message}; the window showed: ${where}`);
      console.error(`the offline sign-in, asked for, showed instead: ${where}; asking again`);
    }
  }
}

async function typePin(driver, pin) {
  for (const digit of pin) {
    await clickWhenReady(driver, By.xpath(`//section[@aria-label="PIN entry"]//button[normalize-space()='${digit}' and not(@disabled)]`), {
      timeoutMs: 60_000,
      what: `PIN key ${digit}`,
    });
  }
}

// The pages' former Argon2 (hash-wasm's scalar WebAssembly), put into the same page by the bench
// and timed between the pad's checks with the same parameters, so that both face the same load.
const hashWasmSource = readFileSync(join(ROOT, "node_modules/hash-wasm/dist/argon2.umd.min.js"), "utf8");

const hashWasmCheck = (driver) =>
  driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const start = performance.now();
    hashwasm
      .argon2id({ password: "1111", salt: new Uint8Array(16).fill(7), memorySize: 19456, iterations: 2, parallelism: 1, hashLength: 32, outputType: "binary" })
      .then(() => done(performance.now() - start), (e) => done(String(e)));`);

/** Whether this page's engine validates a module with a 128-bit SIMD instruction (v128.const, i8x16.extract_lane_s). */
const simdValidates = (driver) =>
  driver.executeScript(`return WebAssembly.validate(new Uint8Array([0,97,115,109,1,0,0,0,1,5,1,96,0,1,127,3,2,1,0,10,25,1,23,0,253,12,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,253,21,0,11]))`);

/** Which Argon2 build the page chose: its mark, once a pad has shown. */
const argon2Used = (driver) =>
  eventually(
    () => driver.executeScript(`return performance.getEntriesByType("mark").find((e) => e.name.startsWith("quorvia:argon2-"))?.name.slice(15) ?? null`),
    { what: "the page's choice of Argon2 build", timeoutMs: 60_000 },
  );

/**
 * The block filling alone with 128-bit vectors (bench/pin/fill128.c) as WebAssembly SIMD, timed in
 * the page, with the same C natively (SSSE3) just before: what 128-bit lanes cost by themselves
 * and what the page's engine adds.
 */
async function fill128Benchmark(driver, runs) {
  const { bytes, why } = buildFill128();
  if (!bytes) return { skipped: why };
  const built = spawnSync("cmake", ["--build", BUILD, "--target", "quorvia-bench-pin-fill128"], { encoding: "utf8" });
  if (built.status !== 0) throw new Error(`building the native block filling failed: ${built.stderr}`);
  const native = spawnSync(join(BUILD, "quorvia-bench-pin-fill128"), [String(runs)], { encoding: "utf8" }).stdout;
  const page = await driver.executeScript(
    `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
     return (${timeFill})(bytes, arguments[1], arguments[2]);`,
    bytes.toString("base64"),
    runs,
    FILL_LAYOUT,
  );
  return {
    native_median_ms: Number(/median ([\d.]+) ms/.exec(native)?.[1]),
    native_check: /check ([0-9a-f]+)/.exec(native)?.[1],
    page_first_ms: round(page.all[0]),
    page_median_ms: round(median(page.all)),
    page_check: page.check,
  };
}

async function pinBenchmark(driver, home) {
  const page = { firsts: [], all: [], engines: new Set() };
  const hashWasm = { firsts: [], all: [] };
  let pssBeforeAnyList;
  let simd;
  while (page.all.length < pinChecks) {
    await openOfflineSignIn(driver);
    // The till pages' process before any sale screen has read the price list.
    pssBeforeAnyList ??= (await pageProcessPss(driver, home)).pssMiB;
    simd ??= await simdValidates(driver);
    page.engines.add(await argon2Used(driver));
    await driver.executeScript(hashWasmSource);
    // A cashier takes a second or more to find her name and type four digits; the pad's warm-up
    // runs meanwhile. (The bench's own clicks would otherwise come within a few milliseconds.)
    await new Promise((resolve) => setTimeout(resolve, HUMAN_PAUSE_MS));
    for (let wrong = 1; wrong <= WRONG_PER_VISIT && page.all.length < pinChecks; wrong++) {
      await typePin(driver, WRONG_PIN);
      const checks = await eventually(async () => {
        const found = await timings(driver, "quorvia:pin-check");
        return found.length >= wrong && found;
      }, { what: `PIN check ${wrong}`, timeoutMs: 60_000 });
      page.all.push(checks[wrong - 1].ms);
      if (wrong === 1) page.firsts.push(checks[0].ms);
      // The pad opens again once the refusal shows.
      await elementWhenReady(driver, By.xpath(`//*[@role='alert' and starts-with(normalize-space(), 'Incorrect PIN')]`), 60_000);
      const other = await hashWasmCheck(driver);
      if (typeof other !== "number") throw new Error(`hash-wasm in the page failed: ${other}`);
      hashWasm.all.push(other);
      if (wrong === 1) hashWasm.firsts.push(other);
    }
    // Her own PIN ends the visit and clears the count of wrong ones.
    await typePin(driver, CASHIER.pin);
    await eventually(async () => !(await driver.getCurrentUrl()).includes("/sign-in"), { what: "the offline sign-in", timeoutMs: 60_000 });
  }
  return { page: { ...page, engines: [...page.engines] }, hashWasm, simd, pssBeforeAnyList };
}

async function priceListRound(driver, home) {
  await openOfflineSignIn(driver);
  const before = await pageProcessPss(driver, home);
  // Her PIN takes the page on to the sale screen, as it does at the counter.
  await typePin(driver, CASHIER.pin);
  const box = await elementWhenReady(driver, SEARCH_BOX, 60_000);
  await driver.executeScript(`
    window.__benchAnswer = null;
    window.__benchKey = null;
    addEventListener("keydown", () => (window.__benchKey ??= performance.now()), { capture: true });
    new MutationObserver((_, observer) => {
      if (document.querySelector('[role="listbox"] [role="option"]')) {
        window.__benchAnswer = performance.now();
        observer.disconnect();
      }
    }).observe(document.body, { childList: true, subtree: true });`);
  await box.sendKeys("pa");
  await eventually(() => driver.executeScript("return window.__benchAnswer"), { what: "the first search answer", timeoutMs: 120_000 });
  await eventually(async () => (await timings(driver, "quorvia:price-list-filled")).length > 0, { what: "the filled index", timeoutMs: 120_000 });
  const figures = await driver.executeScript(`
    const entry = (name) => performance.getEntriesByName(name)[0];
    const shown = entry("quorvia:product-search-shown").startTime;
    return {
      shown_after_page_start_ms: shown,
      answer_after_page_start_ms: window.__benchAnswer,
      read_began_after_page_start_ms: entry("quorvia:price-list-read").startTime,
      read_ms: entry("quorvia:price-list-read").duration,
      index_ms: entry("quorvia:price-list-index").duration,
      fill_ms: entry("quorvia:price-list-filled").duration,
      first_search_ms: entry("quorvia:offline-search").duration,
      key_after_shown_ms: window.__benchKey - shown,
      answer_after_shown_ms: window.__benchAnswer - shown,
      answer_after_key_ms: window.__benchAnswer - window.__benchKey,
    };`);
  await new Promise((r) => setTimeout(r, 1000));
  const after = await pageProcessPss(driver, home);
  const parse = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    (async () => {
      const key = (await __SHELL_INTERNALS__.invoke("store_keys", { part: "cache" })).find((k) => k.startsWith("prices:"));
      // The bridge's answer arrives as text (an event at the window) and is parsed before the call resolves.
      let arrived = 0;
      let arrivedText = "";
      const note = (event) => {
        arrived = performance.now();
        arrivedText = event.detail;
      };
      addEventListener("__quorvia_bridge_reply", note, { capture: true });
      const started = performance.now();
      const list = await __SHELL_INTERNALS__.invoke("store_get", { part: "cache", key });
      const resolved = performance.now();
      removeEventListener("__quorvia_bridge_reply", note, { capture: true });
      const text = JSON.stringify(list);
      const timeParse = (json) => {
        const start = performance.now();
        JSON.parse(json);
        return performance.now() - start;
      };
      const parse_ms = timeParse(text);
      // The answer's own text parsed again, and a copy of it made in the page: a gap between the
      // two says the text as it arrives is slower to parse than the page's own strings.
      const arrived_again_ms = timeParse(arrivedText);
      const arrived_copy_ms = timeParse(new TextDecoder().decode(new TextEncoder().encode(arrivedText)));
      done({
        parse_ms,
        arrived_text_parsed_again_ms: arrived_again_ms,
        arrived_text_copy_parsed_ms: arrived_copy_ms,
        again_text_arrived_ms: arrived - started,
        again_parsed_ms: resolved - arrived,
        text_mib: text.length / 1048576,
        wide_chars: (text.match(/[^\\u0000-\\u00ff]/g) ?? []).length,
        products: list.products.length,
      });
    })().catch((e) => done({ failed: String(e) }));`);
  return { ...figures, ...parse, pss_before_mib: before.pssMiB, pss_after_mib: after.pssMiB, same_process: before.pid === after.pid, web_processes: after.all };
}

const stopDemo = await startLargeDemo();
const folders = userFolders();
let app;
try {
  app = await openProgram({ folders });
  await app.driver.manage().setTimeouts({ script: 120_000, pageLoad: 120_000, implicit: 0 });
  await setUpTill(app.driver);
  // A till that starts without its connection, as on the morning of an outage: nothing of the
  // hosted app's pages is in the web process.
  await app.close();
  await control("/offline", { part: "both" });
  app = await openProgram({ folders });
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 120_000, pageLoad: 120_000, implicit: 0 });

  console.log(`load average before: ${loadAverage()}`);
  // libsodium before and after the pages' checks, so a change in the machine's load touches both.
  const nativeBefore = pinChecks > 0 ? nativeMedianMs(pinChecks) : 0;
  const pin = await pinBenchmark(driver, folders.home);
  if (pinChecks > 0) {
    const native = (nativeBefore + nativeMedianMs(pinChecks)) / 2;
    const pinMedian = median(pin.page.all);
    console.log(
      "pin:",
      JSON.stringify({
        checks: pin.page.all.length,
        engine: pin.page.engines.join(","),
        simd_validates: pin.simd,
        first_of_visit_ms: pin.page.firsts.map(round),
        all_ms: pin.page.all.map(round),
        median_ms: round(pinMedian),
        native_median_ms: round(native),
        median_ratio_to_native: round(pinMedian / native),
        hash_wasm_first_of_visit_ms: pin.hashWasm.firsts.map(round),
        hash_wasm_all_ms: pin.hashWasm.all.map(round),
        hash_wasm_median_ms: round(median(pin.hashWasm.all)),
        load: loadAverage(),
      }),
    );
    console.log("pin, 128-bit block filling alone:", JSON.stringify({ ...(await fill128Benchmark(driver, pinChecks)), load: loadAverage() }));
  }

  if (priceListRounds > 0) {
    const rounds = [];
    for (let i = 0; i < priceListRounds; i++) rounds.push(await priceListRound(driver, folders.home));
    const summary = {};
    for (const name of Object.keys(rounds[0])) {
      summary[name] = typeof rounds[0][name] === "number" ? round(median(rounds.map((r) => r[name]))) : rounds.at(-1)[name];
    }
    console.log("price list:", JSON.stringify({ rounds: priceListRounds, pss_before_any_list_mib: round(pin.pssBeforeAnyList), ...summary, load: loadAverage() }));
  }
} finally {
  await app?.close();
  removeFolders(folders);
  await stopDemo();
}
