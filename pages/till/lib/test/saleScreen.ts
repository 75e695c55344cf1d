// Page-test support for the sale screen's dialogs: a registered till online with an open shift (or
// offline with it kept), a cart put in place before the screen opens, and the screen shown signed in.
import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse, type RequestHandler } from "msw";
import type { SetupServer } from "msw/node";
import type { ReactNode } from "react";
import { vi } from "vitest";
import type { Session, TillState } from "../api/types";
import { cartKey, type Cart } from "../cart";
import { forgetCartsInMemory } from "../cart/cartStore";
import { deviceRecord } from "../device/deviceRecord";
import * as priming from "../offline/primeOfflineCache";
import { forgetPriceIndexes } from "../products";
import { priceList } from "../products/testProducts";
import { sessionKey } from "../session/sessionStore";
import { api } from "./backEnd";
import { installFakeShell } from "./fakeShell";
import { makeSession, tillToken } from "./fixtures";
import { renderPage } from "./renderPage";

export const branchId = "br-ikeja";

export const openShift: TillState = {
  till: { name: "Till 2" },
  shift: { openedAt: "2025-06-02T08:05:00.000Z", openedBy: { id: "u-ada", name: "Ada Obi" }, leftOpen: false, floatCountedKobo: 2_000_000 },
  floatKobo: 2_000_000,
  sharedTills: false,
};

/** The till as every test starts: a registered PC with its price list kept, and no cart. */
export async function prepareTill() {
  forgetCartsInMemory();
  forgetPriceIndexes();
  const shell = installFakeShell();
  shell.stores.cache.set(`prices:${branchId}`, priceList);
  vi.spyOn(priming, "primeOfflineCache").mockResolvedValue();
  await deviceRecord.set({ token: tillToken, branchId, branchName: "Ikeja GRA Branch", tillName: "Till 2" });
  return shell;
}

/** Batch picks that take every pack asked for from batch "B1". */
export const picksFromB1 = http.post(api("/sales/pick"), async ({ request }) => {
  const { lines } = (await request.json()) as { lines: Array<{ packId: string; qty: number }> };
  return HttpResponse.json({
    lines: lines.map(({ packId, qty }) => ({
      packId,
      productId: "p-para",
      unitPriceKobo: 25_000,
      picks: [{ batchId: "b1", batchNumber: "B1", expiresOn: "2026-01-31", locationId: "l", locationName: "Front", qty }],
    })),
  });
});

/** Online with an open shift, no held sales, no quick picks and picks from "B1"; `handlers` answer the rest. */
export function goOnline(server: SetupServer, ...handlers: RequestHandler[]) {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
  server.use(
    ...handlers,
    http.get(api("/tills/current/shift"), () => HttpResponse.json(openShift)),
    http.get(api("/held-sales"), () => HttpResponse.json([])),
    http.get(api("/quick-add"), () => HttpResponse.json([])),
    http.get(api("/organisation/sales-settings"), () => HttpResponse.json({ departments: [] })),
    picksFromB1,
  );
}

/** The offline till: the back end never answers and the till state is the kept one. */
export function goOffline(server: SetupServer, shell: Awaited<ReturnType<typeof prepareTill>>) {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  server.use(http.all(api("/*"), () => HttpResponse.error()));
  shell.stores.cache.set("till-state", openShift);
}

export function withCart(cart: Cart) {
  localStorage.setItem(cartKey(branchId), JSON.stringify(cart));
}

export const storedCart = (): Cart => JSON.parse(localStorage.getItem(cartKey(branchId)) ?? '{"lines":[]}') as Cart;

/** Shows the sale screen (`<PointOfSale />`) signed in as `session`, once its search box is there. */
export async function showSale(page: ReactNode, session: Session = makeSession()) {
  localStorage.setItem(sessionKey, JSON.stringify({ session, locked: false }));
  const user = userEvent.setup();
  const view = renderPage(page);
  const box = await screen.findByRole("combobox", { name: "Product search" });
  return { user, box, ...view };
}

export const paracetamolLine = {
  key: "p-para-strip-1",
  productId: "p-para",
  packId: "p-para-strip",
  name: "Paracetamol 500mg tablet",
  packName: "Strip of 12",
  packUnits: 12,
  unitPriceKobo: 25_000,
  qty: 1,
  department: "medicines",
};
