#!/usr/bin/env bash
# run.sh's promise: headless runs before it do not take away the first start's window.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
marker=$dir/build/first-window-shown
fail() { echo "FAIL: $*" >&2; exit 1; }
for i in 1 2; do
  [ "$("$here/first_window.sh" "$marker" headless)" = DEMO ] || fail "headless run $i is not the demo"
done
[ ! -e "$marker" ] || fail "a headless run counted as the first window"
[ "$("$here/first_window.sh" "$marker" display)" = WINDOW ] || fail "the first start with a display is not a window"
[ -z "$("$here/first_window.sh" "$marker" display)" ] || fail "a later start still forces a window"
[ "$("$here/first_window.sh" "$marker" headless)" = DEMO ] || fail "headless after a window start"
if "$here/first_window.sh" "$marker" sideways 2>/dev/null; then fail "an unknown kind was taken"; fi
echo ok
