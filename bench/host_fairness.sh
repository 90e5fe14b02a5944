#!/usr/bin/env bash
# The host's fairness figures, one line each ("figure <attack>: ..."): L's
# round trip over 500 pings to M (a unicast each, beside a 200-byte broadcast,
# every 20 ms) while an attacker runs beside it on loopback:
#   - a reader with a 4 KiB window that pauses 230 ms in every 250 ms, fed
#     unicasts by 1 and by 8 connections of the attacker's own;
#   - 125 connections of 64 players each sending empty broadcasts, and
#     unicasts to an id nobody has, as fast as they go (kept up for 20 s);
# then the process's memory under the pausing reader fed by 32 connections for
# 20 s, and three hostings while four threads flood the port with connects.
# It runs the fairness tests of the network test program at full size.
# Usage: bench/host_fairness.sh BUILD_DIR, where BUILD_DIR is a release build
# with the tests. Takes about a minute; not part of the test run.
set -euo pipefail
build=${1:?usage: bench/host_fairness.sh BUILD_DIR}
tests="$build/tests/tests_net"
[ -x "$tests" ] || { echo "missing $tests: build the tests first" >&2; exit 1; }
# one process a test, so that each memory figure is its own
for test in HoldBackAttackerLeavesTheOthersTheirRoundTrip 'ManyPlayersFloodingLeaveTheOthersTheirRoundTrip/*' \
            HeldBackFramesStayWithinTheirBound HostingSucceedsWhileConnectionsFloodThePort; do
  VALDREMO_NET_FIGURES=1 "$tests" --gtest_filter="*.$test" | grep '^figure' || {
    echo "the fairness test $test failed" >&2
    exit 1
  }
done
