#!/usr/bin/env bash
# Sets up and builds both programs, then runs Webtally on the bundled example
# site in examples/ (a scratch copy in build/example, so the repo stays clean)
# and says where the statistics page went.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

BUILD_DIR=build bash scripts/setup.sh

site="$root/build/example"
rm -rf "$site"
mkdir -p "$site/work" "$site/html"
cp -r examples/. "$site/work/"
sed -e "s|@LOGDIR@|$site/work|g" -e "s|@WORKDIR@|$site/work|g" -e "s|@HTMLDIR@|$site/html|g" \
  examples/webtally.cfg > "$site/work/webtally.cfg"

(cd "$site/work" && "$root/build/webtally/webtally")
echo
echo "Work directory: $site/work"
page=$(find "$site/html" "$site/work" -maxdepth 1 -name '*.html' | head -n 1)
[ -n "$page" ] && echo "Statistics page: $page"
echo "Quill Pad: $root/build/quillpad/quillpad [files...]"
