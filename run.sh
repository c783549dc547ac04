#!/usr/bin/env bash
# Installs what is missing, builds, makes the sample data and starts the game in build/game.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOREL_TESTS=OFF -DVOREL_BENCH=OFF >/dev/null
cmake --build build
cmake --install build --prefix build/game >/dev/null
build/game/datakit build build/game
# The first start with a display opens a window; after it the game keeps the player's own choice
# of window or full screen (Alt+Enter) in its preferences, which datakit never replaces. Runs
# without a display do not count (tools/first_window.sh).
kind=display
if [ "${VOREL_PLATFORM:-}" = headless ] ||
   { [ -z "${VOREL_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; }; then
  kind=headless
fi
words=$(tools/first_window.sh build/first-window-shown "$kind")
cd build/game
if [ "$kind" = headless ]; then
  echo "run.sh: no display in use, running headless in demo mode for ${VOREL_FRAMES:-600} frames" >&2
  export VOREL_PLATFORM=headless VOREL_FRAMES="${VOREL_FRAMES:-600}"
fi
# shellcheck disable=SC2086  # none or one word
exec ./vorel $words "$@"
