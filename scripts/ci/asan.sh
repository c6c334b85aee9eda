#!/usr/bin/env bash
# Runs the engine's tests once under AddressSanitizer and UndefinedBehaviorSanitizer: the block
# loops, the vectorised tanh and the FFT must not read or write past a buffer on any input the
# tests give them. Shares the instrumented build folder of scripts/ci/fuzz.sh (clang,
# address,undefined), so the engine and JUCE are compiled with the sanitizers once for both.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

source "$here/scripts/ci/lib/instrumented-build.sh"
build_instrumented VoltbloomEngineTests VoltbloomProcessorTests VoltbloomBench

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

# The engine's suites; the editor's need a window and run in the normal build.
engine_suites="AmplifierChain*:AmplifierStages*:Autogain*:BlockProcessing*:Cabinet*:FactoryPresets*:Meters*"
engine_suites+=":FftBackend*:NonFiniteInput*:ProcessorShell*:Routing*:StateBlock*:UserPresets*:VectorTanh*"
for suite in engine/VoltbloomEngineTests processor/VoltbloomProcessorTests; do
  HOME="$home" "$build/tests/$suite" --gtest_filter="$engine_suites" --gtest_brief=1 2>"$home/stderr.log" \
    || { tail -n 80 "$home/stderr.log"; exit 1; }
done

# Every benchmark case for a few blocks: the realistic and the all-cables patch at every factor and block size.
HOME="$home" "$build/bench/VoltbloomBench" --smoke >/dev/null 2>"$home/bench.log" \
  || { tail -n 80 "$home/bench.log"; exit 1; }
echo "engine tests and benchmark clean under AddressSanitizer and UndefinedBehaviorSanitizer"
