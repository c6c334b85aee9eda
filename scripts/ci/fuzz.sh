#!/usr/bin/env bash
# Builds the state-block, user-preset and impulse-response fuzzers (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, in the instrumented build folder asan.sh shares) and gives each a short run from
# its seed corpus. Longer runs: VOLTBLOOM_FUZZ_SECONDS=3600 scripts/ci/fuzz.sh
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${VOLTBLOOM_FUZZ_SECONDS:-60}"

source "$here/scripts/ci/lib/instrumented-build.sh"
build_instrumented StateBlockFuzzer UserPresetFuzzer ImpulseResponseFuzzer

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
artifacts="$build/fuzz-findings"
mkdir -p "$artifacts"

for pair in StateBlockFuzzer:state_block UserPresetFuzzer:user_preset ImpulseResponseFuzzer:impulse_response; do
  fuzzer="${pair%%:*}"
  seeds="$here/fuzz/corpus/${pair##*:}"
  log="$scratch/$fuzzer.log"
  mkdir -p "$scratch/$fuzzer"
  echo "-- $fuzzer for ${seconds}s"
  # New inputs go to the scratch folder; the committed seeds stay as they are.
  if ! "$build/fuzz/$fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=4096 \
       -dict="$here/fuzz/xml.dict" -artifact_prefix="$artifacts/$fuzzer-" -print_final_stats=1 \
       "$scratch/$fuzzer" "$seeds" >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "$fuzzer found a problem; the input is in $artifacts" >&2
    exit 1
  fi
  grep -E '^(Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
done
echo "fuzzing finished cleanly"
