#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as $1, with extra
# CMake arguments after it). With ZIGGURAT_BUILD_TARGET set, builds only that
# target and what it needs (scripts/run.sh builds just the program).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/compiler-cache.sh
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)" ${ZIGGURAT_BUILD_TARGET:+--target "$ZIGGURAT_BUILD_TARGET"}
