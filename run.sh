#!/usr/bin/env bash
# Installs what is missing, builds, makes the sample data and starts the game in build/game.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOREL_TESTS=OFF -DVOREL_BENCH=OFF >/dev/null
cmake --build build
cmake --install build --prefix build/game >/dev/null
# The first start opens a window; after it the game keeps the player's own choice of window or
# full screen (Alt+Enter) in its preferences, which datakit never replaces.
first_start=0
[ -f build/game/data/voprefs.dat ] || first_start=1
build/game/datakit build build/game
cd build/game
if [ "${VOREL_PLATFORM:-}" = headless ] ||
   { [ -z "${VOREL_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; }; then
  echo "run.sh: no display in use, running headless in demo mode for ${VOREL_FRAMES:-600} frames" >&2
  export VOREL_PLATFORM=headless VOREL_FRAMES="${VOREL_FRAMES:-600}"
  exec ./vorel DEMO "$@"
fi
if [ "$first_start" = 1 ]; then exec ./vorel WINDOW "$@"; fi
exec ./vorel "$@"
