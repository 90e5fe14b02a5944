#!/usr/bin/env bash
# Installs what is missing, builds the game (optimised) with its data and starts
# it in a window. Without a display it says so at once on one line, before it
# installs or builds anything, with how to run it under a virtual display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program="$root/build/release/game/valdremo"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  # a program built before says in its own line why it cannot run and where
  # its log is; the way to a virtual screen joins that one line
  reason="valdremo: no display (DISPLAY or WAYLAND_DISPLAY is not set)"
  if [ -x "$program" ]; then reason=$("$program" 2>&1 >/dev/null | tail -n 1) || true; fi
  echo "$reason; to run it on a virtual screen: VALDREMO_HEADLESS_MESSAGES=1 xvfb-run -a -s '-screen 0 640x480x24' bash scripts/run-game.sh" >&2
  exit 1
fi
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DVALDREMO_TESTS=OFF -DVALDREMO_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target valdremo
exec "$program" "$@"
