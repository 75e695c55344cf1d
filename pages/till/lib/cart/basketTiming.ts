// How long a basket took and how it was built, sent with the sale as `timing`. The basket is
// built on the sale screen and paid on the payment page, and each is its own document, so the
// record is kept in session storage for the page's origin; storage that cannot be used costs one
// sale's figures and nothing else.

export type AddSource = "scan" | "search" | "quick";

interface TimingRecord {
  firstItemAt: number;
  taps: number;
  keys: number;
  tapsAfterLastItem: number;
  scans: number;
  searches: number;
  quickAdds: number;
}

export interface TimingSnapshot {
  firstItemAt: string;
  paidAt: string;
  taps: number;
  keys: number;
  tapsAfterLastItem: number;
  scans: number;
  searches: number;
  quickAdds: number;
}

/** A barcode scanner types its digits faster than this; such bursts are not key presses. */
export const scannerKeyGapMs = 30;

export const basketTimingKey = "quorvia.basketTiming";

const counterNames = ["taps", "keys", "tapsAfterLastItem", "scans", "searches", "quickAdds"] as const;

function readStored(): TimingRecord | null {
  try {
    const stored = JSON.parse(sessionStorage.getItem(basketTimingKey) ?? "null") as Record<string, unknown> | null;
    if (!stored || typeof stored !== "object") return null;
    const fields = ["firstItemAt", ...counterNames].map((name) => stored[name]);
    if (!fields.every((value) => typeof value === "number" && Number.isFinite(value))) return null;
    return stored as unknown as TimingRecord;
  } catch {
    return null;
  }
}

// This page's copy of the stored record, read on first use.
let record: TimingRecord | null = null;
let loaded = false;
let installed = false;
let lastKeyAt: number | null = null;

function current(): TimingRecord | null {
  if (!loaded) {
    loaded = true;
    record = readStored();
  }
  return record;
}

function save(): void {
  try {
    if (record) sessionStorage.setItem(basketTimingKey, JSON.stringify(record));
    else sessionStorage.removeItem(basketTimingKey);
  } catch {
    // The page keeps its own copy.
  }
}

function onPointer(): void {
  const counting = current();
  if (!counting) return;
  counting.taps += 1;
  counting.tapsAfterLastItem += 1;
  save();
}

function onKey(event: KeyboardEvent): void {
  const now = Date.now();
  const apart = lastKeyAt === null || now - lastKeyAt > scannerKeyGapMs;
  lastKeyAt = now;
  const counting = current();
  if (!counting || !apart || event.repeat) return;
  counting.keys += 1;
  save();
}

export const basketTiming = {
  /**
   * Starts counting taps and key presses for this page. Listens in the capture phase so that a
   * screen stopping an event does not hide it; safe to call more than once.
   */
  install(): void {
    if (installed) return;
    installed = true;
    window.addEventListener("pointerdown", onPointer, { capture: true, passive: true });
    window.addEventListener("keydown", onKey, { capture: true, passive: true });
  },

  /** A product went into the basket; the first one starts the record. */
  added(source: AddSource | string): void {
    const counting = current() ?? { firstItemAt: Date.now(), taps: 0, keys: 0, tapsAfterLastItem: 0, scans: 0, searches: 0, quickAdds: 0 };
    record = counting;
    counting.tapsAfterLastItem = 0;
    if (source === "scan") counting.scans += 1;
    else if (source === "search") counting.searches += 1;
    else counting.quickAdds += 1;
    save();
  },

  /** The record as sent with the sale, paid now; undefined when no item was added. */
  snapshot(): TimingSnapshot | undefined {
    const counting = current();
    if (!counting) return undefined;
    const { firstItemAt, ...counts } = counting;
    return { firstItemAt: new Date(firstItemAt).toISOString(), paidAt: new Date().toISOString(), ...counts };
  },

  /** When the first item went in (ISO), or undefined. */
  startedAt(): string | undefined {
    const counting = current();
    return counting ? new Date(counting.firstItemAt).toISOString() : undefined;
  },

  /** Ends the basket: after a clear, a hold, a resumed held sale or a completed payment. */
  reset(): void {
    loaded = true;
    record = null;
    save();
  },
};

/** Removes the listeners and this page's copy of the record, as a new page load would. For tests. */
export function uninstallBasketTiming(): void {
  window.removeEventListener("pointerdown", onPointer, { capture: true });
  window.removeEventListener("keydown", onKey, { capture: true });
  installed = false;
  loaded = false;
  record = null;
  lastKeyAt = null;
}
