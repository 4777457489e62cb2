#!/usr/bin/env bash
# Webtally's first run with a robot list beside the same run without one.
#
#   bash bench/robots.sh
#
# Makes (once, then reuses) a combined-format log of SIZE bytes (default
# 1 GiB) in bench/data/robots/, and a log of about the same size of only
# the lines that count (its requests of the home page and the tracked
# pages, six times over: every line is then tested against the list). On
# each it times, REPEAT times each (default 5), alternating, the first run
# (no database) with the configuration of bench/run.sh plus DAILY_CHART,
# and the same run with ROBOT_LIST set to the example list
# examples/robot-list.txt. Prints the best wall time of each and their
# ratio, which is to stay below 1.2.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
data="$root/bench/data/robots"
build="$root/${BUILD_DIR:-build-bench}"
size=${SIZE:-1073741824}
repeat=${REPEAT:-5}

bash scripts/install-missing.sh bc
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_QUILLPAD=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-4}" --target webtally loggen >/dev/null

mkdir -p "$data"
args="--format combined --bytes $size --visitors 100000 --days 365 --pages 16 --user alice --start 2026-01-01 --seed 42"
if [ ! -f "$data/access.log" ] || [ "$(cat "$data/access.log.args" 2>/dev/null)" != "$args" ]; then
  echo "Generating $data/access.log ..."
  # shellcheck disable=SC2086
  "$build/bench/loggen" $args > "$data/access.log.tmp"
  mv "$data/access.log.tmp" "$data/access.log"
  echo "$args" > "$data/access.log.args"
  rm -f "$data/dense.log"
fi
if [ ! -f "$data/dense.log" ]; then
  grep -F '/~alice/' "$data/access.log" > "$data/dense.one"
  for _ in 1 2 3 4 5 6; do cat "$data/dense.one"; done > "$data/dense.log"
  rm "$data/dense.one"
fi

# config DIR LOG [ROBOT_LIST]: a work directory with the benchmark
# configuration, reading LOG.
config() {
  local dir=$1 log=$2
  shift
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$root/examples/country.txt" "$root/examples/robot-list.txt" "$dir/"
  {
    echo "WWW_LOG_DIRECTORY: \"$data\""
    echo "WORK_DIRECTORY: \"$dir\""
    echo "HTML_DIRECTORY: \"$dir\""
    echo "WWW_LOG_LIST: $log"
    echo "WWW_LOG_TYPE: default"
    echo "USER_ID: alice"
    echo "WWW_PAGE_LIST:"
    "$build/bench/loggen" --page-list --pages 16 --user alice
    echo "PRIOR_REPORTS: 7"
    echo "DAILY_LIST: enabled"
    echo "FULL_LIST: enabled"
    echo "OUTPUT_HTML: stats.html"
    echo "DAILY_CHART: enabled"
    [ $# -lt 2 ] || echo "ROBOT_LIST: $2"
  } > "$dir/webtally.cfg"
}

# run DIR: one first run in DIR; prints its wall time in seconds.
run() {
  rm -f "$1"/webtally.db "$1"/webtally.state "$1"/webtally.reuse "$1"/webtally.robots
  local start end
  start=$(date +%s.%N)
  (cd "$1" && "$build/webtally/webtally" >/dev/null)
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

patterns=$(grep -vc '^#' "$root/examples/robot-list.txt")
# compare LOG TITLE: the two runs over LOG, and their ratio.
compare() {
  config "$data/plain" "$1"
  config "$data/listed" "$1" robot-list.txt
  local best_plain=999999 best_listed=999999 t
  for ((i = 0; i < repeat; i++)); do
    t=$(run "$data/plain")
    best_plain=$(echo "if ($t < $best_plain) $t else $best_plain" | bc)
    t=$(run "$data/listed")
    best_listed=$(echo "if ($t < $best_listed) $t else $best_listed" | bc)
  done
  echo "$2 ($(($(stat -c %s "$data/$1") >> 20)) MiB, $(grep -c '' "$data/$1") lines):"
  printf '  %-42s %8.3f s\n' "first run, no robot list" "$best_plain"
  printf '  %-42s %8.3f s\n' "first run, example list ($patterns patterns)" "$best_listed"
  printf '  %-42s %8.3f   (robot requests: %s)\n' "ratio" \
    "$(echo "scale=3; $best_listed / $best_plain" | bc)" \
    "$(sed -n 's/^total //p' "$data/listed/webtally.robots")"
}
compare access.log "The benchmark log"
compare dense.log "Only lines that count"
