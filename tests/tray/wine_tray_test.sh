#!/usr/bin/env bash
# Runs the Windows build's tray and Run-value tests under Wine with a real notification area:
# an Xvfb of this run, and a Wine prefix of the tests' own made with Wine's X11 driver (the
# shared test prefix is headless and has none). The prefix's session is ended afterwards, so
# that nothing of it outlives the X server it was started on.
#
# Usage: wine_tray_test.sh WINE_RUN WINE_PREFIX TEST_PROGRAM [test arguments...]
set -u
wine_run=$1
prefix=$2
program=$3
shift 3

if ! command -v Xvfb >/dev/null; then
  echo "wine_tray_test: Xvfb is not installed (run scripts/setup)" >&2
  exit 77
fi
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo wineserver)

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -f "$display_file"
}
trap cleanup EXIT

for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
if [ ! -s "$display_file" ]; then
  echo "wine_tray_test: Xvfb did not start" >&2
  exit 1
fi
display=:$(head -n 1 "$display_file")

# A session of this prefix left from an earlier run belongs to an X server that is gone.
WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null
OVELT_WINE_DISPLAY=$display OVELT_WINEPREFIX=$prefix "$wine_run" "$program" "$@"
