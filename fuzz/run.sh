#!/usr/bin/env bash
# Runs every fuzz target under libFuzzer, all of them side by side.
#
#   bash fuzz/run.sh [SECONDS] [BUILD_DIR]
#
# SECONDS (default 60) is how long each target runs, and so about how long
# the whole run takes. BUILD_DIR (default build-fuzz) is configured here with
# clang and -DFUZZ_ENGINE=libfuzzer when it is not yet, and its targets are
# built. Each target starts from its seeds in fuzz/corpus/<target>/ plus what
# earlier runs in the same tree found (BUILD_DIR/fuzz/work/<target>/, where
# new inputs go), with the dictionary fuzz/dict/<target>.dict. An input that
# crashes a target, breaks one of its checks, leaks, or takes too much time
# or memory is written to BUILD_DIR/fuzz/crashes/<target>-... and makes the
# run fail; once fixed, copy it into fuzz/corpus/<target>/ so that its
# replay test keeps it fixed. The engine's output of each target goes to
# BUILD_DIR/fuzz/logs/<target>.log. FUZZ_SEED fixes the random sequences.
# An hour: bash fuzz/run.sh 3600
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build_dir=${2:-build-fuzz}

bash scripts/install-missing.sh clang libclang-rt-14-dev
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake_args=()
  [ "${CI:-}" = true ] && cmake_args+=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
  cmake -S . -B "$build_dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DFUZZ_ENGINE=libfuzzer "${cmake_args[@]}" >/dev/null
elif ! grep -q '^FUZZ_ENGINE:STRING=libfuzzer$' "$build_dir/CMakeCache.txt"; then
  echo "$build_dir is not configured with -DFUZZ_ENGINE=libfuzzer" >&2
  exit 1
fi
cmake --build "$build_dir" --target fuzz -j "${JOBS:-$(nproc)}" >/dev/null

targets=()
for exe in "$build_dir"/fuzz/fuzz_*; do
  [ -x "$exe" ] && [ -f "$exe" ] && targets+=("${exe##*/fuzz_}")
done
((${#targets[@]})) || { echo "no fuzz targets in $build_dir/fuzz" >&2; exit 1; }
crash_dir="$build_dir/fuzz/crashes"
mkdir -p "$crash_dir" "$build_dir/fuzz/logs"

pids=()
for t in "${targets[@]}"; do
  work="$build_dir/fuzz/work/$t"
  mkdir -p "$work"
  args=(-max_total_time="$seconds" -timeout=25 -print_final_stats=1
    -artifact_prefix="$crash_dir/$t-")
  [ -f "fuzz/dict/$t.dict" ] && args+=(-dict="fuzz/dict/$t.dict")
  [ -n "${FUZZ_SEED:-}" ] && args+=(-seed="$FUZZ_SEED")
  "$build_dir/fuzz/fuzz_$t" "${args[@]}" "$work" "fuzz/corpus/$t" \
    >"$build_dir/fuzz/logs/$t.log" 2>&1 &
  pids+=($!)
done

failed=()
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  log="$build_dir/fuzz/logs/$t.log"
  wait "${pids[$i]}" || failed+=("$t")
  # The last status line: "#N DONE cov: ... ft: ... corp: ... exec/s: ... rss: ...".
  status=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | sed -E 's/^#([0-9]+)\s+\S+\s+/\1 execs, /')
  echo "fuzz_$t: ${status:-no status line}"
done

if ((${#failed[@]})); then
  echo "fuzzing failed in: ${failed[*]} (logs in $build_dir/fuzz/logs/); inputs in $crash_dir:" >&2
  ls -l "$crash_dir" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets, $seconds s each, side by side, no failure"
