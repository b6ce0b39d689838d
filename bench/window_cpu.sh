#!/usr/bin/env bash
# CPU time of the running window over a stretch of time under Xvfb, and the frames it drew:
# the window probe on the Disconnected, Failed, Searching and Streaming screens, and the program
# itself on its Searching screen and on the Failed screen of a bad command line. A measurement,
# not a test: run it by hand after building (needs root for the network namespace).
#
# Usage: bench/window_cpu.sh linux|windows [SECONDS]
set -u
cd "$(dirname "$0")/.."
build=$1
seconds=${2:-30}
tree=$PWD/build/$build
if [ "$build" = windows ]; then
  ovelt=$tree/ovelt.exe
  probe=$tree/tests/ovelt-window-probe.exe
  export WINEPREFIX=$tree/wineprefix-gui WINEDEBUG=-all WINEARCH=win64
  export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
  [ -f "$WINEPREFIX/.ovelt-x-ready" ] || { echo "run the real-window test once first (it makes $WINEPREFIX)"; exit 1; }
else
  ovelt=$tree/ovelt
  probe=$tree/tests/ovelt-window-probe
fi
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
ns=ovelt-cpu-$$
work=$(mktemp -d)
pids=()
cleanup() {
  # Wine's services end with their wineserver's -k only while it runs; whatever is left in the
  # namespace goes before the namespace does.
  [ "$build" = windows ] && "$wineserver" -k 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  local left
  left=$(ip netns pids "$ns" 2>/dev/null)
  # shellcheck disable=SC2086 # one pid a word
  [ -n "$left" ] && kill -9 $left 2>/dev/null
  ip netns del "$ns" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
ip netns add "$ns"
ip -n "$ns" link set lo up
ip netns exec "$ns" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(tr -d '\n' <"$work/display")
server_pid=""
if [ "$build" = windows ]; then
  "$wineserver" -k 2>/dev/null
  ip netns exec "$ns" "$wineserver" -f -p30 </dev/null >/dev/null 2>&1 &
  server_pid=$!
  pids+=("$server_pid")
  sleep 0.5
fi

ticks=$(getconf CLK_TCK)
cpu() { awk -v t="$ticks" '{printf "%.2f", ($14 + $15) / t}' "/proc/$1/stat" 2>/dev/null || echo 0; }
start() {
  if [ "$build" = windows ]; then
    ip netns exec "$ns" "$wine" "$@" </dev/null >"$work/out" 2>&1 &
  else
    ip netns exec "$ns" env OVELT_SIM_DIR="$work/sim" APPDATA="$work/appdata" "$@" </dev/null >"$work/out" 2>&1 &
  fi
  last_pid=$!
  pids+=("$last_pid")
}
measure() {  # NAME PROGRAM ARGS...
  local name=$1
  shift
  local server_before=0 server_after=0
  [ -n "$server_pid" ] && server_before=$(cpu "$server_pid")
  start "$@"
  local pid=$last_pid
  sleep 5  # start-up is not counted
  local before
  before=$(cpu "$pid")
  sleep "$seconds"
  local after
  after=$(cpu "$pid")
  [ -n "$server_pid" ] && server_after=$(cpu "$server_pid")
  # The probe ends by itself a second later and tells its frames; the program is stopped.
  case "$name" in
    probe*) for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done ;;
  esac
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  local frames
  frames=$(sed -n 's/^frames //p' "$work/out" | tr -d '\r')
  awk -v n="$name" -v a="$after" -v b="$before" -v s="$seconds" \
    'BEGIN {printf "%-28s cpu %6.2f s of %s s (%5.2f %%)", n, a - b, s, (a - b) * 100 / s}'
  [ -n "$frames" ] && printf ", %s frames in %s s" "$frames" "$((seconds + 6))"
  [ -n "$server_pid" ] && awk -v a="$server_after" -v b="$server_before" \
    'BEGIN {printf ", wineserver %.2f s", a - b}'
  printf "\n"
  case "$name" in
    probe*) [ -n "$frames" ] || { echo "  (no frame count; its output:)"; tail -5 "$work/out"; } ;;
  esac
  sleep 1
}

mkdir -p "$work/sim" "$work/appdata"
echo "== $build build, $seconds s each, under Xvfb"
for status in ${OVELT_CPU_SCREENS:-disconnected failed searching streaming}; do
  measure "probe: $status" "$probe" show "$status" "$((seconds + 6))"
done
measure "ovelt: Searching" "$ovelt"
measure "ovelt: Failed (bad option)" "$ovelt" --bilinmeyen
