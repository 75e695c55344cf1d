// Password and PIN checks. Passwords are kept as scrypt hashes; PINs as Argon2id verifiers in the
// standard encoded form, the same text that goes into offline credentials so the till can check a
// PIN without the back end.
import { randomBytes, scrypt as scryptCallback, timingSafeEqual } from "node:crypto";
import { promisify } from "node:util";
import { argon2Verify, argon2id } from "hash-wasm";

const scrypt = promisify(scryptCallback) as (password: string, salt: Buffer, keylen: number) => Promise<Buffer>;

export async function hashPassword(password: string): Promise<string> {
  const salt = randomBytes(16);
  const hash = await scrypt(password, salt, 32);
  return `scrypt$${salt.toString("base64")}$${hash.toString("base64")}`;
}

export async function verifyPassword(password: string, stored: string): Promise<boolean> {
  const [kind, salt, hash] = stored.split("$");
  if (kind !== "scrypt" || !salt || !hash) return false;
  const expected = Buffer.from(hash, "base64");
  const actual = await scrypt(password, Buffer.from(salt, "base64"), expected.length);
  return timingSafeEqual(actual, expected);
}

/** Argon2id, version 19, m=19456 KiB, t=2, p=1: the usual interactive-login parameters. */
export function makePinVerifier(pin: string): Promise<string> {
  return argon2id({
    password: pin,
    salt: randomBytes(16),
    parallelism: 1,
    iterations: 2,
    memorySize: 19456,
    hashLength: 32,
    outputType: "encoded",
  });
}

export async function verifyPin(pin: string, verifier: string): Promise<boolean> {
  try {
    return await argon2Verify({ password: pin, hash: verifier });
  } catch {
    return false;
  }
}
