#!/usr/bin/env bash
# The Webtally benchmark: one command, one table.
#
#   bash bench/run.sh
#
# Makes (once, then reuses) a 1 GB combined-format log of 100,000 visitors
# over 365 days with 16 tracked pages in bench/data/, then times on this
# machine, side by side:
#   - grep -c -F '/~alice/ ' over the log, the floor of any reader of it;
#   - Webtally's first run (no database) and a second run over the unchanged
#     log, whose cost must not depend on the log's size;
#   - GoAccess, Webalizer and Analog on the same log, each doing its closest
#     equivalent job (a report over the whole log, and for GoAccess and
#     Webalizer also a second run that keeps its state);
#   - the page step alone with the 100,000 visitors sorted by each key.
# Missing tools (time, goaccess, webalizer, analog) are installed with
# apt-get. grep and Webtally run REPEAT times (default 3), the slower peers
# PEER_REPEAT times (default 1); each job shows its best wall time with that
# run's peak memory. JOBS (default 4) sets the build's parallel jobs and
# BUILD_DIR (default build-bench) its Release build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
data="$root/bench/data"
build="$root/${BUILD_DIR:-build-bench}"
repeat=${REPEAT:-3}
peer_repeat=${PEER_REPEAT:-1}
jobs=${JOBS:-4}

# --- tools ------------------------------------------------------------------
packages=(time goaccess webalizer analog)
bash scripts/install-missing.sh "${packages[@]}"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_QUILLPAD=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target webtally loggen pagebench >/dev/null

# --- data -------------------------------------------------------------------
log="$data/access.log"
gen_args=(--format combined --bytes 1073741824 --visitors 100000 --days 365 --pages 16
          --user alice --start 2026-01-01 --seed 42)
mkdir -p "$data"
if [ ! -f "$log" ] || [ "$(cat "$data/access.log.args" 2>/dev/null)" != "${gen_args[*]}" ]; then
  echo "Generating $log (1 GB) ..."
  "$build/bench/loggen" "${gen_args[@]}" > "$log.tmp"
  mv "$log.tmp" "$log"
  echo "${gen_args[*]}" > "$data/access.log.args"
fi
log_bytes=$(stat -c %s "$log")

work="$data/work"
html="$data/html"
peers="$data/peers"
rm -rf "$work" "$html" "$peers"
mkdir -p "$work" "$html" "$peers"
cp "$root/examples/country.txt" "$work/"
{
  echo "WWW_LOG_DIRECTORY: \"$data\""
  echo "WORK_DIRECTORY: \"$work\""
  echo "HTML_DIRECTORY: \"$html\""
  echo "WWW_LOG_LIST: access.log"
  echo "WWW_LOG_TYPE: default"
  echo "USER_ID: alice"
  echo "WWW_PAGE_LIST:"
  for p in cv.html photos/ links.html papers/ blog/index.html recipes.html contact.html music/ \
           projects/ travel/japan.html garden.html books.html code/webtally/ faq.html talks/ \
           family/tree.html; do
    echo "    /~alice/$p \"$p\""
  done
  echo "PAGE_TITLE: \"Benchmark Statistics\""
  echo "PRIOR_REPORTS: 7"
  echo "COUNTRY_NAMES: enabled"
  echo "COUNTRY_ID: US"
  echo "DAILY_LIST: enabled"
  echo "DAILY_SORT_KEY: visits"
  echo "DAILY_SORT_ORDER: reverse"
  echo "FULL_LIST: enabled"
  echo "FULL_SORT_KEY: alphanumeric"
  echo "OUTPUT_HTML: stats.html"
} > "$work/webtally.cfg"

cat > "$peers/webalizer.conf" <<EOF
LogFile         $log
LogType         clf
OutputDir       $peers/webalizer
HistoryName     $peers/webalizer/webalizer.hist
Incremental     yes
IncrementalName $peers/webalizer/webalizer.current
HostName        bench.example
Quiet           yes
ReallyQuiet     yes
EOF
cat > "$peers/analog.cfg" <<EOF
LOGFORMAT COMBINED
LOGFILE $log
OUTFILE $peers/analog.html
HOSTNAME "bench.example"
HOST ON
EOF

# --- timing -----------------------------------------------------------------
# measure TIMES NAME PREPARE COMMAND...: runs PREPARE (a shell snippet, may
# be ":") and then COMMAND under /usr/bin/time, TIMES times; keeps the best
# wall time with its peak resident memory in results[NAME].
declare -A results
order=()
measure() {
  local times=$1 name=$2 prepare=$3
  shift 3
  local best="" best_rss="" i t rss
  for ((i = 0; i < times; i++)); do
    eval "$prepare"
    /usr/bin/time -f '%e %M' -o "$data/time.out" "$@" > "$data/cmd.out" 2> "$data/cmd.err" || {
      echo "  $name failed; its messages:" >&2
      tail -n 5 "$data/cmd.err" >&2
      return 0
    }
    read -r t rss < <(tail -n 1 "$data/time.out")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then
      best=$t best_rss=$rss
    fi
  done
  results[$name]="$best $best_rss"
  order+=("$name")
  printf '  %-44s %8.2f s\n' "$name" "$best"
}

echo "Timing (best of $repeat for grep and Webtally, of $peer_repeat for the peers) ..."
cat "$log" > /dev/null # the same warm page cache for everyone
measure "$repeat" "grep -c -F '/~alice/ ' (floor)" : grep -c -F '/~alice/ ' "$log"
grep_count=$(cat "$data/cmd.out")
measure "$repeat" "Webtally, first run" "rm -f '$work/webtally.db'" \
  bash -c "cd '$work' && exec '$build/webtally/webtally'"
# The running count is overwritten with backspaces; keep what shows last.
webtally_summary=$(grep -aE 'Unique visits|found' "$data/cmd.out" | sed -e 's/.*\x08//' -e 's/^ *//' | paste -sd ';')
measure "$repeat" "Webtally, second run (unchanged log)" : bash -c "cd '$work' && exec '$build/webtally/webtally'"
measure "$peer_repeat" "GoAccess" "rm -rf '$peers/goaccess'; mkdir -p '$peers/goaccess'" \
  goaccess "$log" --no-global-config --log-format=COMBINED --no-ip-validation \
  --persist --db-path="$peers/goaccess" -o "$peers/goaccess.html"
measure "$peer_repeat" "GoAccess, second run (--restore)" : \
  goaccess "$log" --no-global-config --log-format=COMBINED --no-ip-validation \
  --restore --persist --db-path="$peers/goaccess" -o "$peers/goaccess.html"
measure "$peer_repeat" "Webalizer" "rm -rf '$peers/webalizer'; mkdir -p '$peers/webalizer'" \
  webalizer -c "$peers/webalizer.conf"
measure "$peer_repeat" "Webalizer, second run (incremental)" : webalizer -c "$peers/webalizer.conf"
measure "$peer_repeat" "Analog" : analog -G +g"$peers/analog.cfg"

# --- table ------------------------------------------------------------------
read -r grep_s _ <<< "${results["grep -c -F '/~alice/ ' (floor)"]}"
echo
echo "Log: $log_bytes bytes, $(wc -l < "$log") lines; grep found $grep_count home-page lines."
echo "Webtally: $webtally_summary"
echo
printf '%-44s %9s %10s %10s %9s\n' "Job" "wall s" "MB/s" "peak MB" "x grep"
printf '%-44s %9s %10s %10s %9s\n' "---" "------" "----" "-------" "------"
for name in "${order[@]}"; do
  read -r t rss <<< "${results[$name]}"
  awk -v n="$name" -v t="$t" -v rss="$rss" -v b="$log_bytes" -v g="$grep_s" 'BEGIN {
    tt = (t > 0 ? t : 0.005)
    printf "%-44s %9.2f %10.0f %10.1f %9.2f\n", n, t, b / 1e6 / tt, rss / 1024, t / (g > 0 ? g : 0.005)
  }'
done

read -r w1 w1_rss <<< "${results["Webtally, first run"]:-0 0}"
read -r w2 _ <<< "${results["Webtally, second run (unchanged log)"]:-0 0}"
echo
awk -v g="$grep_s" -v w1="$w1" -v w2="$w2" -v rss="$w1_rss" 'BEGIN {
  printf "Goals: throughput %.2f of grep'"'"'s (goal >= 0.5, stretch 1.0); peak memory %.0f MB (goal < 200); ", g / (w1 > 0 ? w1 : 0.005), rss / 1024
  printf "second run %.1f %% of grep'"'"'s time (goal < 5 %%)\n", 100 * w2 / (g > 0 ? g : 0.005)
}'

echo
echo "Page step alone (pagebench: sort of the comprehensive list, then the whole page with both lists):"
printf '%-14s %-8s %9s %10s %10s %12s\n' "key" "order" "visitors" "sort s" "page s" "page bytes"
"$build/bench/pagebench" "$work/webtally.cfg" | while read -r key ord n s p b; do
  printf '%-14s %-8s %9s %10s %10s %12s\n' "$key" "$ord" "$n" "$s" "$p" "$b"
done
