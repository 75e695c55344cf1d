// The records of the sale in progress. Amounts are integer kobo in members ending in `Kobo`.
import type { PrescriptionToPay } from "../api/types.ts";

export type Schedule = "otc" | "pom" | "cd";

/** A batch the cashier chose instead of the earliest-expiring one. */
export interface ChosenBatch {
  batchId: string;
  batchNumber: string;
  expiresOn: string;
  locationId: string;
  reason: string;
}

/** An item another branch holds for this customer (online only). */
export interface HeldItem {
  id: string;
  number: string;
  fromBranchName: string;
  batches: Array<{ batchId: string; locationId: string; packs: number }>;
}

export interface CartLine {
  /**
   * Unique within the cart: "{packId}-{ms}" for an added line, "hold-{holdId}" for a held item,
   * "{packId}-{ms}-{index}" for a line of a resumed held sale.
   */
  key: string;
  productId: string;
  packId: string;
  /** "{genericName} {strength} {form in lower case}", trimmed. */
  name: string;
  /** The product's brand, shown beside the pack: one medicine's lines at different prices differ by it. */
  brand?: string;
  packName: string;
  packUnits: number;
  unitPriceKobo: number;
  /** Number of packs, at least 1. */
  qty: number;
  department: string;
  /** Set on unavailable lines only. */
  schedule?: Schedule;
  /** Not in stock here: listed apart and counted in no total. */
  unavailable?: boolean;
  /** On unavailable lines: "{bucketLabel} at {branch}" or "none at your branches". */
  elsewhere?: string;
  /** Quick-added at the till and not yet completed. */
  detailsToFinish?: boolean;
  batch?: ChosenBatch;
  hold?: HeldItem;
}

/** What the sale screen gives `add`: the cart picks the key and the quantity. */
export type NewCartLine = Omit<CartLine, "key" | "qty">;

/** What `addHold` takes: the cart keys it by its hold. */
export type HeldCartLine = Omit<CartLine, "key" | "qty" | "hold"> & { hold: HeldItem; qty?: number };

export interface Discount {
  kind: "percent" | "amount";
  /** The percentage as entered for "percent"; kobo for "amount". */
  value: number;
  /** Present only while a manager's approval still covers the cart. */
  approvalToken?: string;
  /** The approving manager's name. */
  approvedBy?: string;
}

export interface CartPatient {
  /** The patient number that staff see. */
  id: string;
  name: string;
}

/** Prescriptions to pay join the cart exactly as the back end lists them. */
export type { PrescriptionLine, PrescriptionToPay } from "../api/types.ts";

export interface CollectOrder {
  id: string;
  number: string;
}

export interface Cart {
  lines: CartLine[];
  discount?: Discount;
  patient?: CartPatient;
  prescriptions?: PrescriptionToPay[];
  collects?: CollectOrder[];
  /**
   * The id of the payment attempt for this cart, made when payment is first taken and kept until
   * the sale is recorded: the back end knows a sale sent twice (a lost answer, a reload, a
   * restart) by it, online and from the offline queue alike.
   */
  saleAttemptId?: string;
}

/** A cart with nothing in it. */
export const emptyCart = (): Cart => ({ lines: [] });
