# shellcheck shell=bash source-path=SCRIPTDIR
# Shared by the test scripts (sourced, never run): how a test skips and fails, what is undone
# on every way out, the run's scratch folder, waiting for a condition with a time limit, and
# Wine's programs.
#
# Sourcing it sets the traps: on EXIT the steps given to at_exit run, the last one given first;
# INT, TERM and HUP end the script (exit code 1) through the same steps.
[ -n "${ovelt_common_sh:-}" ] && return 0
ovelt_common_sh=1

# Exit code 77 is a skip to CTest (SKIP_RETURN_CODE).
skip() {
  echo "SKIPPED: $*"
  exit 77
}
# A script that shows more on a failure, or goes on after one, defines its own after sourcing;
# nothing in these files calls it.
fail() {
  echo "FAILED: $*"
  exit 1
}

exit_steps=()
# Adds a command (with its arguments) to the steps run on the way out; one already there is not
# added again.
at_exit() {  # COMMAND ARGUMENTS...
  local step existing
  step=$(printf '%q ' "$@")
  for existing in "${exit_steps[@]}"; do [ "$existing" = "$step" ] && return 0; done
  exit_steps+=("$step")
}
run_exit_steps() {
  local i
  for ((i = ${#exit_steps[@]} - 1; i >= 0; i--)); do eval "${exit_steps[i]}"; done
}
trap run_exit_steps EXIT
trap 'exit 1' INT TERM HUP

# The run's scratch folder, in $work, removed on the way out.
make_work_dir() {  # NAME
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX") || return 1
  at_exit rm -rf "$work"
}

# Ends the background process whose pid the named variable holds, if it holds one, and empties
# the variable.
end_process() {  # VARIABLE
  local pid=${!1}
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  printf -v "$1" '%s' ""
}

# Runs COMMAND every 0.1 s until it succeeds (status 0) or SECONDS have passed (status 1). With
# --while PID it gives up as soon as that process has ended.
wait_for() {  # [--while PID] SECONDS COMMAND...
  local pid="" tries
  if [ "$1" = --while ]; then
    pid=$2
    shift 2
  fi
  tries=$(($1 * 10))
  shift
  for ((; tries > 0; tries--)); do
    "$@" && return 0
    [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  "$@"
}

# How many lines of FILE grep matches with the arguments (0 while FILE does not exist).
count_matching() {  # FILE GREP_ARGUMENTS...
  local n
  n=$(grep -c "${@:2}" "$1" 2>/dev/null)
  echo "${n:-0}"
}
# Whether at least COUNT lines of FILE match.
has_matching() {  # COUNT FILE GREP_ARGUMENTS...
  [ "$(count_matching "${@:2}")" -ge "$1" ]
}

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] || wine=$(command -v wine64 || echo wine64)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo wineserver)

# Ends the Wine session of the prefix: its wineserver and every program of it.
end_wine_session() {  # PREFIX
  WINEPREFIX=$1 "$wineserver" -k 2>/dev/null
}
