// The start page in the real program: reachability, the offline panel, and the offline till
// script on built-in till pages.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { openProgram, removeFolders, eventually, clickWhenReady, By } from "./harness.mjs";
import { startHostedApp, HOSTED } from "./servers.mjs";

async function withProgram(body) {
  const app = await openProgram();
  try {
    return await body(app.driver, app);
  } finally {
    await app.close();
    removeFolders(app.folders);
  }
}

const url = (driver) => driver.getCurrentUrl();
const visiblePanel = (driver) =>
  driver.executeScript(`return ["connecting","update","installing","offline"].filter((id) => !document.getElementById(id).hidden)`);

describe("start page", () => {
  for (const status of [200, 404, 500]) {
    test(`a hosted app answering ${status} counts as reachable and opens`, async () => {
      const hosted = await startHostedApp({ manifestStatus: status });
      try {
        await withProgram(async (driver) => {
          await eventually(async () => (await url(driver)) === `${HOSTED}/`, { what: "the hosted app", timeoutMs: 15000 });
          assert.ok(hosted.requests.includes("/manifest.webmanifest"));
        });
      } finally {
        await hosted.close();
      }
    });
  }

  test("without a server the offline panel shows, and Open Offline Till opens the offline sign-in page", async () => {
    await withProgram(async (driver) => {
      await eventually(async () => (await visiblePanel(driver)).join() === "offline", { what: "offline panel" });
      assert.equal(await driver.findElement(By.css("#offline h1")).getText(), "No Internet Connection");
      assert.equal(await driver.executeScript("return navigator.onLine"), true);
      await clickWhenReady(driver, By.id("offline-till"));
      await eventually(async () => (await url(driver)).startsWith("bundle://localhost/sign-in/offline"), {
        what: "offline sign-in page",
      });
      assert.equal(await driver.executeScript("return navigator.onLine"), false);
    });
  });

  test("a server that accepts but never answers leaves the page offline after the 8 s probe limit", async () => {
    const hosted = await startHostedApp({ hang: true });
    try {
      await withProgram(async (driver) => {
        const started = Date.now();
        await eventually(async () => (await visiblePanel(driver)).join() === "offline", {
          what: "offline panel",
          timeoutMs: 20000,
        });
        const waited = Date.now() - started;
        assert.ok(waited >= 6000, `offline after only ${waited} ms`);
      });
    } finally {
      await hosted.close();
    }
  });
});

describe("a hosted page that cannot be loaded", () => {
  test("an error status stays in the window; no answer at all leads to the start page's offline panel", async () => {
    let hosted = await startHostedApp();
    try {
      await withProgram(async (driver) => {
        await eventually(async () => (await url(driver)) === `${HOSTED}/`, { what: "the hosted app", timeoutMs: 15000 });
        // The server answered, with 404: that is the hosted app's own page, not an outage.
        await driver.executeScript(`location.assign("/no-such-page")`);
        await eventually(async () => (await url(driver)) === `${HOSTED}/no-such-page`, { what: "the 404 page" });
        assert.equal(await driver.executeScript("return document.title"), "Not found");

        await hosted.close();
        hosted = null;
        await driver.executeScript(`location.assign("/pos")`);
        await eventually(async () => (await url(driver)) === "bundle://localhost/index.html", { what: "the start page", timeoutMs: 15000 });
        await eventually(async () => (await visiblePanel(driver)).join() === "offline", { what: "offline panel" });
      });
    } finally {
      await hosted?.close();
    }
  });
});

describe("offline till script", () => {
  async function openOfflineTill(driver) {
    await eventually(async () => (await visiblePanel(driver)).join() === "offline", { what: "offline panel" });
    await clickWhenReady(driver, By.id("offline-till"));
    await eventually(async () => (await url(driver)).startsWith("bundle://localhost/sign-in/offline"), {
      what: "offline sign-in page",
    });
  }
  const bars = (driver) =>
    driver.executeScript(
      `return [...document.querySelectorAll('div[role="status"]')].filter((e) => e.textContent.startsWith("The connection is back")).length`,
    );

  test("the reconnection bar appears once the hosted app answers, once only, and leads back to the start page", async () => {
    await withProgram(async (driver) => {
      await openOfflineTill(driver);
      assert.equal(await bars(driver), 0);
      const hosted = await startHostedApp({ manifestStatus: 500 });
      try {
        await driver.executeScript(`window.dispatchEvent(new Event("online")); window.dispatchEvent(new Event("online"));`);
        await eventually(async () => (await bars(driver)) === 1, { what: "reconnection bar" });
        await new Promise((r) => setTimeout(r, 500));
        assert.equal(await bars(driver), 1);
        // The bar is a strip of its own at the top of the page, over nothing.
        const [text, first, position] = await driver.executeScript(`
          const span = [...document.querySelectorAll('div[role="status"] span')].find((e) => e.textContent.startsWith("The connection is back"));
          return [span.textContent, document.body.firstElementChild === span.parentElement, getComputedStyle(span.parentElement).position];`);
        assert.equal(first, true);
        assert.equal(position, "static");
        assert.equal(
          text,
          "The connection is back. Finish the sale on screen, then open the full app to sync this till\u2019s offline sales.",
        );
        assert.equal(await driver.executeScript("return navigator.onLine"), false);
        await clickWhenReady(driver, By.xpath("//button[text()='Open Full App']"));
        // The start page finds the hosted app and opens it.
        await eventually(async () => (await url(driver)) === `${HOSTED}/`, { what: "the hosted app", timeoutMs: 15000 });
        assert.equal(await driver.executeScript("return navigator.onLine"), true);
        assert.equal(await bars(driver), 0);
      } finally {
        await hosted.close();
      }
    });
  });
});
