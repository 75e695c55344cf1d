// Which back end a page talks to. A configured local address (a developer's or the demo's back
// end) follows the page's own host, so the hosted app reached by a LAN address still finds its
// back end on the same machine; the offline till (host "localhost") always uses the setting.
import { configuredApiUrl } from "../config";

const localHosts = new Set(["localhost", "127.0.0.1", "[::1]"]);

export function apiBase(configured: string = configuredApiUrl, pageHost?: string | null): string {
  const base = configured.endsWith("/") ? configured.slice(0, -1) : configured;
  if (!pageHost || localHosts.has(pageHost)) return base;
  try {
    const address = new URL(base);
    if (!localHosts.has(address.hostname)) return base;
    address.hostname = pageHost;
    return address.toString().replace(/\/$/, "");
  } catch {
    return base;
  }
}

/** The base address for this page. */
export function pageApiBase(): string {
  return apiBase(configuredApiUrl, typeof location === "undefined" ? undefined : location.hostname);
}
