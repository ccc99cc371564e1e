#!/usr/bin/env bash
# Runs the application on a virtual display (tools/run-app.sh starts it under
# Xvfb and a private D-Bus session): waits until its local window is shown,
# writes a screenshot of the screen, then keeps the application running in the
# foreground until it ends or is interrupted.
#   usage: headless-run.sh BINARY SCREENSHOT
set -uo pipefail

bin=${1:?usage: headless-run.sh BINARY SCREENSHOT}
shot=${2:?usage: headless-run.sh BINARY SCREENSHOT}
title="ZEVA Notara"
# Time for the local screen to load and paint once its window is mapped.
settle=${ZEVA_SCREENSHOT_SETTLE:-3}

"$bin" &
app=$!

stop() {
  kill -TERM "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  exit 130
}
trap stop INT TERM

# The id of a viewable top-level window with our title, if there is one.
mapped_window() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null | awk -v t="\"$title\"" 'index($0, t) {print $1}'); do
    if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

for _ in $(seq 1 600); do
  if ! kill -0 "$app" 2>/dev/null; then
    wait "$app"
    status=$?
    echo "The application ended before its window appeared (status $status)." >&2
    exit "$status"
  fi
  if mapped_window >/dev/null; then break; fi
  sleep 0.1
done

if mapped_window >/dev/null; then
  sleep "$settle"
  mkdir -p "$(dirname "$shot")"
  if import -window root "$shot"; then
    echo "Screenshot of the application: $shot"
  else
    echo "The screenshot could not be taken." >&2
  fi
else
  echo "No window titled \"$title\" appeared within 60 seconds." >&2
fi

echo "The application keeps running on the virtual display; press Ctrl+C to stop it."
wait "$app"
