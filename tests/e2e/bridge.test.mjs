// The command bridge and the navigation rule in the real program: each frame gets the rights of
// its own address, refusals are plain texts, and addresses that leave the window go to the
// system's handler.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { openProgram, removeFolders, eventually, invokeFromPage, By } from "./harness.mjs";
import { startHostedApp, HOSTED } from "./servers.mjs";

const HOSTED_PAGE = `<!doctype html><html><head><title>Hosted app</title></head><body>
<h1>Hosted app</h1>
<a id="subdomain" href="http://sub.localhost:3000/elsewhere">Subdomain</a>
<a id="mail" href="mailto:help@quorvia.example?subject=Till">Mail</a>
<a id="blank" href="${HOSTED}/other" target="_blank">New window</a>
<iframe id="same" src="/frame"></iframe>
<iframe id="empty" src="about:blank"></iframe>
<iframe id="elsewhere" src="http://127.0.0.1:47999/framed"></iframe>
</body></html>`;
const FRAME_PAGE = `<!doctype html><title>Frame</title><p>frame</p>`;

const isRejection = (answer) => "rejected" in answer && answer.type === "string";

describe("on a hosted page", () => {
  let hosted;
  let app;
  before(async () => {
    hosted = await startHostedApp({ pages: { "/": HOSTED_PAGE, "/frame": FRAME_PAGE, "/other": FRAME_PAGE } });
    app = await openProgram();
    await eventually(async () => (await app.driver.getCurrentUrl()) === `${HOSTED}/`, {
      what: "the hosted app",
      timeoutMs: 15000,
    });
  });
  after(async () => {
    await app?.close();
    if (app) removeFolders(app.folders);
    await hosted?.close();
  });

  test("the page globals are there and store commands answer", async () => {
    const { driver } = app;
    assert.equal(await driver.executeScript("return window.isShell === true && typeof __SHELL__.core.invoke"), "function");
    assert.deepEqual(await invokeFromPage(driver, "store_get", { part: "local", key: "nothing-here" }), { ok: null });
  });

  test("a page cannot reach the handler nor forge its address", async () => {
    const { driver } = app;
    // The handler lives in the bridge's own world: the page's world has none.
    assert.equal(await driver.executeScript("return typeof window.webkit?.messageHandlers?.quorvia"), "undefined");
    // A call written by hand that names the start page as its address still has the hosted page's
    // rights only, and so does one that tries to end the address early with a line feed.
    const forged = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const answers = [];
       const listen = (event) => {
         const answer = JSON.parse(event.detail);
         // The second call is no JSON once its address is taken off: its answer has no id.
         if (answer.id !== "forged-1" && answer.id !== null) return;
         answers.push(answer);
         if (answers.length === 2) {
           window.removeEventListener("__quorvia_bridge_reply", listen);
           done(answers);
         }
       };
       window.addEventListener("__quorvia_bridge_reply", listen);
       const send = (text) => window.dispatchEvent(new CustomEvent("__quorvia_bridge_call", { detail: text }));
       send(JSON.stringify({ id: "forged-1", page: "bundle://localhost/index.html", command: "hosted_url" }));
       send("bundle://localhost/index.html\\n" + JSON.stringify({ id: "forged-2", command: "hosted_url" }));
       setTimeout(() => done(answers), 5000);`,
    );
    assert.equal(forged.length, 2, JSON.stringify(forged));
    for (const answer of forged) {
      assert.ok(typeof answer.rejected === "string" && !("ok" in answer), JSON.stringify(answer));
    }
  });

  test("the shell-only commands are refused with a plain text", async () => {
    for (const command of ["hosted_url", "check_update", "install_update"]) {
      const answer = await invokeFromPage(app.driver, command, {});
      assert.ok(isRejection(answer), `${command}: ${JSON.stringify(answer)}`);
    }
  });

  test("a same-origin frame has the page's rights and an about:blank frame has none", async () => {
    const { driver } = app;
    try {
      await driver.switchTo().frame(await driver.findElement(By.id("same")));
      assert.deepEqual(await invokeFromPage(driver, "store_get", { part: "local", key: "nothing-here" }), { ok: null });
      assert.ok(isRejection(await invokeFromPage(driver, "hosted_url", {})));
      await driver.switchTo().defaultContent();
      await driver.switchTo().frame(await driver.findElement(By.id("empty")));
      assert.ok(isRejection(await invokeFromPage(driver, "store_get", { part: "local", key: "x" })));
    } finally {
      await driver.switchTo().defaultContent();
    }
  });

  test("a frame of another origin is not loaded and goes to the system", async () => {
    await eventually(async () => app.openerLog().includes("http://127.0.0.1:47999/framed"), { what: "the opener" });
    const frameAddress = await app.driver.executeScript(`try { return document.getElementById("elsewhere").contentWindow.location.href; } catch { return "cross-origin"; }`);
    assert.notEqual(frameAddress, "http://127.0.0.1:47999/framed");
  });

  test("a subdomain link and a mailto link go to the system and the window stays", async () => {
    const { driver } = app;
    await driver.findElement(By.id("subdomain")).click();
    await driver.findElement(By.id("mail")).click();
    await eventually(async () => app.openerLog().length >= 3, { what: "the opener" });
    assert.deepEqual(app.openerLog().slice(-2), [
      "http://sub.localhost:3000/elsewhere",
      "mailto:help@quorvia.example?subject=Till",
    ]);
    assert.equal(await driver.getCurrentUrl(), `${HOSTED}/`);
  });

  test("a link asking for a new window opens nothing", async () => {
    const { driver } = app;
    const before = app.openerLog().length;
    await driver.findElement(By.id("blank")).click();
    await new Promise((r) => setTimeout(r, 500));
    assert.equal((await driver.getAllWindowHandles()).length, 1);
    assert.equal(await driver.getCurrentUrl(), `${HOSTED}/`);
    assert.equal(app.openerLog().length, before);
  });
});

describe("on the built-in start page", () => {
  test("every command is callable, failures are shaped, and leaving the bundle hands the address on", async () => {
    const app = await openProgram();
    try {
      const { driver } = app;
      await eventually(() => driver.executeScript(`return !document.getElementById("offline").hidden`), {
        what: "offline panel",
      });
      assert.deepEqual(await invokeFromPage(driver, "hosted_url"), { ok: "http://localhost:3000" });
      // A missing argument is refused before the command runs: a plain text, not an error object.
      assert.ok(isRejection(await invokeFromPage(driver, "store_get", { part: "local" })));
      // A failure inside a command is {code, message}, in that order.
      const invalid = await invokeFromPage(driver, "store_get", { part: "Queue", key: "k" });
      assert.deepEqual(invalid.error, {
        code: "invalid_store",
        message: 'There is no offline store called "Queue".',
        keys: ["code", "message"],
      });
      assert.ok(isRejection(await invokeFromPage(driver, "no_such_command", {})));

      // Frames of other origins are already refused by the built-in pages' content policy
      // (frame-src falls back to 'self'); a page that sends the window elsewhere is handed on.
      await driver.executeScript(`location.href = "http://127.0.0.1:47999/elsewhere";`);
      await eventually(async () => app.openerLog().includes("http://127.0.0.1:47999/elsewhere"), { what: "the opener" });
      assert.equal(await driver.getCurrentUrl(), "bundle://localhost/index.html");
    } finally {
      await app.close();
      removeFolders(app.folders);
    }
  });
});
