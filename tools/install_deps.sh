#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need, when any is missing.
set -euo pipefail
PACKAGES=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config libsdl2-dev libpng-dev
          # the window driver asks X for the size a window was really granted
          libx11-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          # datakit rasterises the game's bitmap fonts with FreeType from these open-licence faces
          libfreetype-dev fonts-century-catalogue fonts-gnutypewriter fonts-yanone-kaffeesatz
          # Mesa's software OpenGL, the peer bench_raster measures the rasterizer against (benchmark only)
          libosmesa6-dev
          # datakit renders the shell's music through FluidSynth...
          libfluidsynth-dev
          # ...with Debian's General MIDI soundfont
          fluid-soundfont-gm
          # the LHA library's -lh1- decoder: an independent answer for our LZH coder (tests only)
          liblhasa-dev
          # zlib's inflate, the reference bench_archive sets LZH decoding beside (benchmark only)
          zlib1g-dev
          # GLM's mat4 x vec4, the reference bench_math3d sets vertex projection beside (benchmark only)
          libglm-dev
          # the intro videos: AVI containers, their decoders and encoders, picture conversion (the
          # headers at build time; the libraries are loaded by name when a video plays)
          libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
          # SDL_mixer, a peer bench_mixer sets the mixer beside (benchmark only; optional in the build)
          libsdl2-mixer-dev
          # xdg-open, the desktop's viewer F1 opens the help page in
          xdg-utils)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
