#!/usr/bin/env bash
# The stream between two joiners through the host of two builds, side by side:
# bench/net/joiner_stream.cpp is built against each build's libraries the same
# way (so only the host differs) and the two programs run in turn, ROUNDS
# rounds (9 unless given) of three 10 MiB streams each, the order alternating.
# Prints
#   mbps joiner_to_joiner_new <median MB/s>   (BUILD_DIR)
#   mbps joiner_to_joiner_old <median MB/s>   (OLD_BUILD_DIR)
#   range joiner_to_joiner_new <slowest> <fastest>, and the same for _old
#   ratio joiner_to_joiner_versus_old <new median / old median>
# Usage: bench/stream_versus.sh BUILD_DIR OLD_BUILD_DIR [ROUNDS], each a
# release build (the net library is built in it when missing), for example
# an older commit's in a worktree of its own:
#   git worktree add --detach ../old COMMIT
#   cmake -S ../old -B ../old/build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVALDREMO_TESTS=OFF
# Takes about ten seconds besides building; pin it to cores with taskset to compare like with like.
set -euo pipefail
new=${1:?usage: bench/stream_versus.sh BUILD_DIR OLD_BUILD_DIR [ROUNDS]}
old=${2:?usage: bench/stream_versus.sh BUILD_DIR OLD_BUILD_DIR [ROUNDS]}
rounds=${3:-9}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# build_stream BUILD_DIR PROGRAM: the stream program against that build's
# headers (its source folder) and runtime libraries
build_stream() {
  local build=$1 program=$2 source
  source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
  [ -n "$source" ] || { echo "$build is not a configured build" >&2; exit 1; }
  cmake --build "$build" --target valdremo_net >/dev/null
  c++ -std=c++17 -O3 -DNDEBUG -I"$source" "$here/net/joiner_stream.cpp" \
    -Wl,--start-group "$build"/runtime/{net,files,values,platform}/libvaldremo_*.a -Wl,--end-group \
    -pthread -o "$program"
}
build_stream "$new" "$scratch/new"
build_stream "$old" "$scratch/old"

median() { sort -g | awk 'NF { v[++n] = $1 } END { if (n == 0) { print "nan"; exit } print (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }'; }

for ((i = 0; i < rounds; ++i)); do
  if ((i % 2)); then order="old new"; else order="new old"; fi
  for side in $order; do
    "$scratch/$side" 3 | awk '$1 == "mbps" { print $3 } $1 == "broken" { print 0 }' >>"$scratch/$side.mbps" ||
      echo "a stream of the $side build broke" >&2
  done
done
newMedian=$(median <"$scratch/new.mbps")
oldMedian=$(median <"$scratch/old.mbps")
printf 'mbps joiner_to_joiner_new %.1f\nmbps joiner_to_joiner_old %.1f\n' "$newMedian" "$oldMedian"
for side in new old; do
  sort -g "$scratch/$side.mbps" | awk -v side="$side" 'NR == 1 { low = $1 } { high = $1 } END { printf "range joiner_to_joiner_%s %.1f %.1f\n", side, low, high }'
done
awk -v n="$newMedian" -v o="$oldMedian" 'BEGIN { printf "ratio joiner_to_joiner_versus_old %.3f\n", (o > 0 ? n / o : 0) }'
