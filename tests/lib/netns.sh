# shellcheck shell=bash source-path=SCRIPTDIR
# Shared by the test scripts (sourced, never run): the network namespaces that a test makes for
# its run, so that the program's traffic (it broadcasts discovery probes) stays in hosts that the
# test made and removes again. Names carry the PID of the shell that makes them, as several runs
# share the machine; the PC host is 10.213.0.1 and the tablet host 10.213.0.2.
#
# Also the tablet emulator on the tablet host.
# shellcheck source=../lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Skips the test unless it can make namespaces (as root: WHY_ROOT says what needs it).
need_netns() {  # WHY_ROOT
  [ "$(id -u)" -eq 0 ] || skip "$1"
  command -v ip >/dev/null || skip "iproute2 is not installed"
}

# Removes the namespaces whose names match PATTERN (an extended regular expression, the
# creating PID at the end after a "-") left by a run that was killed outright, its shell gone.
netns_remove_stale() {  # PATTERN
  local ns
  for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^$1-[0-9]+$"); do
    kill -0 "${ns##*-}" 2>/dev/null || ip netns del "$ns" 2>/dev/null
  done
}

# Makes the namespace NS with its loopback up; it is removed on the way out.
netns_add() {  # NS
  at_exit netns_del "$1"
  ip netns add "$1" || return 1
  ip -n "$1" link set lo up
}
netns_del() {  # NS
  # Whatever still runs in it goes first: a Wine program whose wineserver is gone can live on
  # there (spinning) after the namespace has left the list.
  local pids
  pids=$(ip netns pids "$1" 2>/dev/null)
  if [ -n "$pids" ]; then
    # shellcheck disable=SC2086 # one pid a word
    kill -9 $pids 2>/dev/null
    sleep 0.2
  fi
  ip netns del "$1" 2>/dev/null
}

# Makes the PC host and the tablet host joined by a veth pair; on a failure the reason is in
# $netns_error. Removing the namespaces removes the pair.
netns_pair() {  # PC_NS PC_IF TABLET_NS TABLET_IF
  local pc_ns=$1 pc_if=$2 tablet_ns=$3 tablet_if=$4
  netns_error=""
  netns_add "$pc_ns" || { netns_error="cannot make namespace $pc_ns"; return 1; }
  netns_add "$tablet_ns" || { netns_error="cannot make namespace $tablet_ns"; return 1; }
  ip link add "$pc_if" type veth peer name "$tablet_if" ||
    { netns_error="cannot make the veth pair"; return 1; }
  ip link set "$pc_if" netns "$pc_ns"
  ip link set "$tablet_if" netns "$tablet_ns"
  ip -n "$pc_ns" addr add 10.213.0.1/24 dev "$pc_if"
  ip -n "$tablet_ns" addr add 10.213.0.2/24 dev "$tablet_if"
  ip -n "$pc_ns" link set "$pc_if" up
  ip -n "$tablet_ns" link set "$tablet_if" up
  # The limited broadcast leaves the PC host by its only link.
  ip -n "$pc_ns" route add default dev "$pc_if"
  # The program searches from the PC host: it must hold loopback and the test's network alone.
  local address
  for address in $(ip -n "$pc_ns" -4 -o addr show | awk '{print $4}'); do
    case $address in
      127.*/* | 10.213.0.*/24) ;;
      *) netns_error="the PC host $pc_ns has the address $address"; return 1 ;;
    esac
  done
}
# shellcheck disable=SC2034 # for the caller
netns_error=""

# Runs a command in the namespace in the foreground, with a time limit so that nothing hangs
# the test. (A background job calls ip netns exec itself, so that $! is the program's own pid.)
in_netns() {  # NS COMMAND...
  timeout 30 ip netns exec "$1" "${@:2}"
}

# Starts the tablet emulator in the namespace with its files in $work (events.txt, video.h264,
# code.txt, pcs.txt) and its output added to $work/emulator.out; the arguments add to its
# command line. Its pid is in $emulator_pid, and it is ended on the way out. Fails when it is
# not ready within 10 s.
emulator_start() {  # NS EMULATOR ARGUMENTS...
  local ns=$1 emulator=$2
  shift 2
  rm -f "$work/ready"
  at_exit emulator_stop
  ip netns exec "$ns" "$emulator" --events "$work/events.txt" --video "$work/video.h264" \
    --code-file "$work/code.txt" --state "$work/pcs.txt" --tcp-port 5000 \
    --ready-file "$work/ready" "$@" >>"$work/emulator.out" 2>&1 &
  emulator_pid=$!
  wait_for --while "$emulator_pid" 10 test -s "$work/ready"
}
# The tablet app closed: it keeps its key and the PCs it paired with.
emulator_stop() {
  end_process emulator_pid
}
# shellcheck disable=SC2034 # emulator_stop reads it by its name
emulator_pid=""
