#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VOLTBLOOM_BUILD_DIR:-$here/build}"
jobs="$(nproc)"

"$here/scripts/bootstrap.sh"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# Sanitizer and fuzzing runs, each with its own build folder.
for extra in "$here"/scripts/ci/*.sh; do
  [ -x "$extra" ] || continue
  echo "== $(basename "$extra")"
  "$extra"
done
echo "All tests passed."
