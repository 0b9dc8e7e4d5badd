#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, then built with clang 14
# (warnings are errors with both compilers; no sanitizers, no benchmarks).
# Every build's suite replays the fuzz targets' kept cases; last, each fuzz
# target runs for 20 seconds on its seed corpus (scripts/fuzz.sh), as many
# at a time as there are cores.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# Runs the suite of build folder $1 (environment words after it). A build
# without timings of its own takes the normal build's, so that ctest starts
# the longest tests first instead of leaving one of them to run alone at the end.
run_suite() {
  local dir=$1
  shift
  local costs=Testing/Temporary/CTestCostData.txt
  if [ "$dir" != build ] && [ ! -f "$dir/$costs" ] && [ -f "build/$costs" ]; then
    mkdir -p "$dir/Testing/Temporary"
    cp "build/$costs" "$dir/$costs"
  fi
  (cd "$dir" && env "$@" ctest --output-on-failure -j "$(nproc)")
}

scripts/build.sh build
run_suite build
# The sanitizer build and the clang build carry line tables only (-g1), which
# is what the reports need.
scripts/build.sh build-asan -DZIGGURAT_SANITIZE=ON -DZIGGURAT_BENCH=OFF
run_suite build-asan ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(pwd)/tests/lsan.supp
scripts/build.sh build-clang -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DZIGGURAT_BENCH=OFF \
  -DZIGGURAT_LINE_TABLES=ON
run_suite build-clang
ZIGGURAT_FUZZ_JOBS=${ZIGGURAT_FUZZ_JOBS:-$(nproc)} scripts/fuzz.sh 20
