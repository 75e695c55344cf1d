import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PriceList, Product, Session } from "../api/types";
import { api, useFakeBackEnd } from "../test/backEnd";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { deviceRecord } from "../device/deviceRecord";
import { offlineCache } from "./offlineCache";
import { primeOfflineCache } from "./primeOfflineCache";

const server = useFakeBackEnd();
const now = Date.parse("2025-06-02T10:00:00.000Z");
const minutesAgo = (minutes: number) => new Date(now - minutes * 60_000).toISOString();
const product = (id: string, name = id) => ({ id, genericName: name, packs: [], stock: [] }) as unknown as Product;
const base64url = (value: object) =>
  btoa(String.fromCharCode(...new TextEncoder().encode(JSON.stringify(value)))).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");

const session = {
  user: { id: "u-ada", name: "Ada Obi", initials: "AO", role: "cashier", roleLabel: "Cashier", branchIds: ["br-ikeja"] },
  branch: { id: "br-ikeja", name: "Ikeja GRA Branch", kind: "retail", live: true, pharmacistOnDuty: null },
  permissions: ["sell"],
  onDuty: false,
  needsStepUp: false,
} as Session;

let shell: FakeShell;
beforeEach(async () => {
  vi.useFakeTimers({ now, toFake: ["Date"] });
  shell = installFakeShell();
  await deviceRecord.set({ token: "qdt1.k7.till-02", branchId: "br-ikeja", branchName: "Ikeja GRA Branch", tillName: "Till 2" });
});
afterEach(() => vi.useRealTimers());

/** The back end's price list: `changes` for a call with `since`, `full` for one without. */
function priceListAnswers(changes: PriceList, full: PriceList) {
  const seen: Array<string | null> = [];
  server.use(
    http.get(api("/products/price-list"), ({ request }) => {
      const since = new URL(request.url).searchParams.get("since");
      seen.push(since);
      return HttpResponse.json(since ? changes : full);
    }),
  );
  return seen;
}

describe("price list refresh", () => {
  it("merges changes into a recent list: replaced in place, new ones at the end", async () => {
    shell.stores.cache.set("prices:br-ikeja", { asOf: minutesAgo(59), products: [product("p1"), product("p2"), product("p3")] });
    const asked = priceListAnswers(
      { asOf: minutesAgo(0), products: [product("p2", "Paracetamol 500 mg"), product("p4")] },
      { asOf: "unused", products: [] },
    );
    await offlineCache.priceList.refresh("br-ikeja");
    const saved = shell.stores.cache.get("prices:br-ikeja") as PriceList;
    expect(saved.asOf).toBe(minutesAgo(0));
    expect(saved.products.map((p) => [p.id, p.genericName])).toEqual([["p1", "p1"], ["p2", "Paracetamol 500 mg"], ["p3", "p3"], ["p4", "p4"]]);
    expect(asked).toEqual([minutesAgo(59)]);
  });

  it("replaces a list saved 61 minutes ago with the full list, keeping the asOf of the changes", async () => {
    shell.stores.cache.set("prices:br-ikeja", { asOf: minutesAgo(61), products: [product("gone")] });
    const asked = priceListAnswers(
      { asOf: "2025-06-02T10:00:00.000Z", products: [product("p9")] },
      { asOf: "full", products: [product("p1"), product("p2")] },
    );
    await offlineCache.priceList.refresh("br-ikeja");
    expect(shell.stores.cache.get("prices:br-ikeja")).toEqual({
      asOf: "2025-06-02T10:00:00.000Z",
      products: [product("p1"), product("p2")],
    });
    expect(asked).toEqual([minutesAgo(61), null]);
  });

  it("saves the full list when there is no saved list", async () => {
    const asked = priceListAnswers({ asOf: "unused", products: [] }, { asOf: "full", products: [product("p1")] });
    await offlineCache.priceList.refresh("br-ikeja");
    expect(shell.stores.cache.get("prices:br-ikeja")).toEqual({ asOf: "full", products: [product("p1")] });
    expect(asked).toEqual([null]);
  });

  it("fails and saves nothing when the full list cannot be had", async () => {
    shell.stores.cache.set("prices:br-ikeja", { asOf: minutesAgo(120), products: [product("p1")] });
    server.use(
      http.get(api("/products/price-list"), ({ request }) =>
        new URL(request.url).searchParams.has("since") ? HttpResponse.json({ asOf: "x", products: [] }) : HttpResponse.error(),
      ),
    );
    await expect(offlineCache.priceList.refresh("br-ikeja")).rejects.toMatchObject({ code: "offline" });
    expect(shell.stores.cache.get("prices:br-ikeja")).toEqual({ asOf: minutesAgo(120), products: [product("p1")] });
  });
});

describe("offline credentials", () => {
  it("all() skips cache values that are not credentials", async () => {
    shell.stores.cache.set("credential:u1", { credential: "a.b.c", expiresAt: "x", claims: {} });
    shell.stores.cache.set("offline-counter", 12);
    shell.stores.cache.set("prices:b1", { asOf: "t", products: [] });
    shell.stores.cache.set("note", "credential");
    shell.stores.cache.set("list", [{ credential: "in a list" }]);
    expect(await offlineCache.credential.all()).toEqual([{ credential: "a.b.c", expiresAt: "x", claims: {} }]);
  });

  it("saves the answer with its decoded claims", async () => {
    const claims = { dev: "till-02", sub: "u-ada", pin: "$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA", name: "Adé" };
    const token = `${base64url({ alg: "EdDSA" })}.${base64url(claims)}.c2ln`;
    server.use(http.post(api("/session/offline-credential"), () => HttpResponse.json({ credential: token, expiresAt: "2025-06-09T10:00:00Z" })));
    await offlineCache.credential.refresh("u-ada");
    expect(shell.stores.cache.get("credential:u-ada")).toEqual({ credential: token, expiresAt: "2025-06-09T10:00:00Z", claims });
  });
});

describe("priming the offline cache", () => {
  const backEndAnswers = () => [
    http.get(api("/products/price-list"), () => HttpResponse.json({ asOf: minutesAgo(0), products: [product("p1")] })),
    http.get(api("/branches/br-ikeja/till-staff"), () => HttpResponse.json([{ id: "u-ada", name: "Ada Obi", initials: "AO", roleLabel: "Cashier" }])),
    http.get(api("/tills/current/shift"), () => HttpResponse.json({ till: { name: "Till 2" }, shift: null, floatKobo: 500000, sharedTills: true })),
    http.post(api("/session/offline-credential"), () => HttpResponse.json({ credential: `h.${base64url({ sub: "u-ada" })}.s`, expiresAt: "z" })),
  ];

  it("saves the session, credential, price list, staff list and till state", async () => {
    server.use(...backEndAnswers());
    await primeOfflineCache(session);
    expect([...shell.stores.cache.keys()].sort()).toEqual(["credential:u-ada", "prices:br-ikeja", "session:u-ada", "staff:br-ikeja", "till-state"]);
    expect(shell.stores.cache.get("session:u-ada")).toEqual(session);
  });

  it("keeps the previous record of a part the back end failed to give", async () => {
    shell.stores.cache.set("till-state", { floatKobo: 1 });
    shell.stores.cache.set("credential:u-ada", { credential: "old" });
    server.use(
      http.get(api("/tills/current/shift"), () => HttpResponse.json({ code: "shift_closed" }, { status: 409 })),
      http.post(api("/session/offline-credential"), () => HttpResponse.json({ credential: "not-a-token", expiresAt: "z" })),
      ...backEndAnswers(),
    );
    await primeOfflineCache(session);
    expect(shell.stores.cache.get("till-state")).toEqual({ floatKobo: 1 });
    expect(shell.stores.cache.get("credential:u-ada")).toEqual({ credential: "old" });
    expect(shell.stores.cache.has("staff:br-ikeja")).toBe(true);
  });

  it.each([
    ["on a PC that is not a till", () => deviceRecord.setRemoved(), session],
    ["for a session without a branch", async () => undefined, { ...session, branch: null }],
  ])("does nothing %s", async (_name, arrange, who) => {
    await arrange();
    await primeOfflineCache(who as Session);
    expect(shell.stores.cache.size).toBe(0);
  });
});
