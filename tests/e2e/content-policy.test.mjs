// The content policy of built-in pages, checked in the real program on the start page.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { openProgram, removeFolders, eventually, freePort } from "./harness.mjs";

test("built-in pages run only hashed or same-origin scripts, compile WebAssembly and reach only listed origins", async () => {
  // A listener outside connect-src: were the policy not applied, the page's fetch would reach it.
  let reached = 0;
  const outside = createServer((request, response) => {
    reached++;
    response.end("reached");
  });
  const port = await freePort();
  await new Promise((resolve) => outside.listen(port, "127.0.0.1", resolve));
  const app = await openProgram();
  try {
    const { driver } = app;
    await eventually(() => driver.executeScript(`return !document.getElementById("offline").hidden`), {
      what: "offline panel",
    });
    const results = await driver.executeAsyncScript(`const done = arguments[1];
      const port = arguments[0];
      (async () => {
        const results = {};
        try { eval("1"); results.eval = "ran"; } catch (e) { results.eval = e.name; }
        try { new Function("return 1")(); results.newFunction = "ran"; } catch (e) { results.newFunction = e.name; }
        const inline = document.createElement("script");
        inline.textContent = "window.__inlineRan = true;";
        document.body.append(inline);
        results.inlineScript = window.__inlineRan === true ? "ran" : "blocked";
        // The smallest valid WebAssembly module: magic and version.
        try {
          await WebAssembly.compile(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]));
          results.wasm = "compiled";
        } catch (e) { results.wasm = e.name; }
        try { await fetch("http://127.0.0.1:" + port + "/outside", { mode: "no-cors" }); results.outsideFetch = "sent"; }
        catch (e) { results.outsideFetch = "refused"; }
        const styled = document.createElement("p");
        styled.style.color = "rgb(1, 2, 3)";
        document.body.append(styled);
        results.inlineStyle = getComputedStyle(styled).color;
        done(results);
      })();`, port);
    assert.deepEqual(results, {
      eval: "EvalError",
      newFunction: "EvalError",
      inlineScript: "blocked",
      wasm: "compiled",
      outsideFetch: "refused",
      inlineStyle: "rgb(1, 2, 3)",
    });
    assert.equal(reached, 0);
  } finally {
    outside.close();
    await app.close();
    removeFolders(app.folders);
  }
});
