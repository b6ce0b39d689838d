#!/usr/bin/env bash
# Discovery, pairing, the link and records between a PC host and a tablet host: two network
# namespaces joined by a veth pair on 10.213.0.0/24, made for this run and removed on every way
# out. The tablet emulator runs on the tablet host; the test program (under Wine, with a
# wineserver of its own started inside the PC host, for the Windows build) on the PC host.
#
# Usage: netns_test.sh TEST_PROGRAM TABLET_EMULATOR [--wine WINE_RUN WINE_PREFIX]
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

# shellcheck source-path=SCRIPTDIR source=../../lib/netns.sh
. "$(dirname "$0")/../../lib/netns.sh"

need_netns "network namespaces need root"
[ -x "$emulator" ] || skip "no tablet emulator at $emulator (the Linux build makes it)"

netns_remove_stale 'ovelt-(pc|tb)'
pc_ns=ovelt-pc-$$
tablet_ns=ovelt-tb-$$
make_work_dir ovelt-netns
netns_pair "$pc_ns" ovp$$ "$tablet_ns" ovt$$ || fail "$netns_error"

pc_records="000000016742001f,0000000168ce3c80,00000001658884,ff01"
tablet_records="fe01,fd0068656c6c6f,0103000000000000"
printf '0 fe01\n10 fd0068656c6c6f\n10 0103000000000000\n' >"$work/script.txt"

emulator_start "$tablet_ns" "$emulator" --script "$work/script.txt" --model "Netns Tablet" \
  --best 1920x1200 --fps 30 || { cat "$work/emulator.out"; fail "the tablet emulator did not start"; }

code_file=$work/code.txt
if [ -n "$wine_run" ]; then
  # The Windows program sees the host's files on drive Z:.
  code_file="Z:${code_file//\//\\}"
  at_exit end_wine_session "$wine_prefix"
  end_wine_session "$wine_prefix"
  command=(env OVELT_WINEPREFIX="$wine_prefix" "$wine_run" "$program")
else
  command=("$program")
fi
ip netns exec "$pc_ns" env OVELT_NETNS_TABLET=10.213.0.2 OVELT_NETNS_CODE_FILE="$code_file" \
  OVELT_NETNS_PC_RECORDS="$pc_records" OVELT_NETNS_TABLET_RECORDS="$tablet_records" \
  "${command[@]}" --gtest_filter='TabletNetwork.*' >"$work/test.out" 2>&1
status=$?
cat "$work/test.out"
[ $status -eq 0 ] || { cat "$work/emulator.out"; fail "the test program failed ($status)"; }
grep -q '^\[  PASSED  \] 1 test' "$work/test.out" || fail "the network test did not run"

wait_for 5 grep -q '^link-closed' "$work/events.txt"
cat "$work/events.txt"
expect_event() { grep -q "$1" "$work/events.txt" || fail "the tablet saw no '$1'"; }
expect_event '^probe to=255\.255\.255\.255 from=10\.213\.0\.1:'
expect_event '^probe to=10\.213\.0\.255 from=10\.213\.0\.1:'
expect_event '^paired pc='
expect_event '^linked pc='
expect_event '^record ff01$'
expect_event '^sent 0103000000000000$'
expect_event '^link-closed$'
video=$(od -An -v -tx1 "$work/video.h264" | tr -d ' \n')
[ "$video" = "000000016742001f0000000168ce3c8000000001658884" ] ||
  fail "the tablet's video file holds $video"
echo "netns: discovery, pairing, link and records passed"
