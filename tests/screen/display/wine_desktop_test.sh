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

# shellcheck source-path=SCRIPTDIR source=../../lib/display.sh
. "$(dirname "$0")/../../lib/display.sh"

command -v Xvfb >/dev/null || skip "Xvfb is not installed"

make_work_dir ovelt-desktop
# A session left by an earlier run may still hold a display that is gone.
end_wine_session "$prefix"
xvfb_start 1920x1080x24 "$work/xvfb.log" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
# The prefix's Wine session is bound to this X server: on the way out it ends first.
at_exit end_wine_session "$prefix"

OVELT_WINEPREFIX=$prefix OVELT_WINE_DISPLAY=$xvfb_display OVELT_TEST_WINE_DESKTOP=1 \
  "$wine_run" "$@"
