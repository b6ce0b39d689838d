#!/usr/bin/env bash
# The report of a whole-program run, made from the records that whole_program.sh --shots DIR
# keeps in DIR (run.txt, gunluk.txt, tablet-events.txt and, for the Linux build, pc-calls.txt
# and tray-menu-disconnected.txt): what the run showed, in words. It checks nothing; the run
# did. Writes DIR/report.txt and prints it.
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

show "Screens seen, in order: $(fact screens)"
show "Video the tablet received: $(fact video_frames) frames of H.264 at $(fact video_rate) fps; frame sizes in order: $(fact video_sizes)"
show "Exit code after Quit: $(fact exit_code) (run time $(fact run_time) s)"

if [ "$(fact build)" = linux ]; then
  show "Touches the PC injected (pointer id:flags:x,y; repeated lines are the held contacts sent again):"
  grep '^touch' "$calls" | uniq -c | sed 's/^/  /' >>"$report"
  show "Keys the PC sent (virtual key:scan code:flags), then the text they type:"
  grep '^keys' "$calls" | cut -c1-120 | sed 's/^/  /' >>"$report"
  show "  text typed: $(text_of_keys "$(grep '^keys' "$calls" | tail -1)")"
  show "Window list the tablet received: $(sed -n 's/^record \(fe.*\)/\1/p' "$events")"
  show "  windows: Notes - Ovelt demo (0x100000000), Rapor taslağı.docx (0x100000010)"
  show "Window pulled onto the tablet: $(grep '^placement' "$calls")"
  show "Scale reply the tablet received: $(sed -n 's/^record \(fb.*\)/\1/p' "$events") (175 %)"
  show "Quarter turn: $(messages | grep 'çeyrek tur'); display changes:"
  grep '^mode \\' "$calls" | sed 's/^/  /' >>"$report"
  show "Tray menu while disconnected (the simulated tray: kind, mark, id, text):"
  sed 's/^/  /' "$dir/tray-menu-disconnected.txt" >>"$report"
else
  show "ovelt.exe paired with the tablet by the typed code ($(grep -c '^paired' "$events") pairing),"
  show "  then showed its failure screen: Wine has no virtual display driver, so it cannot add the"
  show "  tablet's screen (failed.png). Close ended it with exit code $(fact first_exit_code)."
  show "The same program on Wine's own display: linked again without pairing, streamed, and after"
  show "  Disconnect and Connect to tablet linked again; Quit from Wine's tray (tray-menu.png)."
  show "What Wine cannot do, as the log says: $(messages | grep -m1 '^dokunmatik')"
fi
show "Log (kept as $dir/gunluk.txt; the program's own: $(fact log)):"
sed 's/^/  /' "$dir/gunluk.txt" >>"$report"

cat "$report"
