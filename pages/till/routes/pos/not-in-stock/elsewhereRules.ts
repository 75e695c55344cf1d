// The rules and wording of the not-in-stock dialog: which main action the cashier gets, when a
// branch can still hold an item for the customer today, how many it may hold, and where the
// hosted app's network and transfer pages are.
import { formatClock } from "../../../lib/format/time";

/** Less than this before a branch closes, it cannot hold an item for today. */
export const holdCutoffMinutes = 45;
const lagos = "Africa/Lagos";

export type MainAction = "send-to-pharmacist" | "find-in-network" | "open-network-find";

/**
 * A prescription-only medicine goes to a pharmacist: a cashier sends it, a pharmacist goes straight
 * to the network page. Everything else is looked for in the network.
 */
export function mainAction(schedule: string | undefined, isPharmacist: boolean): MainAction {
  if (schedule !== "pom") return "find-in-network";
  return isPharmacist ? "open-network-find" : "send-to-pharmacist";
}

export const mainActionLabel = (action: MainAction) => (action === "send-to-pharmacist" ? "Send to Pharmacist" : "Find in Network");

const minutesOf = (clock: string) => {
  const [hours, minutes] = clock.split(":").map(Number);
  return (hours ?? 0) * 60 + (minutes ?? 0);
};

/**
 * Minutes from `now` (on the Lagos clock) until the branch closes; negative once it has closed
 * for the day. Hours are "HH:MM"; a closing before the opening is after midnight.
 */
export function minutesToClose(opensAt: string, closesAt: string, now: Date): number {
  const time = minutesOf(formatClock(now, lagos));
  const opens = minutesOf(opensAt);
  const closes = minutesOf(closesAt);
  if (closes > opens) return closes - time;
  // Open over midnight: before the closing it is still the evening's opening.
  return time >= opens ? closes + 24 * 60 - time : closes - time;
}

export const tooSoonToHold = (opensAt: string, closesAt: string, now: Date) => minutesToClose(opensAt, closesAt, now) < holdCutoffMinutes;

/** The most a branch may hold, by how much it has: 10 for "1_10", 50 for "11_50", else 1000. */
export function holdCap(bucket: string): number {
  if (bucket === "1_10") return 10;
  if (bucket === "11_50") return 50;
  return 1000;
}

/** A whole quantity from 1 to the cap, or null. */
export function readHoldQty(text: string, cap: number): number | null {
  if (!/^\d+$/.test(text.trim())) return null;
  const qty = Number(text.trim());
  return qty >= 1 && qty <= cap ? qty : null;
}

/** Only what a phone number is written with stays in the field. */
export const keepPhoneText = (text: string) => text.replace(/[^\d+ ]/g, "").slice(0, 20);

export function networkFindPath(productId: string, qty: number, patientId?: string): string {
  const query = new URLSearchParams({ product: productId, qty: String(qty), source: "sale_line" });
  if (patientId) query.set("patient", patientId);
  return `/network/find?${query}`;
}

export function transferPath(productId: string, qty: number, fromBranchId: string): string {
  return `/transfers/new?${new URLSearchParams({ product: productId, qty: String(qty), from: fromBranchId, back: "pos" })}`;
}

/** A telephone address for the Call link: the digits and a leading plus only. */
export const telHref = (phone: string) => `tel:${phone.replace(/[^\d+]/g, "")}`;

export const sentTitle = (pharmacist: string | undefined) => `Sent to ${pharmacist?.trim() || "the pharmacists"}`;
export const queuedBody = (name: string, qty: number) => `${name} × ${qty} is in the Prescriptions queue.`;
export const heldTitle = (name: string, branch: string, number: string) => `${name} held at ${branch} for the customer (${number})`;
export const cdTitle = (name: string) => `${name} cannot be referred through the network`;
export const cdBody = "Controlled drugs never go through the network. The patient needs a prescription dispensed here with a witness.";
export const offlineText = "No connection: other branches and the network show when back online.";
export const cancelNote = "Cancel keeps it on the sale as out of stock, not in the total.";

/** "Undo · 1:59": the time left, rounded up to the second. */
export function undoLabel(msLeft: number): string {
  const seconds = Math.max(0, Math.ceil(msLeft / 1000));
  return `Undo · ${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}
