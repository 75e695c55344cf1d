import { describe, expect, it, vi } from "vitest";
import type { DesktopBridge } from "../bridge/desktopBridge";
import { desktopBridge } from "../bridge/desktopBridge";
import { installFakeShell, storeFailure, type FakeShell } from "../test/fakeShell";
import { browserDatabaseName } from "./browserDatabase";
import { copyFlagKey, createTillStorage, type TillStorage } from "./tillStorage";

const outsideShell: DesktopBridge = { ...desktopBridge, available: () => false };

/** Puts records into the browser database as an earlier browser-only till would have. */
async function seedBrowser(store: "queue" | "cache", entries: Array<[IDBValidKey, unknown]>): Promise<void> {
  const db = await new Promise<IDBDatabase>((resolve, reject) => {
    const opening = indexedDB.open(browserDatabaseName, 1);
    opening.onupgradeneeded = () => {
      opening.result.createObjectStore("queue");
      opening.result.createObjectStore("cache");
    };
    opening.onsuccess = () => resolve(opening.result);
    opening.onerror = () => reject(opening.error);
  });
  await new Promise<void>((resolve) => {
    const transaction = db.transaction(store, "readwrite");
    for (const [key, value] of entries) transaction.objectStore(store).put(value, key);
    transaction.oncomplete = () => resolve();
  });
  db.close();
}

describe("tillStorage outside the shell", () => {
  it("keeps values in the browser database", async () => {
    const storage = createTillStorage();
    await storage.set("queue", "op-1", { total: 500 });
    await storage.set("queue", "op-2", { total: 700 });
    await storage.delete("queue", "op-1");
    await storage.delete("queue", "never-there");
    expect(await storage.get("queue", "op-2")).toEqual({ total: 700 });
    expect(await storage.get("queue", "op-1")).toBeUndefined();
    expect(await storage.all("queue")).toEqual([{ total: 700 }]);
    expect(await storage.keys("queue")).toEqual(["op-2"]);
  });

  it("gives keys as strings, also those the database holds as numbers", async () => {
    await seedBrowser("cache", [[7, "seven"], ["b", "bee"]]);
    expect(await createTillStorage().keys("cache")).toEqual(["7", "b"]);
  });

  it("without a database facility reads nothing and stores nothing, without failing", async () => {
    const storage = createTillStorage({ indexedDB: () => undefined });
    await expect(storage.set("queue", "op-1", { total: 1 })).resolves.toBeUndefined();
    expect(await storage.all("queue")).toEqual([]);
    expect(await storage.keys("queue")).toEqual([]);
    expect(await storage.get("queue", "op-1")).toBeUndefined();
  });

  it("reads absent from a store the browser database does not have", async () => {
    expect(await createTillStorage().get("local", "anything")).toBeUndefined();
  });
});

describe("tillStorage inside the shell", () => {
  it("uses the native stores", async () => {
    const shell = installFakeShell();
    const storage = createTillStorage();
    await storage.set("cache", "till-state", { floatKobo: 5000 });
    expect(shell.stores.cache.get("till-state")).toEqual({ floatKobo: 5000 });
    expect(await storage.get("cache", "till-state")).toEqual({ floatKobo: 5000 });
  });

  it("falls back to the browser when a native call fails; a cache value stays there", async () => {
    const shell = installFakeShell();
    const storage = createTillStorage();
    await storage.keys("cache"); // the one-time copy is behind us
    shell.fail("store_set", storeFailure);
    await storage.set("cache", "staff:b1", [{ id: "u1" }]);
    expect(shell.stores.cache.has("staff:b1")).toBe(false);
    shell.succeed("store_set");
    expect(await createTillStorage().get("cache", "staff:b1")).toBeUndefined();
    vi.stubGlobal("isShell", false);
    expect(await storage.get("cache", "staff:b1")).toEqual([{ id: "u1" }]);
  });

  describe("queued sales left in the browser database", () => {
    /** A sale that went to the browser database while the native store failed. */
    async function strand(shell: FakeShell, storage: TillStorage, key: string, value: unknown) {
      shell.fail("store_set", storeFailure);
      await storage.save("queue", key, value);
      shell.succeed("store_set");
      expect(shell.stores.queue.has(key)).toBe(false);
    }
    const inBrowser = async (key: string) => {
      vi.stubGlobal("isShell", false);
      const value = await createTillStorage().get("queue", key);
      vi.stubGlobal("isShell", true);
      return value;
    };

    it.each([
      ["the next page load", (_storage: TillStorage) => createTillStorage().keys("queue")],
      ["the next upload's catch-up", (storage: TillStorage) => storage.catchUp()],
    ])("reach the native store at %s, and only then leave the browser", async (_name, next) => {
      const shell = installFakeShell();
      const storage = createTillStorage();
      await strand(shell, storage, "op-1", { total: 1 });
      shell.fail("store_set_many", storeFailure);
      await next(storage);
      expect(shell.stores.queue.has("op-1")).toBe(false);
      expect(await inBrowser("op-1")).toEqual({ total: 1 });
      shell.succeed("store_set_many");
      await next(storage);
      expect(shell.stores.queue.get("op-1")).toEqual({ total: 1 });
      expect(await inBrowser("op-1")).toBeUndefined();
    });

    it("never replace what the native store holds under the same key", async () => {
      const shell = installFakeShell();
      const storage = createTillStorage();
      await strand(shell, storage, "op-1", { from: "browser" });
      shell.stores.queue.set("op-1", { from: "native" });
      await storage.catchUp();
      expect(shell.stores.queue.get("op-1")).toEqual({ from: "native" });
      expect(await inBrowser("op-1")).toBeUndefined();
    });
  });

  describe("save", () => {
    it.each([
      ["the native store", [], "native"],
      ["the browser database when the native store fails", ["store_set"], "browser"],
    ])("stores in %s", async (_name, failing, where) => {
      const shell = installFakeShell();
      const storage = createTillStorage();
      for (const command of failing) shell.fail(command, storeFailure);
      await storage.save("queue", "op-1", { total: 1 });
      expect(shell.stores.queue.has("op-1")).toBe(where === "native");
    });

    it("rejects with the native failure when the browser database cannot store either", async () => {
      const shell = installFakeShell();
      shell.fail("store_set", storeFailure);
      const storage = createTillStorage({ indexedDB: () => undefined });
      await expect(storage.save("queue", "op-1", { total: 1 })).rejects.toMatchObject(storeFailure);
      await expect(createTillStorage({ indexedDB: () => undefined, bridge: outsideShell }).save("queue", "op-1", 1)).rejects.toMatchObject({ code: "store_failed" });
    });
  });

  describe("nextNumber", () => {
    it.each([
      // native, browser, native failures, next, native after, browser after
      ["counts on from the native value", 5, undefined, [], 6, 6, 6],
      ["takes the browser's when it is higher", 5, 7, [], 8, 8, 8],
      ["takes the native's when it is higher", 9, 2, [], 10, 10, 10],
      ["starts at 1", undefined, undefined, [], 1, 1, 1],
      ["counts on in the browser when the native store cannot be read, leaving it alone", 9, 4, ["store_get"], 5, 9, 5],
      ["keeps the number in the browser when the native store cannot write", 3, 3, ["store_set"], 4, 3, 4],
    ] as const)("%s", async (_name, native, browser, failing, next, nativeAfter, browserAfter) => {
      if (browser !== undefined) await seedBrowser("cache", [["offline-counter", browser]]);
      const shell = installFakeShell();
      shell.stores.local.set(copyFlagKey, "2025-01-01T00:00:00.000Z");
      if (native !== undefined) shell.stores.cache.set("offline-counter", native);
      const storage = createTillStorage();
      await storage.keys("queue");
      for (const command of failing) shell.fail(command, storeFailure);
      expect(await storage.nextNumber("cache", "offline-counter")).toBe(next);
      expect(shell.stores.cache.get("offline-counter")).toBe(nativeAfter);
      vi.stubGlobal("isShell", false);
      expect(await storage.get("cache", "offline-counter")).toBe(browserAfter);
    });

    it("a counter the browser got while the native store failed raises the native one at the catch-up", async () => {
      await seedBrowser("cache", [["offline-counter", 12]]);
      const shell = installFakeShell();
      shell.stores.local.set(copyFlagKey, "2025-01-01T00:00:00.000Z");
      shell.stores.cache.set("offline-counter", 10);
      await createTillStorage().keys("queue");
      expect(shell.stores.cache.get("offline-counter")).toBe(12);
    });

    it("rejects when neither place stored the number", async () => {
      const shell = installFakeShell();
      shell.fail("store_set", storeFailure);
      await expect(createTillStorage({ indexedDB: () => undefined }).nextNumber("cache", "offline-counter")).rejects.toMatchObject(storeFailure);
    });
  });

  describe("readAround", () => {
    it("keeps every readable value and lists the damaged row's key, deleting nothing", async () => {
      const shell = installFakeShell();
      for (const key of ["op-1", "op-2", "op-3"]) shell.stores.queue.set(key, { key });
      shell.damage("queue", "op-2");
      const storage = createTillStorage();
      expect(await storage.all("queue")).toEqual([]); // read whole, the store fails; the browser has nothing
      expect(await storage.readAround("queue")).toEqual({ values: [{ key: "op-1" }, { key: "op-3" }], unreadable: ["op-2"] });
      expect(shell.stores.queue.has("op-2")).toBe(true);
    });

    it("reads the browser database when the native store cannot even list its keys", async () => {
      await seedBrowser("queue", [["op-9", { key: "op-9" }]]);
      const shell = installFakeShell();
      shell.stores.local.set(copyFlagKey, "2025-01-01T00:00:00.000Z");
      shell.fail("store_all", storeFailure);
      shell.fail("store_keys", storeFailure);
      expect(await createTillStorage().readAround("queue")).toEqual({ values: [{ key: "op-9" }], unreadable: [] });
    });
  });

  describe("one-time copy from the browser database", () => {
    it("keeps native values, skips absent browser values and writes the flag", async () => {
      await seedBrowser("queue", [["op-1", { from: "browser" }], ["op-2", { from: "browser" }], ["op-3", undefined]]);
      const shell = installFakeShell();
      shell.stores.queue.set("op-1", { from: "native" });
      await createTillStorage().keys("queue");
      expect(Object.fromEntries(shell.stores.queue)).toEqual({ "op-1": { from: "native" }, "op-2": { from: "browser" } });
      expect(shell.calls.filter((call) => call.command === "store_set_many")).toEqual([
        { command: "store_set_many", args: { part: "queue", entries: [["op-2", { from: "browser" }]] } },
      ]);
      expect(typeof shell.stores.local.get(copyFlagKey)).toBe("string");
    });

    it("makes no bulk write when there is nothing to copy, and still writes the flag", async () => {
      const shell = installFakeShell();
      await createTillStorage().get("cache", "x");
      expect(shell.commandsCalled()).not.toContain("store_set_many");
      expect(shell.stores.local.has(copyFlagKey)).toBe(true);
    });

    it("does nothing when the flag is already there", async () => {
      await seedBrowser("cache", [["prices:b1", { asOf: "t" }]]);
      const shell = installFakeShell();
      shell.stores.local.set(copyFlagKey, "2025-01-01T00:00:00.000Z");
      await createTillStorage().get("cache", "x");
      expect(shell.stores.cache.size).toBe(0);
    });

    it("runs once per page, shared by the calls that wait for it", async () => {
      const shell = installFakeShell();
      const storage = createTillStorage();
      await Promise.all([storage.get("cache", "a"), storage.get("cache", "b"), storage.keys("queue")]);
      await storage.get("cache", "c");
      const flagReads = shell.calls.filter((call) => call.command === "store_get" && call.args.key === copyFlagKey);
      expect(flagReads).toHaveLength(1);
    });

    it("runs again on the next call after a failed run", async () => {
      await seedBrowser("cache", [["staff:b1", [{ id: "u1" }]]]);
      const shell = installFakeShell();
      const storage = createTillStorage();
      shell.fail("store_set_many", storeFailure);
      await storage.get("cache", "a");
      expect(shell.stores.local.has(copyFlagKey)).toBe(false);
      shell.succeed("store_set_many");
      await storage.get("cache", "a");
      expect(shell.stores.cache.get("staff:b1")).toEqual([{ id: "u1" }]);
      expect(shell.stores.local.has(copyFlagKey)).toBe(true);
    });
  });
});

