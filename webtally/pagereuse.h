// Runs with nothing new: the page of the last run, reused.
//
// After a full run writes the page, a small record beside it
// (work_dir/webtally.reuse) keeps what the page was made from: the
// settings, the identity of the database and of every other file the page
// draws on, the day, and where the page holds the time of its writing. A
// later run on the same day that finds every log at its stored position
// and all else the same would load the store, read nothing, save the same
// bytes and write the same page except for that time: it skips all of it
// and writes only the time, in place, in the page and in its copy.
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

// What a written page holds that a later run needs to reuse it: the time
// it shows as written (now), the bytes that show it (size bytes from at),
// and the figures of the run's summary.
struct PageStamp {
    TimeStamp now{};
    std::uint64_t at = 0;
    std::uint64_t size = 0;
    RunSummary summary;
};

// After a run's page was put in place at work_dir/output_html and copied
// into the HTML directory: records both for reuse. Any failure just leaves
// no record (the next run then takes the full path).
void recordPageForReuse(const PageStamp &page);

// true when this run may reuse the last page: the settings and files are
// those the record names, the day is the same, and every listed log holds
// exactly the bytes the database's stored position says were read, and is
// the file the state file says was read up to there (the database's header
// and log records and the state file are read, nothing more), and the page
// is the file recorded, with the stamp recorded. Call after the settings
// are loaded and the lock is taken, before the database is loaded.
[[nodiscard]] bool pageIsReusable();

// Writes the time of pageIsReusable's call into the page found reusable,
// as a full run would write it: the changed bytes in place, in the page
// and in its copy when that is a file of its own and as recorded
// (copy_written then true; otherwise the copy is the caller's to make).
// written then describes the page for recordPageForReuse. 0, or -1 when
// the page could not be written. kept as for generateHTMLPage.
[[nodiscard]] Int rewriteReusedPage(PageStamp &written, int *kept, bool &copy_written);
