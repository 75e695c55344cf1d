// Prescription-only medicines may leave a branch only while a pharmacist is on duty there, and
// controlled drugs never leave over the counter. These rules decide what the counter may sell
// and when the duty notices show.
import type { Session } from "../api/types";
import type { Schedule } from "../cart";

export const pharmacistRoles: readonly string[] = ["pharmacist", "superintendent", "hospital_pharmacist"];

/** Branch kinds with no dispensing of their own, where the duty notices never show. */
export const branchKindsWithoutDuty: readonly string[] = ["platform", "warehouse"];

export interface PcnLicence {
  number: string;
  /** YYYY-MM-DD, the last day it is valid. */
  validTo: string;
}

const nameOnDuty = (session: Session | null): string => {
  const name = session?.branch?.pharmacistOnDuty;
  return typeof name === "string" ? name.trim() : "";
};

/** Someone is on duty for selling: this person, or the branch's named pharmacist. */
export function pharmacistOnDuty(session: Session | null): boolean {
  return session?.onDuty === true || nameOnDuty(session) !== "";
}

/** The lock notices apply: branch staff at a dispensing branch where nobody is named on duty. */
export function dutyShows(session: Session | null): boolean {
  if (!session || session.platform || !session.branch) return false;
  if (branchKindsWithoutDuty.includes(session.branch.kind)) return false;
  return nameOnDuty(session) === "";
}

/** This person may sign on: a pharmacist role, working at (not only viewing) the branch. */
export function canSignOnDuty(session: Session | null): boolean {
  return Boolean(session && pharmacistRoles.includes(session.user.role) && session.viewingOnly !== true);
}

/**
 * Why the counter may not sell a product of this schedule: "needs_prescription" for controlled
 * drugs (always), "no_pharmacist" for prescription-only medicines while nobody is on duty, else
 * null. Offline the session cannot change, so a lock holds until the connection returns.
 */
export type CounterLock = "needs_prescription" | "no_pharmacist" | null;

export function counterLock(schedule: Schedule | string | undefined, session: Session | null): CounterLock {
  if (schedule === "cd") return "needs_prescription";
  if (schedule === "pom" && !pharmacistOnDuty(session)) return "no_pharmacist";
  return null;
}

/** The person's PCN licence as the session carries it, when on record. */
export function licenceOf(session: Session | null): PcnLicence | null {
  const licence = (session?.user as { pcnLicence?: unknown } | undefined)?.pcnLicence as Partial<PcnLicence> | undefined;
  return licence && typeof licence.number === "string" && typeof licence.validTo === "string"
    ? { number: licence.number, validTo: licence.validTo }
    : null;
}

/** Today's date (YYYY-MM-DD) in Lagos, where the licences are issued and the branches are. */
export function todayInLagos(now: Date = new Date()): string {
  return new Intl.DateTimeFormat("en-CA", { timeZone: "Africa/Lagos", year: "numeric", month: "2-digit", day: "2-digit" }).format(now);
}

/** A licence has expired once its last valid day is behind us. */
export function licenceExpired(licence: PcnLicence, now: Date = new Date()): boolean {
  return licence.validTo < todayInLagos(now);
}

const months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** "2027-04-30" → "Apr 2027". */
export function monthAndYear(date: string): string {
  const [year, month] = date.split("-");
  return `${months[Number(month) - 1] ?? ""} ${year}`.trim();
}
