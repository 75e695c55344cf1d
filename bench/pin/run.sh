#!/usr/bin/env bash
# The offline PIN check's Argon2id (m=19456 KiB, t=2, p=1): natively with libsodium, and with the
# pages' two WebAssembly builds (the reference library's SIMD build, hash-wasm's scalar fallback) in
# Node.js's engine, on this machine; and the block filling alone with 128-bit vectors, natively and
# as WebAssembly (fill128.c), to tell the cost of 128-bit lanes from the engine's. Not part of
# `make test`.
#   bash bench/pin/run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${BUILD_DIR:-build}"
[ -f "$BUILD_DIR/build.ninja" ] || cmake --preset default
cmake --build "$BUILD_DIR" --target quorvia-bench-pin-native quorvia-bench-pin-fill128 >/dev/null
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
"$BUILD_DIR/quorvia-bench-pin-native" "${1:-15}"
npx tsx bench/pin/pin_wasm.ts "${1:-15}"
# The block filling alone with 128-bit vectors: natively, then the same C as WebAssembly SIMD.
"$BUILD_DIR/quorvia-bench-pin-fill128" "${1:-15}"
node bench/pin/fill128.mjs "${1:-15}"
