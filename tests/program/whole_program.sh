#!/usr/bin/env bash
# The whole program end to end, as a user meets it, against the tablet emulator.
#
# A PC and a tablet network namespace joined by a veth pair on 10.213.0.0/24 (made for this run
# and removed on every way out); an X server inside the PC namespace (its abstract socket
# belongs to it); the tablet emulator in the tablet namespace with a script of tablet messages;
# the program in the PC namespace. The run types the code that the tablet shows into the
# program's window, waits for the stream, lets the script run (touches with a held contact, a
# key chord, Unicode text, the window list, a window pull, a scale step, a quarter turn), clicks
# Disconnect and Connect to tablet in the window and ends the program through its tray's Quit.
# Then it checks what happened: the screens in order, the video the tablet received, what the
# PC applied, the replies the tablet received, the virtual screen, the exit code and the log.
#
# Linux build: the program runs over the simulated desktop with the virtual display driver
# present; its tray and its records of injected input are reached through the simulated
# desktop's folder. Windows build (--wine PREFIX): ovelt.exe under Wine, with a wineserver
# started inside the PC namespace, first as it is: Wine has no virtual display driver, so after
# pairing it shows its failure screen, whose Close button ends it. Then SCREEN_STANDIN (the same
# program with the virtual screen taken as Wine's own display) streams, reconnects and quits
# through Wine's tray; both run from a folder of their own with the Windows stand-in encoder as
# ffmpeg.exe next to them.
#
# Usage: whole_program.sh [--wine PREFIX ENCODER SCREEN_STANDIN] [--shots DIR] PROGRAM EMULATOR
#   --shots DIR  keep the screenshots, a decoded frame, the log and a report in DIR
# Exit code 0: passed; 1: failed; 77: skipped (no root, or a tool is missing).
set -u

wine_prefix=""
log=""
sim=""
wine_encoder=""
screen_standin=""
shots=""
while [ $# -gt 2 ]; do
  case "$1" in
    --wine)
      wine_prefix=$(realpath -m "$2")
      wine_encoder=$3
      screen_standin=$4
      shift 4
      ;;
    --shots)
      shots=$2
      shift 2
      ;;
    *) break ;;
  esac
done
program=$1
emulator=$2

# shellcheck source-path=SCRIPTDIR source=../lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
for tool in ip Xvfb xdotool xwininfo import convert; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (run scripts/setup)"
done
for tool in /usr/bin/ffmpeg /usr/bin/ffprobe; do
  [ -x "$tool" ] || skip "no $tool (run scripts/setup)"
done
[ -x "$emulator" ] || skip "no tablet emulator at $emulator (the Linux build makes it)"
[ -f "$program" ] || skip "no program at $program"

netns_remove_stale 'ovelt-w(pc|tb)'
pc_ns=ovelt-wpc-$$
tablet_ns=ovelt-wtb-$$
make_work_dir ovelt-whole
program_pid=""

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# A step that the rest cannot do without.
give_up() {
  echo "FAILED: $*"
  # What the screen showed at that moment, for the report.
  [ -n "$shots" ] && [ -n "${pc_ns:-}" ] &&
    in_pc import -window root "$shots/at-failure.png" 2>/dev/null
  for f in "$work"/*.out "$work/events.txt" "$log"; do
    [ -f "$f" ] && { echo "--- $f"; tail -30 "$f"; }
  done
  exit 1
}
say() { echo "whole program: $*"; }
in_pc() { in_netns "$pc_ns" "$@"; }

netns_pair "$pc_ns" owp$$ "$tablet_ns" owt$$ || give_up "$netns_error"

# ---- The X server, inside the PC namespace.
xvfb_start 1280x800x24 "$work/xvfb.out" "$pc_ns" || give_up "Xvfb did not start"
export DISPLAY=$xvfb_display

# ---- The tablet and its script.
tablet_model="Demo Tablet"
width=1920
height=1200
fps=30
hex_of() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
coordinate() { printf '%04x' "$1"; }
# A touch record: id, kind (0 down or move, 1 up), a, b.
touch_record() { printf '%02x%02x%s%s' "$1" "$2" "$(coordinate "$3")" "$(coordinate "$4")"; }
typed_text="Merhaba, dünya! 😀"
# The window that the script pulls onto the tablet: the first window of the simulated desktop
# (its handle, as the window list gives it).
pulled_window=0000000100000000
cat >"$work/script.txt" <<EOF
# One finger down, moved twice, held without frames, a second finger, both lifted.
1500 01$(touch_record 0 0 16384 16384)
100 01$(touch_record 0 0 24576 16384)
100 01$(touch_record 0 0 32768 16384)
400 02$(touch_record 0 0 32768 24576)$(touch_record 1 0 49152 49152)
300 02$(touch_record 0 1 32768 24576)$(touch_record 1 1 49152 49152)
# Ctrl+C, then a text with a character outside the Basic Multilingual Plane.
200 fd014301
200 fd00$(hex_of "$typed_text")
# The window list, a window pulled onto the tablet, the display scale one step up.
200 fe01
500 fc$pulled_window
300 fe09
# A quarter turn.
500 ff01
EOF
# The tablet app is opened once the program searches.
start_tablet() {
  emulator_start "$tablet_ns" "$emulator" --key-file "$work/tablet-key.txt" \
    --model "$tablet_model" --best ${width}x$height --fps $fps \
    --script "$work/script.txt" --script-once || give_up "the tablet emulator did not start"
}
count_events() { count_matching "$work/events.txt" "$1"; }
wait_event() {  # PATTERN COUNT SECONDS
  wait_for "$3" has_matching "$2" "$work/events.txt" "$1"
}

# ---- The program's surroundings.
if [ -z "$wine_prefix" ]; then
  appdata=$work/appdata
  mkdir -p "$appdata"
  sim=$work/sim
  mkdir -p "$sim"
  # The PC's own screen and the outside virtual display driver with its (detached) display,
  # which offers the tablet's size and has a display scale range around 150 %.
  cat >"$sim/desktop.conf" <<'EOF'
adapter vendor=0x10DE
display name=\\.\DISPLAY1 adapter=0 monitor=MONITOR\SIM0001\{4d36e96e-e325-11ce-bfc1-08002be10318}\0000 modes=1920x1080 attached=1 x=0 y=0 width=1920 height=1080
display name=\\.\DISPLAY2 adapter=0 monitor=MONITOR\MTT1337\{4d36e96e-e325-11ce-bfc1-08002be10318}\0001 modes=1920x1200 attached=0 scale=-2,0,4
device inst=1 ids=PCI\VEN_10DE&DEV_2484 driver=1
device inst=2 ids=Root\MttVDD driver=1
EOF
  # The desktop's windows: two that the window list shows, and the taskbar and a tool window
  # that it leaves out.
  cat >"$sim/windows.conf" <<'EOF'
window title=Notes%20-%20Ovelt%20demo class=Notepad rect=200,150,1000,750
window title=Rapor%20taslağı.docx class=OpusApp rect=100,100,1700,1000 show=maximized
window title=Taskbar class=Shell_TrayWnd rect=0,1040,1920,1080
window title=Colours class=ToolPalette rect=50,50,250,400 tool=1
EOF
  # What the program did to the desktop, line by line (see sim/include/sim/sim.h).
  : >"$sim/calls.txt"
else
  wine_x_prefix "$wine_prefix" || give_up "the Wine prefix could not be made"
  wineserver_in_netns "$pc_ns"
  # Wine gives its programs the prefix's own APPDATA; the settings of an earlier run go.
  appdata=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming
  rm -rf "$appdata/Ovelt"
  # The programs' folder: the stand-in encoder next to them as ffmpeg.exe, with its recording
  # of the tablet's size and frame rate.
  folder=$work/program
  mkdir -p "$folder"
  cp "$program" "$folder/ovelt.exe"
  cp "$screen_standin" "$folder/"
  cp "$wine_encoder" "$folder/ffmpeg.exe"
  bash "$(dirname "$0")/../app/main/make_standin_flv.sh" "$folder/ffmpeg-standin.flv" \
    ${width}x$height $fps $((fps * 4)) || give_up "cannot make the stand-in encoder's recording"
  program=$folder/ovelt.exe
  screen_standin=$folder/$(basename "$screen_standin")
fi
log=$appdata/Ovelt/gunluk.txt

# The program is killed on the way out if it still runs.
# shellcheck disable=SC2317 # run by the exit steps
end_program() { [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null; }
at_exit end_program
# Starts the program in the PC namespace; its pid is in $program_pid.
start_program() {
  local name=$1
  shift
  if [ -n "$wine_prefix" ]; then
    ip netns exec "$pc_ns" env OVELT_LANG=en "$wine" "$@" </dev/null >"$work/$name.out" 2>&1 &
  else
    ip netns exec "$pc_ns" env OVELT_SIM_DIR="$sim" APPDATA="$appdata" COMPUTERNAME=DEMO-PC \
      OVELT_LANG=en "$@" </dev/null >"$work/$name.out" 2>&1 &
  fi
  program_pid=$!
}
# Waits for the program's end; its exit code in $exit_code.
wait_program_end() {  # SECONDS
  exit_code=""
  for _ in $(seq $(($1 * 10))); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$program_pid" 2>/dev/null && return 1
  wait "$program_pid"
  exit_code=$?
  program_pid=""
  return 0
}

# ---- What the window shows, told from its pixels.
# The window's colours: background, accent, heading, body, dim, code box.
# A screenshot of the window's inner area (under Wine the X window also holds the frame that Wine
# draws): the part whose edges are the background colour. Its offset in the X window is kept
# for clicks.
shot_file=$work/window.png
take_shot() {
  local box
  # Above Wine's tray window, which opens at the same corner of the screen.
  [ -n "$wine_prefix" ] && in_pc xdotool windowraise "$window"
  in_pc import -window "$window" "$work/whole-window.png" 2>/dev/null || return 1
  box=$(convert "$work/whole-window.png" -fill white +opaque '#0E0F11' -bordercolor white \
    -border 1 -format '%@' info: 2>/dev/null)
  [[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  inner_x=$((BASH_REMATCH[3] - 1))
  inner_y=$((BASH_REMATCH[4] - 1))
  convert "$work/whole-window.png" -crop "${BASH_REMATCH[1]}x${BASH_REMATCH[2]}+$inner_x+$inner_y" \
    +repage "$shot_file" 2>/dev/null
}
# Prints "<screen> <x> <y>": the screen shown (searching, connecting, pairing, streaming,
# disconnected, pairing-failed, failed, other) and the middle of its button in window
# coordinates (0 0 when it has none). Solid shapes are drawn in the window's exact colours: the
# six code boxes; a primary button's accent fill and a secondary button's dim outline, found by
# their long straight edges; the width of the text on a primary button tells which it is
# ("Connect to tablet", "Try again", "Close"). The other screens are told apart by their lines of text: Searching has a heading and
# two lines under the status dot and the brand line, Connecting one.
read_screen() {
  local kind left top right bottom ink
  read -r kind left top right bottom < <(
    { identify -format '%w\n' "$shot_file" && convert "$shot_file" -depth 8 rgb:- |
      od -An -v -tu1 -w3; } 2>/dev/null | awk '
    NR == 1 { width = $1; next }
    {
      n = NR - 2; x = n % width; y = int(n / width)
      c = $1 "," $2 "," $3
      count[c]++
      d = $1 - 14; if (d < 0) d = -d; e = $2 - 15; if (e < 0) e = -e; f = $3 - 17; if (f < 0) f = -f
      if (d + e + f > 90) ink_row[y] = 1
      run = (c == last_c && x == last_x + 1) ? run + 1 : 1
      if (run >= 100 && (c == "79,195,247" || c == "106,110,117")) {
        if (!((c, y) in edge_row)) { edge_row[c, y] = 1; edges[c]++ }
        if (!(c in left) || x - run + 1 < left[c]) left[c] = x - run + 1
        if (!(c in right) || x > right[c]) right[c] = x
        if (!(c in top) || y < top[c]) top[c] = y
        if (!(c in bottom) || y > bottom[c]) bottom[c] = y
      }
      last_c = c; last_x = x; height = y + 1
    }
    END {
      a = "79,195,247"; m = "106,110,117"
      if (count["28,30,34"] > 8000) { print "pairing"; exit }
      if (edges[a] >= 20) { print "primary", left[a], top[a], right[a], bottom[a]; exit }
      if (edges[m] >= 2 && bottom[m] - top[m] >= 20) {
        print "secondary", left[m], top[m], right[m], bottom[m]; exit
      }
      bands = 0
      for (yy = 0; yy < height; yy++) if ((yy in ink_row) && !((yy - 1) in ink_row)) bands++
      print (bands == 5 || bands == 6) ? "searching" : (bands == 4 ? "connecting" : "other")
    }')
  case "$kind" in
    primary)
      # The label's width: what is not the fill inside it (its round corners left out).
      ink=$(convert "$shot_file" -crop "$((right - left - 20))x$((bottom - top - 8))+$((left + 10))+$((top + 4))" \
        +repage -fuzz 25% -fill white -opaque '#4FC3F7' -fill black +opaque white -trim \
        -format '%w' info: 2>/dev/null)
      if [ "${ink:-0}" -gt 90 ]; then kind=disconnected
      elif [ "${ink:-0}" -gt 45 ]; then kind=pairing-failed
      else kind=failed; fi
      ;;
    secondary) kind=streaming ;;
    *) echo "$kind 0 0"; return ;;
  esac
  echo "$kind $(((left + right) / 2)) $(((top + bottom) / 2))"
}
screens_seen=()
# Waits until the window shows the screen; the screens seen meanwhile are kept, in order.
wait_screen() {  # SCREEN SECONDS
  local deadline=$((SECONDS + $2)) seen
  while [ $SECONDS -lt $deadline ]; do
    if take_shot; then
      read -r seen button_x button_y < <(read_screen)
      if [ "${#screens_seen[@]}" -eq 0 ] || [ "${screens_seen[-1]}" != "$seen" ]; then
        screens_seen+=("$seen")
      fi
      [ "$seen" = "$1" ] && return 0
    fi
    kill -0 "$program_pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
keep_shot() {  # NAME
  [ -n "$shots" ] && cp "$shot_file" "$shots/$1.png"
  return 0
}
focus_window() { give_focus "$pc_ns" "$window"; }
# As a user does: the window has the focus and the pointer rests on the button before the
# click. (Under Wine the window sees the pointer only while it is the foreground window, and a
# press that comes with the move that brings the pointer there is lost.)
click_button() {
  focus_window
  in_pc xdotool mousemove --window "$window" $((inner_x + button_x)) $((inner_y + button_y))
  sleep 0.3
  in_pc xdotool click 1
}
# A click that a loaded machine or Wine lost is given again: up to three clicks, each followed
# by a wait for what it should bring (a command given the seconds to wait as its last argument).
# The button is looked for again before each click: the shot that found the screen can be the
# screen's first frame, drawn before its column was measured and centred.
click_until() {  # SECONDS COMMAND...
  local seconds=$1 x y
  shift
  for _ in 1 2 3; do
    if take_shot; then
      read -r _ x y < <(read_screen)
      if [ "${x:-0}" != 0 ]; then button_x=$x button_y=$y; fi
    fi
    click_button
    "$@" "$seconds" && return 0
  done
  return 1
}
# Whether the window shows another screen than the one named within the seconds.
wait_screen_left() {  # SCREEN SECONDS
  local deadline=$((SECONDS + $2)) seen
  while [ $SECONDS -lt $deadline ]; do
    if take_shot; then
      read -r seen _ _ < <(read_screen)
      [ "$seen" != "$1" ] && return 0
    fi
    kill -0 "$program_pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
type_digits() {
  focus_window
  in_pc xdotool type --delay 80 "$1"
}
wait_log() {  # TEXT COUNT SECONDS
  wait_for "$3" has_matching "$2" "$log" -F -- "$1"
}
[ -n "$shots" ] && mkdir -p "$shots"

# The tray. The Linux build's simulated tray shows its menu in tray-menu.txt and takes the ids
# of clicked items from tray-clicks.txt (in the simulated desktop's folder). Under Wine, without
# a notification area, the icon sits in Wine's own "Wine System Tray" window: a right click on
# it opens the program's menu, in which Quit is the last item.
tray_menu() { [ -z "$wine_prefix" ] && cat "$sim/tray-menu.txt" 2>/dev/null; }
click_tray_quit() {
  if [ -z "$wine_prefix" ]; then
    local id
    id=$(tray_menu | awk '{ t = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", t); if (t == "Quit") print $3 }')
    [ -n "$id" ] || return 1
    echo "$id" >"$sim/tray-clicks.txt.new" && mv "$sim/tray-clicks.txt.new" "$sim/tray-clicks.txt"
    return 0
  fi
  local tray before popup geometry
  tray=$(in_pc xdotool search --onlyvisible --name '^Wine System Tray$' 2>/dev/null | head -1)
  [ -n "$tray" ] || return 1
  top_windows() { in_pc xwininfo -root -children | awk '/^ +0x/ {print $1, $(NF - 1)}'; }
  before=$(top_windows)
  # The first icon, below the tray window's caption.
  in_pc xdotool windowraise "$tray"
  sleep 0.3
  in_pc xdotool mousemove --window "$tray" 13 32 click 3 || return 1
  # The menu: the window that the right click brought; Quit is its last line.
  for _ in $(seq 30); do
    sleep 0.2
    popup=$(comm -13 <(echo "$before" | sort) <(top_windows | sort) | head -1)
    [ -n "$popup" ] && break
  done
  [ -n "$popup" ] || return 1
  [ -n "$shots" ] && in_pc import -window root "$shots/tray-menu.png" 2>/dev/null
  geometry=${popup#* }
  [[ "$geometry" =~ ^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$ ]] || return 1
  in_pc xdotool mousemove $((BASH_REMATCH[3] + 30)) $((BASH_REMATCH[4] + BASH_REMATCH[2] - 12))
  sleep 0.3
  in_pc xdotool click 1
}

# ---- The run.
started=$SECONDS
# Start, Searching, and the tablet app opened.
# Wine now and then fails to make a Direct3D device in a new process of a running session, and
# on a loaded machine Xvfb's OpenGL context can fail to come up as well; the program then ends
# without a window, as it must (what the window system said is in its log): such a start is
# tried again, twice at most.
open_program() {  # NAME PROGRAM
  local attempt
  for attempt in 1 2 3; do
    start_program "$1" "$2"
    find_ovelt_window "$pc_ns" "$program_pid" && return 0
    kill -0 "$program_pid" 2>/dev/null && break
    wait "$program_pid" 2>/dev/null
    program_pid=""
    say "$1: the window did not open (start $attempt): $(tail -1 "$log" 2>/dev/null)"
  done
  give_up "$1: no window titled Ovelt ($(tail -3 "$work/$1.out" 2>/dev/null) $(tail -1 "$log" 2>/dev/null))"
}
# Pairing: the code that the tablet shows, typed into the window in two halves.
pair_by_typing() {  # SHOT
  wait_event '^code ' 1 30 || give_up "the tablet showed no pairing code"
  code=$(tr -dc 0-9 <"$work/code.txt" | head -c 6)
  wait_screen pairing 30 || give_up "the window never showed the pairing code screen (${screens_seen[*]})"
  type_digits "${code:0:3}"
  sleep 0.5
  take_shot && keep_shot "$1"
  type_digits "${code:3:3}"
  say "typed the tablet's code $code"
}
# The stream and the tablet's script, long enough not to count as a stream that ended at once.
stream_and_script() {  # SHOT
  wait_log "ilk kare gönderildi" 1 40 || give_up "no frame was sent"
  wait_screen streaming 20 || give_up "the window never showed Streaming (${screens_seen[*]})"
  streaming_at=$SECONDS
  say "Streaming shown"
  wait_event '^sent ff01' 1 30 || fail "the tablet's script did not run to its end"
  sleep 2
  while [ $((SECONDS - streaming_at)) -lt 6 ]; do sleep 0.5; done
  # The picture once the frame-rate line shows the rate of a whole second of frames.
  wait_screen streaming 10 && keep_shot "$1"
}
# Disconnect, then Connect to tablet: the link again, without pairing.
disconnect_and_connect() {  # SHOT
  wait_screen streaming 10 || give_up "Streaming is gone before Disconnect (${screens_seen[*]})"
  click_until 10 wait_screen disconnected ||
    give_up "the window never showed Disconnected (${screens_seen[*]})"
  keep_shot "$1"
  menu_disconnected=$(tray_menu)
  say "Disconnected shown"
  click_until 10 wait_screen_left disconnected ||
    give_up "Connect to tablet did not leave the Disconnected screen"
  wait_log "ilk kare gönderildi" 2 40 || give_up "no frame was sent after Connect to tablet"
  wait_screen streaming 20 || give_up "the window never showed Streaming again (${screens_seen[*]})"
  say "Streaming again"
  sleep 2
}
quit_from_tray() {
  click_tray_quit || give_up "no Quit item in the tray's menu: $(tray_menu)"
  wait_program_end 30 || give_up "the program did not end after Quit"
  say "ended through the tray's Quit with exit code $exit_code"
}

if [ -z "$wine_prefix" ]; then
  open_program ovelt "$program"
  wait_screen searching 20 || give_up "the window never showed Searching (${screens_seen[*]})"
  keep_shot searching
  start_tablet
  pair_by_typing pairing-code
  stream_and_script streaming
  disconnect_and_connect disconnected
  quit_from_tray
else
  # ovelt.exe as it is: no virtual display driver under Wine, so its failure screen follows the
  # pairing; Close ends it.
  open_program ovelt "$program"
  wait_screen searching 60 || give_up "the window never showed Searching (${screens_seen[*]})"
  keep_shot searching
  start_tablet
  pair_by_typing pairing-code
  wait_screen failed 40 || give_up "ovelt.exe did not show its failure screen (${screens_seen[*]})"
  keep_shot failed
  sleep 1
  click_until 10 wait_program_end ||
    give_up "ovelt.exe did not end after Close (its window: $(in_pc xwininfo -id "$window" 2>&1 |
      sed -n 's/.*Map State: //p'))"
  first_exit_code=$exit_code
  say "ovelt.exe: Close ended it with exit code $exit_code"
  # The same program on Wine's own display: the tablet it paired with (its app opened again, so
  # that its script is sent on the new stream), the stream, Wine's answer to touch injection,
  # Disconnect and Connect, Quit from Wine's tray.
  emulator_stop
  open_program standin "$screen_standin"
  start_tablet
  stream_and_script streaming
  disconnect_and_connect disconnected
  quit_from_tray
fi
run_time=$((SECONDS - started))
say "run time ${run_time} s"

# ---- Checks, and what the run showed.
report=$work/report.txt
: >"$report"
show() { echo "$*" >>"$report"; }
messages() { sed 's/^ *[0-9]* //' "$log" 2>/dev/null; }
# Each expected line in its order among the lines (others may come between); a trailing "*"
# stands for any end of the line.
in_order() {  # FILE EXPECTED_FILE
  awk 'NR == FNR { want[++n] = $0; next }
    k < n {
      w = want[k + 1]
      if (w ~ /\*$/ ? index($0, substr(w, 1, length(w) - 1)) == 1 : $0 == w) k++
    }
    END { if (k < n) { print "missing from line " k + 1 ": " want[k + 1]; exit 1 } }' "$2" "$1"
}
expect_lines() {  # WHAT FILE; the expected lines on standard input
  local missing
  cat >"$work/expected.txt"
  missing=$(in_order "$2" "$work/expected.txt") || fail "$1: $missing"
}
# The text that Unicode key events type: the units of the key-down events, as UTF-16.
text_of_keys() {  # KEYS_LINE
  local bytes="" event unit
  for event in $1; do
    [[ "$event" =~ ^0:([0-9a-f]+):4$ ]] || continue
    unit=$(printf '%04x' $((16#${BASH_REMATCH[1]})))
    bytes+="\\x${unit:0:2}\\x${unit:2:2}"
  done
  printf "$bytes" | iconv -f UTF-16BE -t UTF-8
}
show "Screens seen, in order: ${screens_seen[*]}"
# The screens that the run waited for, in order, after Searching: Searching and Connecting
# may also come and go between two looks, and the blank first frames.
check_screens() {  # SCREEN...
  local screen shown=()
  for screen in "${screens_seen[@]}"; do
    case "$screen" in other | searching | connecting) ;; *) shown+=("$screen") ;; esac
  done
  [ "$(printf '%s\n' "${screens_seen[@]}" | grep -v -m1 '^other$')" = searching ] &&
    [ "${shown[*]}" = "$*" ] || fail "the screens were: ${screens_seen[*]}"
}

# The code that the tablet showed, typed into the window, paired them: once, from this PC.
[ "$(count_events '^pair-hello name=')" -eq 1 ] || fail "the tablet was not asked to pair exactly once"
[ "$(count_events '^paired pc=')" -eq 1 ] || fail "the typed code did not pair the tablet (once)"
pc_id=$(sed -n 's/^paired pc=//p' "$work/events.txt" | head -1)
# Two links after the pairing; the second one (after Disconnect and Connect to tablet) through
# the link handshake alone.
linked=$(count_events "^linked pc=$pc_id")
[ "$linked" -ge 2 ] || fail "the tablet saw $linked links, not two"
expect_lines "the tablet's events" "$work/events.txt" <<EOF
pair-hello name=*
code $code
paired pc=$pc_id
linked pc=$pc_id
link-closed
linked pc=$pc_id
EOF
awk '/^link-closed/ {closed = 1} closed && /^pair-hello/ {exit 1}' "$work/events.txt" ||
  fail "the tablet was paired again after Disconnect"
# Searching again after Connect to tablet: discovery probes between the two last links.
awk '/^link-closed/ {closed = NR} /^linked/ {before = closed; last = NR} /^probe/ {probe[NR] = 1}
  END { for (i = before; i < last; i++) if (i in probe) exit 0; exit 1 }' "$work/events.txt" ||
  fail "the PC did not search again between the last two links"

# The video the tablet received: H.264 that decodes, at the tablet's frame rate.
video=$work/video.h264
probe=$(/usr/bin/ffprobe -v error -f h264 -select_streams v:0 -count_frames \
  -show_entries stream=codec_name,r_frame_rate,nb_read_frames -of csv=p=0 "$video" 2>&1)
IFS=, read -r codec rate frames <<<"$probe"
[ "$codec" = h264 ] || fail "the tablet's video does not decode as H.264: $probe"
[ "$rate" = "$fps/1" ] || fail "the tablet's video runs at $rate frames a second, not $fps"
[ "${frames:-0}" -ge $((fps * 5)) ] 2>/dev/null || fail "only ${frames:-0} frames of video decode"
# Frame sizes, one line per run of frames of the same size.
sizes=$(/usr/bin/ffprobe -v error -f h264 -show_entries frame=width,height -of csv=p=0 "$video" |
  cut -d, -f1,2 | grep . | uniq | tr '\n' ' ')
show "Video the tablet received: $frames frames of H.264 at $rate fps; frame sizes in order: $sizes"
# One frame as a picture (one second in), and one of the turned screen when there is one (the
# video from its first turned frame on: the decoder counts frames anew at a new size).
frame_picture() {  # VIDEO INDEX FILE
  /usr/bin/ffmpeg -v error -nostdin -y -f h264 -i "$1" -vf "select=eq(n\,$2)" -frames:v 1 \
    "$3" && [ -s "$3" ] || fail "frame $2 of the tablet's video does not decode to a picture"
}
if [ -n "$shots" ]; then
  frame_picture "$video" "$fps" "$shots/tablet-frame.png"
  turned_at=$(/usr/bin/ffprobe -v error -f h264 -show_entries frame=pkt_pos,width,height \
    -of csv=p=0 "$video" | awk -F, 'NF >= 3 && $2 < $3 {print $1; exit}')
  if [ -n "$turned_at" ]; then
    tail -c +$((turned_at + 1)) "$video" >"$work/turned.h264"
    frame_picture "$work/turned.h264" $((fps / 2)) "$shots/tablet-frame-turned.png"
  fi
fi

# The program's end.
[ "${exit_code:-x}" = 0 ] || fail "the program ended with exit code ${exit_code:-none}, not 0"
show "Exit code after Quit: $exit_code (run time ${run_time} s)"

if [ -z "$wine_prefix" ]; then
  check_screens pairing streaming disconnected streaming
  [ "$sizes" = "$width,$height $height,$width $width,$height " ] ||
    fail "the frames are not of the stream size, turned, then again of the stream size: $sizes"

  # What the PC applied, from the simulated desktop's record of calls.
  calls=$sim/calls.txt
  # Touches land on the virtual screen, right of the PC's own (1920, 0, 3840, 1200).
  px() { echo $((1920 + $1 * 1919 / 65535)); }
  py() { echo $(($1 * 1199 / 65535)); }
  # A held contact is sent again unchanged while no frame comes: such a repeat of the contacts
  # of the call before (a contact that went down now held) is counted, not listed.
  grep '^touch ' "$calls" | awk '
    { held = prev; gsub(/:10006:/, ":20006:", held) }
    $0 == held { repeats[n]++; next }
    { lines[++n] = $0; prev = $0 }
    END { for (i = 1; i <= n; i++) print lines[i] > "/dev/stdout"; for (i = 1; i <= n; i++) print repeats[i] + 0 > "/dev/stderr" }' \
    >"$work/touches.txt" 2>"$work/touch-repeats.txt"
  cat >"$work/expected-touches.txt" <<EOF
touch 1 0:10006:$(px 16384),$(py 16384)
touch 1 0:20006:$(px 24576),$(py 16384)
touch 1 0:20006:$(px 32768),$(py 16384)
touch 1 0:20006:$(px 32768),$(py 24576) 1:10006:$(px 49152),$(py 49152)
touch 1 0:40000:$(px 32768),$(py 24576) 1:40000:$(px 49152),$(py 49152)
EOF
  diff "$work/expected-touches.txt" "$work/touches.txt" >/dev/null ||
    fail "the touches applied were not those of the script: $(cat "$work/touches.txt")"
  # The finger held still without frames is sent again every 50 ms: in the 400 ms before the
  # second finger (about seven times; a busy machine may lose some), and both fingers in the
  # 300 ms before they lift.
  held=$(sed -n 3p "$work/touch-repeats.txt")
  [ "${held:-0}" -ge 2 ] || fail "the held contact was sent again ${held:-0} times in 400 ms"
  held=$(sed -n 4p "$work/touch-repeats.txt")
  [ "${held:-0}" -ge 2 ] || fail "the two held contacts were sent again ${held:-0} times in 300 ms"
  grep -q '^touch-init 10 1 1$' "$calls" || fail "touch injection was not set up for 10 contacts"
  # Ctrl+C, then the text as UTF-16 units, each a Unicode key down and up.
  expected_text_keys=""
  units=0
  for unit in $(printf '%s' "$typed_text" | iconv -f UTF-8 -t UTF-16BE | od -An -v -tx1 |
    tr -s ' \n' ' ' | sed 's/\([0-9a-f][0-9a-f]\) \([0-9a-f][0-9a-f]\)/\1\2/g'); do
    unit=$(printf '%x' $((16#$unit)))
    expected_text_keys+=" 0:$unit:4 0:$unit:6"
    units=$((units + 1))
  done
  expect_lines "what the PC applied, in order" "$calls" <<EOF
touch-init 10 1 1
touch 1 0:10006:$(px 16384),$(py 16384)
touch 1 0:40000:*
keys 4/4 11:0:0 43:0:0 43:0:2 11:0:2
keys $((units * 2))/$((units * 2))$expected_text_keys
placement 1 100000000 *
EOF
  # The pulled window was moved onto the tablet.
  read -r left top right bottom < <(sed -n 's/^placement 1 100000000 [0-9]* //p' "$calls" | tr , ' ')
  [ "${left:-0}" -ge 1920 ] && [ "${right:-0}" -le 3840 ] ||
    fail "the pulled window is not on the tablet: $left,$top,$right,$bottom"

  # The replies the tablet received: the window list (the two listable windows, neither on the
  # tablet yet) and the scale reply (175 % after one step up from 150 %).
  entry() { printf '%s00%02x%s' "$1" "$(printf '%s' "$2" | wc -c)" "$(hex_of "$2")"; }
  window_list="fe02$(entry 0000000100000000 "Notes - Ovelt demo")$(entry 0000000100000010 "Rapor taslağı.docx")"
  expect_lines "the tablet's events" "$work/events.txt" <<EOF
sent fe01
record $window_list
sent fe09
record fb23
EOF

  # The quarter turn: the screen attached again turned, and the encoder started again.
  expect_lines "the quarter turn" "$calls" <<EOF
mode \\\\.\\DISPLAY2 1800a0 1920,0 ${width}x$height 0 *
mode \\\\.\\DISPLAY2 1800a0 1920,0 ${height}x$width 1 *
mode apply 0 0,0 0x0 0 0 0
EOF
  # Quit detached the virtual screen: the last display change.
  last_change=$(grep '^mode \\' "$calls" | tail -1)
  case "$last_change" in
    "mode \\\\.\\DISPLAY2 180020 0,0 0x0 0 "*) ;;
    *) fail "the virtual screen was not detached at the end: $last_change" ;;
  esac
  grep -q 'attached=1.*MTT1337\|MTT1337.*attached=1' "$sim/desktop.state" &&
    fail "the virtual screen is still attached after Quit"

  # The tray's Connect to tablet mark followed Disconnect and Connect to tablet.
  echo "$menu_disconnected" | grep -q '^check 0 [^ ]* Connect to tablet$' ||
    fail "the tray's Connect to tablet was still marked while disconnected"
  tray_menu | grep -q '^check 1 [^ ]* Connect to tablet$' ||
    fail "the tray's Connect to tablet was not marked again"

  # The log: the lines of the run, in order, and none of a failure.
  messages >"$work/messages.txt"
  expect_lines "the log" "$work/messages.txt" <<EOF
süreç açıldı
eski sanal ekran temizlendi
pencere çizildi
tablet $tablet_model 10.213.0.2 $fps fps
kimlik doğrulandı
sanal ekran \\\\.\\DISPLAY2 ${width}x$height, Nvenc
ffmpeg başladı
ilk kare gönderildi
pencere Notepad *
sanal ekran 1 çeyrek tur döndü: tamam
ffmpeg başladı
ilk kare gönderildi
yayın bitti: hata yok
tablet $tablet_model 10.213.0.2 $fps fps
kimlik doğrulandı
sanal ekran \\\\.\\DISPLAY2 ${width}x$height, Nvenc
ffmpeg başladı
ilk kare gönderildi
EOF
  bad=$(grep -E 'bozuk|iletilemedi|açılamadı|değiştirilemedi|gönderilemedi|kapandı|taşınamadı|okunamadı|olmadı|kapanmış|alınamadı|başlatılamadı' "$work/messages.txt")
  [ -z "$bad" ] || fail "the log tells of failures: $bad"

  show "Touches the PC injected (pointer id:flags:x,y; repeated lines are the held contacts sent again):"
  grep '^touch' "$calls" | uniq -c | sed 's/^/  /' >>"$report"
  show "Keys the PC sent (virtual key:scan code:flags), then the text they type:"
  grep '^keys' "$calls" | cut -c1-120 | sed 's/^/  /' >>"$report"
  show "  text typed: $(text_of_keys "$(grep '^keys' "$calls" | tail -1)")"
  show "Window list the tablet received: $(sed -n 's/^record \(fe.*\)/\1/p' "$work/events.txt")"
  show "  windows: Notes - Ovelt demo (0x100000000), Rapor taslağı.docx (0x100000010)"
  show "Window pulled onto the tablet: $(grep '^placement' "$calls")"
  show "Scale reply the tablet received: $(sed -n 's/^record \(fb.*\)/\1/p' "$work/events.txt") (175 %)"
  show "Quarter turn: $(grep 'çeyrek tur' "$work/messages.txt"); display changes:"
  grep '^mode \\' "$calls" | sed 's/^/  /' >>"$report"
  show "Tray menu while disconnected (the simulated tray: kind, mark, id, text):"
  echo "$menu_disconnected" | sed 's/^/  /' >>"$report"
else
  check_screens pairing failed streaming disconnected streaming
  [ "$sizes" = "$width,$height " ] || fail "the frames are not of the stream size: $sizes"
  [ "${first_exit_code:-x}" = 0 ] || fail "ovelt.exe ended with ${first_exit_code:-none} after Close"
  messages >"$work/messages.txt"
  # ovelt.exe paired and linked, and could not open a virtual screen; then the stand-in: two
  # streams, each with Wine's answer to touch injection, after which nothing of the tablet's
  # input is acted on.
  expect_lines "the log" "$work/messages.txt" <<EOF
süreç açıldı
eski sanal ekran temizlendi
pencere çizildi
tablet $tablet_model 10.213.0.2 $fps fps
kimlik doğrulandı
süreç açıldı
eski sanal ekran temizlendi
pencere çizildi
tablet $tablet_model 10.213.0.2 $fps fps
kimlik doğrulandı
sanal ekran \\\\.\\DISPLAY1 ${width}x$height, Nvenc
ilk kare gönderildi
yayın bitti: hata yok
tablet $tablet_model 10.213.0.2 $fps fps
kimlik doğrulandı
ilk kare gönderildi
EOF
  touch_lines=$(grep -c '^dokunmatik girdi açılamadı: Procedure not found. (0x8007007F)$' "$work/messages.txt")
  [ "$touch_lines" -eq 2 ] || fail "not one line per stream on the missing touch injection ($touch_lines)"
  grep -q '^record f[eb]' "$work/events.txt" &&
    fail "the tablet got replies although its input cannot be acted on under Wine"
  show "ovelt.exe paired with the tablet by the typed code ($(grep -c '^paired' "$work/events.txt") pairing),"
  show "  then showed its failure screen: Wine has no virtual display driver, so it cannot add the"
  show "  tablet's screen (failed.png). Close ended it with exit code $first_exit_code."
  show "The same program on Wine's own display: linked again without pairing, streamed, and after"
  show "  Disconnect and Connect to tablet linked again; Quit from Wine's tray (tray-menu.png)."
  show "What Wine cannot do, as the log says: $(grep -m1 '^dokunmatik' "$work/messages.txt")"
fi
show "Log (${shots:+kept as $shots/gunluk.txt; }the program's own: $log):"
sed 's/^/  /' "$log" >>"$report"

if [ -n "$shots" ]; then
  cp "$log" "$shots/gunluk.txt"
  cp "$work/events.txt" "$shots/tablet-events.txt"
  [ -n "$sim" ] && cp "$sim/calls.txt" "$shots/pc-calls.txt"
  cp "$report" "$shots/report.txt"
  cat "$report"
fi
if [ "$failures" -gt 0 ]; then
  for f in "$work"/*.out; do echo "--- $f"; tail -20 "$f"; done
  echo "FAILED: $failures check(s)"
  exit 1
fi
echo "PASSED: the whole program end to end (${run_time} s)"
exit 0
