#!/usr/bin/env bash
# Builds and runs the demo: in a window when a display is there, headless
# otherwise (then it writes a capture and says where). Extra arguments go to
# the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Only the program and what it needs: the tests and benchmarks wait for
# scripts/test.sh. Ninja's progress line shows how far the build is.
ZIGGURAT_BUILD_TARGET=ziggurat scripts/build.sh build
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/ziggurat "$@"
fi
out=$(pwd)/out
mkdir -p "$out"
echo "No display: running headless for 120 frames, capturing frame 100 into $out/"
# The capture goes to the current directory (a CAPTURE_DIR= path could not
# hold a "-", since the command line is split at them).
(cd "$out" && ZIGGURAT_CLOCK_STEP_MS=${ZIGGURAT_CLOCK_STEP_MS:-16} ../build/ziggurat AUTOKILL_TIME=120 CAPTURE=100 "$@") || true
ls -l "$out"/Screen*.bmp 2>/dev/null || echo "No capture was written."
