// Offline credentials and cached sessions as the hosted app leaves them on a till, with a real
// Argon2 verifier of the PIN (small parameters, so that tests stay quick; the till reads the
// parameters from the verifier, as it does for the back end's).
import { argon2id } from "hash-wasm";
import type { OfflineCredential, Session } from "../api/types";
import type { FakeShell } from "./fakeShell";
import { makeSession } from "./fixtures";

/** The till of `tillToken` in fixtures.ts. */
export const fixtureTillId = "till-02";

const fixedSalt = new TextEncoder().encode("till-salt-0001");

export async function pinVerifier(pin: string, salt: Uint8Array = fixedSalt): Promise<string> {
  return argon2id({ password: pin, salt, iterations: 1, parallelism: 1, memorySize: 8, hashLength: 32, outputType: "encoded" });
}

const base64url = (text: string) =>
  btoa(String.fromCharCode(...new TextEncoder().encode(text)))
    .replace(/\+/g, "-")
    .replace(/\//g, "_")
    .replace(/=+$/, "");

export interface PersonOptions {
  userId: string;
  name: string;
  initials?: string;
  roleLabel?: string;
  pin?: string;
  /** Defaults to this fixture's till. */
  tillId?: string;
  /** Defaults to a day from now. */
  expiresAt?: string;
  licenceValidTo?: string;
  /** A verifier to store instead of one made from `pin`. */
  verifier?: string;
  onDuty?: boolean;
  /** The cached session's branch; null for a session without one. */
  branchId?: string | null;
}

export async function makeOfflinePerson(options: PersonOptions): Promise<{ session: Session; credential: OfflineCredential }> {
  const base = makeSession({ userId: options.userId, branchId: options.branchId });
  const session: Session = {
    ...base,
    user: { ...base.user, name: options.name, initials: options.initials ?? options.name.slice(0, 2).toUpperCase(), roleLabel: options.roleLabel ?? "Cashier" },
    onDuty: options.onDuty ?? false,
  };
  const claims: Record<string, unknown> = {
    dev: options.tillId ?? fixtureTillId,
    sub: options.userId,
    pin: options.verifier ?? (await pinVerifier(options.pin ?? "1234")),
  };
  if (options.licenceValidTo) claims.licenceValidTo = options.licenceValidTo;
  const credential: OfflineCredential = {
    credential: `${base64url('{"alg":"EdDSA"}')}.${base64url(JSON.stringify(claims))}.c2lnbmF0dXJl`,
    expiresAt: options.expiresAt ?? new Date(Date.now() + 86_400_000).toISOString(),
    claims: claims as OfflineCredential["claims"],
  };
  return { session, credential };
}

/** Puts the person's credential and session into the fake shell's "cache" store. */
export async function cachePerson(shell: FakeShell, options: PersonOptions) {
  const person = await makeOfflinePerson(options);
  shell.stores.cache.set(`credential:${options.userId}`, person.credential);
  shell.stores.cache.set(`session:${options.userId}`, person.session);
  return person;
}
