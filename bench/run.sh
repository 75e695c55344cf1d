#!/usr/bin/env bash
# Runs every benchmark and prints its figures. Benchmarks report; they do not pass or fail.
set -euo pipefail
cd "$(dirname "$0")/.."
run_with_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1600x1000x24" "$@"; fi
}
for script in bench/*/run.sh; do
  echo "== ${script}"
  bash "$script"
done
echo "== bench/shell/run.mjs"
run_with_display node bench/shell/run.mjs
echo "== bench/webkit/run.mjs"
# Its demo server and programs take the fixed ports, so it runs in a private network namespace.
tools/netns-run.sh node bench/webkit/run.mjs
echo "== the figures so far (bench/README.md)"
sed -n '/^| Figure/,/^$/p' bench/README.md
