#!/usr/bin/env bash
# Quill Pad's benchmark: one command, one table.
#
#   bash bench/quillpad/run.sh
#
# Builds qpbench (Release, in BUILD_DIR, default build-qpbench), makes the
# generated text once in bench/data/quillpad/ (about 300 MB, reused by later
# runs) and prints the editor's figures beside their floors measured in the
# same run. REPEAT (default 3) sets how many runs each job's best is taken
# from, JOBS (default 4) the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build="$root/${BUILD_DIR:-build-qpbench}"
jobs=${JOBS:-4}

for tool in tr xxd sed grep cp; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target qpbench >/dev/null
exec "$build/bench/quillpad/qpbench" --dir "$root/bench/data/quillpad" --repeat "${REPEAT:-3}" "$@"
