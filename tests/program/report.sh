#!/usr/bin/env bash
# The report of a whole-program run, made from the records that whole_program.sh --shots DIR
# keeps in DIR (run.txt, gunluk.txt, tablet-events.txt and, for the Linux build, pc-calls.txt
# and tray-menu-disconnected.txt): what the run showed, in words a user reads, section by
# section, each with whether its checks passed (the run checked; the failed checks are in
# run.txt). The raw records stay in DIR. Writes DIR/report.txt and prints it.
#
# Usage: report.sh DIR
# Exit code 0; 1 when DIR holds no run's records (the run stopped before its checks).
set -u
dir=$1
[ -f "$dir/run.txt" ] || { echo "report: no run's records in $dir"; exit 1; }

# A fact of the run: the value of its "<name> <value>" line.
fact() { sed -n "s/^$1 //p" "$dir/run.txt"; }
events=$dir/tablet-events.txt
calls=$dir/pc-calls.txt
report=$dir/report.txt
: >"$report"
show() { echo "$*" >>"$report"; }
# A section: its title and what it shows, then whether the run's checks of it passed.
section() {  # NAME TITLE
  local failed
  failed=$(sed -n "s/^failed $1 //p" "$dir/run.txt")
  show ""
  if [ -z "$failed" ]; then
    show "== $2: passed"
  else
    show "== $2: FAILED"
    while IFS= read -r line; do show "   failed check: $line"; done <<<"$failed"
  fi
}
messages() { sed 's/^ *[0-9]* //' "$dir/gunluk.txt"; }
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
# The keys a chord of virtual-key events presses, as "Ctrl+C" (its key-down events in order).
chord_of_keys() {  # KEYS_LINE
  local event vk name chord=""
  for event in $1; do
    [[ "$event" =~ ^([0-9a-f]+):[0-9a-f]+:([0-9a-f]+)$ ]] || continue
    (((16#${BASH_REMATCH[2]} & 6) == 0)) || continue # key up (2) or Unicode (4)
    vk=$((16#${BASH_REMATCH[1]}))
    case $vk in
      16) name=Shift ;; 17) name=Ctrl ;; 18) name=Alt ;; 91) name=Win ;; 9) name=Tab ;;
      13) name=Enter ;; 27) name=Esc ;; 46) name=Delete ;;
      *) if ((vk >= 48 && vk <= 57 || vk >= 65 && vk <= 90)); then
        name=$(printf '%b' "\\x$(printf '%02x' $vk)")
      else name=$(printf 'key 0x%02X' $vk); fi ;;
    esac
    chord+="${chord:++}$name"
  done
  echo "$chord"
}
# The screens the window showed, in the window's own words.
screen_words() {  # SCREEN...
  local screen words=()
  for screen in "$@"; do
    case $screen in
      other) continue ;; # the first frames, drawn before any screen's words
      searching) words+=("Looking for the tablet") ;;
      pairing) words+=("the pairing code entry") ;;
      pairing-failed) words+=("Pairing failed") ;;
      connecting) words+=("Connecting…") ;;
      streaming) words+=("\"… is your second screen\"") ;;
      disconnected) words+=("Disconnected") ;;
      failed) words+=("Something went wrong") ;;
      *) words+=("$screen") ;;
    esac
  done
  local IFS='|' joined
  joined="${words[*]}"
  echo "${joined//|/ → }"
}
sizes_in_words() {  # "W,H W,H ..."
  local size out=()
  for size in $1; do out+=("${size%,*}×${size#*,}"); done
  local IFS='|' joined
  joined="${out[*]}"
  echo "${joined//|/, then }"
}

build=$(fact build)
if [ "$build" = linux ]; then
  show "The Linux program over the simulated desktop (the PC), against the tablet emulator."
else
  show "ovelt.exe under Wine (the PC), against the tablet emulator."
fi
show "Overall: $(grep -q '^failed ' "$dir/run.txt" && echo FAILED || echo passed); Quit ended it with exit code $(fact exit_code) after $(fact run_time) s."

run_failures=$(sed -n 's/^failed run //p' "$dir/run.txt")
[ -n "$run_failures" ] && while IFS= read -r line; do show "FAILED during the run: $line"; done <<<"$run_failures"

section screens "The window: the screens it showed, in order"
show "   $(screen_words $(fact screens))"
[ "$build" != linux ] &&
  show "   (ovelt.exe shows Something went wrong after pairing; the second program, the same one with Wine's display as its screen, streams.)"

section pairing "Pairing: the code the tablet showed, typed into the window"
show "   The tablet showed $(sed -n 's/^code //p' "$events" | head -1); typed in, it paired this PC ($(grep -c '^paired' "$events") pairing)."
show "   Links: $(grep -c '^linked' "$events"); after Disconnect and Connect to tablet the PC linked again without pairing."

section video "The video the tablet received"
show "   $(fact video_frames) frames of H.264 at $(fact video_rate | sed 's|/1$||') frames a second; frame sizes in order: $(sizes_in_words "$(fact video_sizes)")."
if [ "$build" = linux ]; then
  show "   (Portrait after the quarter turn; landscape again on the new connection after Disconnect"
  show "   and Connect to tablet.)"
  show "   They show the PC's desktop where the tablet's screen lies on it (right of the PC's own"
  show "   screen): the stand-in encoder draws the simulated desktop there, its windows with their"
  show "   titles. tablet-frame.png is a frame from after the window pull, tablet-frame-turned.png"
  show "   one of the turned screen."
else
  show "   They are a recording, not the PC's screen: under Wine the Windows stand-in encoder plays"
  show "   a test picture at the tablet's size and frame rate (tablet-frame.png)."
fi

if [ "$build" = linux ]; then
  # The tablet's screen on the desktop: where the first display change placed it.
  read -r screen_x screen_y screen_w screen_h < <(grep -m1 '^mode \\.* 1800a0 ' "$calls" |
    awk '{split($4, at, ","); split($5, size, "x"); print at[1], at[2], size[1], size[2]}')
  where() {  # X Y
    if (($1 >= screen_x && $1 < screen_x + screen_w && $2 >= screen_y && $2 < screen_y + screen_h)); then
      echo "(on the tablet's screen)"
    else
      echo "(on the PC's screen)"
    fi
  }
  section touches "Touches: the tablet's fingers, as the PC applied them"
  # Each call's contacts: down, moved, held (the same place again: a held finger is sent again
  # while the tablet sends nothing new) or lifted; the pointer flags are Windows' own.
  declare -A last_at=()
  grep '^touch ' "$calls" | uniq -c | while read -r times _ _ contacts; do
    line=""
    for contact in $contacts; do
      IFS=':,' read -r id flags x y <<<"$contact"
      case $flags in
        10006) what="down at" ;;
        20006) [ "${last_at[$id]:-}" = "$x,$y" ] && what="held at" || what="moved to" ;;
        40000) what="lifted at" ;;
        *) what="(pointer flags $flags) at" ;;
      esac
      last_at[$id]=$x,$y
      line+="${line:+; }finger $((id + 1)) $what $x,$y $(where "$x" "$y")"
    done
    case $times in
      1) ;;
      2) line+=" — then sent again once, held still" ;;
      *) line+=" — then sent again $((times - 1)) times, held still" ;;
    esac
    show "   $line"
  done
  show "   Touch injection set up for $(sed -n 's/^touch-init \([0-9]*\).*/\1/p' "$calls" | head -1) fingers."

  section keys "Keys: what the tablet's keyboard sent"
  show "   $(chord_of_keys "$(grep -m1 '^keys' "$calls" | cut -d' ' -f3-)"), as one chord"
  show "   typed: $(text_of_keys "$(grep '^keys' "$calls" | tail -1)")"

  # The window list record: the handle, a byte that is 1 for a window on the tablet, the
  # title's length and its UTF-8 bytes, for each window.
  list=$(sed -n 's/^record fe02//p' "$events" | head -1)
  declare -A titles=()
  names=()
  while [ ${#list} -ge 20 ]; do
    handle=${list:0:16}
    on_tablet=${list:16:2}
    length=$((16#${list:18:2}))
    title=$(printf '%b' "$(echo "${list:20:length * 2}" | sed 's/../\\x&/g')")
    titles[$handle]=$title
    names+=("$title$([ "$on_tablet" = 01 ] && echo ' (on the tablet)')")
    list=${list:20 + length * 2}
  done
  section replies "Window list and display scale: the tablet's commands and the PC's replies"
  show "   The tablet asked for the window list; it got: $(printf '"%s", ' "${names[@]}" | sed 's/, $//')"
  scale=$(sed -n 's/^record fb\(..\)/\1/p' "$events" | head -1)
  [ -n "$scale" ] && show "   The tablet asked for a larger display scale; the tablet's screen is now at $((16#$scale * 5)) %."

  section pull "Window pull: a window the tablet asked for, moved onto its screen"
  pulled=$(sed -n 's/^sent fc//p' "$events" | head -1)
  read -r left top right bottom < <(grep -m1 '^placement 1 ' "$calls" | awk '{print $5}' | tr , ' ')
  if [ -n "${left:-}" ]; then
    show "   ${titles[$pulled]:-the window $pulled} moved onto the tablet's screen at $left,$top ($((right - left))×$((bottom - top)), its top left corner $((left - screen_x)),$((top - screen_y)) on the tablet)."
  else
    show "   No window was moved."
  fi

  section turn "Quarter turn: the tablet turned, and its screen with it"
  turned=$(awk '/^mode \\/ && $3 == "1800a0" { if (seen && $6 != last) { print prev " → " $5; exit } seen = 1; last = $6; prev = $5 }' "$calls")
  if [ -n "$turned" ]; then
    show "   tablet turned to portrait: ${turned//x/×}"
  else
    show "   The screen was not turned."
  fi
  show "   The log: $(messages | grep -m1 'çeyrek tur') (the virtual screen turned a quarter: done)"

  section exit "Quit from the tray's menu"
  last_change=$(grep '^mode \\' "$calls" | tail -1 | awk '{print $3}')
  show "   $([ "$last_change" = 180020 ] && echo "It detached the tablet's screen" ||
    echo "The tablet's screen was left attached") and ended the program with exit code $(fact exit_code)."

  section tray "The tray's menu while disconnected (✓ ticked, ☐ not)"
  while read -r kind mark _ text; do
    case $kind in
      item) show "   $text" ;;
      check) show "   $([ "$mark" = 1 ] && echo ✓ || echo ☐) $text" ;;
      separator) show "   ----" ;;
    esac
  done <"$dir/tray-menu-disconnected.txt"
else
  section exit "What ovelt.exe did under Wine, and what Wine cannot do"
  show "   ovelt.exe paired with the tablet by the typed code, then showed its failure screen:"
  show "   Wine has no virtual display driver, so it cannot add the tablet's screen (failed.png)."
  show "   Close ended it with exit code $(fact first_exit_code). The same program on Wine's own display then"
  show "   linked again without pairing, streamed, linked again after Disconnect and Connect to"
  show "   tablet, and ended through Quit in Wine's tray (tray-menu.png). Touch injection is"
  show "   missing under Wine, so the tablet's touches, keys and commands are not acted on:"
  show "   $(messages | grep -m1 '^dokunmatik') (touch input could not be opened)"
fi

section log "The log (gunluk.txt in the settings folder; kept as $dir/gunluk.txt)"
show "   First column: milliseconds since the program's start. The texts are the program's own,"
show "   in Turkish in every language; characters that could end or reorder a line are escaped,"
show '   and a backslash is written twice (\\\\.\\DISPLAY2 is the device \\.\DISPLAY2).'
# Each program's lines apart: a run starts with "süreç açıldı" (the process opened).
awk -v build="$build" '
  / süreç açıldı$/ {
    runs++
    if (build == "linux") title = "The Linux program:"
    else if (runs == 1) title = "ovelt.exe:"
    else if (runs == 2) title = "The same program with Wine'"'"'s display as its screen:"
    else title = "Program " runs ":"
    if (runs > 1) print ""
    print "   " title
  }
  { print "   " $0 }' "$dir/gunluk.txt" >>"$report"

if [ "$build" = linux ]; then
  show ""
  show "Raw records in $dir: pc-calls.txt (what the PC applied), tablet-events.txt (what the"
  show "tablet sent and received), run.txt (the run's facts and failed checks)."
else
  show ""
  show "Raw records in $dir: tablet-events.txt (what the tablet sent and received), run.txt."
fi
cat "$report"
