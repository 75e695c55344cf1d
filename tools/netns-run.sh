#!/usr/bin/env bash
# Runs a command in a private network namespace with its own virtual display, so that two
# end-to-end suites (which own the fixed ports 3000, 3001, 3099 and 38417) can run side by side.
#
#   tools/netns-run.sh node --test tests/e2e/start-page.test.mjs
#
# The namespace has loopback and a default route that leads nowhere (a veth pair whose far end
# has no address): WebKit reports itself offline when there is no default route at all, and
# nothing sent there can leave the namespace. It also gets a private mount namespace, so a test may
# mount (a small tmpfs for a full disk, say) without touching the machine's own mounts; such tests
# check QUORVIA_PRIVATE_MOUNTS. Needs root (or unprivileged user namespaces).
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }

# Already inside one (a suite started from a shell that this script opened): just run it.
if [ "${QUORVIA_NETNS_READY:-}" = 1 ]; then exec "$@"; fi
if [ "${QUORVIA_IN_NETNS:-}" != 1 ]; then
  exec unshare --net --mount --propagation private --fork env QUORVIA_IN_NETNS=1 QUORVIA_PRIVATE_MOUNTS=1 bash "$0" "$@"
fi

ip link set lo up
ip link add qv-till type veth peer name qv-void
ip link set qv-till up
ip link set qv-void up
ip addr add 10.213.0.1/30 dev qv-till
ip route add default via 10.213.0.2 dev qv-till

# Abstract X sockets belong to the network namespace, so this display is private to it.
display=$(( 100 + RANDOM % 800 ))
while [ -e "/tmp/.X${display}-lock" ]; do display=$(( display + 1 )); done
Xvfb ":${display}" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display}" ] && break
  sleep 0.1
done
export DISPLAY=":${display}" QUORVIA_NETNS_READY=1
"$@"
