#!/usr/bin/env bash
# Discovery and the link on a network without a default route, where a hostile host stands
# beside the paired tablet: it answers each probe with an oversized datagram and with the
# tablet's id from its own address, keeps sending to the probe's port, and refuses the link.
# Three network namespaces on 10.213.0.0/24, made for this run and removed on every way out:
# the PC host (10.213.0.1, no default route), the tablet host (10.213.0.2, the tablet emulator)
# and the hostile host (10.213.0.3), the last two joined by a bridge in the tablet host.
#
# Usage: hostile_netns_test.sh TEST_PROGRAM TABLET_EMULATOR
# Exit code 77 means skipped.
set -u

program=$1
emulator=$2

# shellcheck source-path=SCRIPTDIR source=../../lib/netns.sh
. "$(dirname "$0")/../../lib/netns.sh"

need_netns "network namespaces need root"
[ -x "$emulator" ] || skip "no tablet emulator at $emulator (the Linux build makes it)"
command -v python3 >/dev/null || skip "python3 is not installed"

netns_remove_stale 'ovelt-(hpc|htb|hhx)'
pc_ns=ovelt-hpc-$$
tablet_ns=ovelt-htb-$$
hostile_ns=ovelt-hhx-$$
make_work_dir ovelt-hostile
netns_pair "$pc_ns" ohp$$ "$tablet_ns" oht$$ || fail "$netns_error"
# No default route: the limited broadcast cannot leave the PC host, the directed one can.
ip -n "$pc_ns" route del default

# The hostile host, on a bridge with the tablet host's end of the link.
netns_add "$hostile_ns" || fail "cannot make namespace $hostile_ns"
ip link add ohx$$ type veth peer name ohb$$ || fail "cannot make the second veth pair"
ip link set ohx$$ netns "$hostile_ns"
ip link set ohb$$ netns "$tablet_ns"
ip -n "$tablet_ns" link add ohr$$ type bridge
ip -n "$tablet_ns" addr del 10.213.0.2/24 dev oht$$
ip -n "$tablet_ns" link set oht$$ master ohr$$
ip -n "$tablet_ns" link set ohb$$ master ohr$$
ip -n "$tablet_ns" addr add 10.213.0.2/24 dev ohr$$
ip -n "$tablet_ns" link set ohr$$ up
ip -n "$tablet_ns" link set ohb$$ up
ip -n "$hostile_ns" addr add 10.213.0.3/24 dev ohx$$
ip -n "$hostile_ns" link set ohx$$ up

emulator_start "$tablet_ns" "$emulator" --model "Real Tablet" ||
  { cat "$work/emulator.out"; fail "the tablet emulator did not start"; }

# The impostor's link service: a tablet that never paired with this PC.
ip netns exec "$hostile_ns" "$emulator" --tcp-port 5000 --udp-port 0 \
  --events "$work/impostor-events.txt" --ready-file "$work/impostor-ready" \
  >>"$work/impostor.out" 2>&1 &
impostor_pid=$!
at_exit end_process impostor_pid
wait_for --while "$impostor_pid" 10 test -s "$work/impostor-ready" ||
  { cat "$work/impostor.out"; fail "the impostor's link service did not start"; }

ip netns exec "$hostile_ns" python3 "$(dirname "$0")/hostile_host.py" 10.213.0.2 \
  "$work/hostile-ready" >>"$work/hostile.out" 2>&1 &
hostile_pid=$!
at_exit end_process hostile_pid
wait_for --while "$hostile_pid" 20 test -s "$work/hostile-ready" ||
  { cat "$work/hostile.out"; fail "the hostile host did not start"; }

ip netns exec "$pc_ns" env OVELT_NETNS_HOSTILE=10.213.0.3 OVELT_NETNS_TABLET=10.213.0.2 \
  OVELT_NETNS_CODE_FILE="$work/code.txt" \
  "$program" --gtest_filter='HostileNetwork.*' >"$work/test.out" 2>&1
status=$?
cat "$work/test.out"
[ $status -eq 0 ] || { cat "$work/emulator.out" "$work/hostile.out"; fail "the test program failed ($status)"; }
grep -q '^\[  PASSED  \] 1 test' "$work/test.out" || fail "the network test did not run"
grep -q '^linked pc=' "$work/events.txt" || fail "the real tablet was not linked"
grep -q '^unknown-pc pc=' "$work/impostor-events.txt" || fail "the impostor was not tried"
echo "netns: the paired tablet linked beside a hostile host, without a default route"
