#!/usr/bin/env bash
# The Debian package as a new user gets it, on a fresh machine and as root:
# build the package and check its contents, install it with dpkg, check that
# the zeva-notara link handler is registered, start the installed program on a
# virtual display with its own D-Bus session, hand it a link through `gio open`
# and see it arrive, quit it, purge the package and check nothing is left.
#   usage: ci-package-test.sh [BUILD]
set -euo pipefail

package=zeva-notara-desktop
app_id=org.zeva.notara.desktop
desktop_id=$app_id.desktop
scheme=x-scheme-handler/zeva-notara
link='zeva-notara://open?path=/agenda/'
title="ZEVA Notara"
# Sizes of the two windows on a display without window manager.
local_size=980x680
main_size=1440x920

fail() {
  echo "ci-package-test: FAIL: $*" >&2
  exit 1
}
step() {
  echo "ci-package-test: $* ($((SECONDS - step_start)) s)"
  step_start=$SECONDS
}
step_start=$SECONDS

# Runs a condition until it holds, for at most the given seconds.
wait_for() {  # seconds command...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

# ---------------------------------------------------------------------------
# Inside the virtual display and the private D-Bus session.
# ---------------------------------------------------------------------------

# Shown top-level windows of a process, one "id WIDTHxHEIGHT" a line.
shown_windows() {  # pid
  local id info
  for id in $(xwininfo -root -children 2>/dev/null | awk '$1 ~ /^0x/ {print $1}'); do
    [ "$(xprop -id "$id" _NET_WM_PID 2>/dev/null | awk '{print $3}')" = "$1" ] || continue
    info=$(xwininfo -id "$id" 2>/dev/null) || continue
    grep -q 'Map State: IsViewable' <<<"$info" || continue
    grep -qF "\"$title\"" <<<"$info" || continue
    echo "$id $(awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}' <<<"$info")"
  done
}

# Process id of the bus name's owner, or nothing.
bus_owner() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID "$app_id" 2>/dev/null |
    sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'
}

# Holds when the process shows exactly one window, of the given size and
# other than the given one; leaves the windows seen in $windows.
one_window() {  # pid size [other than]
  windows=$(shown_windows "$1")
  [ "$(wc -l <<<"$windows")" -eq 1 ] && [ "${windows#* }" = "$2" ] &&
    [ "${windows%% *}" != "${3:-}" ]
}

owned_by() { [ "$(bus_owner)" = "$1" ]; }
ended() { ! kill -0 "$1" 2>/dev/null; }

inside() {
  local work=$1 pid windows launcher_window

  local program
  program=$(command -v zeva-notara) || fail "zeva-notara is not on the PATH after installing."
  [ "$program" = /usr/bin/zeva-notara ] || fail "zeva-notara resolves to $program, not the package's."

  # A saved server nobody answers on: a link still opens the platform window.
  mkdir -p "$XDG_CONFIG_HOME/$app_id"
  cat >"$XDG_CONFIG_HOME/$app_id/desktop-settings.json" <<'EOF'
{"version": 1, "active": "https://127.0.0.1:9/", "auto_open": false,
 "servers": [{"url": "https://127.0.0.1:9/", "label": "Local"}]}
EOF

  zeva-notara >"$work/app.log" 2>&1 &
  pid=$!
  trap 'kill "$pid" 2>/dev/null || true' EXIT

  wait_for 120 one_window "$pid" "$local_size" || fail "no local window of $local_size appeared: ${windows:-none}
$(cat "$work/app.log")"
  launcher_window=${windows%% *}
  wait_for 30 owned_by "$pid" || fail "the program does not own $app_id on the bus."
  step "the installed program shows its window"

  # The link goes to the desktop file's handler: a second process that hands
  # it to the running copy, which opens the platform window on the saved
  # server at the link's route and hides its local window.
  gio open "$link" || fail "gio open $link failed."
  wait_for 120 one_window "$pid" "$main_size" "$launcher_window" || fail "the link did not open the platform window: ${windows:-none}
$(cat "$work/app.log")"
  # Opening the platform stamps the server in the settings.
  wait_for 30 grep -qE '"last_opened": [1-9]' "$XDG_CONFIG_HOME/$app_id/desktop-settings.json" ||
    fail "the settings do not record the opening: $(cat "$XDG_CONFIG_HOME/$app_id/desktop-settings.json")"
  [ "$(bus_owner)" = "$pid" ] || fail "another copy of the program took over the bus name."
  kill -0 "$pid" 2>/dev/null || fail "the running copy ended."
  step "the link arrived in the running copy"

  # Quit, as the menu item does.
  gdbus call --session --dest "$app_id" --object-path /org/zeva/notara/desktop \
    --method org.gtk.Actions.Activate std-quit '[]' '{}' >/dev/null ||
    fail "the quit action could not be activated."
  local status=0
  wait_for 60 ended "$pid" || fail "the program did not quit."
  wait "$pid" || status=$?
  trap - EXIT
  [ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat "$work/app.log")"
  wait_for 30 owned_by "" || fail "a copy of the program still owns $app_id."
  step "the program quit"
}

self=$(realpath "$0")
if [ "${1:-}" = --inside ]; then
  inside "$2"
  exit 0
fi

# ---------------------------------------------------------------------------
# On the machine, as root.
# ---------------------------------------------------------------------------
build=${1:-build}
cd "$(dirname "$self")/.."
[ "$(id -u)" -eq 0 ] || fail "run as root: the test installs and purges the package."
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
  fail "$package is already installed; this test installs and purges it itself."
fi

work=$(mktemp -d /tmp/ci-package-test.XXXXXX)
chmod 755 "$work"
installed=false
cleanup() {
  if $installed; then dpkg --purge "$package" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# 1. The package and its contents.
rm -f "$build"/packages/"$package"_*.deb
cmake --build "$build" --target package >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "the package could not be built."
}
debs=("$build"/packages/"$package"_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "expected one package, found: ${debs[*]}"
fi
deb=${debs[0]}
step "built $(basename "$deb")"

dpkg-deb -c "$deb" >"$work/contents"
# Only the paths Debian policy gives an application's package.
awk '{print $6}' "$work/contents" | sed 's|^\./|/|; s|/$||' | grep -v '^$' >"$work/paths"
allowed='^/usr(/bin(/zeva-notara)?|/share(/applications(/org\.zeva\.notara\.desktop\.desktop)?|/metainfo(/org\.zeva\.notara\.desktop\.metainfo\.xml)?|/icons(/hicolor(/[0-9]+x[0-9]+|/scalable)?(/apps(/org\.zeva\.notara\.desktop\.(png|svg))?)?)?|/man(/man1(/zeva-notara\.1\.gz)?)?|/doc(/zeva-notara-desktop(/copyright|/changelog\.gz)?)?)?)?$'
if grep -vE "$allowed" "$work/paths"; then fail "the package holds paths outside its place (above)."; fi
awk '$2 != "root/root"' "$work/contents" | grep . && fail "files not owned by root (above)."
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' "$work/contents" | grep . && fail "directories not 0755 (above)."
awk '$1 ~ /^-/ && $6 != "./usr/bin/zeva-notara" && $1 != "-rw-r--r--"' "$work/contents" |
  grep . && fail "files not 0644 (above)."
grep -qE '^-rwxr-xr-x .* \./usr/bin/zeva-notara$' "$work/contents" || fail "the program is not 0755."
for required in /usr/share/doc/$package/copyright /usr/share/metainfo/$app_id.metainfo.xml \
  /usr/share/applications/$desktop_id /usr/share/icons/hicolor/scalable/apps/$app_id.svg; do
  grep -qxF "$required" "$work/paths" || fail "the package lacks $required."
done
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
if readelf -S "$work/unpacked/usr/bin/zeva-notara" | grep -qE '\.debug_info|\.symtab'; then
  fail "the program is not stripped."
fi
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libcurl4 libsodium23 libarchive13 xdg-utils \
  bubblewrap xdg-dbus-proxy; do
  grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done
[ -z "$(dpkg-deb -f "$deb" Pre-Depends)" ] || fail "the package has Pre-Depends."
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx './md5sums' || fail "the package has no md5sums."
step "the package's contents follow Debian policy"
# Lintian, the distribution's own checks: errors and warnings fail.
# Informational tags stay (French words read as misspelt English ones),
# except those of missing hardening.
lintian --display-info --fail-on none --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || {
  cat "$work/lintian" >&2
  fail "lintian could not check the package."
}
grep -E '^[EW]: ' "$work/lintian" && fail "lintian finds errors or warnings in the package (above)."
grep -qE '^[EWI]: [^ ]+ hardening-' "$work/lintian" && {
  cat "$work/lintian" >&2
  fail "the program lacks the distribution's hardening (above)."
}
step "lintian passes"

# 2. Installing.
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || true
installed=true
DEBIAN_FRONTEND=noninteractive apt-get -f install -y -qq >>"$work/dpkg.log" 2>&1 || {
  cat "$work/dpkg.log" >&2
  fail "apt-get -f install failed."
}
dpkg-query -W -f='${Status}' "$package" | grep -qx 'install ok installed' || {
  cat "$work/dpkg.log" >&2
  fail "$package is not installed."
}
step "installed with dpkg -i"

# The system databases, refreshed by the triggers and the maintainer scripts.
grep -qE "^$scheme=(.*;)?$desktop_id;" /usr/share/applications/mimeinfo.cache ||
  fail "the desktop database does not name $desktop_id for $scheme."
grep -qa "$app_id" /usr/share/icons/hicolor/icon-theme.cache ||
  fail "the icon cache does not hold $app_id."
appstreamcli get "$app_id" >/dev/null 2>&1 || fail "AppStream does not know $app_id."

# A new user's view: no settings of its own, no desktop environment.
user_env=(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u XDG_DATA_DIRS -u XDG_CONFIG_DIRS
  HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
  XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime"
  NO_AT_BRIDGE=1 GIO_USE_VFS=local)
mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache" "$work/state" "$work/runtime"
chmod 700 "$work/runtime"
gio_mime=$("${user_env[@]}" gio mime "$scheme" 2>&1) || true
# shellcheck disable=SC1111  # gio quotes the type with typographic quotes
grep -qF "Default application for “$scheme”: $desktop_id" <<<"$gio_mime" ||
  fail "gio mime does not name $desktop_id: $gio_mime"
xdg_default=$("${user_env[@]}" xdg-mime query default "$scheme" 2>&1) || true
[ "$xdg_default" = "$desktop_id" ] || fail "xdg-mime names «$xdg_default», not $desktop_id."
step "the link handler is registered"

# 3. The installed program, on a display and a session bus of its own.
"${user_env[@]}" dbus-run-session -- \
  xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp -noreset" bash "$self" --inside "$work"
step_start=$SECONDS

# 4. Purging.
dpkg-query -L "$package" >"$work/owned"
dpkg --purge "$package" >>"$work/dpkg.log" 2>&1 || {
  cat "$work/dpkg.log" >&2
  fail "dpkg --purge failed."
}
installed=false
left=()
while IFS= read -r path; do
  if [ -z "$path" ] || [ "$path" = /. ]; then continue; fi
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    # A folder may stay only when another package still owns it.
    dpkg-query -S "$path" >/dev/null 2>&1 || left+=("$path")
  elif [ -e "$path" ] || [ -L "$path" ]; then
    left+=("$path")
  fi
done <"$work/owned"
[ ${#left[@]} -eq 0 ] || fail "files left after purging: ${left[*]}"
compgen -G "/var/lib/dpkg/info/$package.*" >/dev/null && fail "dpkg still keeps $package's records."
grep -q "$desktop_id" /usr/share/applications/mimeinfo.cache &&
  fail "the desktop database still names $desktop_id."
grep -qa "$app_id" /usr/share/icons/hicolor/icon-theme.cache &&
  fail "the icon cache still holds $app_id."
appstreamcli get "$app_id" >/dev/null 2>&1 && fail "AppStream still knows $app_id."
gio_mime=$("${user_env[@]}" gio mime "$scheme" 2>&1) || true
grep -qF "$desktop_id" <<<"$gio_mime" && fail "gio still names $desktop_id: $gio_mime"
step "purged, nothing left"

echo "ci-package-test: the package installs, opens its links and leaves nothing behind."
