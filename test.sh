#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_deps.sh
JOBS=$(nproc)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOREL_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$JOBS"
export VOREL_PLATFORM=headless
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
# Leaks inside system libraries only (tools/lsan.supp); a leak of ours still fails.
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j "$JOBS" --timeout 600)

# Fuzz targets: built with clang and run briefly each, from a seed corpus when one exists.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOREL_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$JOBS"
FUZZ_SECONDS=${FUZZ_SECONDS:-20}
# The LZH harnesses decode and code thousands of bytes an execution: they run until FUZZ_MIN_RUNS
# executions (for at most ten times FUZZ_SECONDS), however busy the machine is.
FUZZ_MIN_RUNS=${FUZZ_MIN_RUNS:-10000}
shopt -s nullglob
# The targets run side by side; each keeps its corpus between runs.
pids=() names=()
for f in build-fuzz/fuzz_*; do
  [ -f "$f" ] && [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  [ -d "fuzz/seeds/$name" ] && cp -n fuzz/seeds/"$name"/* "$corpus"/ 2>/dev/null || true
  limit=(-max_total_time="$FUZZ_SECONDS")
  case "$name" in
    fuzz_lzh | fuzz_lzh_entry) limit=(-runs="$FUZZ_MIN_RUNS" -max_total_time=$((FUZZ_SECONDS * 10))) ;;
  esac
  echo "fuzzing $name: ${limit[*]}" >&2
  "$f" "${limit[@]}" -print_final_stats=0 "$corpus" >"build-fuzz/$name.log" 2>&1 &
  pids+=($!) names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    tail -n 60 "build-fuzz/${names[$i]}.log"
    echo "${names[$i]}: fuzzer found a fault" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "all tests passed"
