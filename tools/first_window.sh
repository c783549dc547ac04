#!/usr/bin/env bash
# How run.sh starts the game: the first start with a display opens a window (WINDOW); later ones
# start the way the player left the game. A run without a display shows no window, so it neither
# counts as that first start nor decides the next one's window kind.
#   first_window.sh MARKER display|headless   prints the command-line words to start the game with
set -euo pipefail
marker=$1
case $2 in
  headless) echo DEMO ;;
  display)
    if [ ! -e "$marker" ]; then
      mkdir -p "$(dirname "$marker")"
      : >"$marker"
      echo WINDOW
    fi
    ;;
  *) echo "first_window.sh: display or headless, not \"$2\"" >&2; exit 2 ;;
esac
