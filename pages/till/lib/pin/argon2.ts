// The two Argon2 (RFC 9106) builds the PIN check can run in the page: the reference C library's
// 128-bit SIMD WebAssembly build (the @phi-ag/argon2 package), about twice as fast, and
// hash-wasm's scalar build for engines without SIMD. Both compute all three types with any
// parameters the standard allows, and both throw on parameters it refuses. argon2Engine.ts
// chooses between them; this file loads no WebAssembly by itself, so Node.js tools can use it.

export type Argon2Type = "i" | "d" | "id";

export interface Argon2Input {
  type: Argon2Type;
  password: Uint8Array;
  salt: Uint8Array;
  /** KiB */
  memorySize: number;
  iterations: number;
  parallelism: number;
  hashLength: number;
}

export interface Argon2Engine {
  /** "simd" or "scalar", for the timings and the tests. */
  readonly name: string;
  hash(input: Argon2Input): Promise<Uint8Array>;
}

/** The largest value of every parameter: each is written into the hash's input as 32 bits. */
const maxParameter = 0xffff_ffff;
const version13 = 0x13;
const referenceTypeCode: Record<Argon2Type, number> = { d: 0, i: 1, id: 2 };

function checkParameters({ memorySize, iterations, parallelism, hashLength }: Argon2Input): void {
  for (const value of [memorySize, iterations, parallelism, hashLength]) {
    if (!Number.isInteger(value) || value < 1 || value > maxParameter) throw new RangeError(`Argon2 parameter out of range: ${value}`);
  }
}

/** The calls the reference library's WebAssembly build exports (its C interface, argon2.h). */
interface ReferenceExports {
  memory: WebAssembly.Memory;
  _initialize(): void;
  malloc(size: number): number;
  free(at: number): void;
  argon2_hash(
    iterations: number,
    memorySize: number,
    parallelism: number,
    password: number,
    passwordLength: number,
    salt: number,
    saltLength: number,
    hash: number,
    hashLength: number,
    encoded: number,
    encodedLength: number,
    type: number,
    version: number,
  ): number;
}

/**
 * One instance of the reference SIMD build, kept for the page: its memory (about the size of the
 * largest hash so far) stays allocated between checks, so later checks do not grow it again.
 */
function referenceEngine(exports: ReferenceExports): Argon2Engine {
  exports._initialize();
  const hashNow = (input: Argon2Input): Uint8Array => {
    checkParameters(input);
    const { password, salt, hashLength } = input;
    const size = password.length + salt.length + hashLength;
    const at = exports.malloc(size);
    if (at === 0) throw new Error("Argon2: out of memory");
    const saltAt = at + password.length;
    const hashAt = saltAt + salt.length;
    try {
      const heap = new Uint8Array(exports.memory.buffer);
      heap.set(password, at);
      heap.set(salt, saltAt);
      const status = exports.argon2_hash(
        input.iterations,
        input.memorySize,
        input.parallelism,
        at,
        password.length,
        saltAt,
        salt.length,
        hashAt,
        hashLength,
        0,
        0,
        referenceTypeCode[input.type],
        version13,
      );
      if (status !== 0) throw new Error(`Argon2 refused the parameters (${status})`);
      // The call may have grown the memory, which replaces its buffer.
      return new Uint8Array(exports.memory.buffer).slice(hashAt, hashAt + hashLength);
    } finally {
      // The PIN must not stay readable in the kept memory; the library wipes its own blocks.
      new Uint8Array(exports.memory.buffer).fill(0, at, at + size);
      exports.free(at);
    }
  };
  return { name: "simd", hash: async (input) => hashNow(input) };
}

/**
 * The reference SIMD build from its WebAssembly module's bytes, or null where the engine does not
 * take 128-bit SIMD WebAssembly.
 */
export async function referenceArgon2(bytes: Uint8Array<ArrayBuffer>): Promise<Argon2Engine | null> {
  if (!WebAssembly.validate(bytes)) return null;
  const { instance } = await WebAssembly.instantiate(bytes);
  return referenceEngine(instance.exports as unknown as ReferenceExports);
}

/** hash-wasm's scalar build, loaded only where SIMD is missing. */
export const scalarArgon2: Argon2Engine = {
  name: "scalar",
  async hash(input) {
    checkParameters(input);
    // Named here so that the build keeps only hash-wasm's Argon2 in the chunk it loads.
    const { argon2i, argon2d, argon2id } = await import("hash-wasm");
    const compute = { i: argon2i, d: argon2d, id: argon2id }[input.type];
    const { password, salt, memorySize, iterations, parallelism, hashLength } = input;
    return compute({ password, salt, memorySize, iterations, parallelism, hashLength, outputType: "binary" });
  },
};
