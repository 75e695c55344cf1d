import { describe, expect, it, vi } from "vitest";
import { installFakeShell, storeFailure } from "../test/fakeShell";
import { browserDatabaseName } from "./browserDatabase";
import { copyFlagKey, createTillStorage } from "./tillStorage";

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

  it("falls back to the browser when a native call fails, and the native side never sees that value", async () => {
    const shell = installFakeShell();
    const storage = createTillStorage();
    await storage.keys("queue"); // the one-time copy is behind us
    shell.fail("store_set", storeFailure);
    await storage.set("queue", "op-1", { total: 1 });
    expect(shell.stores.queue.has("op-1")).toBe(false);
    shell.succeed("store_set");
    expect(await storage.get("queue", "op-1")).toBeUndefined();
    vi.stubGlobal("isShell", false);
    expect(await storage.get("queue", "op-1")).toEqual({ total: 1 });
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

