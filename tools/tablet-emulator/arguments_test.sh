#!/usr/bin/env bash
# The emulator's refusals at start: each case's arguments, then the message it must give with
# exit code 2 before it opens any port.
# Usage: arguments_test.sh EMULATOR
set -u
emulator=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
while IFS='|' read -r arguments message; do
  [ -n "$arguments" ] || continue
  # shellcheck disable=SC2086 # the case's words, split on purpose
  output=$(cd "$work" && "$emulator" $arguments 2>&1 </dev/null)
  code=$?
  if [ "$code" -ne 2 ] || [ "$output" != "tablet-emulator: $message" ]; then
    echo "FAILED: '$arguments' gave exit code $code and: $output"
    failures=$((failures + 1))
  fi
done <<'CASES'
--frobnicate|unknown option --frobnicate (see --help)
--frobnicate 12|unknown option --frobnicate (see --help)
--script-once --frobnicate --bind|unknown option --frobnicate (see --help)
--bind|option --bind needs a value (see --help)
--events missing/events.txt|the folder of --events missing/events.txt does not exist
--video missing/deeper/video.h264|the folder of --video missing/deeper/video.h264 does not exist
--tcp-port 70000|bad port 70000
CASES
[ "$failures" -eq 0 ] || exit 1
echo "PASSED: the emulator's refusals at start"
