# Sourced by asan.sh and fuzz.sh, which share one instrumented build folder (clang, libFuzzer's
# coverage, AddressSanitizer and UndefinedBehaviorSanitizer): one configuration for both, so
# neither script makes the other rebuild the engine and JUCE. Needs $here (the checkout).
build="${VOLTBLOOM_FUZZ_BUILD_DIR:-$here/build-fuzz}"

# Builds the given targets in the instrumented folder.
build_instrumented() {
  CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVOLTBLOOM_SANITIZE=fuzzer-no-link,address,undefined \
    -DVOLTBLOOM_BUILD_APP=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target "$@"
}

# Any undefined behaviour counts as a finding, not just a line in the log (bar JUCE's own,
# listed in fuzz/ubsan.supp).
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$here/fuzz/ubsan.supp"
export ASAN_OPTIONS="detect_leaks=1"
