// Checks a PIN against an Argon2 verifier in the standard encoded form
// ("$argon2id$v=19$m=…,t=…,p=…$salt$hash", salt and hash in unpadded base64). The parameters are
// read from the verifier, so the back end can change them without a new till build. Every
// failure, of parsing or of computing, answers false: a bad verifier is just a wrong PIN.
import { measureSince } from "../timing/timing";
import type { Argon2Type } from "./argon2";
import { argon2Engine } from "./argon2Engine";

const argon2Types: readonly string[] = ["i", "d", "id"] satisfies Argon2Type[];

/** The only Argon2 version the till accepts (0x13). */
export const argon2Version = 19;

export interface Argon2Verifier {
  type: Argon2Type;
  version: number;
  memorySize: number;
  iterations: number;
  parallelism: number;
  salt: Uint8Array;
  /** The stored hash exactly as written in the verifier. */
  hash: string;
  hashLength: number;
}

const unpaddedBase64 = /^[A-Za-z0-9+/]+$/;

function decodeBase64(text: string): Uint8Array | null {
  if (!unpaddedBase64.test(text) || text.length % 4 === 1) return null;
  try {
    return Uint8Array.from(atob(text + "=".repeat((4 - (text.length % 4)) % 4)), (char) => char.charCodeAt(0));
  } catch {
    return null;
  }
}

function encodeBase64(bytes: Uint8Array): string {
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/=+$/, "");
}

const positiveInteger = (text: string | undefined) => (text !== undefined && /^[1-9][0-9]{0,9}$/.test(text) ? Number(text) : null);

/** The parts of an encoded verifier, or null when it is not one. */
export function parseVerifier(encoded: string): Argon2Verifier | null {
  const parts = encoded.split("$");
  // "", "argon2id", "v=19", "m=…,t=…,p=…", salt, hash
  if (parts.length !== 6 || parts[0] !== "") return null;
  const [, name, versionPart, parameterPart, saltText, hashText] = parts as [string, string, string, string, string, string];
  const type = name.replace(/^argon2/, "");
  if (!name.startsWith("argon2") || !argon2Types.includes(type)) return null;
  const version = positiveInteger(/^v=(\d+)$/.exec(versionPart)?.[1]);
  const parameters = new Map(parameterPart.split(",").map((pair) => pair.split("=") as [string, string]));
  const memorySize = positiveInteger(parameters.get("m"));
  const iterations = positiveInteger(parameters.get("t"));
  const parallelism = positiveInteger(parameters.get("p"));
  const salt = decodeBase64(saltText);
  const hash = decodeBase64(hashText);
  if (version === null || memorySize === null || iterations === null || parallelism === null || !salt || !hash) return null;
  return {
    type: type as Argon2Verifier["type"],
    version,
    memorySize,
    iterations,
    parallelism,
    salt,
    hash: hashText,
    hashLength: hash.length,
  };
}

let prepared: Promise<unknown> | null = null;

/**
 * Compiles and starts the Argon2 WebAssembly once per page, so that the first PIN typed does not
 * also wait for that. Call it when a PIN pad shows. The warm-up hash (4 MiB, one pass, ~50 ms) is
 * big enough for the engine to compile the block filling in its optimising tier before the first
 * PIN arrives: in the program's WebKit the first check of a page took ~110 ms after it, ~185 ms
 * after a warm-up of the smallest size.
 */
export function prepareArgon2(): void {
  prepared ??= argon2Engine()
    .then((engine) =>
      engine.hash({ type: "id", password: new Uint8Array(4), salt: new Uint8Array(8), memorySize: 4096, iterations: 1, parallelism: 1, hashLength: 4 }),
    )
    .catch(() => undefined);
}

/** Whether `pin` matches the verifier. Never throws. */
export async function verifyPin(pin: string, encoded: unknown): Promise<boolean> {
  if (typeof encoded !== "string") return false;
  const verifier = parseVerifier(encoded);
  if (!verifier || verifier.version !== argon2Version) return false;
  const start = performance.now();
  try {
    const engine = await argon2Engine();
    const computed = await engine.hash({
      type: verifier.type,
      password: new TextEncoder().encode(pin),
      salt: verifier.salt,
      memorySize: verifier.memorySize,
      iterations: verifier.iterations,
      parallelism: verifier.parallelism,
      hashLength: verifier.hashLength,
    });
    return encodeBase64(computed) === verifier.hash;
  } catch {
    return false;
  } finally {
    measureSince("quorvia:pin-check", start);
  }
}
