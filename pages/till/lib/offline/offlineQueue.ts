// The offline sales queue: sales and stock-count lines made without a connection, kept in the
// native "queue" store until the back end has answered for them. A queued sale is money already
// taken, so nothing here ever deletes or rewrites an entry the back end has not answered for.
import { ApiError } from "../api/ApiError";
import { sync as sendSync, type SyncResult } from "../api/operations";
import { isOnline } from "../connectivity/online";
import { tillStorage, type TillStorage } from "../storage/tillStorage";
import { deviceRecord, type DeviceRecordStore } from "../device/deviceRecord";
import { offlineCache } from "./offlineCache";

export type { SyncResult };

export const offlineCounterKey = "offline-counter";
/** Synced entries are kept this long after their answer, then pruned. */
export const syncedEntryLifetimeMs = 604_800_000;

/**
 * The most one upload request carries. A long day offline queues far more than a back end takes
 * in one request (the demo back end: 1,000 operations, 5 MiB), so the queue goes in batches of at
 * most this many operations and about this many bytes of operations, each answered and recorded
 * before the next is sent.
 */
export const syncBatchLimits = { maxOps: 200, maxBytes: 1_000_000 } as const;

export interface SaleLine {
  packId: string;
  qty: number;
  batchId: string;
  locationId: string;
  unitPriceKobo: number | null;
  customerHoldId?: string;
  batchReason?: string;
}

export interface SalePayment {
  method: "cash" | "card" | "transfer";
  amountKobo: number;
  tenderedKobo?: number;
  reference?: string;
  seenInBank?: boolean;
}

export interface QueuedSale {
  lines: SaleLine[];
  discount?: { kind: string; value: number };
  payments: SalePayment[];
  patientId?: string;
  timing?: unknown;
  [member: string]: unknown;
}

export interface SaleSummary {
  lines: Array<{ name: string; qty: number; lineTotalKobo: number }>;
  totalKobo: number;
  patient?: { id: string; name: string };
}

interface Answered {
  result?: SyncResult;
  syncedAt?: string;
}

export interface OfflineSaleEntry extends Answered {
  clientOpId: string;
  offlineNumber: string;
  clientAt: string;
  actingUserId: string;
  branchId: string;
  sale: QueuedSale;
  summary: SaleSummary;
}

export interface CountLineEntry extends Answered {
  clientOpId: string;
  clientAt: string;
  actingUserId: string;
  countLine: { countId: string; batchId: string; locationId: string; countedQty: number; name: string };
}

export type QueueEntry = OfflineSaleEntry | CountLineEntry;

export type NewSaleEntry = Pick<OfflineSaleEntry, "actingUserId" | "branchId" | "sale" | "summary">;
export type NewCountLineEntry = Pick<CountLineEntry, "actingUserId" | "countLine">;

export interface SyncSummary {
  synced: number;
  clashes: number;
  rejected: number;
  at: string;
}

/** The whole queue: the entries this PC can read, and the keys of those it cannot. */
export interface QueueContents {
  entries: QueueEntry[];
  unreadable: string[];
}

export interface QueueState {
  pending: number;
  syncing: boolean;
  last?: SyncSummary;
}

export const isSaleEntry = (entry: QueueEntry): entry is OfflineSaleEntry => "sale" in entry;
export const isPending = (entry: QueueEntry) => entry.result === undefined;

/**
 * The till's short code in offline numbers: letters and digits of the till name, a leading
 * "Till" shortened to "T", upper-cased ("Till 2" → "T2", "Front Counter" → "FRONTCOUNTER").
 */
export function tillCode(tillName: string): string {
  const code = tillName.replace(/[^A-Za-z0-9]/g, "").replace(/^till/i, "T").toUpperCase();
  return code === "" ? "T1" : code;
}

export function formatOfflineNumber(branchCode: string, tillName: string, counter: number): string {
  return `${branchCode}-${tillCode(tillName)}-${String(counter).padStart(4, "0")}`;
}

export function summarise(results: readonly SyncResult[], at: string): SyncSummary {
  const count = (...statuses: string[]) => results.filter((result) => statuses.includes(result.status)).length;
  return { synced: count("applied", "clash", "duplicate"), clashes: count("clash"), rejected: count("rejected"), at };
}

/** What goes to the back end for one entry. */
function toOperation(entry: QueueEntry) {
  const { clientOpId, actingUserId, clientAt } = entry;
  if (isSaleEntry(entry)) {
    return { clientOpId, actingUserId, clientAt, type: "sales.create", payload: { ...entry.sale, offlineNumber: entry.offlineNumber } };
  }
  const { countId, batchId, locationId, countedQty } = entry.countLine;
  return { clientOpId, actingUserId, clientAt, type: "stock.count_line", payload: { countId, batchId, locationId, countedQty } };
}

type Operation = ReturnType<typeof toOperation>;

const utf8Bytes = (text: string) => new TextEncoder().encode(text).length;

/**
 * Splits the entries, in order, into batches within the limits. An entry larger than the byte
 * limit on its own still goes, alone: refusing to send it would hold up every entry behind it.
 */
export function batchesOf<E extends QueueEntry>(entries: readonly E[], limits: { maxOps: number; maxBytes: number } = syncBatchLimits): Array<Array<{ entry: E; op: Operation }>> {
  const batches: Array<Array<{ entry: E; op: Operation }>> = [];
  let batch: Array<{ entry: E; op: Operation }> = [];
  let bytes = 0;
  for (const entry of entries) {
    const op = toOperation(entry);
    const size = utf8Bytes(JSON.stringify(op)) + 1;
    if (batch.length > 0 && (batch.length >= limits.maxOps || bytes + size > limits.maxBytes)) {
      batches.push(batch);
      batch = [];
      bytes = 0;
    }
    batch.push({ entry, op });
    bytes += size;
  }
  if (batch.length > 0) batches.push(batch);
  return batches;
}

/** The failures after which the upload is simply tried again later: nothing reached a decision. */
const retryLaterCodes = new Set(["offline", "server"]);

interface Dependencies {
  storage?: TillStorage;
  device?: DeviceRecordStore;
  send?: typeof sendSync;
  credentialToken?: (userId: string) => Promise<string | undefined>;
  online?: () => boolean;
  now?: () => Date;
  newId?: () => string;
}

export type OfflineQueue = ReturnType<typeof createOfflineQueue>;

export function createOfflineQueue({
  storage = tillStorage,
  device = deviceRecord,
  send = sendSync,
  credentialToken = async (userId) => (await offlineCache.credential.get(userId))?.credential,
  online = isOnline,
  now = () => new Date(),
  newId = () => crypto.randomUUID(),
}: Dependencies = {}) {
  let state: QueueState = { pending: 0, syncing: false };
  let counted = false;
  // Taken before the first await of a sync, so that a second call can never slip in between.
  let running = false;
  const listeners = new Set<() => void>();

  function setState(change: Partial<QueueState>): void {
    state = { ...state, ...change };
    listeners.forEach((listener) => listener());
  }

  /** Every readable entry, by `clientAt`, and the keys of rows this PC cannot read. */
  async function read(): Promise<QueueContents> {
    const { values, unreadable } = await storage.readAround("queue");
    const entries = values.filter((value): value is QueueEntry => typeof value === "object" && value !== null && "clientOpId" in value);
    entries.sort((a, b) => (a.clientAt < b.clientAt ? -1 : a.clientAt > b.clientAt ? 1 : 0));
    return { entries, unreadable };
  }

  const everything = async () => (await read()).entries;

  const all = async () => (await everything()).filter(isSaleEntry);
  const pending = async () => (await everything()).filter(isPending);

  async function countPending(): Promise<void> {
    setState({ pending: (await pending()).length });
  }

  /** Stores an entry; rejects when neither the native store nor the browser database took it. */
  async function store(entry: QueueEntry): Promise<void> {
    await storage.save("queue", entry.clientOpId, entry);
  }

  /**
   * Queues a sale. `clientOpId` is the sale attempt's id when the page made one (the id its
   * online attempt was sent under); a sale already queued under it is given back as it stands, so
   * taking the same payment twice never queues it twice nor spends a second number.
   */
  async function add(entry: NewSaleEntry, branchCode: string, clientOpId: string = newId()): Promise<OfflineSaleEntry> {
    const queued = await storage.get<QueueEntry>("queue", clientOpId);
    if (queued && typeof queued === "object" && isSaleEntry(queued)) return queued;
    const counter = await storage.nextNumber("cache", offlineCounterKey);
    const stored: OfflineSaleEntry = {
      ...entry,
      clientOpId,
      offlineNumber: formatOfflineNumber(branchCode, device.current().tillName, counter),
      clientAt: now().toISOString(),
    };
    await store(stored);
    setState({ pending: state.pending + 1 });
    return stored;
  }

  async function addCountLine(entry: NewCountLineEntry): Promise<CountLineEntry> {
    const stored: CountLineEntry = { ...entry, clientOpId: newId(), clientAt: now().toISOString() };
    await store(stored);
    setState({ pending: state.pending + 1 });
    return stored;
  }

  async function credentialsFor(entries: readonly QueueEntry[]): Promise<Record<string, string>> {
    const credentials: Record<string, string> = {};
    for (const userId of new Set(entries.map((entry) => entry.actingUserId))) {
      const token = await credentialToken(userId);
      if (token) credentials[userId] = token;
    }
    return credentials;
  }

  /** Sends one batch and records each answer on its entry; gives the answers recorded. */
  async function uploadBatch(batch: ReturnType<typeof batchesOf<QueueEntry>>[number]): Promise<SyncResult[]> {
    const sending = batch.map(({ entry }) => entry);
    const answer = await send({
      deviceId: device.current().tillId,
      ops: batch.map(({ op }) => op),
      credentials: await credentialsFor(sending),
    });
    const results = Array.isArray(answer?.results) ? answer.results : [];
    const syncedAt = now().toISOString();
    const byId = new Map(sending.map((entry) => [entry.clientOpId, entry]));
    const answered: SyncResult[] = [];
    for (const result of results) {
      const entry = byId.get(result?.clientOpId);
      if (!entry) continue;
      byId.delete(result.clientOpId);
      await storage.set("queue", entry.clientOpId, { ...entry, result, syncedAt });
      answered.push(result);
    }
    return answered;
  }

  async function upload(): Promise<SyncSummary | undefined> {
    // Sales that a native failure left in the browser database go first into the native queue.
    await storage.catchUp();
    const sending = await pending();
    setState({ pending: sending.length });
    if (sending.length === 0) return undefined;
    setState({ syncing: true });
    const answered: SyncResult[] = [];
    let summary: SyncSummary | undefined;
    for (const batch of batchesOf(sending)) {
      try {
        answered.push(...(await uploadBatch(batch)));
      } catch (error) {
        // The batches before this one are recorded; this one and the rest stay pending.
        if (error instanceof ApiError && retryLaterCodes.has(error.code)) break;
        throw error;
      }
      summary = summarise(answered, now().toISOString());
      // Counted again rather than lowered by the batch: entries the answer left out, and sales
      // queued while the request was out, are still waiting and must keep showing as pending.
      setState({ pending: (await pending()).length, last: summary });
    }
    return summary;
  }

  async function sync(): Promise<SyncSummary | undefined> {
    if (running || !online()) return undefined;
    running = true;
    try {
      return await upload();
    } finally {
      running = false;
      if (state.syncing) setState({ syncing: false });
    }
  }

  async function prune(): Promise<void> {
    const cutoff = now().getTime() - syncedEntryLifetimeMs;
    for (const entry of await everything()) {
      if (isPending(entry)) continue;
      const answeredAt = Date.parse(entry.syncedAt ?? entry.clientAt);
      if (answeredAt < cutoff) await storage.delete("queue", entry.clientOpId);
    }
  }

  return {
    everything,
    /** Every readable entry by `clientAt`, and the keys of rows this PC cannot read (never sent, never deleted). */
    contents: read,
    all,
    pending,
    async get(offlineNumber: string): Promise<OfflineSaleEntry | undefined> {
      return (await all()).find((entry) => entry.offlineNumber === offlineNumber);
    },
    add,
    addCountLine,
    sync,
    prune,
    state: (): QueueState => state,
    /** Calls `listener` on every change of the queue state; the page's first subscriber counts the queue. */
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      if (!counted) {
        counted = true;
        void countPending();
      }
      return () => void listeners.delete(listener);
    },
  };
}

/** This page's queue. */
export const offlineQueue: OfflineQueue = createOfflineQueue();
