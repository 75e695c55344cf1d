import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { formatClock } from "../../../lib/format/time";
import { syncChipText } from "../../../lib/frame/SyncChip";
import { deviceRecord } from "../../../lib/device/deviceRecord";
import type { OfflineSaleEntry } from "../../../lib/offline/offlineQueue";
import * as priming from "../../../lib/offline/primeOfflineCache";
import { sessionKey } from "../../../lib/session/sessionStore";
import { api, useFakeBackEnd } from "../../../lib/test/backEnd";
import { installFakeShell, type FakeShell } from "../../../lib/test/fakeShell";
import { makeSession, tillToken } from "../../../lib/test/fixtures";
import { renderPage } from "../../../lib/test/renderPage";
import { statusLine, SyncClashes } from "./SyncClashes";

const server = useFakeBackEnd();
const at = (minute: number) => new Date(Date.UTC(2025, 5, 2, 9, minute)).toISOString();
const hhmm = (time: string) => formatClock(new Date(time));

function entry(n: number, result: OfflineSaleEntry["result"], qty = 1): OfflineSaleEntry {
  const clientOpId = `op-${n}`;
  return {
    clientOpId,
    offlineNumber: `MH-T2-000${n}`,
    clientAt: at(n),
    actingUserId: "u-ada",
    branchId: "br-ikeja",
    sale: { lines: [], payments: [] },
    summary: { lines: [{ name: "Amoxil 500 mg", qty, lineTotalKobo: 250000 }, { name: "Vitamin C", qty: 1, lineTotalKobo: 10000 }], totalKobo: 260000 },
    // Answered just now: older entries would be pruned by the page's own upload run.
    ...(result ? { result: { ...result, clientOpId }, syncedAt: new Date().toISOString() } : {}),
  };
}

const clash = { id: "clash_1", productName: "Amoxil 500 mg capsules", stockBefore: 1, stockAfter: -1, saleIds: ["s-other", "s-3"] };

let shell: FakeShell;
let online: ReturnType<typeof vi.spyOn>;

beforeEach(async () => {
  shell = installFakeShell();
  // The page uploads the queue on arrival; tests that care answer /sync themselves.
  server.use(http.post(api("/sync"), () => new HttpResponse("busy", { status: 503 })));
  vi.spyOn(priming, "primeOfflineCache").mockResolvedValue();
  online = vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
  await deviceRecord.set({ token: tillToken, branchId: "br-ikeja", branchName: "Ikeja GRA Branch", tillName: "Till 2" });
  server.use(
    http.get(api("/tills/current/shift"), () =>
      HttpResponse.json({ till: { name: "Till 2" }, shift: null, floatKobo: 500000, sharedTills: true }),
    ),
  );
});
afterEach(() => vi.restoreAllMocks());

function signIn(permissions: string[]) {
  localStorage.setItem(sessionKey, JSON.stringify({ session: makeSession({ permissions }), locked: false }));
}

function putInQueue(...entries: OfflineSaleEntry[]) {
  for (const e of entries) shell.stores.queue.set(e.clientOpId, e);
}

describe("offline sales synced", () => {
  it("lists answered sales newest first with their status, leaving pending ones out", async () => {
    signIn(["sell"]);
    server.use(http.get(api("/sync/clashes"), () => HttpResponse.json([])));
    putInQueue(
      entry(1, { clientOpId: "", status: "applied", receiptNumber: "IKJ-1001", saleId: "s-1" }, 2),
      entry(2, { clientOpId: "", status: "rejected", error: { message: "The seller’s offline sign-in had expired." } }),
      entry(3, { clientOpId: "", status: "duplicate", original: "clash", receiptNumber: "IKJ-1003", saleId: "s-3" }),
      entry(4, undefined),
    );
    renderPage(<SyncClashes />);

    const card = await screen.findByRole("region", { name: "Offline Sales Synced" });
    const table = await within(card).findByRole("table");
    const rows = within(table).getAllByRole("row").slice(1).map((row) => row.textContent);
    expect(rows).toEqual([
      `IKJ-1003MH-T2-0003${hhmm(at(3))}2₦2,600Sync conflict`,
      `MH-T2-0002MH-T2-0002${hhmm(at(2))}2₦2,600Refused · The seller’s offline sign-in had expired.`,
      `IKJ-1001MH-T2-0001${hhmm(at(1))}3₦2,600Synced`,
    ]);
    expect(await screen.findByText("No sync conflicts.")).toBeTruthy();
  });

  it("offline: says sales are saved here and leaves the conflicts for later", async () => {
    online.mockReturnValue(false);
    signIn(["sell"]);
    renderPage(<SyncClashes />);
    expect(await screen.findByText("No offline sale yet.")).toBeTruthy();
    expect(screen.getByText("No sale is waiting to sync.")).toBeTruthy();
    expect(screen.getByText("Offline · sales are saved on this till")).toBeTruthy();
    expect(screen.getByText("Sync conflicts show once the till is back online.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Sync Now" })).toBeNull();
  });
});

describe("waiting to sync", () => {
  const rowsOf = async (name: string) => {
    const card = await screen.findByRole("region", { name });
    const table = await within(card).findByRole("table");
    return within(table).getAllByRole("row").slice(1).map((row) => row.textContent);
  };

  it("lists the sales not yet synced above the synced ones, newest first, each with its receipt, and a damaged row by its key", async () => {
    signIn(["sell"]);
    server.use(http.get(api("/sync/clashes"), () => HttpResponse.json([])));
    putInQueue(entry(1, { clientOpId: "", status: "applied", receiptNumber: "IKJ-1001", saleId: "s-1" }), entry(2, undefined, 3), entry(4, undefined));
    shell.damage("queue", "op-3");
    renderPage(<SyncClashes />);

    expect(await rowsOf("Waiting to Sync")).toEqual([
      `MH-T2-0004${hhmm(at(4))}2₦2,600Waiting to sync Open Receipt`,
      `MH-T2-0002${hhmm(at(2))}4₦2,600Waiting to sync Open Receipt`,
    ]);
    expect(screen.getByRole("link", { name: "Open receipt MH-T2-0002" }).getAttribute("href")).toBe("/pos/offline-receipt?n=MH-T2-0002");
    expect(screen.getByText("Damaged entry op-3: this sale could not be read on this PC")).toBeTruthy();
    expect(await rowsOf("Offline Sales Synced")).toEqual([`IKJ-1001MH-T2-0001${hhmm(at(1))}2₦2,600Synced`]);
    const order = [...document.querySelectorAll("h2")].map((heading) => heading.textContent);
    expect(order.indexOf("Waiting to Sync")).toBe(order.indexOf("Offline Sales Synced") - 1);
  });

  it("Sync Now moves them to the synced list; the damaged row stays listed and stored", async () => {
    signIn(["sell"]);
    // The page's own upload on arrival finds the back end busy; Sync Now finds it answering.
    let answering = false;
    server.use(
      http.get(api("/sync/clashes"), () => HttpResponse.json([])),
      http.post(api("/sync"), async ({ request }) => {
        if (!answering) return new HttpResponse("busy", { status: 503 });
        const { ops } = (await request.json()) as { ops: Array<{ clientOpId: string }> };
        return HttpResponse.json({ results: ops.map((op, i) => ({ clientOpId: op.clientOpId, status: "applied", receiptNumber: `IKJ-20${i}` })) });
      }),
    );
    putInQueue(entry(2, undefined), entry(4, undefined));
    shell.damage("queue", "op-3");
    const user = userEvent.setup();
    renderPage(<SyncClashes />);
    expect(await rowsOf("Waiting to Sync")).toHaveLength(2);
    answering = true;
    await user.click(await screen.findByRole("button", { name: "Sync Now" }));
    expect(await screen.findByText("No sale is waiting to sync.")).toBeTruthy();
    expect((await rowsOf("Offline Sales Synced")).map((row) => row!.slice(0, 6))).toEqual(["IKJ-20", "IKJ-20"]);
    expect(screen.getByText("Damaged entry op-3: this sale could not be read on this PC")).toBeTruthy();
    expect(shell.stores.queue.has("op-3")).toBe(true);
  });
});

describe("deciding a sync conflict", () => {
  beforeEach(() => putInQueue(entry(3, { clientOpId: "", status: "clash", receiptNumber: "IKJ-1003", saleId: "s-3" }, 2)));

  it("shows what happened and records the chosen outcome", async () => {
    signIn(["sell", "approve_count"]);
    let open = [clash];
    const resolved: unknown[] = [];
    server.use(
      http.get(api("/sync/clashes"), ({ request }) => {
        expect(new URL(request.url).searchParams.get("status")).toBe("open");
        return HttpResponse.json(open);
      }),
      http.post(api("/sync/clashes/clash_1/resolve"), async ({ request }) => {
        resolved.push(await request.json());
        open = [];
        return HttpResponse.json({ ...clash, status: "resolved" });
      }),
    );
    renderPage(<SyncClashes />);

    const card = await screen.findByRole("article", { name: clash.productName });
    expect(screen.getByRole("alert").textContent).toContain("1 sync conflict: decision required.");
    expect(within(card).getByText(`Sold on this till (MH-T2-0003, ${hhmm(at(3))})`).nextSibling?.textContent).toBe("3");
    expect(within(card).getByText("Sales involved").nextSibling?.textContent).toBe("2");
    expect(within(card).getByText("Stock now").nextSibling?.textContent).toBe("-1");

    const outcome = within(card).getByRole("group", { name: `Outcome for ${clash.productName}` });
    const refund = within(outcome).getByRole("radio", { name: /Only one pack existed/ });
    expect(refund).toHaveProperty("disabled", true);
    expect(within(outcome).getByText(/· refund permission required/)).toBeTruthy();
    const resolve = within(card).getByRole("button", { name: "Resolve" });
    expect(resolve).toHaveProperty("disabled", true);

    await userEvent.click(within(outcome).getByRole("radio", { name: /A pack was on the shelf but not in the system/ }));
    await userEvent.click(resolve);

    expect(await screen.findByText("No sync conflicts.")).toBeTruthy();
    expect(screen.getByText("Conflict resolved").parentElement?.textContent).toBe("Conflict resolved recorded as found stock");
    expect(resolved).toEqual([{ resolution: "found_stock" }]);
  });

  it("keeps the conflict and says why when the back end refuses", async () => {
    signIn(["sell", "refund"]);
    server.use(
      http.get(api("/sync/clashes"), () => HttpResponse.json([clash])),
      http.post(api("/sync/clashes/clash_1/resolve"), () =>
        HttpResponse.json({ code: "already_resolved", message: "This sync conflict was resolved already." }, { status: 409 }),
      ),
    );
    renderPage(<SyncClashes />);

    const card = await screen.findByRole("article", { name: clash.productName });
    expect(within(card).getByRole("radio", { name: /A pack was on the shelf/ })).toHaveProperty("disabled", true);
    expect(within(card).getByText(/· manager required/)).toBeTruthy();
    await userEvent.click(within(card).getByRole("radio", { name: /Only one pack existed/ }));
    await userEvent.click(within(card).getByRole("button", { name: "Resolve" }));

    expect((await within(card).findByText("Conflict not resolved")).parentElement?.textContent).toBe(
      "Conflict not resolved This sync conflict was resolved already.",
    );
    expect(within(card).getByRole("button", { name: "Resolve" })).toHaveProperty("disabled", false);
  });

  it("a failed load shows the load-error panel, and Try Again loads again", async () => {
    signIn(["sell"]);
    let calls = 0;
    server.use(
      http.get(api("/sync/clashes"), () =>
        ++calls <= 2 ? HttpResponse.json({ code: "boom", message: "Conflicts are not available." }, { status: 503 }) : HttpResponse.json([]),
      ),
    );
    renderPage(<SyncClashes />);
    expect(await screen.findByText("Conflicts are not available.")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Try Again" }));
    expect(await screen.findByText("No sync conflicts.")).toBeTruthy();
  });
});

describe("queue texts", () => {
  const last = { synced: 3, clashes: 0, rejected: 0, at: at(5) };
  it.each([
    ["online, syncing", { pending: 2, syncing: true }, true, "Syncing…"],
    ["online, pending", { pending: 2, syncing: false }, true, "2 pending sync"],
    ["online, after a sync", { pending: 0, syncing: false, last }, true, `Back online · 3 synced ${hhmm(at(5))}`],
    ["online, one conflict", { pending: 0, syncing: false, last: { ...last, clashes: 1 } }, true, `Back online · 3 synced ${hhmm(at(5))} · 1 sync conflict`],
    ["online, conflicts", { pending: 0, syncing: false, last: { ...last, clashes: 2 } }, true, `Back online · 3 synced ${hhmm(at(5))} · 2 sync conflicts`],
    ["online, nothing", { pending: 0, syncing: false }, true, "Synced"],
    ["offline, nothing", { pending: 0, syncing: false }, false, "Offline"],
    ["offline, one pending (a count line counts too)", { pending: 1, syncing: true }, false, "Offline · 1 sale pending"],
    ["offline, pending", { pending: 4, syncing: false }, false, "Offline · 4 sales pending"],
  ])("sync chip, %s", (_name, state, isOnline, expected) => {
    expect(syncChipText(state, isOnline)).toBe(expected);
  });

  it.each([
    ["after a sync of one", { pending: 0, syncing: false, last: { ...last, synced: 1 } }, true, `Back online · 1 sale synced ${hhmm(at(5))}`],
    ["after a sync that stopped part-way", { pending: 2, syncing: false, last: { ...last, synced: 1 } }, true, `Back online · 1 sale synced ${hhmm(at(5))} · 2 pending sync`],
    ["after a sync", { pending: 0, syncing: false, last }, true, `Back online · 3 sales synced ${hhmm(at(5))}`],
    ["pending", { pending: 2, syncing: false }, true, "2 pending sync"],
    ["nothing pending", { pending: 0, syncing: false }, true, "Back online · nothing pending"],
    ["offline", { pending: 2, syncing: false, last }, false, "Offline · sales are saved on this till"],
  ])("sync page line, %s", (_name, state, isOnline, expected) => {
    expect(statusLine(state, isOnline)).toBe(expected);
  });
});
