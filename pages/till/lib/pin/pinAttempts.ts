// Wrong offline PINs, counted per person on this PC. A 4-digit PIN checked on the PC itself falls
// to a patient guesser unless guessing costs time, so the count lives in the native store, where a
// reload or a restart of the program does not reset it: after `freeTries` wrong PINs in a row the
// person waits `firstWaitMs` before the next try, and every further wrong PIN doubles the wait.
// The right PIN starts the count afresh. Online the back end keeps its own limit.
import { tillStorage, type TillStorage } from "../storage/tillStorage";

export const pinLockout = {
  /** Wrong PINs in a row before the first wait. */
  freeTries: 5,
  firstWaitMs: 30_000,
  /** The doubling stops here, so that a forgotten PIN never locks someone out for days. */
  longestWaitMs: 60 * 60_000,
} as const;

export interface PinAttempts {
  /** Wrong PINs in a row. */
  failures: number;
  /** When the last one was entered (milliseconds since the epoch). */
  lastFailedAt: number;
}

const noAttempts: PinAttempts = { failures: 0, lastFailedAt: 0 };

/** Native store "local" key of a person's count. */
export const pinAttemptsKey = (userId: string) => `pin-attempts:${userId}`;

/** How long a person waits after this many wrong PINs in a row. */
export function waitAfter(failures: number): number {
  if (failures < pinLockout.freeTries) return 0;
  const doublings = Math.min(failures - pinLockout.freeTries, 20);
  return Math.min(pinLockout.firstWaitMs * 2 ** doublings, pinLockout.longestWaitMs);
}

/** What is left of the wait (ms), 0 when the person may try now. */
export function waitLeft(attempts: PinAttempts, now: number = Date.now()): number {
  const wait = waitAfter(attempts.failures);
  // A clock set back does not make the wait longer than it is.
  return Math.min(wait, Math.max(0, attempts.lastFailedAt + wait - now));
}

function readAttempts(value: unknown): PinAttempts {
  const record = value as Partial<PinAttempts> | null | undefined;
  const failures = record?.failures;
  const lastFailedAt = record?.lastFailedAt;
  if (typeof failures !== "number" || !Number.isInteger(failures) || failures < 0) return noAttempts;
  if (typeof lastFailedAt !== "number" || !Number.isFinite(lastFailedAt)) return noAttempts;
  return { failures, lastFailedAt };
}

export function createPinAttempts(storage: TillStorage = tillStorage) {
  // This page's own copy: should the native store fail, the count still grows within the page.
  const inPage = new Map<string, PinAttempts>();

  async function read(userId: string): Promise<PinAttempts> {
    const stored = readAttempts(await storage.get("local", pinAttemptsKey(userId)));
    const seen = inPage.get(userId);
    return seen && seen.failures > stored.failures ? seen : stored;
  }

  /** Counts one more wrong PIN and answers the new count. */
  async function failed(userId: string, now: number = Date.now()): Promise<PinAttempts> {
    const after = { failures: (await read(userId)).failures + 1, lastFailedAt: now };
    inPage.set(userId, after);
    await storage.set("local", pinAttemptsKey(userId), after);
    return after;
  }

  async function succeeded(userId: string): Promise<void> {
    inPage.delete(userId);
    await storage.delete("local", pinAttemptsKey(userId));
  }

  /** Forgets this page's copy, as a new page load would. For tests. */
  const forgetInPage = () => inPage.clear();

  return { read, failed, succeeded, forgetInPage };
}

export const pinAttempts = createPinAttempts();

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "s"}`;

/** The message while a person waits: seconds under a minute, else whole minutes (rounded up). */
export function pinWaitText(leftMs: number): string {
  const seconds = Math.max(1, Math.ceil(leftMs / 1000));
  const wait = seconds < 60 ? plural(seconds, "second") : plural(Math.ceil(seconds / 60), "minute");
  return `Too many wrong PINs. Try again in ${wait}.`;
}
