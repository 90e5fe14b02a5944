#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test build and runs every test
# on a virtual X server of its own (Mesa's software renderer), with or without a
# display. The network tests run once more under ThreadSanitizer: a small second
# build of only what they link, made and run beside the main test run, where it
# fills the time the tests spend waiting; its flood tests run after the main run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build="$root/build/test"
jobs=$(nproc)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DVALDREMO_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"

tsan="$root/build/tsan"
# the floods measure the host's round trips under thousands of frames a pass:
# at ThreadSanitizer's pace, niced beside the main run, they would measure the
# starved machine instead, so they run under it once the main run is over
tsan_timed='Floods/*'
tsan_log="$tsan/run.log"
mkdir -p "$tsan"
# tsan_tests FILTER: the network tests of the ThreadSanitizer build that match
tsan_tests() {
  # without address randomisation where allowed: ThreadSanitizer's fixed memory
  # layout cannot live with the wide randomisation some kernels use
  local norandom=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
  TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
    "${norandom[@]}" "$tsan/tests/tests_net" --gtest_brief=1 --gtest_filter="$1"
}
run_tsan() {
  cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVALDREMO_SANITIZE=OFF -DVALDREMO_BENCH=OFF \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g -fsanitize=thread" -DCMAKE_C_FLAGS_DEBUG="-O1 -g -fsanitize=thread" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
  cmake --build "$tsan" -j "$jobs" --target tests_net
  tsan_tests "-$tsan_timed"
}
# below the main run's priority: it takes what the main run leaves
( renice -n 10 "$BASHPID" >/dev/null; run_tsan ) >"$tsan_log" 2>&1 &
tsan_pid=$!

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# thread-local storage unscanned: the leak checker's tracer crashed now and then
# at exit reading the dynamic thread-local records the GL driver's threads leave
# (scripts/lsan.supp suppresses what the loader then seems to leak)
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0:use_tls=0}
# message boxes must never wait for a click in a test run
export VALDREMO_HEADLESS_MESSAGES=1
# the software GL renders on one thread per test program: the tests run side by side
export LP_NUM_THREADS=${LP_NUM_THREADS:-1}
# the longest tests start first, so that they run beside the many short ones:
# until ctest has timed a run of its own, it goes by the times in ctest-costs.txt
costs="$build/Testing/Temporary/CTestCostData.txt"
if [ ! -s "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp "$root/scripts/ctest-costs.txt" "$costs"
fi
status=0
ctest_log="$build/ctest.log"
(cd "$build" && xvfb-run -a -s "-screen 0 1024x768x24" \
   ctest --output-on-failure -j "$jobs" --timeout 300) 2>&1 | tee "$ctest_log" || status=$?

tsan_status=0
wait "$tsan_pid" || tsan_status=$?
if [ "$tsan_status" -eq 0 ]; then
  tsan_tests "$tsan_timed" >>"$tsan_log" 2>&1 || tsan_status=$?
fi
echo "== network tests under ThreadSanitizer"
cat "$tsan_log"
if [ "$tsan_status" -ne 0 ]; then
  echo "the network tests failed under ThreadSanitizer (exit code $tsan_status)" >&2
  status=1
fi
# the runner's summary last, where a reader of the run looks for it
grep -E '^[0-9]+% tests passed' "$ctest_log" | tail -1 || true
exit "$status"
