#!/usr/bin/env bash
# Sets up and builds Webtally and the log generator (nothing else), then runs
# Webtally on the bundled example site in examples/ (a scratch copy in
# build/example, so the repo stays clean) and says where the statistics page
# went.
#
# The bundled logs cover eight days from 2026-12-24. So that the page has
# figures for today, the scratch copy gets the same logs made afresh by the
# same generator with the dates moved to end today.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

BUILD_DIR=build TARGETS='webtally loggen' bash scripts/setup.sh

site="$root/build/example"
rm -rf "$site"
mkdir -p "$site/work" "$site/html"
cp -r examples/. "$site/work/"
bash examples/make-logs.sh "$root/build/bench/loggen" "$site/work" "$(date -d '-7 days' +%F)"
sed -e "s|@LOGDIR@|$site/work|g" -e "s|@WORKDIR@|$site/work|g" -e "s|@HTMLDIR@|$site/html|g" \
  examples/webtally.cfg > "$site/work/webtally.cfg"

(cd "$site/work" && "$root/build/webtally/webtally")
echo
echo "Work directory: $site/work"
echo "Statistics page: $site/html/stats.html"
echo "Quill Pad: cmake --build build --target quillpad, then $root/build/quillpad/quillpad [files...]"
