#!/usr/bin/env bash
# Sets up, builds and runs every test: the formatting check first (it takes
# a second), the normal build, the whole suite again built with
# AddressSanitizer, UndefinedBehaviorSanitizer and leak checks, a short
# libFuzzer run of every fuzz target, and Webtally cross-built for aarch64
# with its tests run under qemu. JOBS (default: all cores) limits the
# parallelism of builds and tests.
set -euo pipefail
cd "$(dirname "$0")/.."

export QT_QPA_PLATFORM=offscreen
jobs=${JOBS:-$(nproc)}
export JOBS=$jobs

# Ends with how long each step took, so it shows where the time goes.
times=()
step() { times+=("$1: $((SECONDS - step_start)) s"); step_start=$SECONDS; }
step_start=$SECONDS
trap 'printf "%s\n" "${times[@]}" "test command: $SECONDS s in all"' EXIT

bash scripts/install-missing.sh clang-format git
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "formatting: every C++ file follows .clang-format"
step formatting

BUILD_DIR=build bash scripts/setup.sh
# Every test carries a label (docs/developing.md), so that ctest -L unit
# and the other labels between them run everything.
unlabelled=$(ctest --test-dir build -N -LE . | sed -n 's/^ *Test *#[0-9]*: //p')
if [ -n "$unlabelled" ]; then
  echo "tests without a label (see docs/developing.md):" $unlabelled >&2
  exit 1
fi
ctest --test-dir build --output-on-failure -j "$jobs"
step "build/ and its tests"

BUILD_DIR=build-asan bash scripts/setup.sh -DWITH_SANITIZERS=ON -DCMAKE_BUILD_TYPE=Debug
LSAN_OPTIONS=suppressions=$(pwd)/scripts/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
step "build-asan/ and its tests"

# A minute of fuzzing in all, in build-fuzz/ (clang, libFuzzer); a longer
# one is e.g. `bash fuzz/run.sh 3600`.
bash fuzz/run.sh 60
step "build-fuzz/ and a minute of fuzzing"

bash scripts/cross-aarch64.sh
step "build-aarch64/ and its tests under qemu"
