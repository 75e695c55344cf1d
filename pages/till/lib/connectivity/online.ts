// The browser's online state. In the offline till the shell's page script makes it read false on
// every page, so the till takes its offline way there whatever the network does.
import { useSyncExternalStore } from "react";

function subscribe(listener: () => void): () => void {
  window.addEventListener("online", listener);
  window.addEventListener("offline", listener);
  return () => {
    window.removeEventListener("online", listener);
    window.removeEventListener("offline", listener);
  };
}

export const isOnline = (): boolean => (typeof navigator === "undefined" ? true : navigator.onLine);

/** The online flag, re-rendering on every "online" and "offline" event. */
export function useOnline(): boolean {
  return useSyncExternalStore(subscribe, isOnline, () => true);
}

// When the outage began (milliseconds since the epoch). Every till page is its own document, so
// the moment is kept in session storage for the page's origin: each page of an outage shows when
// it began, not when that page was loaded. The next "online" event clears it.
export const offlineSinceKey = "quorvia.offlineSince";

function storedOfflineSince(): number | undefined {
  try {
    const stored = Number(sessionStorage.getItem(offlineSinceKey) ?? "");
    return Number.isFinite(stored) && stored > 0 ? stored : undefined;
  } catch {
    return undefined;
  }
}

let offlineSince: number | undefined;

function setOfflineSince(time: number | undefined): void {
  offlineSince = time;
  try {
    if (time === undefined) sessionStorage.removeItem(offlineSinceKey);
    else sessionStorage.setItem(offlineSinceKey, String(time));
  } catch {
    // Storage that cannot be used: the page keeps the time for itself.
  }
}

/**
 * Takes up the outage where the last page of this origin left it: a page that starts offline
 * keeps the stored beginning (or, without one, its own start); one that starts online ends it.
 */
export function startOfflineSince(): void {
  const pageStart = typeof performance !== "undefined" ? Math.round(performance.timeOrigin) : Date.now();
  setOfflineSince(isOnline() ? undefined : (storedOfflineSince() ?? pageStart));
}

if (typeof window !== "undefined") {
  startOfflineSince();
  // An "offline" event follows a time online, so the outage begins now.
  window.addEventListener("offline", () => setOfflineSince(Date.now()));
  window.addEventListener("online", () => setOfflineSince(undefined));
}

/** The offline-since time, or nothing while online. */
export function readOfflineSince(): number | undefined {
  if (isOnline()) return undefined;
  if (offlineSince === undefined) setOfflineSince(Date.now());
  return offlineSince;
}

export function useOfflineSince(): number | undefined {
  return useSyncExternalStore(subscribe, readOfflineSince, () => undefined);
}
