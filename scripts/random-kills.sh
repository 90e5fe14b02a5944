#!/usr/bin/env bash
# Saves, loads and new games killed at random moments, many rounds into the
# game folder's own folders and into linked ones, each followed by a start
# that must find one whole save and lose nothing. Runs the test build's
# random-kill test with more rounds than the test run gives it.
#   scripts/random-kills.sh [rounds per layout (200)] [seed (1)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/test"
if [ ! -x "$build/tests/tests_game" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
        -DVALDREMO_SANITIZE=ON >/dev/null
  cmake --build "$build" --target tests_game
fi
VALDREMO_KILL_ROUNDS=${1:-200} VALDREMO_KILL_SEED=${2:-1} VALDREMO_HEADLESS_MESSAGES=1 LP_NUM_THREADS=1 \
  "$build/tests/tests_game" --gtest_filter='KilledSaveTest.RandomKills*'
