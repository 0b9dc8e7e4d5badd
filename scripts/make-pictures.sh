#!/usr/bin/env bash
# Makes the pictures of the running demo in docs/ from headless captures:
# the maze at a junction, the help window, the goal message, and the three
# views of the walls with the word COMPARE and their figures. The virtual
# clock makes every run the same, so the frames chosen here always show the
# same moment. Usage: scripts/make-pictures.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
docs=$(pwd)/docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run NAME FRAME [SCRIPT-LINES...]: runs to FRAME and leaves $work/NAME.bmp;
# SCREEN, STEP_MS, WORDS (extra command-line words) and TEXTURES (a folder of
# pictures for the walls) may be set around it.
run() {
  local name=$1 frame=$2
  shift 2
  printf '%s\n' "$@" > "$work/input.txt"
  # shellcheck disable=SC2086
  (cd "$work" && rm -f Screen00.bmp &&
    ZIGGURAT_BACKEND=headless ZIGGURAT_SCREEN=${SCREEN:-800x600x32} ZIGGURAT_CLOCK_STEP_MS=${STEP_MS:-16} \
    ZIGGURAT_COMPARE_WAIT=1 ZIGGURAT_INPUT="$work/input.txt" ZIGGURAT_TEXTURES=${TEXTURES:-} \
    XDG_CACHE_HOME="$work/cache" \
    "$build/ziggurat" ${WORDS:-} AUTOKILL_TIME=$((frame + 2)) CAPTURE="$frame" > "$work/$name.log" 2>&1 || true)
  [ -f "$work/Screen00.bmp" ] || { echo "no capture for $name; see the log:" >&2; cat "$work/$name.log" >&2; exit 1; }
  mv "$work/Screen00.bmp" "$work/$name.bmp"
}

# capture NAME FRAME [SCRIPT-LINES...]: runs to FRAME and writes docs/NAME.png.
capture() {
  run "$@"
  convert "$work/$1.bmp" "$docs/$1.png"
  echo "docs/$1.png"
}

# A junction with four ways (F3 hides the title bar); F2 selects the help window.
capture scene 480 "0 keydown VK_F3" "1 keyup VK_F3"
capture help 400 "0 keydown VK_F2" "1 keyup VK_F2"
# End and Home jump near the exit; Up held takes the way up and out.
capture goal 560 "5 keydown VK_END" "5 keydown VK_HOME" "7 keyup VK_END" "7 keyup VK_HOME" \
  "8 keydown VK_UP" "8 keydown VK_F3" "9 keyup VK_F3"

# COMPARE: turned left in the first cell, facing a wall of wooden boards and
# one of stone blocks, with only the textured walls drawn (B, G, C, R); D
# pressed 0, 1 and 2 times shows them as DXT1, as their sources and as the
# heat map of the error. Frames wait for the sources (ZIGGURAT_COMPARE_WAIT,
# set in run), so the pictures never catch one half made.
views=()
for presses in 0 1 2; do
  lines=("2 keydown VK_F3" "2 keyup VK_F3" "85 mousemove -150 0")
  for key in B G C R; do lines+=("2 keydown $key" "2 keyup $key"); done
  for ((n = 0; n < presses; ++n)); do lines+=("$((4 + 2 * n)) keydown D" "$((4 + 2 * n)) keyup D"); done
  SCREEN=640x480x32 STEP_MS=100 WORDS=COMPARE run "compare$presses" 100 "${lines[@]}"
  views+=("$work/compare$presses.bmp")
done
convert "${views[@]}" +append "$docs/compare.png"
echo "docs/compare.png"
# The third information page (F2 twice) over the heat map.
SCREEN=640x480x32 STEP_MS=100 WORDS=COMPARE capture compare-page 100 "85 mousemove -150 0" \
  "4 keydown D" "4 keyup D" "6 keydown D" "6 keyup D" "8 keydown VK_F2" "8 keyup VK_F2" "10 keydown VK_F2" "10 keyup VK_F2"

# The maze with photographs on its walls (ZIGGURAT_TEXTURES): the photographs
# python3-skimage ships (scripts/install-deps.sh bench), as they are.
photos=/usr/lib/python3/dist-packages/skimage/data
if [ -d "$photos" ]; then
  mkdir -p "$work/photos"
  for p in astronaut.png chelsea.png coffee.png motorcycle_left.png rocket.jpg hubble_deep_field.jpg \
           brick.png grass.png gravel.png color.png; do
    [ -f "$photos/$p" ] && cp "$photos/$p" "$work/photos/"
  done
  # Glass walls off (C), so that the photographs behind them show.
  TEXTURES="$work/photos" capture own-textures 400 "0 keydown VK_F3" "1 keyup VK_F3" "0 keydown C" "1 keyup C"
else
  echo "no photographs for docs/own-textures.png: run scripts/install-deps.sh bench" >&2
fi
