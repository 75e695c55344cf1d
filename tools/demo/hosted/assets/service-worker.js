// The hosted app's service worker, as the demo serves it at /service-worker.js. It keeps the till's
// pages for offline use: every till route's document and every built asset when it installs, and
// each address a page asks it to keep while online. When the network fails, a page load gets the
// kept document (exact address first, then the same path with any query), and "/offline" for a page
// that was never kept. Requests to other origins (the back end) pass through untouched.
const TILL_PAGES = __TILL_PAGES__;
const ASSETS = __ASSETS__;
const CACHE = "quorvia-pages-" + __VERSION__;
const OFFLINE_PAGE = "/offline";

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches
      .open(CACHE)
      .then((cache) => cache.addAll([...TILL_PAGES, ...ASSETS]))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((keys) => Promise.all(keys.filter((key) => key.startsWith("quorvia-pages-") && key !== CACHE).map((key) => caches.delete(key))))
      .then(() => self.clients.claim()),
  );
});

// {type: "keep", url}: the page frame asks for the address it shows while it is online.
self.addEventListener("message", (event) => {
  const message = event.data;
  if (!message || message.type !== "keep" || typeof message.url !== "string") return;
  event.waitUntil(keep(message.url));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  if (request.mode === "navigate") event.respondWith(page(request));
  else if (url.pathname.startsWith("/assets/")) event.respondWith(asset(request));
});

function pathOf(address) {
  const url = new URL(address);
  return url.pathname.length > 1 && url.pathname.endsWith("/") ? url.pathname.slice(0, -1) : url.pathname;
}

async function keep(address) {
  const url = new URL(address, self.location.origin);
  if (url.origin !== self.location.origin) return;
  url.hash = "";
  const cache = await caches.open(CACHE);
  try {
    const response = await fetch(url.href, { cache: "no-cache", credentials: "same-origin" });
    // A redirected answer cannot stand in for a page load; keep only the page itself.
    const html = (response.headers.get("Content-Type") || "").startsWith("text/html");
    if (!response.ok || response.redirected || !html) return;
    await cache.put(url.href, response.clone());
    const text = await response.text();
    const assets = [...text.matchAll(/(?:src|href)="(\/assets\/[^"]+)"/g)].map((match) => match[1]);
    await Promise.all(assets.map(async (asset) => (await cache.match(asset)) || cache.add(asset).catch(() => {})));
  } catch {
    // no connection: what is kept stays kept
  }
}

// Network first, so pages are current while online; the kept copy only when the network fails.
async function page(request) {
  try {
    return await fetch(request);
  } catch (failure) {
    const cache = await caches.open(CACHE);
    return (
      (await cache.match(request.url)) ||
      (await cache.match(request.url, { ignoreSearch: true })) ||
      (await cache.match(pathOf(request.url))) ||
      (await cache.match(OFFLINE_PAGE)) ||
      Response.error()
    );
  }
}

// Built assets carry a content hash in their names: a kept one is always current.
async function asset(request) {
  const cache = await caches.open(CACHE);
  const kept = await cache.match(request);
  if (kept) return kept;
  const response = await fetch(request);
  if (response.ok) cache.put(request, response.clone()).catch(() => {});
  return response;
}
