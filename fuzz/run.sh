#!/usr/bin/env bash
# Runs every fuzz target for a share of the given time.
#
#   bash fuzz/run.sh [SECONDS] [BUILD_DIR]
#
# SECONDS (default 60) is the time of the whole run, split evenly between
# the targets; BUILD_DIR (default build) is a configured build tree, built
# here if needed. Use a tree configured with -DWITH_SANITIZERS=ON to catch
# memory errors, not only crashes. FUZZ_SEED (default 1) picks the random
# sequence. Each target starts from its seeds in fuzz/corpus/<target>/ plus
# what earlier runs in the same tree found (BUILD_DIR/fuzz/work/<target>/).
# An input that crashes a target is written to BUILD_DIR/fuzz/crashes/ and
# makes the run fail; copy it into fuzz/corpus/<target>/ so that its replay
# test keeps it fixed. An hour: bash fuzz/run.sh 3600 build-asan
set -euo pipefail
cd "$(dirname "$0")/.."

total=${1:-60}
build_dir=${2:-build}
seed=${FUZZ_SEED:-1}

cmake --build "$build_dir" --target fuzz -j "${FUZZ_JOBS:-4}" >/dev/null
targets=()
for exe in "$build_dir"/fuzz/fuzz_*; do
  [ -x "$exe" ] && [ -f "$exe" ] && targets+=("$(basename "$exe" | sed 's/^fuzz_//')")
done
((${#targets[@]})) || { echo "no fuzz targets in $build_dir/fuzz" >&2; exit 1; }
share=$((total / ${#targets[@]}))
((share > 0)) || share=1
crash_dir="$build_dir/fuzz/crashes"
mkdir -p "$crash_dir"

failed=()
for t in "${targets[@]}"; do
  work="$build_dir/fuzz/work/$t"
  mkdir -p "$work"
  dict=()
  [ -f "fuzz/dict/$t.dict" ] && dict=(--dict "fuzz/dict/$t.dict")
  # A target stops early when its memory grows too large (the code under
  # test keeps what it allocates); it is then started again with the next
  # seed until its share of the time is used.
  end=$((SECONDS + share))
  round=0
  while ((SECONDS < end)); do
    if ! "$build_dir/fuzz/fuzz_$t" --seconds $((end - SECONDS)) --seed $((seed + round)) \
        --corpus "fuzz/corpus/$t" --corpus "$work" --out "$work" "${dict[@]}" \
        --crashes "$crash_dir"; then
      failed+=("$t")
      break
    fi
    round=$((round + 1))
  done
done

if ((${#failed[@]})); then
  echo "fuzzing found crashes in: ${failed[*]}; inputs in $crash_dir:" >&2
  ls -l "$crash_dir" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets, ${share} s each, no crash"
