// The hosted app as the demo plays it on http://localhost:3000: the built till pages (one
// document per route, from the test and demo build's build/pages/till/dist), the web manifest that
// the program's start page probes, the service worker that keeps the till's pages for offline use,
// a small till settings page, and a plain page for the hosted app's other screens.
import { createHash } from "node:crypto";
import { readdir, readFile, stat } from "node:fs/promises";
import type { IncomingMessage, ServerResponse } from "node:http";
import { extname, join, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

/**
 * The till pages of the test and demo build (`make pages` or `make build`), built with this back
 * end's address; QUORVIA_BUILD_DIR names another build folder, as for the end-to-end tests.
 */
export const DEFAULT_DIST_DIR = join(
  resolve(process.env.QUORVIA_BUILD_DIR ?? fileURLToPath(new URL("../../../build", import.meta.url))),
  "pages/till/dist",
);
const ASSETS_DIR = fileURLToPath(new URL("./assets/", import.meta.url));

/** The routes the till pages build, each as `<route>/index.html`. */
export const TILL_ROUTES = [
  "/sign-in", "/sign-in/verify", "/sign-in/offline", "/locked", "/offline", "/pos", "/pos/pay",
  "/pos/offline-receipt", "/pos/sync", "/dashboard", "/patients", "/branch",
];

/** Where the page frame registers the hosted app's service worker (scope: the whole origin). */
export const SERVICE_WORKER_PATH = "/service-worker.js";

const DEMO_ASSETS: Record<string, string> = {
  "demo.css": "text/css; charset=utf-8",
  "settings-tills.js": "text/javascript; charset=utf-8",
  "demo-api.js": "text/javascript; charset=utf-8",
  "shift.js": "text/javascript; charset=utf-8",
};

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".ico": "image/x-icon",
  ".webp": "image/webp",
  ".woff": "font/woff",
  ".woff2": "font/woff2",
  ".ttf": "font/ttf",
  ".wasm": "application/wasm",
  ".map": "application/json; charset=utf-8",
  ".txt": "text/plain; charset=utf-8",
};

export interface HostedAppOptions {
  distDir: string;
  apiUrl: () => string;
}

export function hostedAppListener(options: HostedAppOptions) {
  return (req: IncomingMessage, res: ServerResponse): void => {
    serve(options, req, res).catch(() => {
      if (!res.headersSent) sendText(res, 500, "text/plain; charset=utf-8", "The demo server couldn’t answer this page.");
      else res.end();
    });
  };
}

async function serve(options: HostedAppOptions, req: IncomingMessage, res: ServerResponse): Promise<void> {
  if (req.method !== "GET" && req.method !== "HEAD") {
    res.writeHead(405, { Allow: "GET, HEAD" }).end();
    return;
  }
  const url = new URL(req.url ?? "/", "http://localhost");
  let path: string;
  try {
    path = decodeURIComponent(url.pathname);
  } catch {
    sendText(res, 400, "text/plain; charset=utf-8", "Bad address.");
    return;
  }
  if (path.includes("\0")) {
    sendText(res, 400, "text/plain; charset=utf-8", "Bad address.");
    return;
  }
  if (path.length > 1 && path.endsWith("/")) path = path.slice(0, -1);

  if (path === "/") return redirect(res, "/sign-in");
  if (path === "/manifest.webmanifest") return sendManifest(res);
  if (path === SERVICE_WORKER_PATH) return sendServiceWorker(res, options.distDir);
  if (path === "/settings/tills") return sendSettingsPage(res, options.apiUrl());
  if (path === "/pos/open") return sendShiftPage(res, options.apiUrl(), "open");
  if (path === "/pos/take-over") return sendShiftPage(res, options.apiUrl(), "take-over");
  if (path.startsWith("/demo-assets/")) return sendDemoAsset(res, path.slice("/demo-assets/".length));
  const receipt = /^\/pos\/sales\/([^/]+)$/.exec(path);
  // The branch receipt page belongs to the hosted app; the till's receipt view shows the same
  // sale for numbers that begin with "R-", so the demo sends people there.
  if (receipt) return redirect(res, `/pos/offline-receipt?n=${encodeURIComponent(receipt[1]!)}`);

  const built = await findBuiltFile(options.distDir, path);
  if (built) return sendFile(res, built, req.method === "HEAD");
  if (TILL_ROUTES.includes(path)) return sendHtml(res, 200, notBuiltPage(path));
  if (!extname(path)) return sendHtml(res, 200, hostedOnlyPage(path));
  sendText(res, 404, "text/plain; charset=utf-8", "Not found.");
}

/** The built file for a path: the file itself, `<path>.html`, or `<path>/index.html`, inside dist only. */
async function findBuiltFile(distDir: string, path: string): Promise<string | null> {
  const root = resolve(distDir);
  for (const candidate of [path, `${path}.html`, `${path}/index.html`]) {
    const full = resolve(join(root, candidate));
    if (full !== root && !full.startsWith(root + sep)) return null;
    try {
      if ((await stat(full)).isFile()) return full;
    } catch {
      /* try the next form */
    }
  }
  return null;
}

async function sendFile(res: ServerResponse, file: string, headOnly: boolean): Promise<void> {
  const body = await readFile(file);
  const type = CONTENT_TYPES[extname(file).toLowerCase()] ?? "application/octet-stream";
  res.writeHead(200, {
    "Content-Type": type,
    "Content-Length": body.length,
    // Built pages change with every build; assets carry a content hash in their names.
    "Cache-Control": file.includes(`${sep}assets${sep}`) ? "public, max-age=3600" : "no-cache",
  });
  res.end(headOnly ? undefined : body);
}

function sendManifest(res: ServerResponse): void {
  const manifest = {
    name: "Quorvia Pharmacy",
    short_name: "Quorvia",
    start_url: "/",
    scope: "/",
    display: "standalone",
    background_color: "#fafafa",
    theme_color: "#05cc6f",
    icons: [],
  };
  sendText(res, 200, "application/manifest+json; charset=utf-8", JSON.stringify(manifest, null, 2), "no-store");
}

/**
 * The service worker with what it keeps on install: the documents of the till routes that are
 * built and every built asset. Its version follows their contents, so a new build of the pages
 * installs a new worker, which drops the old copies.
 */
export async function serviceWorkerScript(distDir: string): Promise<string> {
  const pages: string[] = [];
  const hash = createHash("sha256");
  for (const route of TILL_ROUTES) {
    const file = await findBuiltFile(distDir, route);
    if (!file || extname(file) !== ".html") continue;
    pages.push(route);
    hash.update(route).update(await readFile(file));
  }
  let assets: string[] = [];
  try {
    assets = (await readdir(join(distDir, "assets"))).sort().map((name) => `/assets/${name}`);
  } catch {
    // pages not built: nothing to keep
  }
  hash.update(assets.join("\n"));
  const template = await readFile(join(ASSETS_DIR, "service-worker.js"), "utf8");
  return template
    .replace("__TILL_PAGES__", JSON.stringify(pages))
    .replace("__ASSETS__", JSON.stringify(assets))
    .replace("__VERSION__", JSON.stringify(hash.digest("hex").slice(0, 16)));
}

async function sendServiceWorker(res: ServerResponse, distDir: string): Promise<void> {
  sendText(res, 200, "text/javascript; charset=utf-8", await serviceWorkerScript(distDir), "no-cache");
}

/** Opening a shift, or taking the till over from whoever's shift it is on. */
async function sendShiftPage(res: ServerResponse, apiUrl: string, kind: "open" | "take-over"): Promise<void> {
  const template = await readFile(join(ASSETS_DIR, "shift.html"), "utf8");
  const title = kind === "open" ? "Open Shift" : "Take Over This Till";
  sendHtml(res, 200, template.replaceAll("__TITLE__", title).replace("__KIND__", kind).replace("__API_URL__", escapeHtml(apiUrl)));
}

async function sendSettingsPage(res: ServerResponse, apiUrl: string): Promise<void> {
  const template = await readFile(join(ASSETS_DIR, "settings-tills.html"), "utf8");
  sendHtml(res, 200, template.replace("__API_URL__", escapeHtml(apiUrl)));
}

async function sendDemoAsset(res: ServerResponse, name: string): Promise<void> {
  const type = DEMO_ASSETS[name];
  if (!type) {
    sendText(res, 404, "text/plain; charset=utf-8", "Not found.");
    return;
  }
  sendText(res, 200, type, await readFile(join(ASSETS_DIR, name), "utf8"));
}

function redirect(res: ServerResponse, location: string): void {
  res.writeHead(302, { Location: location, "Content-Length": 0 }).end();
}

function sendHtml(res: ServerResponse, status: number, html: string): void {
  sendText(res, status, "text/html; charset=utf-8", html, "no-cache");
}

function sendText(res: ServerResponse, status: number, type: string, text: string, cache = "no-cache"): void {
  res.writeHead(status, { "Content-Type": type, "Content-Length": Buffer.byteLength(text), "Cache-Control": cache });
  res.end(text);
}

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function page(title: string, body: string): string {
  return `<!doctype html>
<html lang="en-NG">
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <title>${escapeHtml(title)} · Quorvia Pharmacy</title>
  <link rel="stylesheet" href="/demo-assets/demo.css">
</head>
<body>
  <main>
    <p class="brand">Quorvia</p>
${body}
  </main>
</body>
</html>
`;
}

function notBuiltPage(path: string): string {
  return page(
    "Till Pages Not Built",
    `    <h1>Till Pages Not Built Yet</h1>
    <p>The demo server serves the till pages from <code>build/pages/till/dist</code>, which doesn’t exist yet, so <code>${escapeHtml(path)}</code> can’t be shown.</p>
    <p>Build them with <code>make pages</code> (or <code>make build</code>), then reload this page. The demo server doesn’t need a restart.</p>
    <div class="actions"><a class="button" href="/settings/tills">Till Settings</a></div>`,
  );
}

function hostedOnlyPage(path: string): string {
  return page(
    "Hosted App",
    `    <h1>Part of the Hosted App</h1>
    <p><code>${escapeHtml(path)}</code> is a screen of the full pharmacy web app. The demo server plays only the till’s pages, the till settings and the back end, so there is nothing to show here.</p>
    <div class="actions"><a class="button primary" href="/pos">Point of Sale</a><a class="button" href="/dashboard">Dashboard</a><a class="button" href="/settings/tills">Till Settings</a></div>`,
  );
}
