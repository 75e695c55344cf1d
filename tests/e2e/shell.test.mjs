// The program as a user meets it: one window on the start page, its size rules, and Quit.
import { test } from "node:test";
import assert from "node:assert/strict";
import { openProgram, removeFolders, eventually } from "./harness.mjs";

test("the window opens on the built-in start page at 1280 x 800 and keeps at least 1024 x 640", async () => {
  const app = await openProgram();
  try {
    const { driver } = app;
    await eventually(async () => (await driver.getCurrentUrl()) === "bundle://localhost/index.html", { what: "start page" });
    assert.equal(await driver.getTitle(), "Quorvia");
    const rect = await driver.manage().window().getRect();
    assert.equal(rect.width, 1280);
    assert.equal(rect.height, 800);
    await driver.manage().window().setRect({ width: 600, height: 400 });
    const shrunk = await driver.manage().window().getRect();
    assert.ok(shrunk.width >= 1024 && shrunk.height >= 640, `window shrank to ${shrunk.width} x ${shrunk.height}`);
  } finally {
    await app.close();
    removeFolders(app.folders);
  }
});
