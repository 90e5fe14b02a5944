#!/usr/bin/env bash
# Every side-by-side comparison of bench/, one line each:
#   ratio <name> <project speed / reference speed>   (above 1: the project is faster)
# each the median of five or more interleaved runs; the mesh lines and the
# stream between two joiners through the network host (net_joiner_to_joiner)
# are followed by "mbps <name> <MB/s>". Usage: bench/ratios.sh BUILD_DIR, where
# BUILD_DIR is a release build with the bench targets (valdremo_bench, mesh_ratio). Needs a
# display for the GL comparisons; without one they run under xvfb-run.
# Takes a few minutes; not part of the test run.
set -euo pipefail
build=${1:?usage: bench/ratios.sh BUILD_DIR}
bench="$build/bench/valdremo_bench"
mesh="$build/bench/mesh_ratio"
for program in "$bench" "$mesh"; do
  [ -x "$program" ] || { echo "missing $program: build the bench targets first" >&2; exit 1; }
done
command -v python3 >/dev/null || { echo "python3 is needed to read the bench output" >&2; exit 1; }
export VALDREMO_HEADLESS_MESSAGES=1
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
rounds=5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# json_field FILE NAME_REGEX FIELD: FIELD of every benchmark matching NAME_REGEX, one a line
json_field() {
  python3 - "$@" <<'EOF'
import json, re, sys
path, pattern, field = sys.argv[1:4]
try:
    benchmarks = json.load(open(path))["benchmarks"]
except ValueError:
    sys.exit(0)  # the benchmark did not run: its line says nan
for b in benchmarks:
    if re.search(pattern, b["name"]) and field in b and "error_occurred" not in b:
        print(b[field])
EOF
}

median() { sort -g | awk 'NF { v[++n] = $1 } END { if (n == 0) { print "nan"; exit } print (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }'; }

# counter_ratios FILTER "NAME=COUNTER ..." [ENV=VALUE ...]: a benchmark that times
# the project and its references within each of its iterations and reports their
# ratios in counters; it runs alone, in a process of its own, ROUNDS times, and
# each NAME gets the median of its COUNTER.
counter_ratios() {
  local filter=$1 pairs=$2
  shift 2
  for ((i = 0; i < rounds; ++i)); do
    env "$@" "$bench" --benchmark_filter="$filter" --benchmark_format=json >"$scratch/counters$i.json" 2>/dev/null
  done
  local pair name counter values
  for pair in $pairs; do
    name=${pair%%=*}
    counter=${pair#*=}
    values=()
    for ((i = 0; i < rounds; ++i)); do values+=("$(json_field "$scratch/counters$i.json" . "$counter")"); done
    printf 'ratio %s %.3f\n' "$name" "$(printf '%s\n' "${values[@]}" | median)"
  done
}

# pair_ratio NAME PROJECT_FILTER REFERENCE_FILTER: two benchmarks over the same
# arguments, run in turn ROUNDS times (the order alternating); each round's ratio is
# the geometric mean over the arguments of reference time / project time.
pair_ratio() {
  local name=$1 project=$2 reference=$3
  local values=() order
  for ((i = 0; i < rounds; ++i)); do
    if ((i % 2)); then order="project reference"; else order="reference project"; fi
    for side in $order; do
      local filter=$project
      [ "$side" = reference ] && filter=$reference
      "$bench" --benchmark_filter="$filter" --benchmark_min_time=0.2 --benchmark_format=json >"$scratch/$side.json" 2>/dev/null
    done
    values+=("$(paste <(json_field "$scratch/project.json" . real_time) <(json_field "$scratch/reference.json" . real_time) |
      awk '{ s += log($2 / $1); n++ } END { print exp(s / n) }')")
  done
  printf 'ratio %s %.3f\n' "$name" "$(printf '%s\n' "${values[@]}" | median)"
}

# the game's frame against the quads it puts on the screen in one draw (the bare
# limit), and against every cell of the map's layers drawn from one texture
counter_ratios '^BM_RealGameFrame/' "game_frame_visible_2t=of_visible game_frame_every_cell_2t=of_every_cell" \
  LP_NUM_THREADS=2
counter_ratios '^BM_RealGameFrame/' "game_frame_visible_6t=of_visible game_frame_every_cell_6t=of_every_cell" \
  LP_NUM_THREADS=6
counter_ratios '^BM_GameFrame/' "sprite_frame=of_reference"
"$mesh" | grep -E '^(ratio|mbps) mesh_(binary|text)(_fresh)? '
"$bench" --benchmark_filter='^BM_(SessionStreamRatios|JoinerStreamRatio)' 2>/dev/null | grep -E '^(ratio|mbps) net_'
pair_ratio planner '^BM_PathPlanner/' '^BM_PathReferenceAStar/'
pair_ratio mixer '^BM_MixVoices/' '^BM_MixVoicesSdl/'
# one first frame a process: more rounds for single samples
rounds=9 pair_ratio startup '^BM_FirstFrameRuntime/' '^BM_FirstFrameBareSdlGl/'
