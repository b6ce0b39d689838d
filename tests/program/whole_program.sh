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
# Then it checks what happened: the screens in order, the video the tablet received (in the
# Linux build the pulled window is seen in it), what the PC applied, the replies the tablet
# received, the virtual screen, the exit code and the log.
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
#   --shots DIR  keep the screenshots (each with what the window drew), decoded frames and the
#                run's records in DIR, from which tests/program/report.sh makes the report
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
# The part of the run that the checks below are about (the report's sections), kept with each
# failure.
section=run
failed_checks=()
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
  failed_checks+=("$section $*")
}
# A step that the rest cannot do without.
give_up() {
  echo "FAILED: $*"
  # What the screen showed at that moment, for the report.
  [ -n "$shots" ] && [ -n "${pc_ns:-}" ] &&
    in_pc import -window root "$shots/at-failure.png" 2>/dev/null
  [ -n "$shots" ] && [ -f "$work/drawn.txt" ] && cp "$work/drawn.txt" "$shots/at-failure-drawn.txt"
  for f in "$work"/*.out "$work/events.txt" "$work/drawn.txt" "$log"; do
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
# A quarter turn, once the pulled window has been on the tablet's screen for a while.
1000 ff01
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
  # The PC's own screen and the outside virtual display driver with its (detached) display,
  # which offers the tablet's size and has a display scale range around 150 %; the desktop's
  # windows: two that the window list shows, and the taskbar and a tool window that it leaves
  # out. The same desktop that a run by hand has (scripts/sim-desktop).
  bash "$(dirname "$0")/../../scripts/sim-desktop" "$sim" >/dev/null ||
    give_up "cannot make the simulated desktop"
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
  # What an earlier program drew is not this one's.
  rm -f "$drawn"
  if [ -n "$wine_prefix" ]; then
    ip netns exec "$pc_ns" env OVELT_LANG=en OVELT_DRAWN_RECORD="$drawn_for_program" \
      "$wine" "$@" </dev/null >"$work/$name.out" 2>&1 &
  else
    ip netns exec "$pc_ns" env OVELT_SIM_DIR="$sim" APPDATA="$appdata" COMPUTERNAME=DEMO-PC \
      OVELT_LANG=en OVELT_DRAWN_RECORD="$drawn_for_program" "$@" </dev/null >"$work/$name.out" 2>&1 &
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

# ---- What the window shows, read from what it drew.
# The program writes each frame's texts and buttons to $OVELT_DRAWN_RECORD when they change
# (src/app/toolkit/drawn_record.cpp): "window <width> <height>" (the client area), then "text" and
# "button" lines with <left> <top> <right> <bottom> in the client area's pixels and the words.
# Under Wine the path is given as Wine's Z: drive sees it.
drawn=$work/drawn.txt
drawn_for_program=$drawn
[ -n "$wine_prefix" ] && drawn_for_program="Z:${drawn//\//\\}"
look=$work/look.txt
# The window's texts in English (OVELT_LANG=en): src/base/texts/texts_tables.cpp.
# The screens by their words, and the words that no other screen shows.
screen_of_texts() {
  awk '
    /^text / {
      t = $0; sub(/^text -?[0-9]+ -?[0-9]+ -?[0-9]+ -?[0-9]+ /, "", t)
      if (t == "Looking for the tablet") s = "searching"
      else if (t ~ / wants to connect$/) s = "pairing"
      else if (t == "Pairing failed") s = "pairing-failed"
      else if (t == "Connecting…") s = "connecting"
      else if (t ~ / is your second screen$/) s = "streaming"
      else if (t == "Disconnected") s = "disconnected"
      else if (t == "Something went wrong") s = "failed"
    }
    END { print s ? s : "other" }' "$1"
}
# One look at the record: a copy of it in $look (the program replaces the file whole, so a copy
# is one frame's), and the screen it shows in $seen.
take_look() {
  cp "$drawn" "$look" 2>/dev/null || : >"$look"
  seen=$(screen_of_texts "$look")
}
# A look once the record stays the same for 0.2 s (two seconds at the most): the first frame
# of a screen is drawn before its column is measured and centred.
settled_look() {
  local before
  take_look
  for _ in $(seq 10); do
    before=$(cat "$look")
    sleep 0.2
    take_look
    [ "$(cat "$look")" = "$before" ] && return 0
  done
  return 0
}
# The middle of the button labelled LABEL in the last look, in client-area pixels, in
# $button_x and $button_y.
button_middle() {  # LABEL
  local box
  box=$(awk -v label="$1" '/^button / {
      t = $0; sub(/^button -?[0-9]+ -?[0-9]+ -?[0-9]+ -?[0-9]+ /, "", t)
      if (t == label) { print int(($2 + $4) / 2), int(($3 + $5) / 2); exit }
    }' "$look")
  [ -n "$box" ] || return 1
  read -r button_x button_y <<<"$box"
}
# Where the client area lies in the X window, in $client_x and $client_y, and its size in
# $client_width and $client_height. The X window of a program under Wine also holds the frame
# that Wine draws: borders of one width left, right and below, and the caption above.
client_area() {
  local geometry
  read -r client_width client_height < <(sed -n 's/^window //p' "$look")
  [ -n "${client_width:-}" ] || return 1
  geometry=$(in_pc xwininfo -id "$window" 2>/dev/null |
    awk '/^  Width:/ {w = $2} /^  Height:/ {h = $2} END {print w, h}')
  read -r x_width x_height <<<"$geometry"
  [ -n "${x_height:-}" ] || return 1
  client_x=$(((x_width - client_width) / 2))
  client_y=$((x_height - client_height - client_x))
}
screens_seen=()
# Waits until the window shows the screen; the screens seen meanwhile are kept, in order.
wait_screen() {  # SCREEN SECONDS
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    take_look
    if [ "${#screens_seen[@]}" -eq 0 ] || [ "${screens_seen[-1]}" != "$seen" ]; then
      screens_seen+=("$seen")
    fi
    [ "$seen" = "$1" ] && return 0
    kill -0 "$program_pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
# A screenshot of the client area of the window, with what the window drew beside it, kept as
# NAME.png and NAME-drawn.txt.
keep_shot() {  # NAME
  [ -n "$shots" ] || return 0
  settled_look
  client_area || return 0
  # Above Wine's tray window, which opens at the same corner of the screen.
  [ -n "$wine_prefix" ] && in_pc xdotool windowraise "$window"
  in_pc import -window "$window" "$work/whole-window.png" 2>/dev/null &&
    convert "$work/whole-window.png" -crop "${client_width}x$client_height+$client_x+$client_y" \
      +repage "$shots/$1.png" 2>/dev/null
  cp "$look" "$shots/$1-drawn.txt"
}
focus_window() { give_focus "$pc_ns" "$window"; }
# As a user does: the window has the focus and the pointer rests on the button before the
# click. (Under Wine the window sees the pointer only while it is the foreground window, and a
# press that comes with the move that brings the pointer there is lost.)
click_button() {  # LABEL
  focus_window
  settled_look
  button_middle "$1" && client_area || return 1
  in_pc xdotool mousemove --window "$window" $((client_x + button_x)) $((client_y + button_y))
  sleep 0.3
  in_pc xdotool click 1
}
# A click that a loaded machine or Wine lost is given again: up to three clicks on the button
# labelled LABEL, each followed by a wait for what it should bring (a command given the seconds
# to wait as its last argument).
click_until() {  # SECONDS LABEL COMMAND...
  local seconds=$1 label=$2
  shift 2
  for _ in 1 2 3; do
    click_button "$label" || say "no button \"$label\" in the window: $(tr '\n' '|' <"$look")"
    "$@" "$seconds" && return 0
  done
  return 1
}
# Whether the window shows another screen than the one named within the seconds.
wait_screen_left() {  # SCREEN SECONDS
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    take_look
    [ "$seen" != "$1" ] && [ "$seen" != other ] && return 0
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
  keep_shot "$1"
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
  click_until 10 Disconnect wait_screen disconnected ||
    give_up "the window never showed Disconnected (${screens_seen[*]})"
  keep_shot "$1"
  menu_disconnected=$(tray_menu)
  say "Disconnected shown"
  click_until 10 "Connect to tablet" wait_screen_left disconnected ||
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
  click_until 10 Close wait_program_end ||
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

# ---- Checks.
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

section=pairing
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

section=video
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
# Frames as pictures, in $pictures: one of the landscape screen and, when the screen was turned,
# one of the turned screen (the video from its first turned frame on: the decoder counts frames
# anew at a new size). With a turn, the landscape one is from just before it, after the window
# pull; else one second in.
pictures=${shots:-$work}
frame_picture() {  # VIDEO INDEX FILE
  /usr/bin/ffmpeg -v error -nostdin -y -f h264 -i "$1" -vf "select=eq(n\,$2)" -frames:v 1 \
    "$3" && [ -s "$3" ] || fail "frame $2 of the tablet's video does not decode to a picture"
}
/usr/bin/ffprobe -v error -f h264 -show_entries frame=pkt_pos,width,height -of csv=p=0 "$video" |
  grep . >"$work/frames.csv"
turned_at=$(awk -F, 'NF >= 3 && $2 < $3 {print $1; exit}' "$work/frames.csv")
if [ -n "$turned_at" ]; then
  before_turn=$(awk -F, 'NF >= 3 && $2 < $3 {exit} {n++} END {print n}' "$work/frames.csv")
  frame_picture "$video" $((before_turn > 3 ? before_turn - 3 : 0)) "$pictures/tablet-frame.png"
  tail -c +$((turned_at + 1)) "$video" >"$work/turned.h264"
  frame_picture "$work/turned.h264" $((fps / 2)) "$pictures/tablet-frame-turned.png"
else
  frame_picture "$video" "$fps" "$pictures/tablet-frame.png"
fi

section=exit
# The program's end.
[ "${exit_code:-x}" = 0 ] || fail "the program ended with exit code ${exit_code:-none}, not 0"

if [ -z "$wine_prefix" ]; then
  section=screens
  check_screens pairing streaming disconnected streaming
  section=video
  [ "$sizes" = "$width,$height $height,$width $width,$height " ] ||
    fail "the frames are not of the stream size, turned, then again of the stream size: $sizes"

  section=touches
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
  section=keys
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
  section=pull
  # The pulled window was moved onto the tablet.
  read -r left top right bottom < <(sed -n 's/^placement 1 100000000 [0-9]* //p' "$calls" | tr , ' ')
  [ "${left:-0}" -ge 1920 ] && [ "${right:-0}" -le 3840 ] ||
    fail "the pulled window is not on the tablet: $left,$top,$right,$bottom"
  # And the tablet sees it there, in the frames of the stand-in encoder (which draws the
  # simulated desktop: tools/sim-encoder/desktop_drawing.h): its title bar of 32 pixels in the
  # title bar colour (45,125,210), after the title's white letters, where it was placed on the
  # virtual screen at (1920, 0); before the turn and in the turned screen.
  # The mean colour of a box of PICTURE as "r g b", and its brightest grey.
  mean_colour() {  # PICTURE WIDTH HEIGHT X Y
    convert "$1" -crop "${2}x$3+$4+$5" +repage -resize '1x1!' \
      -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]' info: 2>/dev/null
  }
  brightest() {  # PICTURE WIDTH HEIGHT X Y
    convert "$1" -crop "${2}x$3+$4+$5" +repage -colorspace Gray \
      -format '%[fx:int(255*maxima+0.5)]' info: 2>/dev/null
  }
  title_bar_seen() {  # PICTURE
    local x=$((left - 1920)) colour r g b
    colour=$(mean_colour "$1" $(((right - left) / 2 - 20)) 20 $((x + (right - left) / 2)) $((top + 6)))
    read -r r g b <<<"$colour"
    [ -n "${b:-}" ] && [ $((r - 45)) -le 30 ] && [ $((45 - r)) -le 30 ] &&
      [ $((g - 125)) -le 30 ] && [ $((125 - g)) -le 30 ] &&
      [ $((b - 210)) -le 30 ] && [ $((210 - b)) -le 30 ] || {
      echo "the title bar's colour there: ${colour:-none}"
      return 1
    }
    [ "$(brightest "$1" 150 20 $((x + 10)) $((top + 6)))" -ge 200 ] 2>/dev/null || {
      echo "no title in the title bar"
      return 1
    }
  }
  for picture in "$pictures/tablet-frame.png" "$pictures/tablet-frame-turned.png"; do
    why=$(title_bar_seen "$picture") ||
      fail "the pulled window's title bar is not in $(basename "$picture") at $((left - 1920)),$top: $why"
  done

  section=replies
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

  section=turn
  # The quarter turn: the screen attached again turned, and the encoder started again.
  expect_lines "the quarter turn" "$calls" <<EOF
mode \\\\.\\DISPLAY2 1800a0 1920,0 ${width}x$height 0 *
mode \\\\.\\DISPLAY2 1800a0 1920,0 ${height}x$width 1 *
mode apply 0 0,0 0x0 0 0 0
EOF
  section=exit
  # Quit detached the virtual screen: the last display change.
  last_change=$(grep '^mode \\' "$calls" | tail -1)
  case "$last_change" in
    "mode \\\\.\\DISPLAY2 180020 0,0 0x0 0 "*) ;;
    *) fail "the virtual screen was not detached at the end: $last_change" ;;
  esac
  grep -q 'attached=1.*MTT1337\|MTT1337.*attached=1' "$sim/desktop.state" &&
    fail "the virtual screen is still attached after Quit"

  section=tray
  # The tray's Connect to tablet mark followed Disconnect and Connect to tablet.
  echo "$menu_disconnected" | grep -q '^check 0 [^ ]* Connect to tablet$' ||
    fail "the tray's Connect to tablet was still marked while disconnected"
  tray_menu | grep -q '^check 1 [^ ]* Connect to tablet$' ||
    fail "the tray's Connect to tablet was not marked again"

  section=log
  # The log: the lines of the run, in order, and none of a failure.
  messages >"$work/messages.txt"
  expect_lines "the log" "$work/messages.txt" <<EOF
süreç açıldı
eski sanal ekran temizlendi
pencere çizildi
tablet $tablet_model 10.213.0.2 $fps fps
kimlik doğrulandı
sanal ekran \\\\\\\\.\\\\DISPLAY2 ${width}x$height, Nvenc
ffmpeg başladı
ilk kare gönderildi
pencere Notepad *
sanal ekran 1 çeyrek tur döndü: tamam
ffmpeg başladı
ilk kare gönderildi
yayın bitti: hata yok
tablet $tablet_model 10.213.0.2 $fps fps
kimlik doğrulandı
sanal ekran \\\\\\\\.\\\\DISPLAY2 ${width}x$height, Nvenc
ffmpeg başladı
ilk kare gönderildi
EOF
  bad=$(grep -E 'bozuk|iletilemedi|açılamadı|değiştirilemedi|gönderilemedi|kapandı|taşınamadı|okunamadı|olmadı|kapanmış|alınamadı|başlatılamadı' "$work/messages.txt")
  [ -z "$bad" ] || fail "the log tells of failures: $bad"

else
  section=screens
  check_screens pairing failed streaming disconnected streaming
  section=video
  [ "$sizes" = "$width,$height " ] || fail "the frames are not of the stream size: $sizes"
  section=exit
  [ "${first_exit_code:-x}" = 0 ] || fail "ovelt.exe ended with ${first_exit_code:-none} after Close"
  section=log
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
sanal ekran \\\\\\\\.\\\\DISPLAY1 ${width}x$height, Nvenc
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
fi

# The run's records, for the report (tests/program/report.sh): the run's own facts as
# "<name> <value>" lines (the video's as ffprobe read it), the log, what the tablet and the PC
# recorded.
if [ -n "$shots" ]; then
  {
    if [ -n "$wine_prefix" ]; then echo "build wine"; else echo "build linux"; fi
    echo "screens ${screens_seen[*]}"
    echo "run_time $run_time"
    echo "video_frames $frames"
    echo "video_rate $rate"
    echo "video_sizes $sizes"
    echo "exit_code $exit_code"
    [ -n "$wine_prefix" ] && echo "first_exit_code $first_exit_code"
    for check in "${failed_checks[@]}"; do echo "failed $check"; done
  } >"$shots/run.txt"
  cp "$log" "$shots/gunluk.txt"
  cp "$work/events.txt" "$shots/tablet-events.txt"
  if [ -n "$sim" ]; then
    cp "$sim/calls.txt" "$shots/pc-calls.txt"
    echo "$menu_disconnected" >"$shots/tray-menu-disconnected.txt"
  fi
fi
if [ "$failures" -gt 0 ]; then
  for f in "$work"/*.out; do echo "--- $f"; tail -20 "$f"; done
  echo "FAILED: $failures check(s)"
  exit 1
fi
echo "PASSED: the whole program end to end (${run_time} s)"
exit 0
