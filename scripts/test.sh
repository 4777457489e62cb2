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

bash scripts/install-missing.sh clang-format git
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "formatting: every C++ file follows .clang-format"

BUILD_DIR=build bash scripts/setup.sh
ctest --test-dir build --output-on-failure -j "$jobs"

BUILD_DIR=build-asan bash scripts/setup.sh -DWITH_SANITIZERS=ON -DCMAKE_BUILD_TYPE=Debug
UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure -j "$jobs"

# A minute of fuzzing in all, in build-fuzz/ (clang, libFuzzer); a longer
# one is e.g. `bash fuzz/run.sh 3600`.
bash fuzz/run.sh 60

bash scripts/cross-aarch64.sh
