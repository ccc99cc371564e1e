#!/usr/bin/env bash
# The per-user install and uninstall against throwaway home folders:
#   fresh_home     a home whose name holds every character the launcher entry
#                  must quote; installed twice, the link handler registered,
#                  the program started through its entry by `gio open`, and
#                  after the uninstall the home is empty again
#   lived_in_home  what the user already had stays as it was: another
#                  application's entry, a command of the same name, an icon
#                  cache that must follow our icons in and out
#   taken_entry    a launcher entry of the user's under our id: the install
#                  refuses and writes nothing
# Needs a display (tools/run-tests.sh provides one).
#   usage: install_user_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail

source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
app_id=org.zeva.notara.desktop
desktop_id=$app_id.desktop
scheme=x-scheme-handler/zeva-notara

failures=0
check() {  # message command...
  local message=$1
  shift
  if ! "$@"; then
    echo "FAIL [$case_name]: $message" >&2
    failures=$((failures + 1))
    return 1
  fi
}

fails() { ! "$@" >/dev/null 2>&1; }

root=$(mktemp -d /tmp/install-user-test.XXXXXX)
trap 'rm -rf "$root"' EXIT

# A user of the machine with this home; the program's own settings and
# caches live outside it, so the home shows only what the install wrote.
as_user() {  # home command...
  local home=$1
  shift
  env -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION \
    -u XDG_DATA_DIRS HOME="$home" XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache" \
    NO_AT_BRIDGE=1 GIO_USE_VFS=local "$@"
}
install_user() { as_user "$1" bash "$source_dir/packaging/install-user.sh" "$build_dir"; }
uninstall_user() { as_user "$1" bash "$source_dir/packaging/uninstall-user.sh"; }

# Names and kinds of everything under a folder.
tree() { (cd "$1" && find . -mindepth 1 -printf '%p %y\n' | LC_ALL=C sort); }

# ---------------------------------------------------------------------------
case_name=fresh_home
home="$root/Ma maison \$HOME \"dq\" 'sq' \`bq\` back\\slash 100%u ;&|<>*?#~"
mkdir -p "$home"
folder=$home/.local/lib/zeva-notara-desktop
entry=$home/.local/share/applications/$desktop_id

check "first install" install_user "$home" >/dev/null
check "second install over the first" install_user "$home" >/dev/null
check "the folder carries the marker" \
  test "$(cat "$folder/.zeva-notara-installation" 2>/dev/null)" = "$app_id"
check "the folder holds the program" test -x "$folder/bin/zeva-notara"
check "the entry is valid" desktop-file-validate "$entry"
check "one Exec line, quoted" test "$(grep -cE '^Exec=(env )?"' "$entry")" = 1
for size in 32x32 128x128 256x256 512x512; do
  check "icon $size" test -f "$home/.local/share/icons/hicolor/$size/apps/$app_id.png"
done
check "the scalable icon" test -f "$home/.local/share/icons/hicolor/scalable/apps/$app_id.svg"
check "no icon cache where there was none" \
  test ! -e "$home/.local/share/icons/hicolor/icon-theme.cache"
check "the command links to the folder's binary" \
  test "$(readlink "$home/.local/bin/zeva-notara")" = "$folder/bin/zeva-notara"
manifest=$home/.local/state/zeva-notara-desktop/install-user.manifest
check "no line twice in the manifest" test -z "$(sort "$manifest" | uniq -d)"

gio_mime=$(as_user "$home" gio mime "$scheme" 2>&1)
# shellcheck disable=SC1111  # gio quotes the type with typographic quotes
check "gio names the entry: $gio_mime" \
  grep -qF "Default application for “$scheme”: $desktop_id" <<<"$gio_mime"

# The entry's Exec must reach the folder's binary through every quote: the
# program started for a link is the installed one.
# shellcheck disable=SC2016
as_user "$home" dbus-run-session -- bash -c '
  set -u
  owner() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetConnectionUnixProcessID '"$app_id"' 2>/dev/null |
      sed -n "s/^(uint32 \([0-9]*\),)\$/\1/p"
  }
  gio open "zeva-notara://open?path=/agenda/" || exit 10
  for _ in $(seq 600); do pid=$(owner); [ -n "$pid" ] && break; sleep 0.2; done
  [ -n "$pid" ] || exit 11
  exe=$(readlink "/proc/$pid/exe")
  gdbus call --session --dest '"$app_id"' --object-path /org/zeva/notara/desktop \
    --method org.gtk.Actions.Activate std-quit "[]" "{}" >/dev/null || exit 12
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$pid" 2>/dev/null && exit 13
  [ "$exe" = "$1" ] || { echo "started: $exe" >&2; exit 14; }
' launch "$folder/bin/zeva-notara"
status=$?
check "the link starts the installed program and it quits (step $status)" test $status -eq 0

# The program's own data is the user's, not the install's.
rm -rf "$home/.local/share/$app_id"
check "uninstall" uninstall_user "$home" >/dev/null
left=$(tree "$home")
check "the home is empty again: $left" test -z "$left"

# ---------------------------------------------------------------------------
case_name=lived_in_home
home=$root/lived-in
mkdir -p "$home/.local/share/applications" "$home/.local/bin" \
  "$home/.local/share/icons/hicolor/48x48/apps"
cat >"$home/.local/share/applications/other.desktop" <<'EOF'
[Desktop Entry]
Type=Application
Name=Other
Exec=other %u
MimeType=x-scheme-handler/other;
EOF
printf '#!/bin/sh\n' >"$home/.local/bin/zeva-notara"
cp "$source_dir/ui/icons/32x32.png" "$home/.local/share/icons/hicolor/48x48/apps/other.png"
gtk-update-icon-cache --quiet --force --ignore-theme-index "$home/.local/share/icons/hicolor"
before=$(tree "$home")

check "install" install_user "$home" >/dev/null 2>"$root/lived-in.err"
check "the user's command is kept" grep -qx '#!/bin/sh' "$home/.local/bin/zeva-notara"
check "the install says why it made no link" grep -q 'no link made' "$root/lived-in.err"
check "the icon cache holds our icon" \
  grep -qa "$app_id" "$home/.local/share/icons/hicolor/icon-theme.cache"
check "the desktop database names our entry" \
  grep -q "^$scheme=$desktop_id;" "$home/.local/share/applications/mimeinfo.cache"
# (xdg-mime splits its search path at spaces: asked here, not in fresh_home.)
check "xdg-mime names the entry" \
  test "$(as_user "$home" xdg-mime query default "$scheme" 2>&1)" = "$desktop_id"
check "uninstall" uninstall_user "$home" >/dev/null
check "the user's command is still there" grep -qx '#!/bin/sh' "$home/.local/bin/zeva-notara"
check "the icon cache no longer holds our icon" \
  bash -c "! grep -qa '$app_id' '$home/.local/share/icons/hicolor/icon-theme.cache'"
check "the desktop database no longer names us" \
  bash -c "! grep -q '$desktop_id' '$home/.local/share/applications/mimeinfo.cache'"
check "the other handler is still known" \
  grep -q '^x-scheme-handler/other=other.desktop;' "$home/.local/share/applications/mimeinfo.cache"
# The database made for our entry stays for the other one; nothing else is new.
after=$(tree "$home" | grep -v '^./.local/share/applications/mimeinfo.cache f$')
check "only what was there before remains: $(diff <(echo "$before") <(echo "$after"))" \
  test "$before" = "$after"

# ---------------------------------------------------------------------------
case_name=taken_entry
home=$root/taken
mkdir -p "$home/.local/share/applications"
printf '[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n' \
  >"$home/.local/share/applications/$desktop_id"
before=$(tree "$home")
check "the install refuses" fails install_user "$home"
check "nothing was written: $(tree "$home")" test "$before" = "$(tree "$home")"

echo "$failures failure(s)"
[ $failures -eq 0 ]
