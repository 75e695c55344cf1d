// How prescriptions to pay read at the counter: in the list of those waiting and as lines of the sale.
import type { PrescriptionToPay } from "../../../lib/cart";
import { packLabel } from "../../../lib/cart";
import { formatClock } from "../../../lib/format/time";
import { formatNaira } from "../../../lib/money/money";

export const rxTexts = {
  title: "Prescriptions to Pay",
  note: "Signed off by the pharmacist: identity checked and counselled. They join the sale exactly as prepared.",
  empty: "No prescriptions awaiting payment.",
  inThisSale: "In this sale",
  otherPatient: "another patient’s prescription is paid in a separate sale",
  setByPharmacist: "set by pharmacist",
};

/** "RX-IG-3051 · Ada Obi": a prescription as the cashier asks for it. */
export const rxHeading = (rx: PrescriptionToPay) => `${rx.number} · ${rx.patient.name}`;

/** "Amoxicillin 500mg capsule × 1, Metformin 500mg tablet × 2 · ₦4,300" */
export const rxContents = (rx: PrescriptionToPay) =>
  `${rx.lines.map((line) => `${line.name} × ${line.packs}`).join(", ")} · ${formatNaira(rx.totalKobo)}`;

export const signedOffText = (rx: PrescriptionToPay) => `Signed off by ${rx.signOff.by.name} at ${formatClock(new Date(rx.signOff.at))}`;

/** The refusal's title when the sale already belongs to another patient. */
export const otherPatientTitle = (rx: PrescriptionToPay) => `${rx.number} is for ${rx.patient.name}`;

/**
 * The pharmacist who checked a prescription, as a sale line names them: without "Dr" or "Pharm."
 * and, for a name of several words, the first as an initial ("Pharm. Adebayo Ogunleye" → "A. Ogunleye").
 */
export function checkerName(name: string): string {
  const words = name.trim().replace(/^(Dr\.?|Pharm\.)\s+/, "").split(/\s+/);
  if (words.length < 2) return words.join(" ");
  return `${words[0]![0]}. ${words.slice(1).join(" ")}`;
}

/** "RX-IG-3051 · checked by A. Ogunleye at 09:20" */
export const checkedText = (rx: PrescriptionToPay) =>
  `${rx.number} · checked by ${checkerName(rx.checkedBy.name)} at ${formatClock(new Date(rx.checkedAt))}`;

/** "Strip of 10 · batch AM-2207" */
export const rxPackText = (line: PrescriptionToPay["lines"][number]) => `${packLabel(line)} · batch ${line.batchNumber}`;
