// Signing in without a connection: people whose offline credential was issued for this till
// and has not expired, and the check of their PIN against the credential's verifier. The
// session used is the person's last online session, as cached on this PC.
import type { OfflineCredential, Session } from "../api/types";
import { deviceRecord } from "../device/deviceRecord";
import { offlineCache } from "../offline/offlineCache";
import { pinAttempts, waitLeft } from "../pin/pinAttempts";
import { verifyPin } from "../pin/verifyPin";

export interface OfflinePerson {
  session: Session;
  credential: OfflineCredential;
}

function isCurrent(credential: OfflineCredential, tillId: string, now: number): boolean {
  const expiresAt = Date.parse(credential.expiresAt);
  return tillId !== "" && credential.claims?.dev === tillId && !Number.isNaN(expiresAt) && expiresAt >= now;
}

/** The people who can sign in offline on this till, sorted by name. */
export async function offlinePeople(): Promise<OfflinePerson[]> {
  // The offline till's origin starts with empty local storage: fetch the record from the shell.
  await deviceRecord.load();
  const { tillId } = deviceRecord.current();
  const now = Date.now();
  const credentials = (await offlineCache.credential.all()).filter((credential) => isCurrent(credential, tillId, now));
  const people = await Promise.all(
    credentials.map(async (credential): Promise<OfflinePerson | null> => {
      const userId = credential.claims.sub;
      if (typeof userId !== "string" || userId === "") return null;
      const session = await offlineCache.session.get(userId);
      return session?.branch ? { session, credential } : null;
    }),
  );
  return people
    .filter((person): person is OfflinePerson => person !== null)
    .sort((a, b) => a.session.user.name.localeCompare(b.session.user.name));
}

const todayUtc = () => new Date().toISOString().slice(0, 10);

/**
 * The session to use when `pin` is right, or nothing. Every wrong PIN is counted for the person
 * on this PC, and while their wait lasts no PIN is checked at all (see pinAttempts.ts).
 */
export async function signInOffline(person: OfflinePerson, pin: string): Promise<Session | undefined> {
  const userId = person.session.user.id;
  if (waitLeft(await pinAttempts.read(userId)) > 0) return undefined;
  if (!(await verifyPin(pin, person.credential.claims.pin))) {
    await pinAttempts.failed(userId);
    return undefined;
  }
  await pinAttempts.succeeded(userId);
  const { licenceValidTo } = person.credential.claims;
  // A pharmacist whose licence has lapsed is not on duty, whatever the cached session said.
  const onDuty = typeof licenceValidTo === "string" ? person.session.onDuty && licenceValidTo >= todayUtc() : person.session.onDuty;
  return { ...(JSON.parse(JSON.stringify(person.session)) as Session), needsStepUp: true, onDuty };
}
