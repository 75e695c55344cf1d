import { afterEach, describe, expect, it, vi } from "vitest";
import { scalarArgon2, type Argon2Engine, type Argon2Input } from "./argon2";
import { simdArgon2 } from "./argon2Engine";
import { parseVerifier } from "./verifyPin";

// Verifiers made natively by libsodium (crypto_pwhash_str_alg, and crypto_pwhash for the raw ones
// with a short hash and a memory size that is not a multiple of 4 blocks): known answers from an
// implementation the pages do not use.
const libsodiumVerifiers: [pin: string, verifier: string][] = [
  ["4821", "$argon2id$v=19$m=19456,t=2,p=1$BpzmSairyLK+Dv2916bPAA$rAjiwwKdPMqPAgE8jpEdao1yPgGLjl1JjEmsyNnfHlk"],
  ["0042", "$argon2id$v=19$m=64,t=1,p=1$JtZCTVes0xC1iBB09myW7w$i3825J22/trp26tSyuyq9ecT+N9XeKK1KfAQDmAffCc"],
  ["1234", "$argon2i$v=19$m=32,t=3,p=1$x8l+xisdhKzXo7CfRwahGQ$GwKaz/ab49Ogi7EX9zWQoi0hDWb9JCnXlDBm9c379EA"],
  ["7305", "$argon2id$v=19$m=37,t=1,p=1$A7yVrEFOtYJsv7R5ShHXhg$AfWkh6Wr59iFlLTV2mzfqQ"],
  ["2580", "$argon2i$v=19$m=50,t=3,p=1$D3rIzhpoz3DLffjKHjpg9Q$pmsTD6E0Zcf9N+F658SFaOft+l4"],
];

const base64 = (bytes: Uint8Array) => btoa(String.fromCharCode(...bytes)).replace(/=+$/, "");
const text = (value: string) => new TextEncoder().encode(value);

async function engines(): Promise<Argon2Engine[]> {
  const simd = await simdArgon2();
  if (!simd) throw new Error("this engine runs no SIMD WebAssembly");
  return [simd, scalarArgon2];
}

const input = (overrides: Partial<Argon2Input>): Argon2Input => ({
  type: "id",
  password: text("1234"),
  salt: text("salt-of-16-bytes"),
  memorySize: 64,
  iterations: 1,
  parallelism: 1,
  hashLength: 32,
  ...overrides,
});

describe("Argon2 in the page, SIMD and scalar builds", () => {
  afterEach(() => vi.restoreAllMocks());

  it.each(libsodiumVerifiers)("PIN %s gives libsodium's hash of %s", async (pin, verifier) => {
    const parsed = parseVerifier(verifier)!;
    for (const engine of await engines()) {
      const hash = await engine.hash({ ...parsed, password: text(pin) });
      expect(base64(hash), engine.name).toBe(parsed.hash);
    }
  });

  it.each<[string, Partial<Argon2Input>]>([
    ["argon2d", { type: "d" }],
    ["argon2i over two lanes", { type: "i", parallelism: 2, memorySize: 32 }],
    ["argon2id over three lanes, memory not a multiple of 4 × lanes", { parallelism: 3, memorySize: 50, iterations: 2 }],
    ["a 4-byte hash", { hashLength: 4 }],
    ["a 100-byte hash (longer than one BLAKE2b output)", { hashLength: 100, type: "d" }],
    ["a PIN that is not ASCII", { password: text("١٢٣٤"), type: "i" }],
  ])("both builds give the same hash: %s", async (_name, overrides) => {
    const [simd, scalar] = await engines();
    const expected = await scalar!.hash(input(overrides));
    expect(expected).toHaveLength(input(overrides).hashLength);
    expect(await simd!.hash(input(overrides))).toEqual(expected);
  });

  it.each<[string, Partial<Argon2Input>]>([
    ["memory below 8 blocks a lane", { parallelism: 2, memorySize: 15 }],
    ["no passes", { iterations: 0 }],
    ["a hash shorter than 4 bytes", { hashLength: 3 }],
    ["a salt shorter than 8 bytes", { salt: text("short") }],
    ["memory beyond 32 bits", { memorySize: 2 ** 32 + 8 }],
    ["passes beyond 32 bits", { iterations: 2 ** 32 + 1 }],
  ])("both builds refuse %s", async (_name, overrides) => {
    for (const engine of await engines()) await expect(engine.hash(input(overrides)), engine.name).rejects.toThrow();
  });

  it("the SIMD build is passed over where the engine does not validate it", async () => {
    vi.spyOn(WebAssembly, "validate").mockReturnValue(false);
    expect(await simdArgon2()).toBeNull();
  });

  it("keeps no copy of the PIN in the SIMD build's memory", async () => {
    let memory: WebAssembly.Memory | undefined;
    const instantiate = WebAssembly.instantiate.bind(WebAssembly) as (bytes: Uint8Array) => Promise<WebAssembly.WebAssemblyInstantiatedSource>;
    vi.spyOn(WebAssembly, "instantiate").mockImplementation((async (bytes: Uint8Array) => {
      const made = await instantiate(bytes);
      memory = made.instance.exports.memory as WebAssembly.Memory;
      return made;
    }) as typeof WebAssembly.instantiate);
    const simd = (await simdArgon2())!;
    const pin = text("pin-that-stands-out-9731");
    await simd.hash(input({ password: pin }));
    expect(Buffer.from(memory!.buffer).indexOf(pin)).toBe(-1);
  });
});
