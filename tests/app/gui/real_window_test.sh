#!/usr/bin/env bash
# The real window under an X server of this run: the window's title, inner size, fixed size and
# icon; a screenshot of the Searching screen in the window's colours; a second start raising the
# first window; digits and Backspace typed with xdotool reaching the Code command; clicks
# reaching the Try again button; under Wine a lost Direct3D device. The programs run in a network namespace made for this run
# (the program broadcasts its discovery probes), with the X server and, for the Windows build,
# a wineserver of their own in it.
#
# Usage: real_window_test.sh [--wine WINE_RUN WINE_PREFIX] OVELT PROBE OUTPUT_DIR
# Exit code 77 means skipped. The screenshots are left in OUTPUT_DIR.
set -u

wine_prefix=""
if [ "${1:-}" = "--wine" ]; then
  wine_prefix=$3
  shift 3
fi
ovelt=$1
probe=$2
out_dir=$3

# shellcheck source-path=SCRIPTDIR source=../../lib/display.sh
. "$(dirname "$0")/../../lib/display.sh"

fail() {
  echo "FAILED: $*"
  [ -n "${work:-}" ] && for f in "$work"/*.log "${program_log:-}"; do [ -f "$f" ] && { echo "--- $f"; tail -20 "$f"; }; done
  exit 1
}

for tool in Xvfb xdotool xwininfo xprop import convert; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (run scripts/setup)"
done
need_netns "the program runs in a network namespace of its own, which needs root"

netns_remove_stale ovelt-gui
ns=ovelt-gui-$$
make_work_dir ovelt-window
build=linux
[ -n "$wine_prefix" ] && build=windows
mkdir -p "$out_dir"

netns_add "$ns" || fail "cannot make namespace $ns"
in_ns() { in_netns "$ns" "$@"; }

# The X server, in the namespace: its abstract socket belongs to it.
xvfb_start 1024x768x24 "$work/xvfb.log" "$ns" || fail "Xvfb did not start"
export DISPLAY=$xvfb_display

if [ -n "$wine_prefix" ]; then
  wine_x_prefix "$wine_prefix" || fail "the Wine prefix could not be made"
  wineserver_in_netns "$ns"
fi
# The program's log, which says why a window could not be made (Wine gives its programs the
# prefix's own APPDATA).
if [ -n "$wine_prefix" ]; then
  program_log=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Ovelt/gunluk.txt
else
  program_log=$work/appdata/Ovelt/gunluk.txt
fi

# The programs started, ended on the way out.
pids=()
end_started() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
}
at_exit end_started

# Runs a program of the build in the namespace, in the background; its pid is in $last_pid.
start() {
  local log=$1
  shift
  if [ -n "$wine_prefix" ]; then
    ip netns exec "$ns" "$wine" "$@" </dev/null >"$log" 2>&1 &
  else
    ip netns exec "$ns" env OVELT_SIM_DIR="$work/sim" APPDATA="$work/appdata" "$@" </dev/null >"$log" 2>&1 &
  fi
  last_pid=$!
  pids+=("$last_pid")
}
native_path() {
  if [ -n "$wine_prefix" ]; then echo "Z:${1//\//\\}"; else echo "$1"; fi
}
# Starts a program that opens the window and finds the window (in $window). Wine now and then
# fails to make a Direct3D device in a new process (0x887A0004), and the program then ends as
# it must without a window: such a start is tried again, twice at most.
start_window() {
  local log=$1 attempt
  shift
  window=""
  for attempt in 1 2 3; do
    start "$log" "$@"
    find_ovelt_window "$ns" "$last_pid" && return 0
    kill -0 "$last_pid" 2>/dev/null && return 1
    echo "note: the window did not open (start $attempt): $(tr -d '\r' <"$log" | tail -1)" \
      "$(tail -1 "$program_log" 2>/dev/null)"
  done
  return 1
}
wait_for_line() {  # FILE LINE COUNT
  wait_for 15 has_matching "$3" "$1" -x -- "$2"
}
map_state() { in_ns xwininfo -id "$1" | sed -n 's/.*Map State: //p'; }
stop() {
  kill "$1" 2>/dev/null
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

# 1. The program's window: title, size, fixed size, icon.
mkdir -p "$work/sim" "$work/appdata"
echo "starting $(basename "$ovelt")"
start_window "$work/ovelt.log" "$ovelt" || fail "no window titled Ovelt"
ovelt_pid=$last_pid
sleep 1
if [ -n "$wine_prefix" ]; then
  info=$(in_ns "$wine" "$probe" query 2>/dev/null | tr -d '\r')
  echo "window: $info"
  case "$info" in
    "client 460x360 resizable 0 maximize 0 visible 1 iconic 0") ;;
    *) fail "window is not as it should be: $info" ;;
  esac
else
  geometry=$(in_ns xwininfo -id "$window")
  echo "$geometry" | grep -q "Width: 460" || fail "inner width is not 460: $geometry"
  echo "$geometry" | grep -q "Height: 360" || fail "inner height is not 360: $geometry"
  hints=$(in_ns xprop -id "$window" WM_NORMAL_HINTS)
  echo "$hints" | grep -q "minimum size: 460 by 360" || fail "the size is not fixed: $hints"
  echo "$hints" | grep -q "maximum size: 460 by 360" || fail "the size is not fixed: $hints"
fi
# The icon, as the X server has it (under Wine too).
in_ns xprop -id "$window" _NET_WM_ICON | grep -q "Icon (64 x 64)" || fail "no 64 x 64 icon"

# 2. The Searching screen, in the window's colours.
shot="$out_dir/$build-searching.png"
in_ns import -window root "$shot" || fail "no screenshot"
histogram=$(convert "$shot" -format %c histogram:info:-)
count_of() { echo "$histogram" | grep -i "#$1" | awk '{s += $1} END {print s + 0}'; }
background=$(count_of 0E0F11)
heading=$(count_of EEEEEE)
[ "$background" -gt 100000 ] || fail "the background colour #0E0F11 covers $background pixels"
[ "$heading" -gt 50 ] || fail "no heading text in #EEEEEE ($heading pixels)"
echo "screenshot: $shot ($background background pixels, $heading heading pixels)"

# 3. A second start raises the first window.
if [ -n "$wine_prefix" ]; then
  in_ns "$wine" "$probe" hide >/dev/null 2>&1
  sleep 0.5
  in_ns "$wine" "$probe" query 2>/dev/null | grep -q "visible 0" || fail "the window did not hide"
else
  timeout 10 ip netns exec "$ns" xdotool windowunmap --sync "$window" ||
    fail "the window did not unmap"
fi
start "$work/second.log" "$ovelt"
second_pid=$last_pid
for _ in $(seq 300); do kill -0 "$second_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$second_pid" 2>/dev/null && fail "the second start did not end"
wait "$second_pid"
code=$?
[ "$code" -eq 0 ] || fail "the second start ended with $code"
raised=""
for _ in $(seq 50); do
  if [ -n "$wine_prefix" ]; then
    in_ns "$wine" "$probe" query 2>/dev/null | grep -q "visible 1 iconic 0" && raised=yes
  else
    [ "$(map_state "$window")" = "IsViewable" ] && raised=yes
  fi
  [ -n "$raised" ] && break
  sleep 0.1
done
[ -n "$raised" ] || fail "the second start did not show the first window"
echo "second start: ended with 0, the first window is shown again"
stop "$ovelt_pid"
[ -n "$wine_prefix" ] && sleep 1

# 4. Digits and Backspace typed into the pairing-code screen reach the Code command.
commands="$work/commands.txt"
: >"$commands"
start_window "$work/probe.log" "$probe" pair "$(native_path "$commands")" || fail "no probe window"
probe_pid=$last_pid
sleep 1
give_focus "$ns" "$window"
in_ns xdotool type --delay 60 19
in_ns xdotool key --delay 60 BackSpace
in_ns xdotool type --delay 60 23456
in_ns import -window root "$out_dir/$build-typed.png"
wait_for_line "$commands" "Code 123456" 1 || fail "no Code 123456: $(cat "$commands")"
echo "typing: $(head -1 "$commands")"

# 5. Quick clicks on Try again, each one seen.
sleep 1
shot="$out_dir/$build-pairing-failed.png"
in_ns import -window root "$shot" || fail "no screenshot"
read -r wx wy ww wh < <(in_ns xwininfo -id "$window" |
  awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
# The accent-coloured button, below the status dot.
read -r bw bh bx by < <(convert "$shot" -crop "${ww}x$((wh - 150))+${wx}+$((wy + 150))" +repage \
  -fuzz 3% -fill black +opaque '#4FC3F7' -trim -format '%w %h %X %Y' info: | tr -d '+')
[ "${bw:-0}" -ge 100 ] || fail "no Try again button in $shot"
cx=$((wx + bx + bw / 2))
cy=$((wy + 150 + by + bh / 2))
for _ in 1 2 3 4 5; do
  in_ns xdotool mousemove "$cx" "$cy" click 1
  sleep 0.3
done
wait_for_line "$commands" "TryAgain" 5 || fail "clicks lost: $(grep -c TryAgain "$commands") of 5 reached the window"
echo "clicks: 5 of 5 reached the Try again button ($shot)"
stop "$probe_pid"

# 6. Windows build: a lost Direct3D device. One present fails as a removed device makes it fail;
# the renderer is made again, the loss is logged once, and the window draws on.
if [ -n "$wine_prefix" ]; then
  sleep 1
  losses_before=$(grep -c "grafik aygıtı kayboldu" "$program_log" 2>/dev/null)
  start_window "$work/device-loss.log" "$probe" device-loss || fail "no probe window for the device loss"
  loss_pid=$last_pid
  for _ in $(seq 300); do kill -0 "$loss_pid" 2>/dev/null || break; sleep 0.1; done
  wait "$loss_pid"
  code=$?
  [ "$code" -eq 0 ] || fail "the window did not survive the lost device (exit $code)"
  read -r before after < <(tr -d '\r' <"$work/device-loss.log" | sed -n 's/^device-loss frames \([0-9]*\) then \([0-9]*\)$/\1 \2/p')
  [ "${after:-0}" -gt "${before:-0}" ] || fail "no frame drawn after the lost device: $(cat "$work/device-loss.log")"
  losses=$(( $(grep -c "grafik aygıtı kayboldu" "$program_log") - ${losses_before:-0} ))
  [ "$losses" -eq 1 ] || fail "the lost device was logged $losses times"
  echo "device loss: $before frames before, $after after; logged: $(grep "grafik aygıtı kayboldu" "$program_log" | tail -1)"
fi
echo "PASSED"
