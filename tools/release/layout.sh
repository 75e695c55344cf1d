#!/usr/bin/env bash
# Lays out the install folder from a production build:
#
#   bash tools/release/layout.sh BUILD_FOLDER INSTALL_FOLDER     (make release: build-release dist/quorvia)
#
# The installed program is this one folder: it holds the program `quorvia` (the pages are compiled
# into it), the updater module `quorvia-updater.so` that the program loads when it first checks for
# an update, its icons and desktop entry under share/, and add-to-launcher.sh, which puts it into
# the user's desktop launcher. Installing means copying the folder anywhere the user can write, e.g. ~/.local/opt/quorvia,
# and the updater replaces the folder as a whole. quorvia-release packs the same folder into a
# signed update package.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_FOLDER INSTALL_FOLDER" >&2
  exit 2
fi
build=$1
folder=$2

for file in quorvia quorvia-updater.so; do
  if [ ! -f "$build/$file" ]; then
    echo "$0: $build/$file is missing: build it first (make release)" >&2
    exit 1
  fi
done

# Laid out beside the target and moved in at the end, so a failed run leaves no half folder.
rm -rf "$folder.tmp"
mkdir -p "$folder.tmp"
install -m 0755 "$build/quorvia" "$folder.tmp/quorvia"
install -m 0644 "$build/quorvia-updater.so" "$folder.tmp/quorvia-updater.so"
cp -R "$build/share" "$folder.tmp/share"
install -m 0755 "$(dirname "$0")/add-to-launcher.sh" "$folder.tmp/add-to-launcher.sh"
rm -rf "$folder"
mv "$folder.tmp" "$folder"
echo "Install folder: $folder"
