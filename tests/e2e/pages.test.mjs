// Every page of the bundle loads in the program under its content policy: its module scripts run
// (React renders into #root) and its styles apply.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { openProgram, removeFolders, eventually, TILL_PAGES } from "./harness.mjs";

const ROUTES = [
  "/sign-in",
  "/sign-in/verify",
  "/sign-in/offline",
  "/locked",
  "/offline",
  "/pos",
  "/pos/pay",
  "/pos/offline-receipt",
  "/pos/sync",
  "/dashboard",
  "/patients",
  "/branch",
];

const built = existsSync(join(TILL_PAGES, "sign-in/index.html"));

test("every till page renders in the program", { skip: !built && "the till pages are not built" }, async () => {
  const app = await openProgram();
  try {
    const { driver } = app;
    for (const route of ROUTES) {
      await driver.get(`bundle://localhost${route}`);
      const rendered = await eventually(
        () =>
          // React pages render into #root; static pages (such as /offline) carry their content.
          driver.executeScript(`const root = document.getElementById("root") ?? document.body;
            return root.childElementCount > 0 && getComputedStyle(document.body).margin === "0px"
              ? document.title : null;`),
        { what: `${route} to render`, timeoutMs: 10000 },
      );
      assert.ok(rendered, route);
      // A page may send the cashier on (for example to sign in); it must stay inside the bundle.
      assert.match(await driver.getCurrentUrl(), /^bundle:\/\/localhost\//, route);
    }
  } finally {
    await app.close();
    removeFolders(app.folders);
  }
});
