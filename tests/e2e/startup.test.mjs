// Start-up and ending of the delivered program, run as a user would: no WebDriver.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { BUILD, userFolders, removeFolders, eventually } from "./harness.mjs";

const PROGRAM = join(BUILD, "quorvia");

function start(env) {
  const child = spawn(PROGRAM, [], { env: { ...process.env, ...env }, stdio: ["ignore", "ignore", "pipe"] });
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
      }, { what: "the program's window", timeoutMs: 15000 });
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
