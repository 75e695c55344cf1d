// Drives the real program (the test-only build, which allows WebKit automation) under the
// current display through W3C WebDriver, with a private set of per-user folders per session.
//
//   const app = await openProgram();        // starts WebKitWebDriver and the program
//   await app.driver.findElement(By.css("h1"));
//   await app.close();                       // ends the session; the program quits
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, readlinkSync, existsSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { Builder, Capabilities, until, By } from "selenium-webdriver";

export { By, until };

export const ROOT = resolve(import.meta.dirname, "../..");
export const BUILD = process.env.QUORVIA_BUILD_DIR ?? join(ROOT, "build");
export const PROGRAM = join(BUILD, "quorvia-e2e");
export const COMMAND_HOST = join(BUILD, "quorvia-command-host");
// The till pages that build embeds, and that the demo server (given the same QUORVIA_BUILD_DIR) serves.
export const TILL_PAGES = join(BUILD, "pages/till/dist");
const SESSION_TIMEOUT_MS = 90_000;

export function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

async function waitForPort(port, child, timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended with status ${child.exitCode}`);
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("WebKitWebDriver did not start in time");
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    Promise.resolve(promise).finally(() => clearTimeout(timer)),
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
    }),
  ]);
}

// Per-user folders for one run of the program: data, configuration and cache under one temp dir.
export function userFolders(home = mkdtempSync(join(tmpdir(), "quorvia-e2e-"))) {
  return {
    home,
    env: {
      HOME: home,
      XDG_DATA_HOME: join(home, "data"),
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_CACHE_HOME: join(home, "cache"),
    },
  };
}

/**
 * Starts the program under WebDriver. Options:
 *   folders: from userFolders() (a fresh set by default)
 *   env: extra environment for the program
 * Returns { driver, folders, openerLog(), close(), kill() }.
 */
export async function openProgram({ folders = userFolders(), env = {} } = {}) {
  const port = await freePort();
  const openerLogPath = join(folders.home, "opener.log");
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: { ...process.env, ...folders.env, QUORVIA_TEST_OPENER_LOG: openerLogPath, ...env },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let driverErrors = "";
  driverProcess.stderr.on("data", (chunk) => { driverErrors += chunk; if (process.env.QUORVIA_E2E_VERBOSE) process.stderr.write(chunk); });
  try {
    await waitForPort(port, driverProcess);
    const capabilities = new Capabilities();
    capabilities.set("browserName", "quorvia");
    capabilities.set("webkitgtk:browserOptions", { binary: PROGRAM, args: [] });
    const driver = await withTimeout(
      new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build(),
      SESSION_TIMEOUT_MS,
      "Starting the program under WebDriver",
    );
    await driver.manage().setTimeouts({ script: 20_000, pageLoad: 20_000, implicit: 0 });
    return {
      driver,
      folders,
      openerLog: () => (existsSync(openerLogPath) ? readFileSync(openerLogPath, "utf8").split("\n").filter(Boolean) : []),
      async close() {
        try {
          await withTimeout(driver.quit(), 10_000, "Closing the program");
        } catch {
          // the program may already have ended
        }
        driverProcess.kill();
      },
      /** Ends the program at once with SIGKILL, as a power cut or a crash would; no clean-up runs. */
      async kill() {
        for (const pid of programPids(driverProcess.pid)) process.kill(pid, "SIGKILL");
        driverProcess.kill("SIGKILL");
        await new Promise((r) => setTimeout(r, 300));
      },
    };
  } catch (error) {
    driverProcess.kill();
    throw new Error(`${error.message}\n${driverErrors}`);
  }
}

// The program's processes that WebKitWebDriver started (its own children running PROGRAM).
function programPids(driverPid) {
  const pids = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent === driverPid && readlinkSync(`/proc/${name}/exe`) === PROGRAM) pids.push(Number(name));
    } catch {
      // the process ended meanwhile
    }
  }
  return pids;
}

/**
 * Waits for the first element `locator` matches, trying again while the page is between
 * documents (a frame gone mid-call), which `until.elementLocated` reports as a failure instead
 * of waiting.
 */
export function elementWhenReady(driver, locator, timeoutMs = 20_000) {
  return eventually(async () => (await driver.findElements(locator))[0], { timeoutMs, what: String(locator) });
}

/**
 * Finds the first element `locator` matches and clicks it, trying again while the page is
 * between documents or redraws the element (a stale element or a frame gone mid-call).
 */
export function clickWhenReady(driver, locator, { timeoutMs = 20_000, what = String(locator) } = {}) {
  return eventually(
    async () => {
      const [element] = await driver.findElements(locator);
      if (!element) return false;
      await element.click();
      return true;
    },
    { timeoutMs, what },
  );
}

// Waits until `condition()` (async) returns a truthy value, polling.
export async function eventually(condition, { timeoutMs = 10_000, intervalMs = 100, what = "condition" } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await condition();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await new Promise((r) => setTimeout(r, intervalMs));
  }
  throw new Error(`Timed out waiting for ${what} (last: ${last})`);
}

// Calls a command from the page the program shows, through the page globals, and reports the
// outcome as {ok}, {error: {code, message}} or {rejected: text}.
export async function invokeFromPage(driver, command, args) {
  return driver.executeAsyncScript(
    `const [command, args, done] = arguments;
     window.__SHELL_INTERNALS__.invoke(command, args).then(
       (ok) => done({ ok }),
       (failure) => done(typeof failure === "object" && failure !== null && "code" in failure
         ? { error: { code: failure.code, message: failure.message, keys: Object.keys(failure) } }
         : { rejected: String(failure), type: typeof failure }));`,
    command,
    args,
  );
}

export function removeFolders(folders) {
  // The program's web processes may still be writing caches for a moment after it ends.
  try {
    rmSync(folders.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch {
    // a leftover temp folder is not a test failure
  }
}

// Saves a screenshot of what the program shows when QUORVIA_E2E_SHOTS names a folder, so that
// people can look at the pages a test went through. A no-op otherwise.
export async function screenshot(driver, name) {
  const folder = process.env.QUORVIA_E2E_SHOTS;
  if (!folder) return;
  const { mkdirSync, writeFileSync } = await import("node:fs");
  mkdirSync(folder, { recursive: true });
  await new Promise((r) => setTimeout(r, 500)); // let the last change paint
  writeFileSync(join(folder, `${name}.png`), Buffer.from(await driver.takeScreenshot(), "base64"));
}
