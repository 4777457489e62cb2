#!/usr/bin/env bash
# Renders the example site's statistics page (made by scripts/run-example.sh)
# to docs/webtally-page.png, and the same site with the chart and the robot
# list of examples/webtally.cfg turned on to docs/webtally-chart.png, with
# headless Chromium, installing it when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

page=build/example/html/stats.html
[ -f "$page" ] || bash scripts/run-example.sh >/dev/null
bash scripts/install-missing.sh chromium

# The example once more, in build/example-chart, with the three keywords on.
chart=build/example-chart
rm -rf "$chart"
mkdir -p "$chart/html"
cp -r build/example/work "$chart/work"
rm -f "$chart"/work/webtally.{db,state,reuse,robots}
sed -e "s|$root/build/example/|$root/$chart/|g" \
  -e 's/^#\(DAILY_CHART\|CHART_DAYS\|ROBOT_LIST\):/\1:/' \
  build/example/work/webtally.cfg > "$chart/work/webtally.cfg"
(cd "$chart/work" && "$root/build/webtally/webtally" >/dev/null)

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$profile"
       --window-size=900,1100 --hide-scrollbars)
# Chromium's sandbox cannot start as root.
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
chromium "${flags[@]}" --screenshot="$PWD/docs/webtally-page.png" "file://$PWD/$page" 2>/dev/null
chromium "${flags[@]}" --screenshot="$PWD/docs/webtally-chart.png" \
  "file://$PWD/$chart/html/stats.html" 2>/dev/null
echo "docs/webtally-page.png docs/webtally-chart.png"
