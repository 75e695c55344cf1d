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

// When this page went offline (milliseconds since the epoch), one value per page.
const pageStart = typeof performance !== "undefined" ? Math.round(performance.timeOrigin) : Date.now();
let offlineSince: number | undefined = isOnline() ? undefined : pageStart;
if (typeof window !== "undefined") {
  window.addEventListener("offline", () => (offlineSince = Date.now()));
  window.addEventListener("online", () => (offlineSince = undefined));
}

/** The offline-since time, or nothing while online. */
export function readOfflineSince(): number | undefined {
  if (isOnline()) return undefined;
  offlineSince ??= Date.now();
  return offlineSince;
}

export function useOfflineSince(): number | undefined {
  return useSyncExternalStore(subscribe, readOfflineSince, () => undefined);
}
