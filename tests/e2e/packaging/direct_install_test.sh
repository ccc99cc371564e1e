#!/usr/bin/env bash
# `cmake --install` straight into a prefix registers the zeva-notara link
# handler there, so GIO finds it at once; a staged install (DESTDIR) writes
# no database into the staging folder.
#   usage: direct_install_test.sh BUILD_DIR
set -uo pipefail

build_dir=$(realpath "$1")
scheme=x-scheme-handler/zeva-notara
desktop_id=org.zeva.notara.desktop.desktop
root=$(mktemp -d /tmp/direct-install-test.XXXXXX)
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

prefix="$root/a prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null || fail "cmake --install"
mkdir -p "$root/home"
found=$(env -u XDG_DATA_HOME -u XDG_CURRENT_DESKTOP HOME="$root/home" \
  XDG_CONFIG_HOME="$root/home/config" XDG_DATA_DIRS="$prefix/share:/usr/share" \
  PATH="$prefix/bin:$PATH" GIO_USE_VFS=local gio mime "$scheme" 2>&1)
# shellcheck disable=SC1111  # gio quotes the type with typographic quotes
grep -qF "Default application for “$scheme”: $desktop_id" <<<"$found" ||
  fail "gio does not find the handler in the prefix: $found"

DESTDIR="$root/stage" cmake --install "$build_dir" --prefix /usr >/dev/null || fail "staged install"
[ -f "$root/stage/usr/share/applications/$desktop_id" ] || fail "the staged install has no entry"
caches=$(find "$root/stage" -name '*.cache')
[ -z "$caches" ] || fail "a staged install wrote databases: $caches"

echo "$failures failure(s)"
[ $failures -eq 0 ]
