#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_deps.sh
JOBS=$(nproc)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOREL_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$JOBS"
# The libraries follow the arrows CMakeLists.txt declares; no include climbs; no folder circle.
python3 tools/check_graph.py build-asan
export VOREL_PLATFORM=headless
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
# Leaks inside system libraries only (tools/lsan.supp); a leak of ours still fails.
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j "$JOBS" --timeout 600)

# Every test program again, its tests shuffled and the whole repeated three times, so that no test
# leans on what another left behind or on running first. The programs choose their own drivers, so
# VOREL_PLATFORM is taken away here. Each program runs in shards, all side by side; a failing shard
# shows its log (with the shuffle seed that reproduces it).
SHARDS=16
shuffled=build-asan/shuffled
rm -rf "$shuffled"
mkdir -p "$shuffled"
run_shuffled() {
  local log="$shuffled/$1.$2.log"
  if ! (cd build-asan && env -u VOREL_PLATFORM GTEST_TOTAL_SHARDS=$SHARDS GTEST_SHARD_INDEX="$2" \
          timeout 1800 "./$1" --gtest_shuffle --gtest_repeat=3) >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "$1 (shard $2 of $SHARDS) fails shuffled and repeated; see $log" >&2
    return 1
  fi
}
failed=0 running=0
for program in build-asan/*_tests; do
  [ -x "$program" ] || continue
  for ((shard = 0; shard < SHARDS; ++shard)); do
    run_shuffled "$(basename "$program")" "$shard" &
    running=$((running + 1))
    if [ "$running" -ge "$JOBS" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
  done
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ "$failed" -eq 0 ] || exit 1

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
