#!/usr/bin/env bash
# Puts Quorvia into this user's desktop launcher, following the freedesktop conventions: the
# desktop entry goes to $XDG_DATA_HOME/applications (starting the program in this folder) and the
# icons to $XDG_DATA_HOME/icons/hicolor. Run it from the install folder once after copying it;
# updates replace the folder in place, so the entry stays right.
set -euo pipefail
folder=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}
case $folder in
  *[\"\`\$\\]*) echo "$0: move the install folder to a path without quotes, \$ or \\ first" >&2; exit 1 ;;
esac

mkdir -p "$data/applications" "$data/icons"
cp -R "$folder/share/icons/hicolor" "$data/icons/"
entry=$(<"$folder/share/applications/com.quorvia.desktop.desktop")
entry=${entry//$'\nExec=quorvia'/$'\nExec="'"$folder"'/quorvia"'}
entry=${entry//$'\nTryExec=quorvia'/$'\nTryExec='"$folder"'/quorvia'}
printf '%s\n' "$entry" > "$data/applications/com.quorvia.desktop.desktop"

# Caches that already exist are brought up to date (a stale one would hide the new entry or icon);
# none is created, as one that nobody keeps up to date would hide other programs' icons later.
if command -v update-desktop-database >/dev/null; then update-desktop-database -q "$data/applications" || true; fi
if [ -f "$data/icons/hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null; then
  gtk-update-icon-cache -q -t "$data/icons/hicolor" || true
fi
echo "Quorvia added to the launcher: $data/applications/com.quorvia.desktop.desktop"
