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
#   - the first run over logs of 330 MB and 3 GB of the same visitors, next
#     to grep over each, with their peak memory;
#   - the first run on 1, 2 and 4 CPUs (taskset), next to grep on the same
#     CPUs, and with the serial scan (WEBTALLY_THREADS=1) on 1 and 2;
#   - the unchanged run of stores of 10,000 and 1,000,000 visitors, each
#     made by a first run over a 1 GB log of its own (the 1,000,000 in the
#     shorter common format, to hold enough counted lines), next to grep
#     over that log;
#   - 1 MB of new lines (a day later, as a second listed log) counted into
#     the 100,000-visitor store, next to its floor: twice the unchanged run
#     plus grep over the 1 MB;
#   - a half-counted log: the whole log read from its start by a store that
#     has counted its first half (under another name), so that every line
#     is scanned and half of them fall before the cutoff;
# The timed runs that start from a store start from all the files the run
# keeps beside it (database, state, ...), saved once and put back each time.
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
rm -rf "$work" "$html" "$peers" "$data/stores"
mkdir -p "$work" "$html" "$peers"

# write_config WORK LOGDIR LOGS...: the benchmark configuration in WORK,
# reading LOGS from LOGDIR.
write_config() {
  local dir=$1 logdir=$2
  shift 2
  mkdir -p "$dir" "$dir/html"
  cp "$root/examples/country.txt" "$dir/"
  {
    echo "WWW_LOG_DIRECTORY: \"$logdir\""
    echo "WORK_DIRECTORY: \"$dir\""
    echo "HTML_DIRECTORY: \"$dir/html\""
    echo "WWW_LOG_LIST: $*"
    echo "WWW_LOG_TYPE: default"
    echo "USER_ID: alice"
    echo "WWW_PAGE_LIST:"
    "$build/bench/loggen" --page-list --pages 16 --user alice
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
  } > "$dir/webtally.cfg"
}
write_config "$work" "$data" access.log
sed -i "s|^HTML_DIRECTORY: .*|HTML_DIRECTORY: \"$html\"|" "$work/webtally.cfg"

# make_log NAME ARGS...: bench/data/NAME from loggen ARGS, made once.
make_log() {
  local name=$1
  shift
  if [ ! -f "$data/$name" ] || [ "$(cat "$data/$name.args" 2>/dev/null)" != "$*" ]; then
    echo "Generating $data/$name ..."
    "$build/bench/loggen" "$@" > "$data/$name.tmp"
    mv "$data/$name.tmp" "$data/$name"
    echo "$*" > "$data/$name.args"
  fi
}
for n in 10k 1m; do mkdir -p "$data/logs-$n"; done
make_log logs-10k/access.log --format combined --bytes 1073741824 --visitors 10000 --days 365 \
  --pages 16 --user alice --start 2026-01-01 --seed 42
make_log logs-1m/access.log --format common --bytes 1073741824 --visitors 1000000 --days 365 \
  --pages 16 --user alice --start 2026-01-01 --seed 42
make_log more.log --format combined --bytes 1048576 --visitors 100000 --days 1 --pages 16 \
  --user alice --start 2027-01-01 --seed 43
for size in 330m:346030080 3g:3221225472; do
  mkdir -p "$data/logs-${size%%:*}"
  make_log "logs-${size%%:*}/access.log" --format combined --bytes "${size#*:}" --visitors 100000 \
    --days 365 --pages 16 --user alice --start 2026-01-01 --seed 42
done
# What was just written is still being written back to the disk for a while:
# the first timings would pay for that.
sync
rm -rf "$data/logs-more"
mkdir -p "$data/logs-more"
ln -s ../access.log "$data/logs-more/access.log"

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

# snapshot DIR NAME / restore DIR NAME: the files a run keeps beside its
# database (webtally.* but the configuration), whatever they are, saved as
# NAME and put back, so that a timed run starts from the very state an
# untimed one left. They are put back as the same files (hard links: a
# state may name its database by inode and time), unless a run wrote one in
# place, which is then put back from a copy.
snapshot() {
  local f
  rm -rf "$1/$2"
  mkdir -p "$1/$2/link" "$1/$2/copy"
  for f in "$1"/webtally.*; do
    [ -f "$f" ] && [ "${f##*/}" != webtally.cfg ] || continue
    ln "$f" "$1/$2/link/"
    cp -p "$f" "$1/$2/copy/"
  done
}
restore() {
  local f name
  find "$1" -maxdepth 1 -type f -name 'webtally.*' ! -name webtally.cfg -delete
  for f in "$1/$2"/link/*; do
    name=${f##*/}
    if ! cmp -s "$f" "$1/$2/copy/$name"; then
      rm "$f"
      cp -p "$1/$2/copy/$name" "$f"
    fi
    ln "$f" "$1/$name"
  done
}

# --- timing -----------------------------------------------------------------
# measure TIMES NAME PREPARE COMMAND...: runs PREPARE (a shell snippet, may
# be ":") and then COMMAND under /usr/bin/time, TIMES times; keeps the best
# wall time (taken by the shell around it, to the 0.1 ms) with its peak
# resident memory in results[NAME].
declare -A results floors
order=()
# floor NAME SECONDS LABEL: the floor printed beside row NAME.
floor() { floors[$1]="$2 $3"; }
# Shows what the last timed run said on standard error, if anything: a row
# that should time the ordinary path must not have fallen back.
tell_messages() {
  if [ -s "$data/cmd.err" ]; then
    sed 's/^/    (it said: /; s/$/)/' "$data/cmd.err" | head -n 3
  fi
}
measure() {
  local times=$1 name=$2 prepare=$3
  shift 3
  local best="" best_rss="" i t rss
  for ((i = 0; i < times; i++)); do
    eval "$prepare"
    local start=$EPOCHREALTIME
    /usr/bin/time -f '%M' -o "$data/time.out" "$@" > "$data/cmd.out" 2> "$data/cmd.err" || {
      echo "  $name failed; its messages:" >&2
      tail -n 5 "$data/cmd.err" >&2
      return 0
    }
    t=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }')
    read -r rss < <(tail -n 1 "$data/time.out")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then
      best=$t best_rss=$rss
    fi
  done
  results[$name]="$best $best_rss"
  order+=("$name")
  printf '  %-44s %8.3f s\n' "$name" "$best"
}

echo "Timing (best of $repeat for grep and Webtally, of $peer_repeat for the peers) ..."
cat "$log" > /dev/null # the same warm page cache for everyone
measure "$repeat" "grep -c -F '/~alice/ ' (floor)" : grep -c -F '/~alice/ ' "$log"
grep_count=$(cat "$data/cmd.out")
measure "$repeat" "Webtally, first run" "rm -f '$work/webtally.db' '$work/webtally.state'" \
  env -C "$work" "$build/webtally/webtally"
# The running count is overwritten with backspaces; keep what shows last.
webtally_summary=$(grep -aE 'Unique visits|found' "$data/cmd.out" | sed -e 's/.*\x08//' -e 's/^ *//' | paste -sd ';')
measure "$repeat" "Webtally, second run (unchanged log)" : env -C "$work" "$build/webtally/webtally"
read -r grep_s _ <<< "${results["grep -c -F '/~alice/ ' (floor)"]}"
for row in "Webtally, first run" "Webtally, second run (unchanged log)"; do
  floor "$row" "$grep_s" "grep"
done

# The unchanged run over stores of other sizes, each next to grep over the
# log that made it.
wt() { env -C "$1" "$build/webtally/webtally" > /dev/null; }
for n in 10k 1m; do
  store="$data/stores/$n"
  write_config "$store" "$data/logs-$n" access.log
  cat "$data/logs-$n/access.log" > /dev/null
  measure "$repeat" "grep over the $n-visitor log" : grep -c -F '/~alice/ ' "$data/logs-$n/access.log"
  wt "$store"
  measure "$repeat" "Webtally, unchanged run, $n visitors" : \
    env -C "$store" "$build/webtally/webtally"
  read -r g _ <<< "${results["grep over the $n-visitor log"]}"
  floor "Webtally, unchanged run, $n visitors" "$g" "grep $n"
done

# 1 MB of new lines counted into the 100,000-visitor store.
append="$data/stores/append"
write_config "$append" "$data/logs-more" access.log more.log
wt "$append" # more.log is not there yet
snapshot "$append" base
ln -s ../more.log "$data/logs-more/more.log"
measure "$repeat" "grep over the 1 MB" : grep -c -F '/~alice/ ' "$data/more.log"
measure "$repeat" "Webtally, 1 MB appended, 100k visitors" "restore '$append' base" \
  env -C "$append" "$build/webtally/webtally"
tell_messages
read -r g1 _ <<< "${results["grep over the 1 MB"]}"
read -r w2 _ <<< "${results["Webtally, second run (unchanged log)"]:-0 0}"
floor "Webtally, 1 MB appended, 100k visitors" "$(awk -v a="$w2" -v b="$g1" 'BEGIN{print 2*a+b}')" \
  "2*unch+grep"

# The whole log again, its first half counted already: a store made from
# the first half under another name, then the whole log listed instead, so
# that it is read as a new log from its start.
half="$data/stores/half"
mkdir -p "$half/logs"
write_config "$half" "$half/logs" first-half.log
head -c $((log_bytes / 2)) "$log" > "$half/logs/first-half.log"
wt "$half"
rm "$half/logs/first-half.log"
ln -sf "$log" "$half/logs/access.log"
sed -i 's|^WWW_LOG_LIST: .*|WWW_LOG_LIST: access.log|' "$half/webtally.cfg"
snapshot "$half" half
measure "$repeat" "Webtally, half-counted log" "restore '$half' half" \
  env -C "$half" "$build/webtally/webtally"
tell_messages
floor "Webtally, half-counted log" "$grep_s" "grep"

# The first run over shorter and longer logs of the same visitors.
for n in 330m 3g; do
  store="$data/stores/first-$n"
  write_config "$store" "$data/logs-$n" access.log
  cat "$data/logs-$n/access.log" > /dev/null
  measure "$repeat" "grep over the $n log" : grep -c -F '/~alice/ ' "$data/logs-$n/access.log"
  measure "$repeat" "Webtally, first run, $n log" "rm -f '$store/webtally.db' '$store/webtally.state'" \
    env -C "$store" "$build/webtally/webtally"
  read -r g _ <<< "${results["grep over the $n log"]}"
  floor "Webtally, first run, $n log" "$g" "grep $n"
done

# The first run on a few CPUs, next to grep on the same ones, and the
# serial scan beside it.
cat "$log" > /dev/null
for cpus in 1 2 4; do
  set_cpus="taskset -c 0-$((cpus - 1))"
  measure "$repeat" "grep on $cpus CPUs" : $set_cpus grep -c -F '/~alice/ ' "$log"
  measure "$repeat" "Webtally, first run, $cpus CPUs" "rm -f '$work/webtally.db' '$work/webtally.state'" \
    $set_cpus env -C "$work" "$build/webtally/webtally"
  read -r g _ <<< "${results["grep on $cpus CPUs"]}"
  floor "Webtally, first run, $cpus CPUs" "$g" "grep ${cpus}cpu"
  if [ "$cpus" -le 2 ]; then
    measure "$repeat" "Webtally, first run, $cpus CPUs, serial scan" \
      "rm -f '$work/webtally.db' '$work/webtally.state'" \
      $set_cpus env -C "$work" WEBTALLY_THREADS=1 "$build/webtally/webtally"
    floor "Webtally, first run, $cpus CPUs, serial scan" "$g" "grep ${cpus}cpu"
  fi
done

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
echo
echo "Log: $log_bytes bytes, $(wc -l < "$log") lines; grep found $grep_count home-page lines."
echo "Webtally: $webtally_summary"
echo
printf '%-44s %9s %10s %10s %12s %9s %9s\n' "Job" "wall s" "MB/s" "peak MB" "floor" "floor s" "x floor"
printf '%-44s %9s %10s %10s %12s %9s %9s\n' "---" "------" "----" "-------" "-----" "-------" "-------"
for name in "${order[@]}"; do
  read -r t rss <<< "${results[$name]}"
  read -r f label <<< "${floors[$name]:-$grep_s grep}"
  case $name in "grep over"* | "grep on"*) continue ;; esac
  awk -v n="$name" -v t="$t" -v rss="$rss" -v b="$log_bytes" -v f="$f" -v l="$label" 'BEGIN {
    tt = (t > 0 ? t : 0.005)
    mbs = (l == "grep" && n !~ /unchanged/ ? sprintf("%.0f", b / 1e6 / tt) : "-")
    printf "%-44s %9.3f %10s %10.1f %12s %9.3f %9.3f\n", n, t, mbs, rss / 1024, l, f, t / (f > 0 ? f : 0.005)
  }'
done
echo "(floors: grep = grep over the 1 GB log; grep 10k / grep 1m = grep over the log that made"
echo " that store; grep 330m / grep 3g = grep over that log; grep Ncpu = grep over the 1 GB log on"
echo " the same N CPUs; 2*unch+grep = twice the unchanged 100k run plus grep over the 1 MB. MB/s is"
echo " of the 1 GB log, shown for the rows that read it.)"

read -r w1 w1_rss <<< "${results["Webtally, first run"]:-0 0}"
read -r w2 _ <<< "${results["Webtally, second run (unchanged log)"]:-0 0}"
read -r wh _ <<< "${results["Webtally, half-counted log"]:-0 0}"
read -r w330 _ <<< "${results["Webtally, first run, 330m log"]:-0 0}"
read -r g330 _ <<< "${results["grep over the 330m log"]:-0 0}"
read -r _ w3_rss <<< "${results["Webtally, first run, 3g log"]:-0 0}"
read -r p1 _ <<< "${results["Webtally, first run, 1 CPUs"]:-0 0}"
read -r s1 _ <<< "${results["Webtally, first run, 1 CPUs, serial scan"]:-0 0}"
read -r p2 _ <<< "${results["Webtally, first run, 2 CPUs"]:-0 0}"
read -r s2 _ <<< "${results["Webtally, first run, 2 CPUs, serial scan"]:-0 0}"
echo
awk -v g="$grep_s" -v w1="$w1" -v w2="$w2" -v wh="$wh" -v rss="$w1_rss" -v w330="$w330" -v g330="$g330" \
    -v rss3="$w3_rss" -v p1="$p1" -v s1="$s1" -v p2="$p2" -v s2="$s2" 'BEGIN {
  gg = (g > 0 ? g : 0.005)
  printf "Goals: first run %.2f x grep (goal <= 0.3), over 330 MB %.2f x grep (goal <= 0.5); ", w1 / gg, w330 / (g330 > 0 ? g330 : 0.005)
  printf "first-run peak memory %.0f MB at 1 GB, %.0f MB at 3 GB (goal <= 128);\n", rss / 1024, rss3 / 1024
  printf "  on 1 and 2 CPUs %.2f and %.2f x the serial scan (goal <= 1); ", p1 / (s1 > 0 ? s1 : 0.005), p2 / (s2 > 0 ? s2 : 0.005)
  printf "unchanged run %.3f x grep (goal <= 0.02); half-counted log %.2f x grep (goal <= 1.5)\n", w2 / gg, wh / gg
}'
echo
echo "Page step alone (pagebench: sort of the comprehensive list, then the whole page with both lists):"
printf '%-14s %-8s %9s %10s %10s %12s\n' "key" "order" "visitors" "sort s" "page s" "page bytes"
"$build/bench/pagebench" "$work/webtally.cfg" | while read -r key ord n s p b; do
  printf '%-14s %-8s %9s %10s %10s %12s\n' "$key" "$ord" "$n" "$s" "$p" "$b"
done
