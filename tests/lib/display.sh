# shellcheck shell=bash source-path=SCRIPTDIR
# Shared by the test scripts (sourced, never run): an X server of the run's own, and Wine
# drawing into it, in a namespace of the run's own or not.
# shellcheck source=../lib/netns.sh
. "$(dirname "${BASH_SOURCE[0]}")/netns.sh"

# Starts Xvfb on a display that it picks itself (never a fixed number: other runs share the
# machine), in the namespace NS when one is given (an X server's abstract socket belongs to the
# namespace it runs in), with its output in LOG. The display (":N") is in $xvfb_display; the
# server is ended on the way out. Fails when it has not started within 10 s.
# shellcheck disable=SC2034 # xvfb_display is for the caller
xvfb_start() {  # SIZE LOG [NS]
  local size=$1 log=$2 run=()
  [ -n "${3:-}" ] && run=(ip netns exec "$3")
  xvfb_display=""
  at_exit end_process xvfb_pid
  "${run[@]}" Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$work/display" >"$log" 2>&1 &
  xvfb_pid=$!
  wait_for --while "$xvfb_pid" 10 test -s "$work/display" || return 1
  xvfb_display=:$(head -n 1 "$work/display")
}
xvfb_pid=""

# Uses PREFIX for the programs that this script starts with $wine: made once (under a lock, as
# tests may share it) to draw through X with no Direct3D command-stream thread (it spins on an
# idle window) and no window manager frames; a session left running in it ends first.
wine_x_prefix() {  # PREFIX
  export WINEPREFIX=$1 WINEDEBUG=-all WINEARCH=win64
  export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
  # Each step has a time limit, so that a Wine that hangs on a loaded machine fails the test
  # with a reason instead of running into the test's own time-out.
  (
    flock -w 300 9 || { echo "wine prefix: another run held $WINEPREFIX.lock for 300 s"; exit 1; }
    if [ ! -f "$WINEPREFIX/.ovelt-x-ready" ]; then
      echo "wine prefix: making $WINEPREFIX"
      DISPLAY='' timeout 240 "$wine" wineboot -i </dev/null >/dev/null 2>&1 9>&- ||
        { echo "wine prefix: wineboot did not finish"; exit 1; }
      timeout 120 "$wineserver" -w 9>&-
      timeout 60 "$wine" reg add 'HKCU\Software\Wine\Direct3D' /v csmt /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1 9>&-
      timeout 60 "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 9>&-
      timeout 120 "$wineserver" -w 9>&-
      touch "$WINEPREFIX/.ovelt-x-ready"
    fi
  ) 9>"$WINEPREFIX.lock" || return 1
  "$wineserver" -k 2>/dev/null
  timeout 60 "$wineserver" -w 2>/dev/null
}

# Starts the wineserver of $WINEPREFIX in the namespace: it makes the sockets of its programs,
# so started there it keeps their traffic there. Its session is ended on the way out.
wineserver_in_netns() {  # NS
  at_exit end_wine_session "$WINEPREFIX"
  ip netns exec "$1" setsid "$wineserver" -f -p30 </dev/null >/dev/null 2>&1 &
  sleep 0.5
}

# Finds the visible window titled Ovelt in the namespace while the process PID runs, for 30 s
# at the most; its id is in $window.
find_ovelt_window() {  # NS PID
  window=""
  wait_for --while "$2" 30 ovelt_window_in "$1"
}
ovelt_window_in() {  # NS
  window=$(in_netns "$1" xdotool search --onlyvisible --name '^Ovelt$' 2>/dev/null | head -1)
  [ -n "$window" ]
}
# Gives the window the keyboard focus: waits for it to arrive (10 s at the most), or else only
# asks for it.
give_focus() {  # NS WINDOW
  timeout 10 ip netns exec "$1" xdotool windowfocus --sync "$2" 2>/dev/null ||
    in_netns "$1" xdotool windowfocus "$2"
}
