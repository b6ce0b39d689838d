#!/usr/bin/env bash
# The connection thread end to end: the test program (the PC, under Wine with a wineserver of
# its own started inside the PC host for the Windows build) and the tablet emulator on two
# network namespaces joined by a veth pair on 10.213.0.0/24, made for this run and removed on
# every way out. The test plays the window; this script ends and restarts the emulator when the
# test asks for it (files in the work folder), and checks what the tablet received.
#
# Usage: netns_e2e.sh TEST_PROGRAM TABLET_EMULATOR [--wine WINE_RUN WINE_PREFIX]
# Exit code 77 means skipped.
set -u

program=$1
emulator=$2
wine_run=""
wine_prefix=""
if [ "${3:-}" = "--wine" ]; then
  wine_run=$4
  wine_prefix=$5
fi
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source-path=SCRIPTDIR source=../../lib/netns.sh
. "$here/../../lib/netns.sh"

need_netns "network namespaces need root"
[ -x "$emulator" ] || skip "no tablet emulator at $emulator (the Linux build makes it)"
[ -x /usr/bin/ffprobe ] || skip "no ffprobe (run scripts/setup)"

netns_remove_stale 'ovelt-(pc|tb)'
pc_ns=ovelt-pc-$$
tablet_ns=ovelt-tb-$$
make_work_dir ovelt-e2e
netns_pair "$pc_ns" ovp$$ "$tablet_ns" ovt$$ || fail "$netns_error"

# One emulator run, appending to the same files; it keeps the PCs it paired with.
start_emulator() {
  emulator_start "$tablet_ns" "$emulator" --key-file "$work/tablet-key.txt" \
    --model "Netns Tablet" --best 1920x1200 --fps 30 && return 0
  cat "$work/emulator.out"
  fail "the tablet emulator did not start"
}
start_emulator

work_for_program=$work
environment=()
if [ -n "$wine_run" ]; then
  # The Windows program sees the host's files on drive Z:; its encoder plays a recording of
  # the tablet's size and frame rate.
  work_for_program="Z:${work//\//\\}"
  bash "$here/make_standin_flv.sh" "$work/standin.flv" 1920x1200 30 60 ||
    fail "cannot make the stand-in encoder's recording"
  environment=(OVELT_ENCODER_FLV="$work_for_program\\standin.flv")
  at_exit end_wine_session "$wine_prefix"
  end_wine_session "$wine_prefix"
  command=(env OVELT_WINEPREFIX="$wine_prefix" "$wine_run" "$program")
else
  command=("$program")
fi
ip netns exec "$pc_ns" env OVELT_E2E_TABLET=10.213.0.2 OVELT_E2E_DIR="$work_for_program" \
  "${environment[@]}" "${command[@]}" --gtest_filter='EndToEnd.*' >"$work/test.out" 2>&1 &
test_pid=$!
at_exit end_process test_pid

# The test asks for the tablet to go away, and later to come back.
stopped=0
while kill -0 "$test_pid" 2>/dev/null; do
  if [ $stopped -eq 0 ] && [ -e "$work/stop-emulator" ]; then
    emulator_stop
    stopped=1
  fi
  if [ $stopped -eq 1 ] && [ -e "$work/start-emulator" ]; then
    start_emulator
    stopped=2
  fi
  sleep 0.1
done
wait "$test_pid"
status=$?
test_pid=""
cat "$work/test.out"
[ $status -eq 0 ] || { cat "$work/emulator.out"; fail "the test program failed ($status)"; }
grep -q '^\[  PASSED  \] 1 test' "$work/test.out" || fail "the end-to-end test did not run"
[ $stopped -eq 2 ] || fail "the test did not end and restart the tablet"

cat "$work/events.txt"
count() { grep -c "$1" "$work/events.txt"; }
[ "$(count '^paired pc=')" -eq 1 ] || fail "the tablet was not paired exactly once"
[ "$(count '^pair-hello name=NETNS-PC ')" -eq 1 ] || fail "no single pairing hello from NETNS-PC"
# The first stream, the one after the disconnect, and the last connection that found no screen.
[ "$(count '^linked pc=')" -ge 3 ] || fail "the tablet saw fewer than three links"

# What the tablet received decodes as H.264 of the tablet's size and frame rate.
probe=$(/usr/bin/ffprobe -v error -f h264 -select_streams v:0 \
  -show_entries stream=codec_name,width,height,r_frame_rate -of csv=p=0 "$work/video.h264")
echo "ffprobe: $probe"
[ "$probe" = "h264,1920,1200,30/1" ] || fail "the tablet's video is '$probe'"
frames=$(/usr/bin/ffprobe -v error -f h264 -count_frames -select_streams v:0 \
  -show_entries stream=nb_read_frames -of csv=p=0 "$work/video.h264")
echo "frames decoded: $frames"
[ "${frames:-0}" -ge 90 ] || fail "only ${frames:-0} frames decode"
echo "netns: pairing, streaming, disconnect, reconnect and the lost tablet passed"
