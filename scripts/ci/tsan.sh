#!/usr/bin/env bash
# Builds the stress tests with ThreadSanitizer in a build folder of their own and runs them:
# any data race between the message thread and the audio thread fails the run.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${VOLTBLOOM_TSAN_BUILD_DIR:-$here/build-tsan}"
jobs="$(nproc)"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVOLTBLOOM_SANITIZE=thread -DVOLTBLOOM_BUILD_APP=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target VoltbloomStressTests

# Older ThreadSanitizer runtimes cannot map their shadow memory under the large address-space
# randomisation of recent kernels; running without randomisation avoids that where allowed.
runner=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  runner=(setarch "$(uname -m)" -R)
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

HOME="$home" TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "${runner[@]}" "$build/tests/processor/stress/VoltbloomStressTests"
