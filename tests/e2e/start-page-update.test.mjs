// The update offer on the start page, against the test build's update feed on loopback. The feed
// offers a package whose signature is not valid, so an install always fails here.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { openProgram, removeFolders, eventually, By } from "./harness.mjs";
import { startHostedApp, startUpdateFeed, HOSTED, FEED_PORT } from "./servers.mjs";

const OFFER = {
  version: "0.2.0",
  notes: "Faster product search.",
  platforms: {
    "linux-x86_64": { url: `http://127.0.0.1:${FEED_PORT}/quorvia-0.2.0.tar.gz`, signature: "bm90IGEgc2lnbmF0dXJl" },
  },
};

const panel = (driver) =>
  driver.executeScript(`return ["connecting","update","installing","offline"].filter((id) => !document.getElementById(id).hidden).join()`);
const url = (driver) => driver.getCurrentUrl();

async function withProgram(body) {
  const app = await openProgram();
  try {
    await body(app.driver);
  } finally {
    await app.close();
    removeFolders(app.folders);
  }
}

describe("start page with an update on offer", () => {
  let hosted;
  before(async () => {
    hosted = await startHostedApp();
  });
  after(async () => hosted?.close());

  test("the offer shows once per load; Later opens the hosted app; the next load offers it again", async () => {
    const feed = await startUpdateFeed(OFFER);
    try {
      await withProgram(async (driver) => {
        await eventually(async () => (await panel(driver)) === "update", { what: "update panel", timeoutMs: 15000 });
        assert.equal(await driver.findElement(By.id("update-version")).getText(), "0.2.0");
        await driver.findElement(By.id("later")).click();
        await eventually(async () => (await url(driver)) === `${HOSTED}/`, { what: "the hosted app" });

        // The next load of the start page (for example from the offline till) offers it again.
        await driver.get("bundle://localhost/index.html");
        await eventually(async () => (await panel(driver)) === "update", { what: "update panel again", timeoutMs: 15000 });
        // Within the same load, Try Again and the online event go straight on to the hosted app.
        await driver.executeScript(`window.dispatchEvent(new Event("online"))`);
        await eventually(async () => (await url(driver)) === `${HOSTED}/`, { what: "the hosted app without a second offer" });
      });
    } finally {
      await feed.close();
    }
  });

  test("a failed install shows its message on the update panel, replaced rather than added on a second failure", async () => {
    const feed = await startUpdateFeed(OFFER);
    try {
      await withProgram(async (driver) => {
        await eventually(async () => (await panel(driver)) === "update", { what: "update panel", timeoutMs: 15000 });
        for (let attempt = 0; attempt < 2; attempt++) {
          await driver.findElement(By.id("install")).click();
          await eventually(
            async () => (await panel(driver)) === "update" && (await driver.findElement(By.id("update-error")).isDisplayed()),
            { what: `failure ${attempt + 1}`, timeoutMs: 20000 },
          );
          assert.equal(
            await driver.findElement(By.id("update-error")).getText(),
            "The update couldn't be installed. Quorvia will try again next time it starts.",
          );
        }
      });
    } finally {
      await feed.close();
    }
  });

  test("an update check slower than 5 s is not waited for", async () => {
    const feed = await startUpdateFeed(() => ({ status: 200, body: OFFER, delayMs: 6000 }));
    try {
      await withProgram(async (driver) => {
        const started = Date.now();
        await eventually(async () => (await url(driver)) === `${HOSTED}/`, { what: "the hosted app", timeoutMs: 15000 });
        const waited = Date.now() - started;
        assert.ok(waited < 6000 + 3000, `waited ${waited} ms`);
        await new Promise((r) => setTimeout(r, 1500)); // the late answer changes nothing
        assert.equal(await url(driver), `${HOSTED}/`);
      });
    } finally {
      await feed.close();
    }
  });
});
