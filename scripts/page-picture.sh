#!/usr/bin/env bash
# Renders the example site's statistics page (made by scripts/run-example.sh)
# to docs/webtally-page.png with headless Chromium, installing it when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

page=build/example/html/stats.html
[ -f "$page" ] || bash scripts/run-example.sh >/dev/null
bash scripts/install-missing.sh chromium

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$profile"
       --window-size=900,1100 --hide-scrollbars)
# Chromium's sandbox cannot start as root.
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
chromium "${flags[@]}" --screenshot="$PWD/docs/webtally-page.png" "file://$PWD/$page" 2>/dev/null
echo "docs/webtally-page.png"
