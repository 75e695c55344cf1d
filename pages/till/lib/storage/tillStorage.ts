// Key-value storage for the till's offline data. Inside the desktop shell it uses the shell's
// native stores, which the offline till and the hosted app share; elsewhere, or whenever a native
// call fails, it uses the browser database. No call ever rejects: offline selling must go on
// whatever the storage underneath does.
import { desktopBridge, type DesktopBridge, type StoreName } from "../bridge/desktopBridge";
import { browserStoreNames, createBrowserDatabase, type BrowserDatabase } from "./browserDatabase";

/** Native "local" key recording that the browser database was copied into the native stores. */
export const copyFlagKey = "moved-from-browser";

export interface TillStorage {
  get<T = unknown>(part: StoreName, key: string): Promise<T | undefined>;
  set(part: StoreName, key: string, value: unknown): Promise<void>;
  delete(part: StoreName, key: string): Promise<void>;
  all<T = unknown>(part: StoreName): Promise<T[]>;
  keys(part: StoreName): Promise<string[]>;
}

interface Dependencies {
  bridge?: DesktopBridge;
  indexedDB?: () => IDBFactory | undefined;
}

export function createTillStorage({
  bridge = desktopBridge,
  indexedDB = () => globalThis.indexedDB,
}: Dependencies = {}): TillStorage {
  const browser: BrowserDatabase = createBrowserDatabase(indexedDB);
  let copied = false;
  let copyRun: Promise<void> | null = null;

  /**
   * Brings what an earlier browser-only till left behind into the native stores, once per
   * installation. Native values win; nothing is removed from the browser database.
   */
  async function copyFromBrowser(): Promise<void> {
    if ((await bridge.store.get("local", copyFlagKey)) !== undefined) return;
    for (const name of browserStoreNames) {
      const nativeKeys = new Set(await bridge.store.keys(name));
      const batch: Array<[string, unknown]> = [];
      for (const rawKey of await browser.rawKeys(name)) {
        const key = String(rawKey);
        if (nativeKeys.has(key)) continue;
        const value = await browser.get(name, rawKey);
        if (value !== undefined) batch.push([key, value]);
      }
      if (batch.length > 0) await bridge.store.setMany(name, batch);
    }
    await bridge.store.set("local", copyFlagKey, new Date().toISOString());
  }

  /** Every call made while a copy runs waits for that same run; a failed run is tried again. */
  function copyOnce(): Promise<void> {
    if (copied) return Promise.resolve();
    copyRun ??= copyFromBrowser()
      .then(() => {
        copied = true;
      })
      .catch(() => undefined)
      .finally(() => {
        copyRun = null;
      });
    return copyRun;
  }

  async function choosePath<T>(native: () => Promise<T>, inBrowser: () => Promise<T>): Promise<T> {
    if (!bridge.available()) return inBrowser();
    await copyOnce();
    try {
      return await native();
    } catch {
      return inBrowser();
    }
  }

  return {
    get: <T>(part: StoreName, key: string) =>
      choosePath(
        () => bridge.store.get<T>(part, key),
        async () => (await browser.get(part, key)) as T | undefined,
      ),
    set: (part, key, value) =>
      choosePath(
        () => bridge.store.set(part, key, value),
        () => browser.set(part, key, value),
      ),
    delete: (part, key) =>
      choosePath(
        () => bridge.store.delete(part, key),
        () => browser.delete(part, key),
      ),
    all: <T>(part: StoreName) =>
      choosePath(
        async () => (await bridge.store.all<T>(part)) ?? [],
        async () => (await browser.all(part)) as T[],
      ),
    keys: (part) =>
      choosePath(
        async () => ((await bridge.store.keys(part)) ?? []).map(String),
        async () => (await browser.rawKeys(part)).map(String),
      ),
  };
}

/** The page's one storage; tests make their own with `createTillStorage`. */
export const tillStorage: TillStorage = createTillStorage();
