// The offline PIN check's Argon2id with the pages' own library (hash-wasm, WebAssembly), as
// verifyPin calls it, in Node.js's engine. Run by bench/pin/run.sh.
import { performance } from "node:perf_hooks";
import { argon2id } from "hash-wasm";

const runs = Number(process.argv[2] ?? 15);
const salt = Uint8Array.from({ length: 16 }, (_, at) => at + 1);
const times: number[] = [];
for (let run = 0; run < runs; run++) {
  const start = performance.now();
  await argon2id({ password: new TextEncoder().encode("4821"), salt, memorySize: 19456, iterations: 2, parallelism: 1, hashLength: 32, outputType: "binary" });
  times.push(performance.now() - start);
}
const first = times[0]!;
times.sort((a, b) => a - b);
console.log(
  `hash-wasm Argon2id m=19456 t=2 p=1 (Node.js), ${runs} runs: median ${times[times.length >> 1]!.toFixed(1)} ms, ` +
    `fastest ${times[0]!.toFixed(1)} ms, first ${first.toFixed(1)} ms`,
);
