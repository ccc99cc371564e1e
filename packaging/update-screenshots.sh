#!/usr/bin/env bash
# Refreshes packaging/screenshots from the launcher's own screenshot run
# (tests/e2e/local_screen): runs those tests on a virtual display, then copies
# the images the metainfo names. Publish the folder at ZEVA_SCREENSHOT_BASE_URL.
#   usage: update-screenshots.sh [BUILD]
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."

export NO_AT_BRIDGE=1
dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp -noreset" \
  ctest --test-dir "$build" --output-on-failure -R 'Screenshots\.EveryViewInBothSchemesAtBothSizes'

names=$(grep -o '@ZEVA_SCREENSHOT_BASE_URL@[^<]*' packaging/org.zeva.notara.desktop.metainfo.xml.in |
  sed 's/^@ZEVA_SCREENSHOT_BASE_URL@//')
[ -n "$names" ] || { echo "The metainfo names no screenshot." >&2; exit 1; }
mkdir -p packaging/screenshots
for name in $names; do
  cp "$build/screenshots/$name" "packaging/screenshots/$name"
  echo "packaging/screenshots/$name"
done
