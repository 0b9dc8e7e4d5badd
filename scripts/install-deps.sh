#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need,
# when any is missing. As root it runs apt-get; otherwise it prints the command.
# With the argument "bench" it also installs what the benchmarks compare with.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  libsdl2-dev libgtest-dev libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
  clang-14 libclang-rt-14-dev
  xvfb xauth imagemagick
  libx11-dev libxi-dev openbox xdotool x11-utils wmctrl xrestop
  libegl-dev libgl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri
  libpng-dev libjpeg62-turbo-dev libxxhash-dev
)
if [ "${1:-}" = bench ]; then
  # bench_dxt and bench_own_textures: their photographs, and the reference encoders
  # bench_dxt measures beside ours
  # bench_fourier: FFTW's transform beside ours
  packages+=(libfftw3-dev)
  packages+=(python3-skimage python-matplotlib-data libsquish-dev libstb-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q || true
  "${cmd[@]}"
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run as root: sudo ${cmd[*]}" >&2
  exit 1
fi
