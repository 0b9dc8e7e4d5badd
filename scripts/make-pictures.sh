#!/usr/bin/env bash
# Makes the pictures of the running demo in docs/ from headless captures:
# the maze at a junction, the help window, and the goal message. The virtual
# clock makes every run the same, so the frames chosen here always show the
# same moment. Usage: scripts/make-pictures.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
docs=$(pwd)/docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# capture NAME FRAME [SCRIPT-LINES...]: runs to FRAME and writes docs/NAME.png.
capture() {
  local name=$1 frame=$2
  shift 2
  printf '%s\n' "$@" > "$work/input.txt"
  (cd "$work" && rm -f Screen00.bmp &&
    ZIGGURAT_BACKEND=headless ZIGGURAT_SCREEN=800x600x32 ZIGGURAT_CLOCK_STEP_MS=16 \
    ZIGGURAT_INPUT="$work/input.txt" "$build/ziggurat" AUTOKILL_TIME=$((frame + 2)) CAPTURE="$frame" \
    > "$work/$name.log" 2>&1 || true)
  [ -f "$work/Screen00.bmp" ] || { echo "no capture for $name; see the log:" >&2; cat "$work/$name.log" >&2; exit 1; }
  convert "$work/Screen00.bmp" "$docs/$name.png"
  echo "docs/$name.png"
}

# A junction with four ways (F3 hides the title bar); F2 selects the help window.
capture scene 480 "0 keydown VK_F3" "1 keyup VK_F3"
capture help 400 "0 keydown VK_F2" "1 keyup VK_F2"
# End and Home jump near the exit; Up held takes the way up and out.
capture goal 560 "5 keydown VK_END" "5 keydown VK_HOME" "7 keyup VK_END" "7 keyup VK_HOME" \
  "8 keydown VK_UP" "8 keydown VK_F3" "9 keyup VK_F3"
