#!/usr/bin/env bash
# Writes the example site's logs with the generator bench/loggen:
#   access.log.1, access.log  eight days of traffic in the "default" format,
#                             Common Log Format and combined lines mixed
#                             (the first five days in the rotated log)
#   gn/access.log             the last five of those days in the "GN" format
# The bundled logs start on 2026-12-24; scripts/run-example.sh makes them
# afresh so that they end today.
#
#   make-logs.sh LOGGEN OUTDIR [FIRST-DAY as YYYY-MM-DD]
set -euo pipefail
loggen=$1
out=$2
first=${3:-2026-12-24}
gn_first=$(date -u -d "$first + 3 days" +%F)

mkdir -p "$out/gn"
"$loggen" --format mixed --lines 3600 --visitors 150 --days 8 --pages 4 --start "$first" --seed 7 \
  > "$out/access.all"
head -n 2250 "$out/access.all" > "$out/access.log.1"
tail -n +2251 "$out/access.all" > "$out/access.log"
rm "$out/access.all"
"$loggen" --format gn --lines 1500 --visitors 80 --days 5 --pages 4 --start "$gn_first" --seed 8 \
  > "$out/gn/access.log"
