// Key-value storage for the till's offline data. Inside the desktop shell it uses the shell's
// native stores, which the offline till and the hosted app share; elsewhere, or whenever a native
// call fails, it uses the browser database. The plain calls never reject: offline selling must go
// on whatever the storage underneath does. Where money depends on a write (a queued sale, its
// number), `save` and `nextNumber` say when neither place took it.
//
// A queued sale that had to go to the browser database is not left there: as soon as the native
// stores work again (on each page load and before each upload) it is moved into them, where the
// hosted app's upload sees it.
import { DesktopError, desktopBridge, type DesktopBridge, type StoreName } from "../bridge/desktopBridge";
import { browserStoreNames, createBrowserDatabase, type BrowserDatabase } from "./browserDatabase";

/** Native "local" key recording that the browser database was copied into the native stores. */
export const copyFlagKey = "moved-from-browser";

/** Browser stores whose records are moved into the native stores once these work again. */
const strandedStores = ["queue"] as const;
/** Counters kept in both places, so that neither can hand out a number the other already has. */
const mirroredCounters: ReadonlyArray<[StoreName, string]> = [["cache", "offline-counter"]];

/** Said when neither the native stores nor the browser database took a write. */
export const notStoredError = () =>
  new DesktopError("store_failed", "This PC couldn't read or save the till's offline data.");

export interface StoreReading<T> {
  /** Every value that could be read. */
  values: T[];
  /** Keys whose value is there but cannot be read on this PC (a damaged row). */
  unreadable: string[];
}

export interface TillStorage {
  get<T = unknown>(part: StoreName, key: string): Promise<T | undefined>;
  set(part: StoreName, key: string, value: unknown): Promise<void>;
  delete(part: StoreName, key: string): Promise<void>;
  all<T = unknown>(part: StoreName): Promise<T[]>;
  keys(part: StoreName): Promise<string[]>;
  /** Like `set`, but rejects (`DesktopError`) when neither place stored the value. */
  save(part: StoreName, key: string, value: unknown): Promise<void>;
  /**
   * Adds 1 to the counter under `key` and gives the new value: one above the highest of both
   * places, written to both. Rejects when neither place stored it.
   */
  nextNumber(part: StoreName, key: string): Promise<number>;
  /**
   * Every readable value of a store, read one by one when reading it whole fails, so that one
   * damaged row hides nothing else; its key is listed instead.
   */
  readAround(part: StoreName): Promise<StoreReading<unknown>>;
  /** Moves what native failures left in the browser database into the native stores. */
  catchUp(): Promise<void>;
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

  /** Writes into a native store the browser records of the same name whose keys it lacks. */
  async function copyMissing(name: (typeof browserStoreNames)[number], browserKeys: IDBValidKey[]): Promise<void> {
    const nativeKeys = new Set(await bridge.store.keys(name));
    const batch: Array<[string, unknown]> = [];
    for (const rawKey of browserKeys) {
      const key = String(rawKey);
      if (nativeKeys.has(key)) continue;
      const value = await browser.get(name, rawKey);
      if (value !== undefined) batch.push([key, value]);
    }
    if (batch.length > 0) await bridge.store.setMany(name, batch);
  }

  /**
   * Brings what an earlier browser-only till left behind into the native stores, once per
   * installation. Native values win; nothing is removed from the browser database.
   */
  async function copyFromBrowser(): Promise<void> {
    if ((await bridge.store.get("local", copyFlagKey)) !== undefined) return;
    for (const name of browserStoreNames) await copyMissing(name, await browser.rawKeys(name));
    await bridge.store.set("local", copyFlagKey, new Date().toISOString());
  }

  /**
   * Queue records written to the browser database while the native stores failed go into them:
   * native values win, and a browser record is removed only once the native store lists its key.
   * Mirrored counters take the higher of both values. Throws when the native side fails.
   */
  async function moveStranded(): Promise<void> {
    for (const name of strandedStores) {
      const browserKeys = await browser.rawKeys(name);
      if (browserKeys.length === 0) continue;
      await copyMissing(name, browserKeys);
      const nowNative = new Set(await bridge.store.keys(name));
      for (const rawKey of browserKeys) if (nowNative.has(String(rawKey))) await browser.delete(name, rawKey);
    }
    for (const [part, key] of mirroredCounters) {
      const inBrowser = counterValue(await browser.get(part, key));
      if (inBrowser > counterValue(await bridge.store.get(part, key))) await bridge.store.set(part, key, inBrowser);
    }
  }

  // Every call made while the copy or the catch-up runs waits for that same run; a failed run is
  // tried again by the next call.
  const copy = sharedRun(copyFromBrowser);
  const copyOnce = () => (copy.succeeded() ? Promise.resolve() : copy.run());
  const caughtUp = sharedRun(async () => {
    await copyOnce();
    await moveStranded();
  });
  const catchUp = () => (bridge.available() ? caughtUp.run() : Promise.resolve());

  /** Whether to take the native path; first waits for the one-time copy and the catch-up. */
  async function nativeReady(): Promise<boolean> {
    if (!bridge.available()) return false;
    await copyOnce();
    if (!caughtUp.succeeded()) await catchUp();
    return true;
  }

  async function choosePath<T>(native: () => Promise<T>, inBrowser: () => Promise<T>): Promise<T> {
    if (!(await nativeReady())) return inBrowser();
    try {
      return await native();
    } catch {
      return inBrowser();
    }
  }

  async function save(part: StoreName, key: string, value: unknown): Promise<void> {
    let nativeFailure: unknown;
    if (await nativeReady()) {
      try {
        return await bridge.store.set(part, key, value);
      } catch (error) {
        nativeFailure = error;
      }
    }
    if (await browser.set(part, key, value)) return;
    throw nativeFailure instanceof DesktopError ? nativeFailure : notStoredError();
  }

  async function nextNumber(part: StoreName, key: string): Promise<number> {
    let native: { value: unknown } | undefined;
    let nativeFailure: unknown;
    if (await nativeReady()) {
      try {
        native = { value: await bridge.store.get(part, key) };
      } catch (error) {
        nativeFailure = error;
      }
    }
    const next = Math.max(counterValue(native?.value), counterValue(await browser.get(part, key))) + 1;
    let stored = false;
    // Written natively only after a native read: a number worked out without it could be lower.
    if (native) {
      try {
        await bridge.store.set(part, key, next);
        stored = true;
      } catch (error) {
        nativeFailure = error;
      }
    }
    if ((await browser.set(part, key, next)) || stored) return next;
    throw nativeFailure instanceof DesktopError ? nativeFailure : notStoredError();
  }

  async function readAround(part: StoreName): Promise<StoreReading<unknown>> {
    const inBrowser = async () => ({ values: await browser.all(part), unreadable: [] });
    if (!(await nativeReady())) return inBrowser();
    try {
      return { values: (await bridge.store.all(part)) ?? [], unreadable: [] };
    } catch {
      // Read whole, one damaged row fails the lot: read key by key below.
    }
    let keys: string[];
    try {
      keys = ((await bridge.store.keys(part)) ?? []).map(String);
    } catch {
      return inBrowser();
    }
    const reading: StoreReading<unknown> = { values: [], unreadable: [] };
    for (const key of keys) {
      try {
        const value = await bridge.store.get(part, key);
        if (value !== undefined) reading.values.push(value);
      } catch {
        reading.unreadable.push(key);
      }
    }
    return reading;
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
        async () => void (await browser.set(part, key, value)),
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
    save,
    nextNumber,
    readAround,
    catchUp,
  };
}

/**
 * A task run at most once at a time: calls made while it runs share that run. A failure is
 * swallowed (the next call runs it again); `succeeded` says whether any run has worked.
 */
function sharedRun(task: () => Promise<void>) {
  let worked = false;
  let running: Promise<void> | null = null;
  return {
    succeeded: () => worked,
    run(): Promise<void> {
      running ??= task()
        .then(() => {
          worked = true;
        })
        .catch(() => undefined)
        .finally(() => {
          running = null;
        });
      return running;
    },
  };
}

const counterValue = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/** The page's one storage; tests make their own with `createTillStorage`. */
export const tillStorage: TillStorage = createTillStorage();
