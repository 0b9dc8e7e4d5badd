#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets (tests/fuzz) in OUT/NAME, one
# folder per target: the kept inputs of tests/fuzz/cases, and small inputs
# made from the program's own generated images by the build's ziggurat-tex
# and ImageMagick.
#   scripts/fuzz-corpus.sh [BUILD [OUT]]   (defaults: build, BUILD/fuzz-corpus)
# BUILD must hold ziggurat-tex (any build of it: normal, sanitized or fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-$build/fuzz-corpus}
tex="$build/ziggurat-tex"
if [ ! -x "$tex" ]; then
  echo "fuzz-corpus: $tex is missing; build it first (cmake --build $build --target ziggurat-tex)" >&2
  exit 1
fi

targets=(dds bmp input_script command_line tex_dds overlay png jpeg tga own_dds)
rm -rf "$out"
for t in "${targets[@]}"; do
  mkdir -p "$out/$t"
  cp tests/fuzz/cases/"$t"/* "$out/$t/"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes the bytes given in octal escapes, then the file, into the output.
prefixed() {  # prefix-bytes source destination
  { printf "$1"; cat "$2"; } > "$3"
}

# BMPs: the program's own pictures, made small, in the depths and layouts
# a BMP may have.
"$tex" extract PATH.BMP "$work/path.bmp" >/dev/null
"$tex" extract UPARROW.BMP "$work/arrow.bmp" >/dev/null
"$tex" extract GENERATOR.BMP "$work/generator.bmp" >/dev/null
n=0
for source in path arrow generator; do
  for variant in "BMP3:-type TrueColor" "BMP3:-type Palette" "BMP3:-colors 16 -type Palette" \
                 "BMP3:-type Bilevel" "BMP:-type TrueColorAlpha" "BMP3:-type Palette -compress RLE"; do
    format=${variant%%:*}
    options=${variant#*:}
    # shellcheck disable=SC2086
    convert "$work/$source.bmp" -resize 16x16! $options "$format:$work/small.bmp"
    prefixed '\000\011' "$work/small.bmp" "$out/bmp/gen_${source}_$n.bmp"
    prefixed '\341\042' "$work/small.bmp" "$out/bmp/gen_${source}_${n}_hal.bmp"
    n=$((n + 1))
  done
done
prefixed '\000\377' "$work/arrow.bmp" "$out/bmp/gen_arrow_whole.bmp"

# DDS files of every format the tool writes, from a small picture of the
# program's, with and without mipmap levels.
convert "$work/path.bmp" -resize 8x8! BMP3:"$work/path8.bmp"
for format in 565 555 1555 4444 8888 x888 0888 dxt1 dxt3 dxt5 pal4 pal8 l4 a4l4 l8 a8l8 yuy2 uyvy \
              dudv88 dudvl556 dudvl888; do
  for mip in none 2x2; do
    dds="$work/$format-$mip.dds"
    if "$tex" convert "$work/path8.bmp" "$dds" --format "$format" --mip "$mip" >/dev/null 2>&1; then
      cp "$dds" "$out/tex_dds/gen_$format-$mip.dds"
      prefixed '\000' "$dds" "$out/dds/gen_$format-$mip.dds"
      prefixed '\201' "$dds" "$out/dds/gen_$format-${mip}_rgb_hal.dds"
    fi
  done
done

# The program's own wall texture and sky, cut after their first levels: real
# headers whose data ends early.
for image in TEX0.DDS BACKGROUND512_RGB.DDS; do
  "$tex" extract "$image" "$work/$image" >/dev/null
  head -c 8192 "$work/$image" > "$work/cut.dds"
  cp "$work/cut.dds" "$out/tex_dds/gen_cut_$image"
  prefixed '\000' "$work/cut.dds" "$out/dds/gen_cut_$image"
done

# PNG, JPEG and TGA files of a small picture of the program's, in the
# depths and layouts each may have; the own textures' DDS reading gets the
# tool's DDS files.
n=0
for variant in "PNG24:" "PNG32:-alpha set" "PNG8:-colors 16" "PNG:-depth 16" "PNG:-colorspace Gray" \
               "PNG:-colorspace Gray -depth 16" "PNG:-interlace PNG"; do
  # shellcheck disable=SC2086
  convert "$work/path8.bmp" ${variant#*:} "${variant%%:*}:$out/png/gen_$n.png"
  n=$((n + 1))
done
for variant in "-quality 50" "-colorspace Gray" "-interlace Plane" "-sampling-factor 4:4:4 -quality 95"; do
  # shellcheck disable=SC2086
  convert "$work/path8.bmp" $variant "JPEG:$out/jpeg/gen_$n.jpg"
  n=$((n + 1))
done
for variant in "-type TrueColor" "-type TrueColorAlpha" "-compress RLE" "-colors 16 -type Palette" \
               "-colorspace Gray -type Grayscale"; do
  # shellcheck disable=SC2086
  convert "$work/path8.bmp" $variant "TGA:$out/tga/gen_$n.tga"
  n=$((n + 1))
done
cp "$out"/tex_dds/gen_* "$out/own_dds/"

# Scripts: every key the demo reads, and the events of the tests.
{
  f=0
  for key in VK_LEFT VK_RIGHT VK_UP VK_DOWN VK_SPACE VK_RETURN VK_END VK_HOME VK_MENU B T G C R E M \
             VK_F1 VK_F2 VK_F3 VK_NUMPAD4 VK_NUMPAD6 VK_NUMPAD8 VK_NUMPAD2 VK_NUMLOCK; do
    echo "$f keydown $key"
    echo "$((f + 1)) keyup $key"
    f=$((f + 2))
  done
  echo "$f mousemove 5 -5"
  echo "$f mousedown 1"
  echo "$((f + 1)) mouseup 1"
  echo "$((f + 2)) minimize"
  echo "$((f + 3)) restore"
  echo "$((f + 4)) close"
} > "$out/input_script/gen_demo_keys.txt"

# Command lines: the words of the README.
echo "AUTOKILL AUTOKILL_TIME=100 FULLSCREEN SECONDARY NOMEMORYCHECK RGBDEVICE REFDEVICE" > "$out/command_line/gen_switches.txt"
echo "BUFFER=3 DEPTH=16 STENCIL=4 WIDTH=1024 HEIGHT=768 BPP=16 CAPTURE=7 CAPTURE_DIR=/tmp SETTING=1 RGBTEXTURES" \
  > "$out/command_line/gen_values.txt"

for t in "${targets[@]}"; do
  echo "fuzz-corpus: $t: $(find "$out/$t" -type f | wc -l) inputs in $out/$t"
done
