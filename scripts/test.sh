#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build first, then the
# whole suite again built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

BUILD_DIR=build bash scripts/setup.sh
ctest --test-dir build --output-on-failure -j "$jobs"

BUILD_DIR=build-asan bash scripts/setup.sh -DWITH_SANITIZERS=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# A short fuzzing run (a minute in all) of every fuzz target, in the
# sanitizer build; a longer one is e.g. `bash fuzz/run.sh 3600 build-asan`.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  bash fuzz/run.sh 60 build-asan
