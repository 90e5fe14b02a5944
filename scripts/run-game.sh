#!/usr/bin/env bash
# Installs what is missing, builds the game (optimised) with its data and starts
# it in a window. Without a display it says how to run it under a virtual one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DVALDREMO_TESTS=OFF -DVALDREMO_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target valdremo
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the game's window on. To run it on a virtual screen:" >&2
  echo "  xvfb-run -a -s '-screen 0 640x480x24' bash scripts/run-game.sh" >&2
  exit 1
fi
exec "$root/build/release/game/valdremo" "$@"
