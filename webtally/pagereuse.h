// Runs with nothing new: the page of the last run, reused.
//
// After a full run writes the page, a small record beside it
// (work_dir/webtally.reuse) keeps what the page was made from: the
// settings, the identity of the database and of every other file the page
// draws on, the day, and where the page holds the time of its writing. A
// later run on the same day that finds every log at its stored position
// and all else the same would load the store, read nothing, save the same
// bytes and write the same page except for that time: it skips all of it
// and rewrites only the time.
#pragma once
#include "webtally.h"

#include <cstdint>

// The figures of the run's summary, kept with the page.
struct RunSummary {
    Uint unique_today = 0;
    Uint total_today = 0;
    Uint unique = 0;
    Uint total = 0;
};

// After a full run's page was put in place at work_dir/output_html:
// records it for reuse. clock_at and clock_size give the bytes of the page
// that hold the time it was written, now that time; summary the figures of
// the run's summary. Any failure just leaves
// no record (the next run then takes the full path).
void recordPageForReuse(const TimeStamp &now, std::uint64_t clock_at, std::uint64_t clock_size,
                        const RunSummary &summary);

// true when this run may reuse the last page: the settings and files are
// those the record names, the day is the same, and every listed log holds
// exactly the bytes the database's stored position says were read, and is
// the file the state file says was read up to there (the database's header
// and log records and the state file are read, nothing more). summary then
// holds the figures of the run. Call after the settings are loaded and the
// lock is taken, before the database is loaded.
[[nodiscard]] bool pageIsReusable(RunSummary &summary);

// Rewrites the page found reusable with the current time, as a full run
// would write it, and records it again. 0, or -1 when the page could not
// be written (the previous page stays). kept as for generateHTMLPage.
[[nodiscard]] Int rewriteReusedPage(int *kept = nullptr);
