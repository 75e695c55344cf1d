#!/usr/bin/env bash
# Print latency: print_receipt for a 40-line receipt, through the command host, to the last byte
# received by a TCP printer. The printer sits at 10.44.0.2 in a network namespace the run makes
# itself (the program refuses loopback printers), so this needs root. Not part of `make test`.
#
#   bash bench/printer/run.sh            # uses build/ (made with `make build` or `cmake --preset default`)
#   BUILD_DIR=build-x bash bench/printer/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${BUILD_DIR:-build}"
[ -f "$BUILD_DIR/build.ninja" ] || cmake --preset default
cmake --build "$BUILD_DIR" --target quorvia-bench-print-latency quorvia-command-host
"$BUILD_DIR/quorvia-bench-print-latency" "$BUILD_DIR/quorvia-command-host"
