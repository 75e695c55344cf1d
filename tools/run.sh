#!/usr/bin/env bash
# Starts the demo server (the hosted app and back end on loopback) and the program against it.
set -euo pipefail
cd "$(dirname "$0")/.."
# tsx itself, not npx: npx does not pass the stop signal on, and the server would keep its ports.
node_modules/.bin/tsx tools/demo/server.ts &
demo_pid=$!
trap 'kill "$demo_pid" 2>/dev/null || true' EXIT
# The start page probes the hosted app once at start: let the demo server finish seeding first.
for _ in $(seq 1 120); do
  curl -fsS -o /dev/null http://127.0.0.1:3099/status 2>/dev/null && break
  kill -0 "$demo_pid" 2>/dev/null || { echo "The demo server did not start." >&2; exit 1; }
  sleep 0.5
done
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: starting the program under a virtual display (xvfb-run)."
  xvfb-run -a -s "-screen 0 1600x1000x24" ./build/quorvia
else
  ./build/quorvia
fi
