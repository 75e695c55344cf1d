// The Argon2 build this page's PIN checks use: the reference SIMD build where the engine runs
// 128-bit SIMD WebAssembly, hash-wasm's scalar build elsewhere (argon2.ts). The SIMD module is
// built into this script (`?inline`), so loading it needs no fetch.
import referenceSimdWasm from "@phi-ag/argon2/argon2.wasm?inline";
import { markTiming } from "../timing/timing";
import { referenceArgon2, scalarArgon2, type Argon2Engine } from "./argon2";

function decodeDataUrl(url: string): Uint8Array<ArrayBuffer> {
  return Uint8Array.from(atob(url.slice(url.indexOf(",") + 1)), (char) => char.charCodeAt(0));
}

/** The reference SIMD build, or null where the engine does not take 128-bit SIMD WebAssembly. */
export function simdArgon2(): Promise<Argon2Engine | null> {
  return referenceArgon2(decodeDataUrl(referenceSimdWasm));
}

let chosen: Promise<Argon2Engine> | null = null;

/**
 * The engine this page uses, made once and kept (with its memory) for every later check. Its
 * name is noted as a timing mark ("quorvia:argon2-simd" or "quorvia:argon2-scalar").
 */
export function argon2Engine(): Promise<Argon2Engine> {
  chosen ??= simdArgon2()
    .then((simd) => simd ?? scalarArgon2)
    .catch(() => scalarArgon2)
    .then((engine) => {
      markTiming(`quorvia:argon2-${engine.name}`);
      return engine;
    });
  return chosen;
}
