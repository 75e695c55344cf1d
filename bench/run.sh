#!/usr/bin/env bash
# Runs every benchmark and prints its figures. Benchmarks report; they do not pass or fail.
set -euo pipefail
cd "$(dirname "$0")/.."
for script in bench/*/run.sh; do
  echo "== ${script}"
  bash "$script"
done
# These two listen on the fixed ports (the hosted app's 3000, the demo's), so each runs in a private
# network namespace with its own display.
echo "== bench/shell/run.mjs"
tools/netns-run.sh node bench/shell/run.mjs
echo "== bench/webkit/run.mjs"
tools/netns-run.sh node bench/webkit/run.mjs
echo "== the figures so far (bench/README.md)"
sed -n '/^| Figure/,/^$/p' bench/README.md
