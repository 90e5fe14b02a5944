#!/usr/bin/env bash
# Installs what is missing, builds the game (optimised) with its data and starts
# it in a window. Without a display it says so on one line, with the error log's
# path and how to run it under a virtual display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DVALDREMO_TESTS=OFF -DVALDREMO_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target valdremo
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # the program's own line says why it cannot run and where its log is; the way
  # to a virtual screen joins that one line
  reason=$("$root/build/release/game/valdremo" 2>&1 >/dev/null | tail -n 1) || true
  echo "$reason; to run it on a virtual screen: VALDREMO_HEADLESS_MESSAGES=1 xvfb-run -a -s '-screen 0 640x480x24' bash scripts/run-game.sh" >&2
  exit 1
fi
exec "$root/build/release/game/valdremo" "$@"
