// The offline PIN check's Argon2id with the pages' two WebAssembly builds, as verifyPin calls them,
// in Node.js's engine, taking turns: the reference library's SIMD build (what the pages use where
// the engine runs SIMD) and hash-wasm's scalar build (the fallback). Run by bench/pin/run.sh.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { performance } from "node:perf_hooks";
import { referenceArgon2, scalarArgon2, type Argon2Engine } from "../../pages/till/lib/pin/argon2.ts";

const runs = Number(process.argv[2] ?? 15);
const wasmPath = createRequire(import.meta.url).resolve("@phi-ag/argon2/argon2.wasm");
const simd = await referenceArgon2(new Uint8Array(readFileSync(wasmPath)));
if (!simd) throw new Error("Node.js does not run SIMD WebAssembly here");
const engines: Argon2Engine[] = [simd, scalarArgon2];

const input = {
  type: "id" as const,
  password: new TextEncoder().encode("4821"),
  salt: Uint8Array.from({ length: 16 }, (_, at) => at + 1),
  memorySize: 19456,
  iterations: 2,
  parallelism: 1,
  hashLength: 32,
};
const times = new Map<Argon2Engine, number[]>(engines.map((engine) => [engine, []]));
for (let run = 0; run < runs; run++) {
  for (const engine of engines) {
    const start = performance.now();
    await engine.hash(input);
    times.get(engine)!.push(performance.now() - start);
  }
}
for (const [engine, all] of times) {
  const sorted = [...all].sort((a, b) => a - b);
  console.log(
    `${engine.name === "simd" ? "reference SIMD build" : "hash-wasm scalar build"} Argon2id m=19456 t=2 p=1 (Node.js), ${runs} runs: ` +
      `median ${sorted[runs >> 1]!.toFixed(1)} ms, fastest ${sorted[0]!.toFixed(1)} ms, first ${all[0]!.toFixed(1)} ms`,
  );
}
