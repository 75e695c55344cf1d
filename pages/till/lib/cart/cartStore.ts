// The sale in progress at this till, one cart per branch, kept in the page's local storage so
// that it survives a reload. Each page reads a branch's stored cart once and then works on its
// own copy in memory: every change replaces the cart whole, writes it, and tells every subscriber
// at once. Storage that cannot be read or written is ignored — the cart then lasts as long as
// the page — because selling must go on whatever the browser's storage does.
import { emptyCart, type Cart, type CartLine, type HeldCartLine, type NewCartLine, type PrescriptionToPay } from "./types";

export const cartKey = (branchId: string) => `quorvia.cart.${branchId}`;

export interface CartStore {
  /** The current cart (the same object until it changes). */
  get(): Cart;
  /** Called at once after every change; returns the unsubscribe. */
  subscribe(listener: () => void): () => void;
  /** Adds one pack: merges into a plain line of the same pack, else appends a line of 1. */
  add(line: NewCartLine): void;
  /** Merges `changes` into the line with that key (used for `qty` and `batch`). */
  update(key: string, changes: Partial<Omit<CartLine, "key">>): void;
  remove(key: string): void;
  /** Replaces the whole cart (discount, customer, `collects`, resumed held sales). */
  set(next: Cart | ((cart: Cart) => Cart)): void;
  clear(): void;
  /** Joins a prescription; false when it belongs to another patient than the cart's. */
  addRx(prescription: PrescriptionToPay): boolean;
  removeRx(prescriptionId: string): void;
  /** Adds a held item as the line "hold-{holdId}", unless that hold is already in the cart. */
  addHold(line: HeldCartLine): void;
  /** Puts a line back unless a line with its key is already in the cart. */
  restore(line: CartLine): void;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const isLine = (value: unknown): value is CartLine =>
  isObject(value) &&
  typeof value.key === "string" &&
  typeof value.packId === "string" &&
  Number.isFinite(value.qty) &&
  Number.isFinite(value.unitPriceKobo);

/**
 * A stored cart that is not a cart (edited by hand, cut short, written by something else) reads
 * as empty: figures built on it could not be trusted.
 */
function parseCart(text: string | null): Cart {
  if (text === null) return emptyCart();
  try {
    const value: unknown = JSON.parse(text);
    if (isObject(value) && Array.isArray(value.lines) && value.lines.every(isLine)) {
      const prescriptions = value.prescriptions;
      if (prescriptions === undefined || (Array.isArray(prescriptions) && prescriptions.every(isObject))) return value as unknown as Cart;
    }
  } catch {
    // unreadable: empty below
  }
  return emptyCart();
}

function readStored(branchId: string): Cart {
  try {
    return parseCart(localStorage.getItem(cartKey(branchId)));
  } catch {
    return emptyCart();
  }
}

/** Stored while it holds a line, a customer or a prescription; otherwise the key goes. */
function writeStored(branchId: string, cart: Cart): void {
  try {
    if (cart.lines.length > 0 || cart.patient || (cart.prescriptions?.length ?? 0) > 0) {
      localStorage.setItem(cartKey(branchId), JSON.stringify(cart));
    } else {
      localStorage.removeItem(cartKey(branchId));
    }
  } catch {
    // the cart lives on in memory for as long as the page is open
  }
}

/**
 * An approval covers the cart as the manager saw it, so any change of the lines keeps the
 * discount and drops the approval. A payment attempt is for the sale as it was too: changed, it
 * is another sale and gets its own id when paid.
 */
function afterLinesChange(cart: Cart): Cart {
  const rest = withoutAttempt(cart);
  if (!rest.discount) return rest;
  return { ...rest, discount: { kind: rest.discount.kind, value: rest.discount.value } };
}

function withoutAttempt(cart: Cart): Cart {
  const { saleAttemptId: _attempt, ...rest } = cart;
  return rest;
}

/** "{packId}-{ms}", moved on by a millisecond if a line already has it (two adds in one tick). */
function freshKey(cart: Cart, packId: string, now: number): string {
  const taken = new Set(cart.lines.map((line) => line.key));
  let ms = now;
  while (taken.has(`${packId}-${ms}`)) ms += 1;
  return `${packId}-${ms}`;
}

function createCartStore(branchId: string, now: () => number): CartStore {
  let cart: Cart | null = null;
  const listeners = new Set<() => void>();
  const current = () => (cart ??= readStored(branchId));

  function replace(next: Cart): void {
    cart = next;
    writeStored(branchId, next);
    listeners.forEach((listener) => listener());
  }

  function changeLines(lines: CartLine[]): void {
    replace(afterLinesChange({ ...current(), lines }));
  }

  return {
    get: current,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    add(line) {
      const cart = current();
      const same = cart.lines.find((l) => l.packId === line.packId && !l.batch && !l.hold);
      if (same) {
        changeLines(cart.lines.map((l) => (l === same ? { ...l, qty: l.qty + 1 } : l)));
      } else {
        changeLines([...cart.lines, { ...line, key: freshKey(cart, line.packId, now()), qty: 1 }]);
      }
    },
    update(key, changes) {
      const cart = current();
      if (!cart.lines.some((l) => l.key === key)) return;
      changeLines(cart.lines.map((l) => (l.key === key ? { ...l, ...changes, key } : l)));
    },
    remove(key) {
      const cart = current();
      if (!cart.lines.some((l) => l.key === key)) return;
      changeLines(cart.lines.filter((l) => l.key !== key));
    },
    set(next) {
      replace(typeof next === "function" ? next(current()) : next);
    },
    clear() {
      replace(emptyCart());
    },
    addRx(prescription) {
      const cart = current();
      const joined = cart.prescriptions ?? [];
      if (joined.some((rx) => rx.patient.id !== prescription.patient.id)) return false;
      if (cart.patient && cart.patient.id !== prescription.patient.number) return false;
      replace({
        ...withoutAttempt(cart),
        prescriptions: [...joined.filter((rx) => rx.prescriptionId !== prescription.prescriptionId), prescription],
        patient: { id: prescription.patient.number, name: prescription.patient.name },
      });
      return true;
    },
    removeRx(prescriptionId) {
      const cart = current();
      const joined = cart.prescriptions ?? [];
      if (!joined.some((rx) => rx.prescriptionId === prescriptionId)) return;
      replace({ ...withoutAttempt(cart), prescriptions: joined.filter((rx) => rx.prescriptionId !== prescriptionId) });
    },
    addHold(line) {
      const cart = current();
      if (cart.lines.some((l) => l.hold?.id === line.hold.id)) return;
      changeLines([...cart.lines, { ...line, key: `hold-${line.hold.id}`, qty: line.qty ?? 1 }]);
    },
    restore(line) {
      const cart = current();
      if (cart.lines.some((l) => l.key === line.key)) return;
      changeLines([...cart.lines, line]);
    },
  };
}

const stores = new Map<string, CartStore>();

/** The cart of a branch for this page: read from storage the first time, then kept in memory. */
export function cartFor(branchId: string): CartStore {
  let store = stores.get(branchId);
  if (!store) {
    store = createCartStore(branchId, Date.now);
    stores.set(branchId, store);
  }
  return store;
}

/** Forgets every cart held in memory, as a new page load would. For tests. */
export function forgetCartsInMemory(): void {
  stores.clear();
}
