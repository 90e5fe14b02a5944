#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test build and runs every test.
# GL tests need a display: without one, the run goes through a virtual X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build="$root/build/test"
jobs=$(nproc)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DVALDREMO_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"
# The network tests once more under ThreadSanitizer: a small second build of
# only what they link.
tsan="$root/build/tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVALDREMO_SANITIZE=OFF -DVALDREMO_BENCH=OFF \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g -fsanitize=thread" -DCMAKE_C_FLAGS_DEBUG="-O1 -g -fsanitize=thread" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$tsan" -j "$jobs" --target tests_net
# without address randomisation where allowed: ThreadSanitizer's fixed memory
# layout cannot live with the wide randomisation some kernels use
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
  "${norandom[@]}" "$tsan/tests/tests_net" --gtest_brief=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
# message boxes must never wait for a click in a test run
export VALDREMO_HEADLESS_MESSAGES=1
# the software GL renders on one thread per test program: the tests run side by side
export LP_NUM_THREADS=${LP_NUM_THREADS:-1}
cd "$build"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" ctest --output-on-failure -j "$jobs" --timeout 300
fi
exec ctest --output-on-failure -j "$jobs" --timeout 300
