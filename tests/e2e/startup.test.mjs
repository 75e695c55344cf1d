// Start-up and ending of the delivered program, run as a user would: no WebDriver.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { BUILD, COMMAND_HOST, userFolders, removeFolders, eventually } from "./harness.mjs";

const PROGRAM = join(BUILD, "quorvia");

function start(env, wrapper = []) {
  const [command, ...args] = [...wrapper, PROGRAM];
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const ended = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal, stderr })));
  return { child, ended };
}

function programWindows() {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Quorvia$"], { encoding: "utf8" }).split("\n").filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

test("a data folder that cannot be created ends start-up with the message and no window", async () => {
  const folders = userFolders();
  try {
    // A regular file where the folder should be: even root cannot create a folder under it.
    const blocker = join(folders.home, "not-a-folder");
    writeFileSync(blocker, "");
    const { ended } = start({ ...folders.env, XDG_DATA_HOME: join(blocker, "share") });
    const { code, stderr } = await ended;
    assert.notEqual(code, 0);
    assert.equal(stderr.trim().split("\n").at(-1), "This PC couldn't read or save the till's offline data.");
    assert.deepEqual(programWindows(), []);
  } finally {
    removeFolders(folders);
  }
});

// A store file the program may not write: it would open for reading only and lose every sale, so
// start-up ends with the message, no window appears and the file is left exactly as it was.
for (const [name, makeReadOnly] of [
  ["an immutable store file", (dataDir) => {
    execFileSync("chattr", ["+i", join(dataDir, "offline.sqlite3")]);
    return { wrapper: [], undo: () => execFileSync("chattr", ["-i", join(dataDir, "offline.sqlite3")]) };
  }],
  ["a read-only data folder holding its -wal and -shm files", (dataDir) => {
    // A read-only bind mount in a private mount namespace: read-only even for root.
    const mountThenRun = 'mount -o bind,ro "$1" "$1" && shift && exec "$@"';
    return { wrapper: ["unshare", "-m", "--propagation", "private", "sh", "-c", mountThenRun, "sh", dataDir], undo: () => {} };
  }],
]) {
  test(`${name} ends start-up with the message and no window, and is left as it was`, async (t) => {
    if (process.getuid() !== 0) return t.skip("making a file immutable or a folder read-only needs root");
    const folders = userFolders();
    const dataDir = join(folders.env.XDG_DATA_HOME, "com.quorvia.desktop");
    const file = join(dataDir, "offline.sqlite3");
    // The -wal and -shm files of a store another copy of the program still has open.
    mkdirSync(dataDir, { recursive: true, mode: 0o700 });
    const writer = spawn(COMMAND_HOST, [], { env: { ...process.env, ...folders.env }, stdio: ["pipe", "pipe", "ignore"] });
    let undo = () => {};
    try {
      writer.stdin.write(JSON.stringify({ id: 1, page: "bundle://localhost/index.html", command: "store_set",
        args: { part: "queue", key: "sale:1", value: { number: "IG-T2-0001" } } }) + "\n");
      await new Promise((resolve) => writer.stdout.once("data", resolve));
      assert.ok(existsSync(`${file}-wal`) && existsSync(`${file}-shm`));
      const before = [readFileSync(file), readFileSync(`${file}-wal`)];
      let wrapper;
      try {
        ({ wrapper, undo } = makeReadOnly(dataDir));
      } catch (error) {
        return t.skip(`this machine cannot do that: ${error.message}`);
      }
      const { child, ended } = start(folders.env, wrapper);
      // A program that wrongly starts is ended, so the test fails instead of waiting for it.
      const stopper = setTimeout(() => child.kill(), 20_000);
      const { code, stderr } = await ended.finally(() => clearTimeout(stopper));
      assert.equal(code, 1);
      assert.equal(stderr.trim().split("\n").at(-1), "This PC couldn't read or save the till's offline data.");
      assert.deepEqual(programWindows(), []);
      assert.deepEqual([readFileSync(file), readFileSync(`${file}-wal`)], before);
    } finally {
      undo();
      writer.kill();
      removeFolders(folders);
    }
  });
}

for (const [name, keys] of [
  ["Quit", "ctrl+q"],
  ["Close Window", "ctrl+w"],
]) {
  test(`a missing data folder is created with its parents, and ${name} ends the program with status 0`, async () => {
    const folders = userFolders();
    const dataHome = join(folders.home, "deep", "er", "share");
    const { child, ended } = start({ ...folders.env, XDG_DATA_HOME: dataHome });
    try {
      const [window] = await eventually(async () => {
        const found = programWindows();
        return found.length > 0 ? found : null;
      }, { what: "the program's window", timeoutMs: 60000 });
      assert.ok(existsSync(join(dataHome, "com.quorvia.desktop", "offline.sqlite3")));
      // No window manager runs under the test display: give the window the focus directly.
      execFileSync("xdotool", ["windowfocus", "--sync", window]);
      execFileSync("xdotool", ["key", keys]);
      const { code, signal } = await ended;
      assert.equal(signal, null);
      assert.equal(code, 0);
    } finally {
      child.kill();
      removeFolders(folders);
    }
  });
}

/** The X windows named exactly `title`. */
function windowsNamed(title) {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { encoding: "utf8" }).split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

const hasIcon = (window) => /_NET_WM_ICON\(CARDINAL\) =/.test(execFileSync("xprop", ["-id", window, "_NET_WM_ICON"], { encoding: "utf8" }));

/** Presses the keys one after another in the window, giving a menu time to open between them. */
async function pressIn(window, keys) {
  execFileSync("xdotool", ["windowfocus", "--sync", window]);
  for (const key of keys) {
    execFileSync("xdotool", ["key", key]);
    await new Promise((resolve) => setTimeout(resolve, 400)); // a menu opens between keys
  }
}

test("the window and the About dialog show the program's icon, and Help › Quorvia Help opens the hosted app's help", async () => {
  const folders = userFolders();
  const opened = join(folders.home, "opened.txt");
  const child = spawn(join(BUILD, "quorvia-e2e"), [], { env: { ...process.env, ...folders.env, QUORVIA_TEST_OPENER_LOG: opened }, stdio: "ignore" });
  try {
    const [window] = await eventually(async () => {
      const found = windowsNamed("Quorvia");
      return found.length > 0 ? found : null;
    }, { what: "the program's window", timeoutMs: 60000 });
    assert.ok(hasIcon(window), "the main window has no icon");

    await pressIn(window, ["alt+h", "Return"]);
    await eventually(() => existsSync(opened) && readFileSync(opened, "utf8") === "http://localhost:3000/help\n", { what: "the help address handed to the system" });

    // The application menu has no mnemonic; it is opened as a person would, with the mouse.
    for (const [x, y] of [[30, 10], [70, 37]]) {
      execFileSync("xdotool", ["mousemove", "--window", window, String(x), String(y), "click", "1"]);
      await new Promise((resolve) => setTimeout(resolve, 400));
    }
    const [about] = await eventually(async () => {
      const found = windowsNamed("About Quorvia");
      return found.length > 0 ? found : null;
    }, { what: "the About dialog", timeoutMs: 30000 });
    assert.ok(hasIcon(about), "the About dialog has no icon");
    if (process.env.QUORVIA_E2E_SHOTS) {
      mkdirSync(process.env.QUORVIA_E2E_SHOTS, { recursive: true });
      execFileSync("import", ["-window", "root", join(process.env.QUORVIA_E2E_SHOTS, "about-dialog.png")]);
    }
  } finally {
    child.kill();
    removeFolders(folders);
  }
});
