#!/usr/bin/env bash
# Draws the seven capture frames of bench_scene's route at 640x480x32 with
# the rasterizer and the OpenGL renderer, each also through the reference
# renderer (bench_scene --reference), prints the PSNR lines and makes one
# sheet per route point in docs/reference-frames/: rasterizer, OpenGL
# renderer and reference above, the heat maps of each renderer against the
# reference below (black: equal; red to yellow to white: 1 to 32 levels).
# Usage: scripts/make-reference-frames.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=${2:-$build/reference-frames}
out=docs/reference-frames
mkdir -p "$work" "$out"
"$build/bench_scene" --res 640x480 --bpp 32 --renderer software,gl --reference "$work" \
  --loads 1 --warmup 0 | grep '^reference\.' | tee "$work/psnr.txt"
for raster in "$work"/scene_640x480x32_hal_software_f*_renderer.bmp; do
  frame=${raster##*_software_}
  frame=${frame%_renderer.bmp}
  sw=$work/scene_640x480x32_hal_software_${frame}
  gl=$work/scene_640x480x32_hal_gl_${frame}
  psnr() { awk -v n="$1.psnr" '$1 == "reference." n {print $2}' "$work/psnr.txt"; }
  montage -font DejaVu-Sans -pointsize 13 \
    -label 'rasterizer' "${sw}_renderer.bmp" \
    -label 'OpenGL renderer' "${gl}_renderer.bmp" \
    -label 'reference (Mesa fixed-function)' "${sw}_reference.bmp" \
    -label "rasterizer vs reference: $(psnr "$(basename "$sw")") dB" "${sw}_heat.bmp" \
    -label "OpenGL vs reference: $(psnr "$(basename "$gl")") dB" "${gl}_heat.bmp" \
    -tile 3x2 -geometry 320x240+2+2 -background white miff:- |
    convert - -colors 256 "PNG8:$out/route_${frame}.png"  # a palette keeps the sheets small
  echo "$out/route_${frame}.png"
done
