#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test build and runs every test
# on a virtual X server of its own (Mesa's software renderer), with or without a
# display. The network tests run once more under ThreadSanitizer: a small second
# build of only what they link, made beside the main build, and run after the
# main test run, when the machine is theirs: many of them measure time, and
# beside a full test run they would measure a starved machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build="$root/build/test"
jobs=$(nproc)

tsan="$root/build/tsan"
tsan_log="$tsan/run.log"
mkdir -p "$tsan"
build_tsan() {
  cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVALDREMO_SANITIZE=OFF -DVALDREMO_BENCH=OFF \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g -fsanitize=thread" -DCMAKE_C_FLAGS_DEBUG="-O1 -g -fsanitize=thread" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
  cmake --build "$tsan" -j "$jobs" --target tests_net
}
# the network tests of the ThreadSanitizer build
run_tsan_tests() {
  # without address randomisation where allowed: ThreadSanitizer's fixed memory
  # layout cannot live with the wide randomisation some kernels use
  local norandom=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
  TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
    "${norandom[@]}" "$tsan/tests/tests_net" --gtest_brief=1
}
# built below the main build's priority, beside it: compiling measures nothing
( renice -n 10 "$BASHPID" >/dev/null; build_tsan ) >"$tsan_log" 2>&1 &
tsan_pid=$!
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DVALDREMO_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"
# the tests start once both builds are done: no compiler runs beside them
tsan_status=0
wait "$tsan_pid" || tsan_status=$?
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
# every test but the network ones side by side, then the network tests one
# after the other: they measure time
(cd "$build" && xvfb-run -a -s "-screen 0 1024x768x24" \
   ctest --output-on-failure -j "$jobs" --timeout 300 -LE '^net$') 2>&1 | tee "$ctest_log" || status=$?
net_log="$build/ctest-net.log"
(cd "$build" && ctest --output-on-failure --timeout 300 -L '^net$') 2>&1 | tee "$net_log" || status=1

# then ThreadSanitizer's network tests, alone on the machine
if [ "$tsan_status" -eq 0 ]; then
  run_tsan_tests >>"$tsan_log" 2>&1 || tsan_status=$?
fi
echo "== network tests under ThreadSanitizer"
cat "$tsan_log"
if [ "$tsan_status" -ne 0 ]; then
  echo "the network tests failed under ThreadSanitizer (exit code $tsan_status)" >&2
  status=1
fi
# the runner's summaries last, where a reader of the run looks for them
for log in "$ctest_log" "$net_log"; do grep -E '^[0-9]+% tests passed' "$log" | tail -1 || true; done
exit "$status"
