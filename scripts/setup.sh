#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test both
# programs, then configures and builds them into build/ (or $BUILD_DIR).
# Packages are installed only when missing, so a prepared machine costs
# nothing. Extra CMake arguments are passed through; TARGETS (default: all)
# names what to build, JOBS (default: all cores) limits the parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake make libgtest-dev libgmock-dev      # compiler, build, Webtally's tests
  faketime                                      # tests that fix the clock
  logrotate                                     # Webtally's race test rotates with the real one
  zlib1g-dev                                    # Webtally reads compressed rotated logs
  qt6-base-dev libqscintilla2-qt6-dev           # Quill Pad: Qt 6 and its edit control
  libqt6svg6                                    # Quill Pad: SVG tool bar pictures
  fonts-dejavu-core                             # readable text (incl. a monospace face)
  poppler-utils                                 # pdftotext reads printed PDFs in tests
  xvfb xdotool x11-utils imagemagick            # real-window tests and screenshots
  chromium                                      # Webtally's chart drawn by a real browser
  openbox                                       # a window manager of its own for the frame-fit test
  xxd                                           # a floor of the Quill Pad benchmark (xxd -p)
  clang-format                                  # the formatting check of the test command
  clang libclang-rt-14-dev                      # fuzzing: libFuzzer and clang's sanitizer runtimes
)

bash scripts/install-missing.sh "${packages[@]}"

build_dir=${BUILD_DIR:-build}
cmake_args=()
[ "${CI:-}" = true ] && cmake_args+=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
cmake -S . -B "$build_dir" "${cmake_args[@]}" "$@"
targets=()
for t in ${TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" "${targets[@]}"
