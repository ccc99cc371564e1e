#!/usr/bin/env bash
# Removes the per-user installation made by install-user.sh: exactly the
# files, links and folders its manifest lists, then refreshes the user's
# desktop database and icon cache. Settings in ~/.config stay.
#   usage: uninstall-user.sh
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=packaging/user-paths.sh
source "$here/user-paths.sh"

if [ ! -f "$manifest" ]; then
  if [ -e "$folder" ]; then
    echo "uninstall-user: $folder has no install manifest ($manifest); nothing removed." >&2
    exit 1
  fi
  echo "ZEVA Notara is not installed for $(id -un)."
  exit 0
fi

mapfile -t entries <"$manifest"
declare -a dirs=() caches=()
for entry in "${entries[@]}"; do
  kind=${entry%% *}
  path=${entry#* }
  case $kind in
    folder)
      # Only a folder that still carries the marker is ours to delete.
      if is_installation "$path"; then rm -rf "$path"; fi
      ;;
    desktop | icon)
      if [ -f "$path" ] && [ ! -L "$path" ]; then rm -f "$path"; fi
      ;;
    link)
      if [ -L "$path" ] && [ "$(readlink "$path")" = "$binary" ]; then rm -f "$path"; fi
      ;;
    cache) caches+=("$path") ;;
    dir) dirs+=("$path") ;;
    *) echo "uninstall-user: unknown manifest line ignored: $entry" >&2 ;;
  esac
done

refresh_desktop_database
refresh_icons

# A database this install brought into being goes when nothing else uses it.
for cache in "${caches[@]}"; do
  dir=$(dirname "$cache")
  others=$(find "$dir" -mindepth 1 -maxdepth 1 ! -name "$(basename "$cache")" -print -quit)
  if [ -f "$cache" ] && [ -z "$others" ]; then
    rm -f "$cache"
  fi
done

rm -f "$manifest"
# Folders it created, each after those inside it, if nothing else moved in.
if [ ${#dirs[@]} -gt 0 ]; then
  while IFS= read -r dir; do
    rmdir "$dir" 2>/dev/null || true
  done < <(printf '%s\n' "${dirs[@]}" | LC_ALL=C sort -r)
fi

echo "ZEVA Notara is uninstalled for $(id -un)."
