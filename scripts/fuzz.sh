#!/usr/bin/env bash
# Real fuzzing run of the targets in tests/fuzz with clang's libFuzzer, ASan and
# UBSan. Usage: scripts/fuzz.sh [seconds per target, default 120] [target ...]
# Targets default to every tests/fuzz/fuzz_*.cpp. Corpora stay in build/fuzz/corpus/.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-120}"
shift || true
build="$root/build/fuzz"

need=()
command -v clang++-14 >/dev/null 2>&1 || command -v clang++ >/dev/null 2>&1 || need+=(clang)
dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed" || need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
cxx="$(command -v clang++-14 || command -v clang++)"
cc="$(command -v clang-14 || command -v clang)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$root"/tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

flags="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS_DEBUG="$flags" -DCMAKE_CXX_FLAGS_DEBUG="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DVALDREMO_SANITIZE=OFF -DVALDREMO_BENCH=OFF -DVALDREMO_FUZZ=ON >/dev/null
cmake --build "$build" --target "${targets[@]}" -j4

# The replay build writes each target's seeds as its first corpus.
replay="$root/build/fuzz-seeds"
cmake -S "$root" -B "$replay" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVALDREMO_BENCH=OFF >/dev/null
cmake --build "$replay" --target "${targets[@]/#/replay_}" -j4

status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  "$replay/tests/fuzz/replay_$t" --write-seeds "$corpus"
  echo "== $t: ${seconds}s"
  start=$(date +%s)
  if ! (cd "$build" && "$build/tests/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 "$corpus"); then
    status=1
  fi
  echo "== $t: ran $(( $(date +%s) - start ))s"
done
exit $status
