#!/usr/bin/env bash
# The host's fairness figures, one line each ("figure <attack>: ..."): L's
# round trip over 500 pings to M (a unicast every 20 ms, a 200-byte broadcast
# every 500 ms) while an attacker runs beside it on loopback:
#   - a reader with a 4 KiB window that pauses 230 ms in every 250 ms, fed
#     unicasts by 1 and by 8 connections of the attacker's own;
#   - 8 connections sending L kilobyte unicasts as fast as they go, L reading
#     as fast as it can;
#   - the pausing reader fed by one, beside 120 connections that each keep an
#     empty unicast waiting for it, L sending it 200 bytes with each ping;
#   - 125 connections of 64 players each sending empty broadcasts, unicasts
#     to an id nobody has, or kilobyte broadcasts read at once (and 100
#     connections of 16 players with kilobyte broadcasts);
#   - 8 and 120 connections sending one-byte unicasts to the host program's
#     player, which L pings and which answers each 16 ms;
#   - 80 connections of 64 players that read nothing beside 40 flooding empty
#     broadcasts, L and M joining last; a quiet crowd of 100 x 64, alone and
#     beside 8 connections that keep small debts;
# (each with how many of L's broadcasts reached M and the latest);
#   - 125 connections sending L kilobyte unicasts, a reader at 100 KB/s fed by
#     a faster sender (and whether it stays), 125 x 64 players asking ids in
#     phase every 40 ms;
# whether readers that look away 4 s and then take 100 and 400 KB/s stay
# beside 100 connections flooding empty broadcasts,
# then how long the host program's own kilobyte broadcasts every 16 ms keep
# the session up under 100 x 16 kilobyte broadcasts (60 s), the process's
# memory under the pausing reader fed by 32 connections for 20 s, three
# hostings while four threads flood the port with connects (a line each), and
# the seeded mix of attacks for seeds 1..SEEDS (4 s each, a line each and one
# saying how many ran clean).
# It runs the fairness tests of the network test program at full size, then
# bench/net/host_reading.cpp for readers that do not keep up (a line each, L
# pinging M every 20 ms: round trips, answers, who was dropped, L's
# broadcasts at M):
#   - L feeding a reader kilobyte unicasts at 200 Hz that is deaf for 5 s and
#     then reads, deaf for good, or reads 40 KB/s;
#   - a game's mesh of eight players at 30 Hz, one deaf, and the same mesh
#     with 64 players on the eighth connection, 9 s deaf and 0.3 s reading
#     in turn (with the delays and losses between the honest players);
#   - L broadcasting 30 times a second beside a flood of broadcasts at M
#     reading 200, 64 and 20 KB/s (and what M's own system held of it).
# Usage: bench/host_fairness.sh BUILD_DIR [SEEDS], where BUILD_DIR is a release
# build with the tests and the bench's host_reading, and SEEDS 50 unless
# given. Takes about eleven minutes on two cores (host_reading three of them,
# or under a minute with VALDREMO_NET_QUICK set, which cuts its times to a
# fifth); not part of the test run.
set -euo pipefail
build=${1:?usage: bench/host_fairness.sh BUILD_DIR [SEEDS]}
seeds=${2:-50}
tests="$build/tests/tests_net"
reading="$build/bench/host_reading"
[ -x "$tests" ] || { echo "missing $tests: build the tests first" >&2; exit 1; }
[ -x "$reading" ] || { echo "missing $reading: build the target host_reading first" >&2; exit 1; }
# one process a test, so that each memory figure is its own
for test in HoldBackAttackerLeavesTheOthersTheirRoundTrip UnicastFloodsNeverDropAFastReader \
            AWaitingFrameGetsItsTurnBesideACrowdOfBroadcasters ReadersThatKeepReadingStayBesideFloodsOfSmallBroadcasts \
            AQuietCrowdDoesNotHoldBackAnHonestBroadcaster SmallDebtorsBesideAQuietCrowdDoNotHoldBackAnHonestBroadcaster \
            ManySmallSourcesDoNotHoldBackAnHonestSender 'ManyPlayersFloodingLeaveTheOthersTheirRoundTrip/*' \
            AFloodAtTheHostsPlayerLeavesRoomForOthersMail TheHostsOwnBroadcastsKeepTheSessionUpUnderAttack \
            CrowdsAtOneReaderOrAtTheHostLeaveThePairItsRoundTrip \
            HeldBackFramesStayWithinTheirBound HostingSucceedsWhileConnectionsFloodThePort; do
  VALDREMO_NET_FIGURES=1 "$tests" --gtest_filter="*.$test" | grep '^figure' || {
    echo "the fairness test $test failed" >&2
    exit 1
  }
done
VALDREMO_NET_SEEDS=$seeds "$tests" --gtest_filter='*.EveryRuleHoldsUnderASeededMixOfAttacks' | grep '^figure' || {
  echo "the seeded mix of attacks failed" >&2
  exit 1
}
"$reading" | grep '^figure' || {
  echo "the figures of readers that do not keep up did not run" >&2
  exit 1
}
