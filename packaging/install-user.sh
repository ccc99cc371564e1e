#!/usr/bin/env bash
# Installs the built application for the current user, without root:
#   ~/.local/lib/zeva-notara-desktop/          bin/, share/ and the marker file
#   $XDG_DATA_HOME/applications/org.zeva.notara.desktop.desktop
#                                              Exec= the folder's binary, by
#                                              absolute path, so it survives
#                                              self-updates of the folder
#   $XDG_DATA_HOME/icons/hicolor/*/apps/       the icons
#   ~/.local/bin/zeva-notara                   a link to the binary, if free
# then refreshes the user's desktop database and icon cache. Installing again
# replaces the folder. uninstall-user.sh removes exactly what this wrote.
#   usage: install-user.sh [BUILD]
set -euo pipefail

build=${1:-build}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=packaging/user-paths.sh
source "$here/user-paths.sh"

die() {
  echo "install-user: $*" >&2
  exit 1
}

# A failed install takes back the folders it made.
declare -a new_dirs=()
staging=
build_copy=
undo() {
  local status=$? i
  [ -n "$build_copy" ] && rm -rf "$build_copy"
  [ $status -eq 0 ] && return
  [ -n "$staging" ] && rm -rf "$staging"
  for ((i = ${#new_dirs[@]} - 1; i >= 0; i--)); do
    rmdir "${new_dirs[i]}" 2>/dev/null || true
  done
}
trap undo EXIT

[ -x "$build/src/$program" ] || die "the program is not built in $build (run make build)."
command -v cmake >/dev/null || die "cmake is missing."
if [ -e "$folder" ] && ! is_installation "$folder"; then
  die "$folder exists and is not an installation of ZEVA Notara; it is left alone."
fi

# What an earlier install wrote stays ours.
declare -a entries=()
if [ -f "$manifest" ]; then
  mapfile -t entries <"$manifest"
fi
recorded() {  # kind path
  local entry
  for entry in "${entries[@]}"; do
    [ "$entry" = "$1 $2" ] && return 0
  done
  return 1
}
record() {  # kind path
  recorded "$1" "$2" || entries+=("$1 $2")
}

# Creates a folder and its missing parents, remembering the ones it made.
make_dir() {
  local dir=$1
  [ -d "$dir" ] && return 0
  make_dir "$(dirname "$dir")"
  mkdir "$dir"
  new_dirs+=("$dir")
  record dir "$dir"
}

# Written once the folder is in place and again at the end, so that an
# interrupted install can still be uninstalled.
save_manifest() {
  make_dir "$manifest_dir"
  local tmp
  tmp=$(mktemp "$manifest_dir/.manifest.XXXXXX")
  printf '%s\n' "${entries[@]}" >"$tmp"
  mv "$tmp" "$manifest"
}

# A file of ours may be replaced; anything else there is the user's.
claim() {  # kind path
  if [ -e "$2" ] || [ -L "$2" ]; then
    recorded "$1" "$2" || die "$2 exists and was not installed by install-user; it is left alone."
  fi
}

# Exec= quoting of the desktop entry format: the path in double quotes with
# ", `, $ and \ escaped, then backslashes escaped again as a string value,
# and % doubled.
exec_quote() {
  local s=$1
  s=${s//\\/\\\\}
  s=${s//\"/\\\"}
  s=${s//\`/\\\`}
  s=${s//\$/\\\$}
  s=${s//\\/\\\\}
  s=${s//%/%%}
  printf '"%s"' "$s"
}

# 1. The new installation folder, built beside the old one. CMake cannot
# install into every path a home may have (";" splits its lists), so the
# install is staged in a temporary folder of a plain name.
build_copy=$(mktemp -d "${TMPDIR:-/tmp}/zeva-notara-install.XXXXXX")
DESTDIR=$build_copy cmake --install "$build" --prefix /app --strip >/dev/null
make_dir "$(dirname "$folder")"
staging=$(mktemp -d "$(dirname "$folder")/.zeva-notara-desktop.new.XXXXXX")
chmod 755 "$staging"
cp -R "$build_copy/app/." "$staging/"
rm -rf "$build_copy"
build_copy=
printf '%s\n' "$app_id" >"$staging/$marker_name"
[ -x "$staging/bin/$program" ] || die "the install did not produce bin/$program."
[ -f "$staging/share/applications/$app_id.desktop" ] || die "the install has no launcher entry."
mapfile -d '' -t icons < <(cd "$staging/share/icons/hicolor" && find . -name "$app_id.*" -print0)

# 2. Nothing of the user's is overwritten.
claim desktop "$desktop_file"
for icon in "${icons[@]}"; do
  claim icon "$hicolor/${icon#./}"
done

# 3. The folder swapped in whole: a running copy keeps its files.
if [ -e "$folder" ]; then
  old=$(mktemp -d "$(dirname "$folder")/.zeva-notara-desktop.old.XXXXXX")
  mv "$folder" "$old/folder"
  mv "$staging" "$folder"
  rm -rf "$old"
else
  mv "$staging" "$folder"
fi
staging=
record folder "$folder"
save_manifest

# 4. The launcher entry, pointing at the folder's binary.
make_dir "$applications"
quoted=$(exec_quote "$binary")
# GLib looks for the program named by Exec before expanding %%, so it would
# never find a path with a % in it: such a path goes through env instead.
case $binary in *%*) quoted="env $quoted" ;; esac
tmp=$(mktemp "$applications/.$app_id.XXXXXX")
pointed=false
while IFS= read -r line; do
  if [[ $line == "Exec=$program "* ]]; then
    line="Exec=$quoted ${line#"Exec=$program "}"
    pointed=true
  fi
  printf '%s\n' "$line"
done <"$folder/share/applications/$app_id.desktop" >"$tmp"
$pointed || { rm -f "$tmp"; die "the launcher entry has no Exec line to point at $binary."; }
chmod 644 "$tmp"
mv "$tmp" "$desktop_file"
record desktop "$desktop_file"

# 5. The icons, in every size.
for icon in "${icons[@]}"; do
  target=$hicolor/${icon#./}
  make_dir "$(dirname "$target")"
  cp "$folder/share/icons/hicolor/${icon#./}" "$target"
  chmod 644 "$target"
  record icon "$target"
done

# 6. The command, unless something else already answers to its name.
if [ -L "$user_bin/$program" ] && [ "$(readlink "$user_bin/$program")" = "$binary" ]; then
  record link "$user_bin/$program"
elif [ ! -e "$user_bin/$program" ] && [ ! -L "$user_bin/$program" ]; then
  make_dir "$user_bin"
  ln -s "$binary" "$user_bin/$program"
  record link "$user_bin/$program"
else
  echo "install-user: $user_bin/$program already exists; no link made." >&2
fi

# 7. The desktop database and the icon cache.
had_cache=false
[ -e "$applications/mimeinfo.cache" ] && had_cache=true
refresh_desktop_database
if ! $had_cache && [ -e "$applications/mimeinfo.cache" ]; then
  record cache "$applications/mimeinfo.cache"
fi
refresh_icons

save_manifest

echo "ZEVA Notara is installed for $(id -un) in $folder."
