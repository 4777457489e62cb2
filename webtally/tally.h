// Counting the new log entries: the per-entry work of a run, done in bulk.
#pragma once
#include "webtally.h"

#include <cstddef>

// Reads every new line of the listed web logs and counts what it finds: a
// request for the user's home page counts a visit for its site; otherwise a
// line naming a tracked page (the first slot whose page id occurs in it)
// counts a hit for that page and a visit for its site. Only lines stamped
// strictly later than site_db.last_access are counted, and only when the
// stamp is well formed and no later than the clock plus one day. Returns the number
// of lines read, counted or not. on_progress, when given, is called with
// 1024, 2048, 3072, ... as the number of lines read reaches each of them.
Ulong tallyNewLogEntries(void (*on_progress)(Ulong lines));
// A stretch of a log of at least min_stretch bytes (default 32 MiB) is
// scanned on threads, round bytes (default 512 MiB) at a time when it is
// longer than 2.25 rounds. threads 0
// (the default) takes the number from WEBTALLY_THREADS, else one per
// processor the process may run on, at most 8; when that number is 1 the
// scan is serial. For tests and benchmarks; the counts are the same either
// way.
void setTallyParallelism(std::size_t min_stretch, unsigned threads,
                         std::size_t round = std::size_t{512} << 20);
