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

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*"
  exit 1
}

[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
command -v ip >/dev/null || skip "iproute2 is not installed"
[ -x "$emulator" ] || skip "no tablet emulator at $emulator (the Linux build makes it)"

# Namespaces left by a run that was killed outright (its shell gone) are removed first.
for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E '^ovelt-(pc|tb)-[0-9]+$'); do
  kill -0 "${ns##*-}" 2>/dev/null || ip netns del "$ns" 2>/dev/null
done

run_id=$$
pc_ns=ovelt-pc-$run_id
tablet_ns=ovelt-tb-$run_id
pc_if=ovp$run_id
tablet_if=ovt$run_id
work=$(mktemp -d "${TMPDIR:-/tmp}/ovelt-netns-XXXXXX")
emulator_pid=""
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo wineserver)

cleanup() {
  if [ -n "$emulator_pid" ]; then
    kill "$emulator_pid" 2>/dev/null
    wait "$emulator_pid" 2>/dev/null
  fi
  if [ -n "$wine_prefix" ]; then
    WINEPREFIX=$wine_prefix "$wineserver" -k 2>/dev/null
  fi
  ip netns del "$pc_ns" 2>/dev/null
  ip netns del "$tablet_ns" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

ip netns add "$pc_ns" || fail "cannot make namespace $pc_ns"
ip netns add "$tablet_ns" || fail "cannot make namespace $tablet_ns"
ip link add "$pc_if" type veth peer name "$tablet_if" || fail "cannot make the veth pair"
ip link set "$pc_if" netns "$pc_ns"
ip link set "$tablet_if" netns "$tablet_ns"
ip -n "$pc_ns" addr add 10.213.0.1/24 dev "$pc_if"
ip -n "$tablet_ns" addr add 10.213.0.2/24 dev "$tablet_if"
for ns in "$pc_ns" "$tablet_ns"; do ip -n "$ns" link set lo up; done
ip -n "$pc_ns" link set "$pc_if" up
ip -n "$tablet_ns" link set "$tablet_if" up
# The limited broadcast leaves the PC host by its only link.
ip -n "$pc_ns" route add default dev "$pc_if"

pc_records="000000016742001f,0000000168ce3c80,00000001658884,ff01"
tablet_records="fe01,fd0068656c6c6f,0103000000000000"
printf '0 fe01\n10 fd0068656c6c6f\n10 0103000000000000\n' >"$work/script.txt"

ip netns exec "$tablet_ns" "$emulator" --events "$work/events.txt" --video "$work/video.h264" \
  --code-file "$work/code.txt" --state "$work/pcs.txt" --script "$work/script.txt" \
  --model "Netns Tablet" --best 1920x1200 --fps 30 --tcp-port 5000 \
  --ready-file "$work/ready" >"$work/emulator.out" 2>&1 &
emulator_pid=$!
for _ in $(seq 100); do
  [ -s "$work/ready" ] && break
  sleep 0.1
done
[ -s "$work/ready" ] || { cat "$work/emulator.out"; fail "the tablet emulator did not start"; }

code_file=$work/code.txt
if [ -n "$wine_run" ]; then
  # The Windows program sees the host's files on drive Z:.
  code_file="Z:${code_file//\//\\}"
  WINEPREFIX=$wine_prefix "$wineserver" -k 2>/dev/null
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

for _ in $(seq 50); do
  grep -q '^link-closed' "$work/events.txt" && break
  sleep 0.1
done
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
