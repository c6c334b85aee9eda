#!/usr/bin/env bash
# Installs what is missing, builds the standalone app when needed and runs it.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VOLTBLOOM_BUILD_DIR:-$here/build}"

"$here/scripts/bootstrap.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target Voltbloom_Standalone
exec "$build/Voltbloom_artefacts/Release/Standalone/Voltbloom" "$@"
