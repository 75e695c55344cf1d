// The block filling with 128-bit vectors (fill128.c) as WebAssembly SIMD: built from source with
// clang and wasm-ld (Debian's clang-14 and lld-14) and timed in Node.js's engine; bench/webkit/run.mjs
// times the same module in the program's WebKit. Run by bench/pin/run.sh.
//   node bench/pin/fill128.mjs [RUNS]
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export const FILL_BLOCKS = 19456;
export const FILL_PASSES = 2;
/** Where the blocks start in the module's memory (its stack and data stay below). */
export const FILL_BASE = 1 << 20;
export const FILL_PAGES = Math.ceil((FILL_BASE + FILL_BLOCKS * 1024) / 65536);

/** The module's bytes, or null (and why) when clang or wasm-ld is missing. */
export function buildFill128() {
  const folder = mkdtempSync(join(tmpdir(), "fill128-"));
  try {
    const out = join(folder, "fill128.wasm");
    const source = join(dirname(fileURLToPath(import.meta.url)), "fill128.c");
    const flags = ["--target=wasm32", "-O2", "-msimd128", "-mbulk-memory", "-nostdlib", "-Wl,--no-entry", "-Wl,--import-memory", source, "-o", out];
    for (const clang of ["clang-14", "clang"]) {
      const built = spawnSync(clang, flags, { encoding: "utf8" });
      if (built.status === 0) return { bytes: readFileSync(out) };
      if (built.error?.code !== "ENOENT") return { bytes: null, why: `${clang} failed: ${built.stderr}` };
    }
    return { bytes: null, why: "clang is not installed (apt-get install clang-14 lld-14)" };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/**
 * Times `runs` fills in this engine: { all, check }. Self-contained, so that bench/webkit/run.mjs
 * runs the same function in the page.
 */
export function timeFill(bytes, runs, { blocks, passes, base, pages }) {
  const memory = new WebAssembly.Memory({ initial: pages });
  const { exports } = new WebAssembly.Instance(new WebAssembly.Module(bytes), { env: { memory } });
  const all = [];
  let check = 0;
  for (let run = 0; run < runs; run++) {
    exports.seed(base);
    const start = performance.now();
    check = exports.fill(base, blocks, passes) >>> 0;
    all.push(performance.now() - start);
  }
  return { all, check: check.toString(16).padStart(8, "0") };
}

export const FILL_LAYOUT = { blocks: FILL_BLOCKS, passes: FILL_PASSES, base: FILL_BASE, pages: FILL_PAGES };

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const runs = Number(process.argv[2] ?? 15);
  const { bytes, why } = buildFill128();
  if (!bytes) {
    console.log(`WebAssembly 128-bit block filling: not built (${why})`);
  } else {
    const { all, check } = timeFill(bytes, runs, FILL_LAYOUT);
    const sorted = [...all].sort((a, b) => a - b);
    console.log(
      `WebAssembly SIMD 128-bit Argon2id block filling m=19456 t=2 (Node.js), ${runs} runs: median ${sorted[runs >> 1].toFixed(1)} ms, ` +
        `fastest ${sorted[0].toFixed(1)} ms (check ${check})`,
    );
  }
}
