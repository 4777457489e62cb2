// Counting the new log entries.
//
// The logs arrive in blocks of whole lines (logtools). One scanner pass per
// block finds the lines that hold a home-page pattern or a page id, with the
// set of patterns each holds, so the lines that hold none cost no more than
// the scan itself; they are only counted. The decision for a hit follows the
// line-by-line rule exactly: any home-page pattern makes a home-page
// request; otherwise the lowest page slot whose id occurs wins.
#include "tally.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "fileio.h"
#include "logtools.h"
#include "pagetool.h"
#include "parselog.h"
#include "robots.h"
#include "scan.h"
#include "sitetool.h"
#include "threads.h"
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
        if (takeRobotRequest(line, v.date))
            return; // counted apart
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

// true when the line of the hit, in a block of size bytes, has
// MAX_LINE_LENGTH bytes or more before its LF: the log reader hands such a
// line out empty, or whole when its end happened to be read with it, and
// either way it is one line read and never a visit.
bool isOverLong(const Char *data, std::size_t size, const ScanHit &hit) {
    if (size - hit.start < MAX_LINE_LENGTH)
        return false;
    if (hit.end - hit.start >= MAX_LINE_LENGTH)
        return true;
    return std::memchr(data + hit.end, '\n', hit.start + MAX_LINE_LENGTH - hit.end) == nullptr;
}

// What a hit counts for: slot -1 for the home page, else the first tracked
// page whose id occurs in the line. False when it counts for nothing.
bool slotOfHit(const ScanHit &hit, const Patterns &patterns, Int &slot) {
    slot = -1;
    if ((hit.mask & patterns.home_mask) != 0)
        return true;
    const std::uint32_t pages = hit.mask >> patterns.home_count;
    if (pages == 0)
        return false;
    slot = __builtin_ctz(pages);
    return true;
}

struct BlockContext {
    Char *data;
    std::size_t size;
    const Patterns *patterns;
    Batch *batch;
};

void countHit(void *context, const ScanHit &hit) {
    auto &c = *static_cast<BlockContext *>(context);
    Int slot = -1;
    if (isOverLong(c.data, c.size, hit) || !slotOfHit(hit, *c.patterns, slot))
        return;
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

// ---- Parallel scan of a large stretch --------------------------------------
//
// A stretch of a log is cut into parts at line starts, one per thread. Each
// thread reads its part with pread, scans it, and gathers its counted
// visits by site and by day, in the order each site and each day first
// occurs in the part. The parts are then counted into the store one after
// the other in log order, each site and day as one group. As a day's visits
// fold into one node whatever their order (the latest stamp and the sum),
// and sites and days are created in their order of first occurrence, the
// store ends exactly as the line-by-line count leaves it.

std::size_t parallel_min_stretch = std::size_t{32} << 20; // smaller stretches: one thread
// A long stretch is scanned in rounds of this size, so that what the
// threads gather (which grows with the bytes they read) stays bounded
// whatever the size of the log. A run's first stretch of up to 2.25
// rounds is scanned at once: its gatherings still fit beside a store that
// is still small, and each round costs a merge and a count of the sites it
// holds. Once a run has cut a stretch into rounds, it goes on doing so.
std::size_t parallel_round = std::size_t{512} << 20;
bool in_rounds = false;
unsigned parallel_threads = 0; // 0: runThreads()
constexpr std::size_t PART_READ_SIZE = std::size_t{1} << 20;
constexpr Uint NO_GROUP = 0xffffffffu;

// The visits of one site or page on one day within a part.
struct DayGroup {
    TimeStamp latest; // the latest stamp of the visits
    Uint count;
    Uint next; // the owner's next day, NO_GROUP after the last
};

// A parsed stamp's date (a month of 1-12, a day of 1-31), and its time of
// day, each as one number that orders as they do: dateKey and timeKey
// packed into 32 bits, which these bounded fields allow, to keep a day
// chain small.
Uint packedDate(const TimeStamp &t) {
    return static_cast<Uint>(t.year) << 9 | static_cast<Uint>(t.month) << 5 | t.day;
}
Uint packedTime(const TimeStamp &t) {
    return static_cast<Uint>(t.hour) << 12 | static_cast<Uint>(t.minute) << 6 | t.second;
}

struct DayChain {
    Uint first = NO_GROUP;
    Uint last = NO_GROUP;
    Uint last_date : 31; // packedDate of the last group's day
    // Every group's day is later than the one before it, so a day later
    // than the last is not in the chain: lines mostly come in time order,
    // and a new day then costs no walk of the chain.
    Uint ascending : 1;
    DayChain() : last_date(0), ascending(1) {}
};

struct GatheredSite {
    Uint name; // where its name starts in Gathering::names (NUL-terminated there)
    Uint hash;
    Uint length;
    DayChain days;
    Uint part, index; // where the site first occurs: part, and place in its sites
    Uint first_day;   // when merged: where its days start in Gathering::days
};

// Visits gathered by site and day, each site and day in the order of their
// first occurrence.
struct Gathering {
    std::vector<GatheredSite> sites;
    std::vector<Char> names;
    // When merged: the days of every site, site after site.
    std::vector<DayVisits> days;
    std::vector<Uint> table; // open addressing: index into sites + 1, 0 empty
    std::vector<DayGroup> groups;

    // Adds count visits of one day whose latest stamp is stamp.
    void countDays(DayChain &chain, const TimeStamp &stamp, Uint count) {
        const Uint date = packedDate(stamp);
        Uint g = chain.last;
        if (g != NO_GROUP && date != chain.last_date) {
            g = NO_GROUP;
            if (!chain.ascending || date < chain.last_date)
                for (g = chain.first; g != NO_GROUP && packedDate(groups[g].latest) != date;
                     g = groups[g].next) {
                }
        }
        if (g != NO_GROUP) {
            DayGroup &group = groups[g];
            if (packedTime(stamp) > packedTime(group.latest))
                group.latest = stamp;
            group.count += count;
            return;
        }
        auto added = static_cast<Uint>(groups.size());
        groups.push_back(DayGroup{stamp, count, NO_GROUP});
        chain.ascending =
            chain.ascending && (chain.last == NO_GROUP || date > chain.last_date) ? 1 : 0;
        (chain.last == NO_GROUP ? chain.first : groups[chain.last].next) = added;
        chain.last = added;
        chain.last_date = date & 0x7fffffffu;
    }

    GatheredSite &findSite(const Char *site, std::size_t length, Uint hash) {
        if (2 * (sites.size() + 1) > table.size()) {
            std::vector<Uint> bigger(table.empty() ? 1024 : 2 * table.size(), 0);
            table.swap(bigger);
            for (Uint i = 0; i < sites.size(); ++i)
                place(sites[i].hash, i);
        }
        std::size_t mask = table.size() - 1;
        std::size_t i = hash & mask;
        for (; table[i] != 0; i = (i + 1) & mask) {
            GatheredSite &known = sites[table[i] - 1];
            if (known.hash == hash && known.length == length &&
                std::memcmp(names.data() + known.name, site, length) == 0)
                return known;
        }
        table[i] = static_cast<Uint>(sites.size()) + 1;
        GatheredSite &added = sites.emplace_back();
        added.name = static_cast<Uint>(names.size());
        names.insert(names.end(), site, site + length);
        names.push_back(0);
        added.hash = hash;
        added.length = static_cast<Uint>(length);
        added.index = static_cast<Uint>(sites.size() - 1);
        return added;
    }

    const Char *site(const GatheredSite &s) const { return names.data() + s.name; }

    // Where the table's first probe for hash points: a site index + 1, or
    // 0; for fetching ahead.
    Uint firstCell(Uint hash) const { return table.empty() ? 0 : table[hash & (table.size() - 1)]; }

    void place(Uint hash, Uint index) {
        std::size_t mask = table.size() - 1;
        std::size_t i = hash & mask;
        while (table[i] != 0)
            i = (i + 1) & mask;
        table[i] = index + 1;
    }
};

// What one thread found in its part.
struct PartTally : Gathering {
    DayChain pages[PAGE_LIST_SIZE];
    std::size_t lines = 0;
    std::int64_t stop = -1; // file position past its last line; -1: no line
    bool failed = false;    // the file gave fewer bytes than it held when the stretch began
    std::vector<std::vector<Uint>> shares; // indexes into sites, by the thread that merges them
    RobotDays robots;                      // robots' requests, counted with the part
};

// The merging thread of a site: its hash's top bits, so that the index's
// low bits stay spread within every share.
unsigned shareOf(Uint hash, unsigned threads) {
    return static_cast<unsigned>((std::uint64_t{hash} * threads) >> 32);
}

// The hits of a part wait in a batch, as in Batch, so that the lookups of
// many of them overlap: each site's first table cell is fetched when its
// hit is added, its site entry a few hits before it is counted, its name
// and last day just before.
struct PendingHit {
    Char site[SITE_ID_SIZE];
    std::size_t length;
    Uint hash;
    TimeStamp date;
    Int slot;
};

struct PartContext {
    Char *data;
    std::size_t size;
    const Patterns *patterns;
    PartTally *tally;
    TimeStamp cutoff;
    PendingHit pending[BATCH_SIZE];
    std::size_t count = 0;

    // Counts the waiting hits in line order.
    void flush() {
        PartTally &t = *tally;
        constexpr std::size_t SITE_AHEAD = 4, NAME_AHEAD = 2;
        for (std::size_t i = 0; i < count; ++i) {
            if (i + SITE_AHEAD < count)
                if (Uint cell = t.firstCell(pending[i + SITE_AHEAD].hash))
                    __builtin_prefetch(&t.sites[cell - 1]);
            if (i + NAME_AHEAD < count)
                if (Uint cell = t.firstCell(pending[i + NAME_AHEAD].hash)) {
                    const GatheredSite &ahead = t.sites[cell - 1];
                    __builtin_prefetch(t.names.data() + ahead.name);
                    if (ahead.days.last != NO_GROUP)
                        __builtin_prefetch(&t.groups[ahead.days.last]);
                }
            const PendingHit &h = pending[i];
            if (h.slot >= 0)
                t.countDays(t.pages[h.slot], h.date, 1);
            GatheredSite &site = t.findSite(h.site, h.length, h.hash);
            t.countDays(site.days, h.date, 1);
        }
        count = 0;
    }
};

// The rules of Batch::add and countHit, for a part.
void gatherHit(void *context, const ScanHit &hit) {
    auto &c = *static_cast<PartContext *>(context);
    Int slot = -1;
    if (isOverLong(c.data, c.size, hit) || !slotOfHit(hit, *c.patterns, slot))
        return;
    c.data[hit.end] = 0;
    const Char *line = c.data + hit.start;
    Char site[TEXT_SIZE];
    PendingHit &h = c.pending[c.count];
    if (parseTimeStamp(line, h.date) != 0 || compareTimeStamps(h.date, c.cutoff) <= 0)
        return; // a malformed stamp, or not later than the cutoff
    if (takeRobotRequest(line, h.date, &c.tally->robots))
        return; // counted apart
    (void)parseSiteName(line, site);
    h.length = strnlen(site, SITE_ID_SIZE - 1);
    std::memcpy(h.site, site, h.length);
    h.site[h.length] = 0;
    h.hash = hashSiteName(h.site);
    h.slot = slot;
    const std::vector<Uint> &table = c.tally->table;
    if (!table.empty())
        __builtin_prefetch(&table[h.hash & (table.size() - 1)]);
    if (++c.count == BATCH_SIZE)
        c.flush();
}

// One part of a stretch: the lines that start in [begin, end), read from fd
// up to at most file position limit (lines not ended by then are left).
struct Part {
    int fd;
    std::int64_t begin, end, limit;
    bool first; // begin is a line start
};

void scanPartLines(const Part &part, const LineScanner &scanner, const Patterns &patterns,
                   PartTally &tally, PartContext &context) {
    std::vector<Char> buf(PART_READ_SIZE + 1);
    std::size_t len = 0;            // bytes held in buf
    std::int64_t base = part.begin; // file position of buf[0]
    bool skipping = !part.first;    // still looking for the first line start
    bool over_long = false;         // passing over a line of MAX_LINE_LENGTH or more
    if (skipping)
        base = part.begin - 1; // a LF there makes part.begin a line start
    for (;;) {
        std::int64_t at = base + static_cast<std::int64_t>(len);
        std::size_t want = buf.size() - 1 - len;
        if (static_cast<std::int64_t>(want) > part.limit - at)
            want = static_cast<std::size_t>(part.limit - at);
        if (want > 0) {
            ssize_t got = pread(part.fd, buf.data() + len, want, at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                tally.failed = true; // the file shrank: the stretch is read the ordinary way
                return;
            }
            len += static_cast<std::size_t>(got);
        }
        bool whole = base + static_cast<std::int64_t>(len) >= part.limit;
        std::size_t from = 0;
        if (skipping || over_long) {
            // Up to the next LF, nothing is kept: the part's first bytes
            // belong to the line before it, and an over-long line counts as
            // one line read (the log reader's rule), whatever it holds.
            const void *lf = std::memchr(buf.data(), '\n', len);
            if (lf == nullptr) {
                if (whole)
                    return; // an over-long line still open is left to the log reader
                base += static_cast<std::int64_t>(len);
                len = 0;
                continue;
            }
            from = static_cast<std::size_t>(static_cast<const Char *>(lf) - buf.data()) + 1;
            if (over_long) {
                ++tally.lines;
                tally.stop = base + static_cast<std::int64_t>(from);
            }
            skipping = over_long = false;
            if (base + static_cast<std::int64_t>(from) >= part.end)
                return; // the first line starting here is the next part's
        }
        // Complete lines from buf[from], up to the first that starts at or
        // after the part's end.
        std::size_t cut = 0;
        bool done = whole;
        std::int64_t end_index = part.end - 1 - base;
        if (end_index < static_cast<std::int64_t>(len)) {
            auto start = static_cast<std::size_t>(
                std::max<std::int64_t>(end_index, static_cast<std::int64_t>(from)));
            if (const void *lf = std::memchr(buf.data() + start, '\n', len - start)) {
                cut = static_cast<std::size_t>(static_cast<const Char *>(lf) - buf.data()) + 1;
                done = true;
            }
        }
        if (cut == 0)
            if (const void *lf = memrchr(buf.data() + from, '\n', len - from))
                cut = static_cast<std::size_t>(static_cast<const Char *>(lf) - buf.data()) + 1;
        if (cut > from) {
            Char *data = buf.data() + from;
            std::size_t size = cut - from;
            tally.lines += countLineEnds(data, size);
            context.data = data;
            context.size = size;
            scanner.scan(data, size, patterns.home_mask, gatherHit, &context);
            tally.stop = base + static_cast<std::int64_t>(cut);
        } else {
            cut = from;
        }
        if (done)
            return;
        // Keep the unfinished line (it starts before the part's end). Once
        // it reaches MAX_LINE_LENGTH it is passed over instead, so the
        // buffer stays within twice its first size.
        std::memmove(buf.data(), buf.data() + cut, len - cut);
        base += static_cast<std::int64_t>(cut);
        len -= cut;
        if (len >= MAX_LINE_LENGTH) {
            over_long = true;
            base += static_cast<std::int64_t>(len);
            len = 0;
        } else if (len + PART_READ_SIZE / 2 > buf.size() - 1) {
            buf.resize(2 * buf.size());
        }
    }
}

void scanPart(const Part &part, const LineScanner &scanner, const Patterns &patterns,
              PartTally &tally) {
    auto context = std::make_unique<PartContext>();
    context->patterns = &patterns;
    context->tally = &tally;
    context->cutoff = site_db.last_access;
    scanPartLines(part, scanner, patterns, tally, *context);
    context->flush();
}

// Merges the sites of one share of every part, in part order, into one
// gathering: each site once, with its days over the whole stretch.
void mergeShare(const std::vector<PartTally> &parts, unsigned share, Gathering &merged) {
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const PartTally &part = parts[k];
        const std::vector<Uint> &list = part.shares[share];
        for (std::size_t p = 0; p < list.size(); ++p) {
            // The part's site entry, then its name, first day and merged
            // cell, then the merged site entry, each fetched a few sites
            // ahead (as in PartContext::flush).
            constexpr std::size_t ENTRY_AHEAD = 8, NAME_AHEAD = 4, MERGED_AHEAD = 2;
            if (p + ENTRY_AHEAD < list.size())
                __builtin_prefetch(&part.sites[list[p + ENTRY_AHEAD]]);
            if (p + NAME_AHEAD < list.size()) {
                const GatheredSite &ahead = part.sites[list[p + NAME_AHEAD]];
                __builtin_prefetch(part.site(ahead));
                __builtin_prefetch(&part.groups[ahead.days.first]);
                if (!merged.table.empty())
                    __builtin_prefetch(&merged.table[ahead.hash & (merged.table.size() - 1)]);
            }
            if (p + MERGED_AHEAD < list.size())
                if (Uint cell = merged.firstCell(part.sites[list[p + MERGED_AHEAD]].hash))
                    __builtin_prefetch(&merged.sites[cell - 1]);
            const Uint i = list[p];
            const GatheredSite &s = part.sites[i];
            GatheredSite &m = merged.findSite(part.site(s), s.length, s.hash);
            if (m.days.first == NO_GROUP) {
                m.part = static_cast<Uint>(k);
                m.index = i;
            }
            for (Uint g = s.days.first; g != NO_GROUP; g = part.groups[g].next)
                merged.countDays(m.days, part.groups[g].latest, part.groups[g].count);
        }
    }
    // Laid out site by site for the count, which then reads them in order.
    merged.days.reserve(merged.groups.size());
    for (GatheredSite &m : merged.sites) {
        m.first_day = static_cast<Uint>(merged.days.size());
        for (Uint g = m.days.first; g != NO_GROUP; g = merged.groups[g].next)
            merged.days.push_back(DayVisits{merged.groups[g].latest, merged.groups[g].count});
    }
    std::vector<DayGroup>().swap(merged.groups);
}

// Counts the visits of the tracked pages, and the robots' requests, of
// every part into the store, in part order.
void countMergedPages(const std::vector<PartTally> &parts) {
    for (const PartTally &part : parts) {
        commitRobotRequests(part.robots);
        for (Int slot = 0; slot < PAGE_LIST_SIZE; ++slot)
            for (Uint g = part.pages[slot].first; g != NO_GROUP; g = part.groups[g].next)
                addPageVisits(page_list[slot].page_id, part.groups[g].latest, part.groups[g].count);
    }
}

// Counts the merged sites' visits into the store, the new sites in the
// order they first occur in the stretch, which was read in parts parts.
void countMergedSites(const std::vector<Gathering> &shares, unsigned parts) {
    // Each share lists its sites in order of first occurrence already (by
    // part, then by place in the part): the store takes the new ones in the
    // order of all shares merged. The sites that first occur in one part
    // are merged apart from those of the others, each part on a thread.
    const auto count = static_cast<unsigned>(shares.size());
    std::vector<std::vector<SiteDays>> groups(count);
    // runs[j][k]: the first site of share j that first occurs in part k or later.
    std::vector<std::vector<std::size_t>> runs(count);
    auto group = [&](unsigned j) {
        const Gathering &share = shares[j];
        groups[j].clear(); // done again here when a thread could not be had
        groups[j].reserve(share.sites.size());
        for (std::size_t i = 0; i < share.sites.size(); ++i) {
            const GatheredSite &s = share.sites[i];
            std::size_t end =
                i + 1 < share.sites.size() ? share.sites[i + 1].first_day : share.days.size();
            groups[j].push_back(SiteDays{share.site(s), s.hash, share.days.data() + s.first_day,
                                         end - s.first_day});
        }
        runs[j].resize(parts + 1);
        for (unsigned k = 0; k <= parts; ++k)
            runs[j][k] = static_cast<std::size_t>(
                std::partition_point(share.sites.begin(), share.sites.end(),
                                     [k](const GatheredSite &s) { return s.part < k; }) -
                share.sites.begin());
    };
    if (!runOnThreads(count, group))
        for (unsigned j = 0; j < count; ++j)
            group(j);
    std::vector<std::size_t> start(parts + 1, 0); // where the sites of each part go in order
    for (unsigned k = 0; k < parts; ++k) {
        start[k + 1] = start[k];
        for (unsigned j = 0; j < count; ++j)
            start[k + 1] += runs[j][k + 1] - runs[j][k];
    }
    std::vector<SiteRef> order(start[parts]);
    auto merge = [&](unsigned k) {
        std::vector<std::size_t> next(count);
        for (unsigned j = 0; j < count; ++j)
            next[j] = runs[j][k];
        for (std::size_t at = start[k]; at < start[k + 1]; ++at) {
            unsigned from = count;
            for (unsigned j = 0; j < count; ++j)
                if (next[j] < runs[j][k + 1] &&
                    (from == count ||
                     shares[j].sites[next[j]].index < shares[from].sites[next[from]].index))
                    from = j;
            order[at] = SiteRef{from, static_cast<Uint>(next[from]++)};
        }
    };
    if (!runOnThreads(parts, merge))
        for (unsigned k = 0; k < parts; ++k)
            merge(k);
    countSiteGroups(groups, order);
}

// Frees gatherings that are done with. That takes a while (they are most
// of the run's memory): a stretch read at once leaves it to a thread of its
// own while the run goes on; rounds free theirs at once, to stay within
// their memory.
template <typename T> void release(std::vector<T> &&gone) {
    if (!in_rounds) {
        try {
            std::thread([](std::vector<T>) {}, std::move(gone)).detach();
            return;
        } catch (const std::system_error &) {
            // freed here
        }
    }
    std::vector<T>().swap(gone);
}

// The work of tallyStretch; throws std::bad_alloc before anything is
// counted when memory runs out.
bool tallyStretchOrThrow(int fd, std::int64_t from, std::int64_t to, const LineScanner &scanner,
                         const Patterns &patterns, Progress &progress) {
    const unsigned threads = parallel_threads != 0 ? parallel_threads : runThreads();
    if (static_cast<std::uint64_t>(to - from) > parallel_round &&
        (in_rounds || static_cast<std::uint64_t>(to - from) / 9 > parallel_round / 4)) {
        in_rounds = true;
        to = from + static_cast<std::int64_t>(parallel_round);
        // The gatherings of a round are freed before the next one; glibc
        // would keep them in its heap once its threshold for mapping large
        // blocks had risen past their size, and the run would grow with
        // every round.
        static const bool fixed = mallopt(M_MMAP_THRESHOLD, 256 << 10) != 0;
        (void)fixed;
    }
    std::vector<PartTally> tallies(threads);
    std::int64_t step = (to - from) / threads;
    bool started = runOnThreads(threads, [&](unsigned i) {
        Part part{fd, from + i * step, i + 1 == threads ? to : from + (i + 1) * step, to, i == 0};
        PartTally &tally = tallies[i];
        scanPart(part, scanner, patterns, tally);
        tally.shares.resize(threads);
        for (Uint j = 0; j < tally.sites.size(); ++j)
            tally.shares[shareOf(tally.sites[j].hash, threads)].push_back(j);
    });
    if (!started)
        return false;
    std::int64_t stop = -1;
    std::size_t lines = 0;
    for (const PartTally &t : tallies) {
        if (t.failed)
            return false;
        stop = std::max(stop, t.stop);
        lines += t.lines;
    }
    if (stop < 0)
        return false;
    std::vector<Gathering> shares(threads);
    if (!runOnThreads(threads, [&](unsigned i) { mergeShare(tallies, i, shares[i]); }))
        return false;
    // The parts are done with once their pages are counted: they go before
    // the store grows by the sites.
    countMergedPages(tallies);
    release(std::move(tallies));
    countMergedSites(shares, threads);
    release(std::move(shares));
    skipLogTo(LOGTYPE_WWW, stop);
    progress.add(static_cast<Ulong>(lines));
    return true;
}

// Scans the stretch [from, to) of fd on several threads and counts it.
// false, with nothing counted, when it must be read the ordinary way.
bool tallyStretch(int fd, std::int64_t from, std::int64_t to, const LineScanner &scanner,
                  const Patterns &patterns, Progress &progress) {
    try {
        return tallyStretchOrThrow(fd, from, to, scanner, patterns, progress);
    } catch (const std::bad_alloc &) {
        return false; // thrown only before anything is counted
    }
}

} // namespace

void setTallyParallelism(std::size_t min_stretch, unsigned threads, std::size_t round) {
    parallel_min_stretch = min_stretch;
    parallel_threads = std::min(threads, MAX_RUN_THREADS);
    parallel_round = std::max<std::size_t>(round, 1);
}

Ulong tallyNewLogEntries(void (*on_progress)(Ulong lines)) {
    TimeStamp latest;
    getCurrentTime(latest);
    incrementDate(latest); // a stamp later than a day ahead of the clock is malformed
    in_rounds = false;
    parseSetLatestStamp(latest);
    Progress progress{0, PROGRESS_STEP, on_progress};
    Patterns patterns = collectPatterns();
    static Batch batch; // large; one per process is enough
    // Two home-page patterns of at most 261 bytes and 16 page ids of at
    // most 255 need neither more patterns nor more states than the scanner
    // takes, so it is always built.
    static_assert(2 + PAGE_LIST_SIZE <= LineScanner::MAX_PATTERNS);
    LineScanner scanner;
    (void)scanner.build(patterns.texts);

    // Grouping visits by day needs day lists that take them in any order;
    // asked only once a stretch is found (it needs the whole index).
    // One thread is the serial scan.
    enum { UNKNOWN, YES, NO } parallel = parallel_threads == 0 && runThreads() == 1 ? NO : UNKNOWN;
    Char *data;
    std::size_t size;
    for (;;) {
        int fd = -1;
        std::int64_t from = 0, to = 0;
        Int stretch =
            parallel == NO ? 1 : getLogStretch(LOGTYPE_WWW, parallel_min_stretch, fd, from, to);
        if (stretch < 0)
            break;
        if (stretch == 0 && parallel == UNKNOWN)
            parallel =
                pageDaysTakeVisitsInAnyOrder() && visitorDaysTakeVisitsInAnyOrder() ? YES : NO;
        if (stretch == 0 && parallel == YES) {
            batch.flush(); // the visits before the stretch come first
            if (tallyStretch(fd, from, to, scanner, patterns, progress))
                continue;
            // Read on the ordinary way, at least one block.
        }
        if (getLogBlock(LOGTYPE_WWW, data, size) != 0)
            break;
        // Counted first: counting a hit turns its line end into a NUL.
        std::size_t lines = countLineEnds(data, size) + (data[size - 1] != '\n' ? 1 : 0);
        BlockContext context{data, size, &patterns, &batch};
        // A home-page pattern settles a line: nothing else it holds matters.
        scanner.scan(data, size, patterns.home_mask, countHit, &context);
        progress.add(static_cast<Ulong>(lines));
    }
    batch.flush();
    compactSiteDatabase();
    return progress.lines;
}
