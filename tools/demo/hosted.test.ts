// The hosted app as the program meets it: built till pages by route, the manifest the start page
// probes, the till settings page, and the listeners going away and coming back ("offline").
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import type { DemoHandle } from "./demo.ts";
import { startTestDemo } from "./test-support.ts";

describe("hosted app", () => {
  let demo: DemoHandle;
  let dist: string;

  before(async () => {
    dist = mkdtempSync(join(tmpdir(), "demo-dist-"));
    mkdirSync(join(dist, "sign-in", "offline"), { recursive: true });
    mkdirSync(join(dist, "assets"));
    writeFileSync(join(dist, "sign-in", "index.html"), "<title>Sign In</title>");
    writeFileSync(join(dist, "sign-in", "offline", "index.html"), "<title>Sign In Offline</title>");
    writeFileSync(join(dist, "assets", "app-1234.js"), "console.log(1)");
    writeFileSync(join(tmpdir(), "demo-secret.txt"), "outside the pages");
    demo = await startTestDemo({ distDir: dist });
  });
  after(async () => {
    await demo.close();
    rmSync(dist, { recursive: true, force: true });
  });

  const get = (path: string) => fetch(demo.appUrl + path, { redirect: "manual" });

  it("serves each route from the built pages, and a clear page for routes not built or not ours", async () => {
    const cases: { path: string; status: number; type?: RegExp; contains?: RegExp; location?: string }[] = [
      { path: "/sign-in", status: 200, type: /text\/html/, contains: /<title>Sign In<\/title>/ },
      { path: "/sign-in/", status: 200, contains: /<title>Sign In<\/title>/ },
      { path: "/sign-in/offline", status: 200, contains: /Sign In Offline/ },
      { path: "/assets/app-1234.js", status: 200, type: /text\/javascript/ },
      { path: "/", status: 302, location: "/sign-in" },
      { path: "/pos/sales/R-IG-001041", status: 302, location: "/pos/offline-receipt?n=R-IG-001041" },
      { path: "/pos", status: 200, contains: /make pages/ },
      { path: "/end-of-day", status: 200, contains: /Part of the Hosted App/ },
      { path: "/assets/missing.js", status: 404 },
      { path: "/../demo-secret.txt", status: 404 },
      { path: "/%2e%2e/demo-secret.txt", status: 404 },
      { path: "/assets/..%2f..%2fdemo-secret.txt", status: 404 },
    ];
    for (const c of cases) {
      const reply = await get(c.path);
      const body = await reply.text();
      assert.equal(reply.status, c.status, c.path);
      if (c.type) assert.match(reply.headers.get("content-type") ?? "", c.type, c.path);
      if (c.contains) assert.match(body, c.contains, c.path);
      if (c.location) assert.equal(reply.headers.get("location"), c.location, c.path);
      assert.doesNotMatch(body, /outside the pages/, c.path);
    }
  });

  it("answers the manifest and the till settings page with the back end's address", async () => {
    const manifest = await get("/manifest.webmanifest");
    assert.equal(manifest.status, 200);
    assert.equal(((await manifest.json()) as { short_name: string }).short_name, "Quorvia");
    const settings = await (await get("/settings/tills")).text();
    assert.match(settings, new RegExp(`data-api="${demo.apiUrl}"`));
    assert.equal((await get("/demo-assets/settings-tills.js")).status, 200);
    assert.equal((await get("/demo-assets/demo-api.js")).status, 200);
  });

  it("answers the shift screens a manager opens or takes the till over from", async () => {
    for (const [path, title, kind] of [["/pos/open", "Open Shift", "open"], ["/pos/take-over", "Take Over This Till", "take-over"]]) {
      const page = await (await get(path!)).text();
      assert.match(page, new RegExp(`<h1>${title}</h1>`), path);
      assert.match(page, new RegExp(`data-api="${demo.apiUrl}" data-kind="${kind}"`), path);
    }
    assert.equal((await get("/demo-assets/shift.js")).status, 200);
  });

  it("serves a service worker that keeps the built till routes and assets, versioned by their contents", async () => {
    const reply = await get("/service-worker.js");
    assert.equal(reply.status, 200);
    assert.match(reply.headers.get("content-type") ?? "", /text\/javascript/);
    assert.equal(reply.headers.get("cache-control"), "no-cache");
    const script = await reply.text();
    assert.doesNotMatch(script, /__(TILL_PAGES|ASSETS|VERSION)__/);
    const kept = (name: string) => JSON.parse(new RegExp(`const ${name} = (.*);`).exec(script)![1]!);
    assert.deepEqual(kept("TILL_PAGES"), ["/sign-in", "/sign-in/offline"], "only routes that are built");
    assert.deepEqual(kept("ASSETS"), ["/assets/app-1234.js"]);
    assert.match(script, /const OFFLINE_PAGE = "\/offline";/);

    const version = (text: string) => /const CACHE = "quorvia-pages-" \+ "([0-9a-f]{16})";/.exec(text)?.[1];
    const before = version(script);
    assert.ok(before, "a version");
    assert.equal(version(await (await get("/service-worker.js")).text()), before, "same pages, same version");
    writeFileSync(join(dist, "sign-in", "index.html"), "<title>Sign In, rebuilt</title>");
    try {
      assert.notEqual(version(await (await get("/service-worker.js")).text()), before, "a rebuilt page, a new version");
    } finally {
      writeFileSync(join(dist, "sign-in", "index.html"), "<title>Sign In</title>");
    }
  });

  it("goes offline and comes back on the same ports", async () => {
    const { appUrl, apiUrl } = demo;
    await demo.goOffline();
    await assert.rejects(fetch(`${appUrl}/manifest.webmanifest`));
    await assert.rejects(fetch(`${apiUrl}/session`));
    await demo.goOnline("api");
    assert.equal((await fetch(`${apiUrl}/session`)).status, 401);
    await assert.rejects(fetch(`${appUrl}/manifest.webmanifest`), "the hosted app stays down");
    await demo.goOnline();
    assert.equal(demo.appUrl, appUrl);
    assert.equal((await fetch(`${appUrl}/manifest.webmanifest`)).status, 200);
  });
});
