// The browser's own database for till data: where the till keeps its records when the desktop
// shell is not there (or fails), and where an earlier browser-only till left them. Every call
// settles; failures read as absent values or empty lists.

export const browserDatabaseName = "quorvia-till";
const schemaVersion = 1;
export const browserStoreNames = ["queue", "cache"] as const;

type Outcome<T> = { ok: true; value: T } | { ok: false };

export interface BrowserDatabase {
  get(store: string, key: IDBValidKey): Promise<unknown>;
  /** Whether the value is stored (its transaction completed). */
  set(store: string, key: string, value: unknown): Promise<boolean>;
  delete(store: string, key: IDBValidKey): Promise<void>;
  all(store: string): Promise<unknown[]>;
  /** The keys as the database holds them (a browser-only till may have used numbers). */
  rawKeys(store: string): Promise<IDBValidKey[]>;
}

function open(factory: IDBFactory | undefined): Promise<IDBDatabase | null> {
  return new Promise((resolve) => {
    try {
      if (!factory) return resolve(null);
      const opening = factory.open(browserDatabaseName, schemaVersion);
      opening.onupgradeneeded = () => {
        const db = opening.result;
        for (const name of browserStoreNames) if (!db.objectStoreNames.contains(name)) db.createObjectStore(name);
      };
      opening.onsuccess = () => resolve(opening.result);
      opening.onerror = () => resolve(null);
      opening.onblocked = () => resolve(null);
    } catch {
      resolve(null);
    }
  });
}

/** Runs one request in its own transaction; settles when the transaction has finished. */
function run<T>(
  db: IDBDatabase,
  store: string,
  mode: IDBTransactionMode,
  makeRequest: (objectStore: IDBObjectStore) => IDBRequest<T>,
): Promise<Outcome<T>> {
  return new Promise((resolve) => {
    try {
      const transaction = db.transaction(store, mode);
      const request = makeRequest(transaction.objectStore(store));
      transaction.oncomplete = () => resolve({ ok: true, value: request.result });
      transaction.onerror = () => resolve({ ok: false });
      transaction.onabort = () => resolve({ ok: false });
    } catch {
      resolve({ ok: false });
    }
  });
}

/**
 * Opens lazily on first use and keeps the outcome for the life of the page: a database that
 * could not be opened is not retried, so a broken browser database costs one attempt, not one
 * per call.
 */
export function createBrowserDatabase(factory: () => IDBFactory | undefined): BrowserDatabase {
  let opened: Promise<IDBDatabase | null> | null = null;
  let openedWith: IDBFactory | undefined;
  // A page has one factory for its life; a new one (a test's fresh browser) is a new database.
  const database = () => {
    const current = factory();
    if (!opened || current !== openedWith) {
      openedWith = current;
      opened = open(current);
    }
    return opened;
  };

  async function value<T>(
    store: string,
    mode: IDBTransactionMode,
    makeRequest: (objectStore: IDBObjectStore) => IDBRequest<T>,
  ): Promise<T | undefined> {
    const db = await database();
    if (!db) return undefined;
    const outcome = await run(db, store, mode, makeRequest);
    return outcome.ok ? outcome.value : undefined;
  }

  return {
    get: (store, key) => value(store, "readonly", (s) => s.get(key)),
    set: async (store, key, item) => (await value(store, "readwrite", (s) => s.put(item, key))) !== undefined,
    delete: async (store, key) => void (await value(store, "readwrite", (s) => s.delete(key))),
    all: async (store) => (await value(store, "readonly", (s) => s.getAll())) ?? [],
    rawKeys: async (store) => (await value(store, "readonly", (s) => s.getAllKeys())) ?? [],
  };
}
