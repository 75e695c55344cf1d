#!/usr/bin/env bash
# Builds and runs the offline store benchmark: the engine directly and through the command host,
# beside the plain SQLite C API doing the same statements. Prints a table of medians and ratios.
#   bench/store/run.sh [BUILD_DIR] [--runs N]     (BUILD_DIR defaults to build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=build
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build_dir=$1; shift; fi
[ -f "$build_dir/build.ninja" ] || cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j "$(nproc)" --target store-bench quorvia-command-host
exec "$build_dir/store-bench" --host "$build_dir/quorvia-command-host" "$@"
