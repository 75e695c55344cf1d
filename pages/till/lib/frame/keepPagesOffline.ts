// In the hosted app, the page frame registers the hosted app's service worker for the whole origin
// and asks it to keep each address the pages show, so that a move between till pages still loads
// when the connection drops mid-day. Only while online: offline there is nothing new to keep.
// The offline till (the program's built-in pages) carries its own pages and does none of this.

export const serviceWorkerPath = "/service-worker.js";

/** The message the service worker understands: keep this address for offline use. */
export interface KeepMessage {
  type: "keep";
  url: string;
}

const isBuiltInPage = (location: Location): boolean =>
  location.protocol === "bundle:" || location.hostname === "bundle.localhost";

/** Registers the service worker and keeps the current address now and on every "online" event. */
export function keepPagesOffline(win: Window = window): void {
  const workers = win.navigator.serviceWorker as ServiceWorkerContainer | undefined;
  if (!workers || isBuiltInPage(win.location)) return;
  workers.register(serviceWorkerPath, { scope: "/" }).catch(() => {
    // no worker: pages that fail to load take the program to its start page instead
  });
  const keepThisPage = () => {
    if (!win.navigator.onLine) return;
    const message: KeepMessage = { type: "keep", url: win.location.href };
    workers.ready.then((registration) => registration.active?.postMessage(message)).catch(() => {});
  };
  keepThisPage();
  win.addEventListener("online", keepThisPage);
  win.addEventListener("popstate", keepThisPage);
}
