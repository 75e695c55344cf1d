// How long a basket took and how it was built, sent with the sale as `timing`. Kept in memory
// only: a reload loses it, which costs one sale's figures and nothing else.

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

let record: TimingRecord | null = null;
let installed = false;
let lastKeyAt: number | null = null;

function onPointer(): void {
  if (!record) return;
  record.taps += 1;
  record.tapsAfterLastItem += 1;
}

function onKey(event: KeyboardEvent): void {
  const now = Date.now();
  const apart = lastKeyAt === null || now - lastKeyAt > scannerKeyGapMs;
  lastKeyAt = now;
  if (record && apart && !event.repeat) record.keys += 1;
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
    record ??= { firstItemAt: Date.now(), taps: 0, keys: 0, tapsAfterLastItem: 0, scans: 0, searches: 0, quickAdds: 0 };
    record.tapsAfterLastItem = 0;
    if (source === "scan") record.scans += 1;
    else if (source === "search") record.searches += 1;
    else record.quickAdds += 1;
  },

  /** The record as sent with the sale, paid now; undefined when no item was added. */
  snapshot(): TimingSnapshot | undefined {
    if (!record) return undefined;
    const { firstItemAt, ...counts } = record;
    return { firstItemAt: new Date(firstItemAt).toISOString(), paidAt: new Date().toISOString(), ...counts };
  },

  /** When the first item went in (ISO), or undefined. */
  startedAt(): string | undefined {
    return record ? new Date(record.firstItemAt).toISOString() : undefined;
  },

  /** Ends the basket: after a clear, a hold, a resumed held sale or a completed payment. */
  reset(): void {
    record = null;
  },
};

/** Removes the listeners and the record, as a new page load would. For tests. */
export function uninstallBasketTiming(): void {
  window.removeEventListener("pointerdown", onPointer, { capture: true });
  window.removeEventListener("keydown", onKey, { capture: true });
  installed = false;
  record = null;
  lastKeyAt = null;
}
