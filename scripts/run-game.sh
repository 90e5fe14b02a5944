#!/usr/bin/env bash
# Installs what is missing, builds the game (optimised) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DVALDREMO_TESTS=OFF -DVALDREMO_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target valdremo
exec "$root/build/release/game/valdremo" "$@"
