#!/usr/bin/env bash
# Runs Windows test programs on a Wine desktop of their own: an Xvfb on a free display, started
# here and ended on every way out, and a Wine prefix whose X11 driver draws into it (see
# scripts/wine-run). The tests that need that desktop skip unless OVELT_TEST_WINE_DESKTOP is set.
#
# Usage: wine_desktop_test.sh WINE_RUN WINE_PREFIX TEST_PROGRAM [ARGUMENTS...]
# Exit code 77 means skipped (no Xvfb).
set -u

wine_run=$1
prefix=$2
shift 2

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*"
  exit 1
}

command -v Xvfb >/dev/null || skip "Xvfb is not installed"

work=$(mktemp -d "${TMPDIR:-/tmp}/ovelt-desktop-XXXXXX")
xvfb_pid=""
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo wineserver)

cleanup() {
  # The prefix's Wine session is bound to this X server: it ends first.
  WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# A session left by an earlier run may still hold a display that is gone.
WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null

# Xvfb picks a free display and writes its number to the descriptor.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 100); do
  display=$(head -n 1 "$work/display" 2>/dev/null)
  [ -n "$display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

OVELT_WINEPREFIX=$prefix OVELT_WINE_DISPLAY=:$display OVELT_TEST_WINE_DESKTOP=1 \
  "$wine_run" "$@"
