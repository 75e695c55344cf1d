// Renders a page or screen as its page would: a fresh data cache and the session provider.
import { render } from "@testing-library/react";
import type { ReactNode } from "react";
import { vi } from "vitest";
import { offlineRouter } from "../connectivity/offlineRouter";
import { createPageQueryClient, PageProviders } from "../page/providers";
import { sessionStore } from "../session/sessionStore";

export function renderPage(ui: ReactNode) {
  sessionStore.reload();
  const client = createPageQueryClient();
  client.setDefaultOptions({ queries: { ...client.getDefaultOptions().queries, retryDelay: 0 } });
  return { client, ...render(<PageProviders client={client}>{ui}</PageProviders>) };
}

/** Page moves are full loads, which jsdom cannot make; tests watch them instead. */
export function watchNavigation() {
  return {
    push: vi.spyOn(offlineRouter, "push").mockImplementation(() => undefined),
    replace: vi.spyOn(offlineRouter, "replace").mockImplementation(() => undefined),
  };
}
