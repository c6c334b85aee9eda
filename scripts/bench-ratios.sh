#!/usr/bin/env bash
# Builds the benchmark (Release) and runs it with repetitions; prints the table of each engine
# case as a ratio to its floor (JUCE's oversampling plus the cabinet convolution alone), from the
# medians of the repetitions. Timings depend on the machine and its load: compare ratios of one run.
#   scripts/bench-ratios.sh [repetitions] [extra Google Benchmark flags...]
#   VOLTBLOOM_BENCH_CPU=5 scripts/bench-ratios.sh    (pinned to processor 5; see below)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VOLTBLOOM_BUILD_DIR:-$here/build}"
repetitions="${1:-5}"
shift || true

if [ -z "${VOLTBLOOM_BENCH_BINARY:-}" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$(nproc)" --target VoltbloomBench >/dev/null
fi
binary="${VOLTBLOOM_BENCH_BINARY:-$build/bench/VoltbloomBench}"

# On a busy machine, VOLTBLOOM_BENCH_CPU=<n> keeps the benchmark on that one processor, at a
# real-time priority where that is allowed, so that other work cannot take turns with it and
# the ratios of one run stay comparable.
runner=()
if [ -n "${VOLTBLOOM_BENCH_CPU:-}" ]; then
  runner=(taskset -c "$VOLTBLOOM_BENCH_CPU")
  if chrt -f 50 true 2>/dev/null; then
    runner+=(chrt -f 50)
  fi
fi

# The engine's timing lines go to standard error; the table goes to standard output.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
HOME="$home" "${runner[@]}" "$binary" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 "$@" 2>/dev/null | sed -n '/^Ratio to the floor/,$p'
