// Which batches the cashier may choose for a line, which one the till would take, and when a
// different one may be used: a batch other than the suggested one needs a reason, which is logged
// with the sale.
import type { BatchInStock } from "../../../lib/api/types";
import type { ChosenBatch } from "../../../lib/cart";
import type { PackPicks } from "../../../lib/products";
import { noExpiry } from "../saleTexts";

export const longerExpiryReason = "Customer asked for a longer expiry";
export const damagedReason = "Earliest batch damaged or not on the shelf";
export const otherReason = "Other (specify)";
export const batchReasons = [longerExpiryReason, damagedReason, otherReason] as const;
export type ReasonChoice = (typeof batchReasons)[number];

/** Batches that can give at least one pack of the line, in the back end's order (earliest expiry first). */
export function offeredBatches(batches: BatchInStock[], packUnits: number): BatchInStock[] {
  return batches.filter((batch) => batch.state === "available" && batch.qty >= packUnits);
}

/** The batch the till takes by itself: the first one picked for the pack, else the earliest offered. */
export function suggestedBatchId(offered: BatchInStock[], picks: PackPicks | undefined): string | undefined {
  return picks?.picks[0]?.batchId ?? offered[0]?.batchId;
}

/** The reason logged: the chosen wording, or what the cashier typed for "Other". */
export function reasonText(choice: ReasonChoice | null, typed: string): string {
  if (choice === null) return "";
  return choice === otherReason ? typed.trim() : choice;
}

/** A batch other than the suggested one, with a reason of at least 3 characters. */
export function canUseBatch(selectedId: string | undefined, suggestedId: string | undefined, reason: string): boolean {
  return selectedId !== undefined && selectedId !== suggestedId && reason.trim().length >= 3;
}

/** The reason choice and typed text that a chosen batch's stored reason stands for. */
export function reasonFromStored(reason: string | undefined): { choice: ReasonChoice | null; typed: string } {
  if (!reason) return { choice: null, typed: "" };
  if (reason === longerExpiryReason || reason === damagedReason) return { choice: reason, typed: "" };
  return { choice: otherReason, typed: reason };
}

export function chosenBatch(batch: BatchInStock, reason: string): ChosenBatch {
  return { batchId: batch.batchId, batchNumber: batch.batchNumber, expiresOn: batch.expiresOn, locationId: batch.locationId, reason };
}

const expiryFormat = new Intl.DateTimeFormat("en-GB", { day: "numeric", month: "short", year: "numeric", timeZone: "UTC" });

/** "31 Jan 2026", or "No expiry". */
export function expiryText(expiresOn: string): string {
  if (expiresOn === noExpiry) return "No expiry";
  const date = new Date(`${expiresOn}T00:00:00Z`);
  return Number.isNaN(date.getTime()) ? expiresOn : expiryFormat.format(date);
}

/** Whole packs of the line that the batch holds. */
export const packsOnHand = (batch: BatchInStock, packUnits: number) => Math.floor(batch.qty / Math.max(packUnits, 1));
