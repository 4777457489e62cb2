// Counting the new log entries.
//
// The logs arrive in blocks of whole lines (logtools). One scanner pass per
// block finds the lines that hold a home-page pattern or a page id, with the
// set of patterns each holds, so the lines that hold none cost no more than
// the scan itself; they are only counted. The decision for a hit follows the
// line-by-line rule exactly: any home-page pattern makes a home-page
// request; otherwise the lowest page slot whose id occurs wins.
#include "tally.h"

#include <cstring>
#include <string>
#include <vector>

#include "logtools.h"
#include "pagetool.h"
#include "parselog.h"
#include "scan.h"
#include "sitetool.h"
#include "tstamp.h"

namespace {

constexpr Ulong PROGRESS_STEP = 1024;

// Bits of the scanner's patterns: the home-page patterns first, then the
// page ids of the occupied slots in slot order.
struct Patterns {
    std::vector<std::string> texts;
    std::uint32_t home_mask = 0;
    int home_count = 0;
};

Patterns collectPatterns() {
    Patterns p;
    p.texts = getHomePagePatterns();
    p.home_count = static_cast<int>(p.texts.size());
    p.home_mask = (std::uint32_t{1} << p.home_count) - 1;
    for (int i = 0; i < PAGE_LIST_SIZE && page_list[i].page_id[0] != 0; ++i)
        p.texts.emplace_back(page_list[i].page_id);
    return p;
}

// A hit waiting in a batch: its site name is hashed and its index cell
// asked for ahead, so that the cache misses of many visits overlap.
struct PendingVisit {
    Char site[SITE_ID_SIZE]; // cut to the 79 bytes that are counted
    Uint hash;
    TimeStamp date;
    Int slot; // page slot, or -1 for a home-page request
};

constexpr std::size_t BATCH_SIZE = 32;    // hits counted together
constexpr std::size_t PREFETCH_AHEAD = 8; // hits between fetching a record and counting it

struct Batch {
    PendingVisit visits[BATCH_SIZE];
    std::size_t count = 0;

    // Counts the waiting hits in line order.
    void flush() {
        for (std::size_t i = 0; i < count; ++i) {
            if (i + PREFETCH_AHEAD < count)
                prefetchSiteRecord(visits[i + PREFETCH_AHEAD].hash);
            const PendingVisit &v = visits[i];
            if (v.slot >= 0)
                updatePageInPageList(page_list[v.slot].page_id, v.date);
            (void)addHashedSiteToSiteDatabase(v.site, v.hash, v.date);
        }
        count = 0;
    }

    // Takes one line (a C string) that is a home-page request (slot < 0) or
    // names the page of that slot; only a line newer than the cutoff counts.
    void add(const Char *line, Int slot) {
        Char site[TEXT_SIZE];
        PendingVisit &v = visits[count];
        if (parseTimeStamp(line, v.date) != 0 ||
            compareTimeStamps(v.date, site_db.last_access) <= 0)
            return; // a malformed stamp, or not later than the cutoff
        (void)parseSiteName(line, site);
        std::size_t n = strnlen(site, SITE_ID_SIZE - 1);
        std::memcpy(v.site, site, n);
        v.site[n] = 0;
        v.hash = hashSiteName(v.site);
        v.slot = slot;
        prefetchSiteIndex(v.hash);
        if (++count == BATCH_SIZE)
            flush();
    }
};

struct BlockContext {
    Char *data;
    const Patterns *patterns;
    Batch *batch;
};

void countHit(void *context, const ScanHit &hit) {
    auto &c = *static_cast<BlockContext *>(context);
    Int slot = -1;
    if ((hit.mask & c.patterns->home_mask) == 0) {
        std::uint32_t pages = hit.mask >> c.patterns->home_count;
        if (pages == 0)
            return;
        slot = __builtin_ctz(pages);
    }
    c.data[hit.end] = 0; // the line as a C string, as the line reader hands it out
    c.batch->add(c.data + hit.start, slot);
}

struct Progress {
    Ulong lines = 0;
    Ulong next = PROGRESS_STEP;
    void (*report)(Ulong);

    void add(Ulong n) {
        lines += n;
        while (lines >= next) {
            if (report != nullptr)
                report(next);
            next += PROGRESS_STEP;
        }
    }
};

// The same work line by line, for pattern sets too large for the scanner.
Ulong tallyLineByLine(Progress &progress, Batch &batch) {
    while (const Char *line = getLogEntry(LOGTYPE_WWW)) {
        progress.add(1);
        if (parseHomePage(line) != 0) {
            batch.add(line, -1);
            continue;
        }
        Int slot = searchPageList(line);
        if (slot >= 0)
            batch.add(line, slot);
    }
    batch.flush();
    compactSiteDatabase();
    return progress.lines;
}

} // namespace

Ulong tallyNewLogEntries(void (*on_progress)(Ulong lines)) {
    TimeStamp latest;
    getCurrentTime(latest);
    incrementDate(latest); // a stamp later than a day ahead of the clock is malformed
    parseSetLatestStamp(latest);
    Progress progress{0, PROGRESS_STEP, on_progress};
    Patterns patterns = collectPatterns();
    static Batch batch; // large; one per process is enough
    LineScanner scanner;
    if (!scanner.build(patterns.texts))
        return tallyLineByLine(progress, batch);

    Char *data;
    std::size_t size;
    while (getLogBlock(LOGTYPE_WWW, data, size) == 0) {
        // Counted first: counting a hit turns its line end into a NUL.
        std::size_t lines = countLineEnds(data, size) + (data[size - 1] != '\n' ? 1 : 0);
        BlockContext context{data, &patterns, &batch};
        // A home-page pattern settles a line: nothing else it holds matters.
        scanner.scan(data, size, patterns.home_mask, countHit, &context);
        progress.add(static_cast<Ulong>(lines));
    }
    batch.flush();
    compactSiteDatabase();
    return progress.lines;
}
