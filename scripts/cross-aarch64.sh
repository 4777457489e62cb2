#!/usr/bin/env bash
# Cross-builds Webtally for 64-bit ARM (Debian's g++-aarch64-linux-gnu) into
# build-aarch64/ and runs it under qemu-aarch64 (qemu-user): its unit tests,
# then the bundled example site, whose page and database must come out
# byte for byte as from the native build in build/ (built first if needed).
# Skipped, with a message, where those packages cannot be installed.
#
# Test programs that start another program (webtally itself, or faketime)
# cannot do so under qemu-user without the kernel's binfmt_misc, so the
# end-to-end tests run natively only; the page test, which restarts itself
# under faketime, is started under faketime here instead.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# zlib for arm64 comes through Debian's multiarch.
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
dpkg --print-foreign-architectures | grep -qx arm64 || "${sudo_cmd[@]}" dpkg --add-architecture arm64 || true
if ! bash scripts/install-missing.sh g++-aarch64-linux-gnu qemu-user faketime libgtest-dev zlib1g-dev:arm64; then
  echo "aarch64: skipped: g++-aarch64-linux-gnu, qemu-user and zlib1g-dev:arm64 cannot be installed here"
  exit 0
fi

build=build-aarch64
cmake_args=()
[ "${CI:-}" = true ] && cmake_args+=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
cmake -S . -B "$build" --toolchain cmake/aarch64-linux-gnu.cmake -DBUILD_QUILLPAD=OFF \
  "${cmake_args[@]}" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"
# The guest's loader and C library both from the cross tree, never the
# loader from there and libc6:arm64 from the multiarch directories (see
# cmake/aarch64-linux-gnu.cmake): checked before anything runs.
sysroot=/usr/aarch64-linux-gnu
qemu=(qemu-aarch64 -L "$sysroot" -E "LD_LIBRARY_PATH=$sysroot/lib")
libc=$("${qemu[@]}" -E LD_TRACE_LOADED_OBJECTS=1 "$build/webtally/webtally" | awk '$1 == "libc.so.6" { print $3 }')
if [ "$libc" != "$sysroot/lib/libc.so.6" ]; then
  echo "aarch64: the guest's C library is ${libc:-not found}, not $sysroot/lib/libc.so.6 beside its loader" >&2
  exit 1
fi

# Tests that start programs (Webtally under faketime, logrotate, a browser)
# run natively only; under qemu the unit tests run, and html_test below.
spawning='webtally/(([a-z]+_e2e|faults|main|html|browser)_test/|robots_test/RobotRun\.|chart_test/ChartPage\.)'
WT_HTML_TEST_FROZEN=1 ctest --test-dir "$build" --output-on-failure --timeout 300 -j "${JOBS:-$(nproc)}" \
  -E "$spawning"
# faketime's preload is for qemu, the host program; the guest must not see it.
WT_HTML_TEST_FROZEN=1 TZ=UTC QEMU_UNSET_ENV=LD_PRELOAD \
  faketime -f "2027-01-02 12:00:00" "${qemu[@]}" "$build/webtally/tests/wt_html_test"

# The example site, on the last day of its logs, natively and under qemu,
# in the same directory (the database holds the logs' paths).
[ -x build/webtally/webtally ] || TARGETS=webtally BUILD_DIR=build bash scripts/setup.sh >/dev/null
site="$root/$build/example/site"
for arch in native aarch64; do
  rm -rf "$site"
  mkdir -p "$site"
  cp -r examples/. "$site/"
  sed -e "s|@LOGDIR@|$site|g" -e "s|@WORKDIR@|$site|g" -e "s|@HTMLDIR@|$site|g" \
    examples/webtally.cfg >"$site/webtally.cfg"
  run=("$root/build/webtally/webtally")
  [ "$arch" = aarch64 ] && run=("${qemu[@]}" "$root/$build/webtally/webtally")
  (cd "$site" && TZ=UTC QEMU_UNSET_ENV=LD_PRELOAD \
    faketime -f "2026-12-31 18:00:00" "${run[@]}" >console.txt)
  rm -rf "$root/$build/example/$arch"
  mv "$site" "$root/$build/example/$arch"
done
for f in stats.html webtally.db console.txt; do
  cmp "$build/example/native/$f" "$build/example/aarch64/$f"
done
grep -q 'Curriculum vitae' "$build/example/aarch64/stats.html"
echo "aarch64: unit tests passed under qemu; the example's page and database match the native run"
