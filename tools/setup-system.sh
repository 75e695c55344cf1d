#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need. Idempotent: a package
# that is already installed is left alone, and apt-get's lists are refreshed only when something
# is missing. Packages named as arguments are installed beside them (the benchmarks' compilers).
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build
  nodejs npm
  libwebkit2gtk-4.1-dev libsoup-3.0-dev libgtk-3-dev
  libsqlite3-dev sqlite3 nlohmann-json3-dev libsimdjson-dev libbrotli-dev libsodium-dev
  libcurl4-openssl-dev libarchive-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  cups-client
  xvfb xauth x11-utils xdotool imagemagick minisign webkit2gtk-driver
  iproute2 util-linux procps curl
  "$@"
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    # node and npm may come from outside Debian's packages on a developer machine.
    case "$p" in
      nodejs) command -v node >/dev/null && continue ;;
      npm) command -v npm >/dev/null && continue ;;
    esac
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
