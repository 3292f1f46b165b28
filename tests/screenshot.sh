#!/usr/bin/env bash
# Runs the real program on a virtual X display, photographs the screen and
# checks the picture is not blank. Usage: screenshot.sh PROGRAM SYSTEM_DIR OUT_DIR
set -euo pipefail
program="$1" system="$2" out="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$system" "$work/system"
shot="$out/talvorin-window.png"
rm -f "$shot"

# A real X window this time, whatever the rest of the suite runs on.
export QT_QPA_PLATFORM=xcb
export TALVORIN_CONFIG="$work/talvorin.ini" SHOT="$shot" PROGRAM="$program"
cd "$work"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$PROGRAM" & pid=$!
  for _ in $(seq 1 150); do
    xwininfo -root -tree 2>/dev/null | grep -q "Talvorin" && break
    sleep 0.2
  done
  sleep 1
  import -window root "$SHOT"
  kill "$pid"; wait "$pid" 2>/dev/null || true
'
colours=$(convert "$shot" -format "%k" info:)
echo "screenshot: $shot ($colours colours)"
if [ "$colours" -lt 50 ]; then
  echo "the screen is blank" >&2
  exit 1
fi
echo "1 passed, 0 failed"
