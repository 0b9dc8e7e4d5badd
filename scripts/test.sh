#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, then built with clang 14
# (warnings are errors with both compilers; no sanitizers, no benchmarks).
# Every build's suite replays the fuzz targets' kept cases; last, each fuzz
# target runs for 20 seconds on its seed corpus (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
(cd build && ctest --output-on-failure -j "$(nproc)")
scripts/build.sh build-asan -DZIGGURAT_SANITIZE=ON -DZIGGURAT_BENCH=OFF
supp="$(pwd)/tests/lsan.supp"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$supp ctest --output-on-failure -j "$(nproc)")
scripts/build.sh build-clang -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DZIGGURAT_BENCH=OFF
(cd build-clang && ctest --output-on-failure -j "$(nproc)")
scripts/fuzz.sh 20
