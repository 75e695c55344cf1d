#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG (run after changing the SVG; the PNGs are
# kept in git so a build needs no SVG renderer). Uses gdk-pixbuf's SVG loader, as GTK does.
set -euo pipefail
icons="$(dirname "$0")/../../src/platform/gtk/share/icons/hicolor"
for size in 16 24 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}/apps"
  gdk-pixbuf-thumbnailer -s "$size" "$icons/scalable/apps/com.quorvia.desktop.svg" \
    "$icons/${size}x${size}/apps/com.quorvia.desktop.png"
done
