// The visitor list and its statistics (the database file is dbfile's).
//
// site_visitors is a singly linked list of every visitor ever counted, in
// the order each was first counted; site names are unique in it (exact,
// case-sensitive, cut to 79 bytes). Beside the list this module keeps a hash
// index from site name to visitor, together with each visitor's last day
// node, so counting a visit costs neither a walk of the list nor one of the
// visitor's days. Only this module changes the list, so the two stay in
// step.
#include "sitetool.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "logtools.h"
#include "pagetool.h"
#include "pool.h"
#include "threads.h"
#include "tstamp.h"

VisitorEntryBlock *site_visitors;
HeaderBlock site_db;

namespace {

constexpr TimeStamp EARLIEST_STAMP = {1990, 1, 1, 0, 0, 0};    // before any counted visit
constexpr TimeStamp LATEST_STAMP = {2099, 12, 31, 23, 59, 59}; // after any counted visit
constexpr const Char *DATABASE_VERSION = WEBTALLY_VERSION;     // set in CMakeLists.txt

// ---- Visitor index ----------------------------------------------------------

// One cell of the open-addressing table: all a visit needs to find its
// visitor and its visitor's newest day, so that a lookup touches the cell,
// the visitor's name and that day node, and nothing else.
struct IndexCell {
    VisitorEntryBlock *visitor; // null: empty cell
    DayListTail days;           // the visitor's last day node
    Uint hash;                  // of the site name, low 32 bits
    Ushort length;              // of the site name
    bool changed;               // a visit was counted for it since it was loaded
};

// The records of the visitor list; nothing is released before the next
// initSiteDatabase, so a record dropped on a failure path simply stays unused.
BlockPool<VisitorEntryBlock> visitor_blocks;
BlockPool<TimeStampBlock> visitor_day_nodes;
// The records the threads of countSiteGroups took, each thread from pools
// of its own; they live as long as the others.
// A pool of day nodes that holds only the days of the visitors of one
// group (siteGroup).
struct GroupPool {
    unsigned group;
    std::unique_ptr<BlockPool<TimeStampBlock>> pool;
};
std::vector<std::unique_ptr<BlockPool<VisitorEntryBlock>>> group_visitor_blocks;
std::vector<GroupPool> group_day_nodes;
// The number of groups of every countSiteGroups since the last
// initSiteDatabase; 0 before the first, MIXED when they differed.
constexpr unsigned MIXED = ~0u;
unsigned group_count;
std::size_t counted_nodes; // day nodes made by counting since the pools were last laid out

// Day nodes in use or dropped, in every pool.
std::size_t dayNodesTaken() {
    std::size_t taken = visitor_day_nodes.taken();
    for (const GroupPool &g : group_day_nodes)
        taken += g.pool->taken();
    return taken;
}

std::vector<IndexCell> index_table; // at most half full, size a power of two
std::size_t indexed_count;          // visitors in the list
VisitorEntryBlock *list_tail;       // last visitor of the list, null when empty
// The first of the visitors at the end of the list that are not in the
// index yet, null when all are. The loader only links the visitors it reads,
// and they are indexed when a visit is first counted: a run that finds
// nothing new to count never pays for the index.
VisitorEntryBlock *unindexed;

// The loaded visitors counted since the last load, for the save to know
// which records it may copy from the loaded file; changes_known is false when
// that list is incomplete (no memory).
std::vector<const VisitorEntryBlock *> changed_since_load;
bool changes_known;
// While a load appends visitors: they are indexed as they are read when the
// index is in step and has room for them all; else they wait for the first
// visit counted.
bool index_loaded_now;

Uint hashSite(std::string_view site) {
    return static_cast<Uint>(std::hash<std::string_view>{}(site));
}

// The cell of the visitor named site, or null.
IndexCell *findIndexed(std::string_view site, Uint hash) {
    if (index_table.empty())
        return nullptr;
    std::size_t mask = index_table.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        IndexCell &cell = index_table[i];
        if (cell.visitor == nullptr)
            return nullptr;
        if (cell.hash == hash && cell.length == site.size() &&
            std::memcmp(cell.visitor->site_id, site.data(), site.size()) == 0)
            return &cell;
    }
}

void placeInTable(const IndexCell &entry) {
    std::size_t mask = index_table.size() - 1;
    std::size_t i = entry.hash & mask;
    while (index_table[i].visitor != nullptr)
        i = (i + 1) & mask;
    index_table[i] = entry;
}

// Makes room for count visitors in all, keeping the table at most half
// full. Throws std::bad_alloc when memory runs out (the index is unchanged).
void reserveIndex(std::size_t count) {
    if (index_table.size() >= 2 * count)
        return;
    std::size_t size = index_table.empty() ? 64 : index_table.size() * 2;
    while (size < 2 * count)
        size *= 2;
    std::vector<IndexCell> bigger(size, IndexCell{});
    index_table.swap(bigger);
    for (const IndexCell &cell : bigger)
        if (cell.visitor != nullptr)
            placeInTable(cell);
}

// Links v (its days already attached) in at the end of the list.
void linkVisitor(VisitorEntryBlock *v) {
    (list_tail == nullptr ? site_visitors : list_tail->next) = v;
    v->next = nullptr;
    list_tail = v;
    ++indexed_count;
}

// Enters v, already in the list, into the index under hash, that of its
// name; the table has room. tail, when given, describes v's day list
// (else the list is walked). Its cell, or null when the name is indexed
// already.
IndexCell *indexVisitor(VisitorEntryBlock *v, std::string_view name, Uint hash,
                        const DayListTail *tail) {
    std::size_t mask = index_table.size() - 1;
    std::size_t i = hash & mask;
    for (; index_table[i].visitor != nullptr; i = (i + 1) & mask) {
        const IndexCell &cell = index_table[i];
        // A name that is already listed (only a damaged file can hold one
        // twice) stays found at its first visitor, as a walk of the list would.
        if (cell.hash == hash && cell.length == name.size() &&
            std::memcmp(cell.visitor->site_id, name.data(), name.size()) == 0)
            return nullptr;
    }
    IndexCell &cell = index_table[i];
    cell = IndexCell{v, {}, hash, static_cast<Ushort>(name.size()), false};
    if (tail != nullptr)
        cell.days = *tail;
    else
        findDayListTail(v->time_list, cell.days);
    return &cell;
}

IndexCell *indexVisitor(VisitorEntryBlock *v, const DayListTail *tail = nullptr) {
    std::string_view name(v->site_id);
    return indexVisitor(v, name, hashSite(name), tail);
}

// Appends v (its days already attached) to the list and the index. false,
// with nothing changed, when the index has no memory left.
bool appendVisitor(VisitorEntryBlock *v) {
    try {
        reserveIndex(indexed_count + 1);
    } catch (const std::bad_alloc &) {
        return false;
    }
    linkVisitor(v);
    if (IndexCell *cell = indexVisitor(v))
        cell->changed = true; // not in the loaded file
    return true;
}

// Indexes the visitors from unindexed on. false, with them still waiting,
// when the index has no memory left.
bool indexWaitingVisitors() {
    if (unindexed == nullptr)
        return true;
    try {
        reserveIndex(indexed_count);
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (VisitorEntryBlock *v = unindexed; v != nullptr; v = v->next)
        indexVisitor(v);
    unindexed = nullptr;
    return true;
}

void clearIndex() {
    std::vector<IndexCell>().swap(index_table);
    indexed_count = 0;
    list_tail = nullptr;
    unindexed = nullptr;
}

// A new visitor for site with the visits of n days (distinct dates), or
// null. (Records taken before one failed stay unused in the pools.)
VisitorEntryBlock *newVisitor(std::string_view site, const DayVisits *days, std::size_t n,
                              BlockPool<VisitorEntryBlock> &visitors = visitor_blocks,
                              BlockPool<TimeStampBlock> &nodes = visitor_day_nodes) {
    VisitorEntryBlock *v = visitors.take();
    if (v == nullptr)
        return nullptr;
    TimeStampBlock **link = &v->time_list;
    for (std::size_t i = 0; i < n; ++i) {
        TimeStampBlock *node = nodes.take();
        if (node == nullptr)
            return nullptr;
        Uint count = days[i].count;
        *node = TimeStampBlock{nullptr, days[i].latest,
                               static_cast<Ushort>(count < 65535 ? count : 65535)};
        *link = node;
        link = &node->next;
    }
    std::memcpy(v->site_id, site.data(), site.size());
    v->site_id[site.size()] = 0;
    return v;
}

} // namespace

void refreshSiteHeader() {
    std::memset(site_db.version, 0, sizeof site_db.version);
    std::memcpy(site_db.version, DATABASE_VERSION, std::strlen(DATABASE_VERSION));
    site_db.last_access = EARLIEST_STAMP;
    site_db.visitor_entries = 0;
    for (const VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next) {
        ++site_db.visitor_entries;
        for (const TimeStampBlock *node = v->time_list; node != nullptr; node = node->next)
            if (isLaterStamp(node->access_time, site_db.last_access))
                site_db.last_access = node->access_time;
    }
    site_db.log_entries = 0;
    for (const LogEntryBlock &log : log_list)
        site_db.log_entries += log.logname[0] != 0 ? 1 : 0;
    site_db.page_entries = 0;
    for (const PageEntryBlock &page : page_list)
        site_db.page_entries += page.page_id[0] != 0 ? 1 : 0;
}

namespace {

// Copies the day lists of the visitors that in_slice picks into pool, in
// list order, and points their cells' tails at the copies. false, with
// nothing changed, when pool cannot take nodes nodes.
// Copies the day lists of visitors, in that order, into pool, which must
// have room for nodes nodes. A copied node's next points at its copy from
// then on, so that the tails can follow it.
bool layOutDays(BlockPool<TimeStampBlock> &pool, std::size_t nodes,
                const std::vector<VisitorEntryBlock *> &visitors) {
    if (!pool.reserve(nodes))
        return false;
    // The lists of several visitors are copied side by side, one node of
    // each in turn, so that the fetches of their scattered nodes overlap
    // instead of waiting one after the other. Each visitor's nodes then lie
    // within a few cache lines, in nearly the list order of the visitors.
    struct Chain {
        TimeStampBlock **link; // where the next copy is linked in
        TimeStampBlock *src;   // next node to copy
    };
    constexpr int CHAINS = 16;
    constexpr std::size_t AHEAD = 8; // visitors fetched ahead of their chain
    Chain chains[CHAINS];
    int active = 0;
    std::size_t next = 0;
    auto startChain = [&](Chain &chain) {
        for (; next < visitors.size(); ++next) {
            if (next + AHEAD < visitors.size())
                __builtin_prefetch(visitors[next + AHEAD]);
            VisitorEntryBlock *v = visitors[next];
            if (v->time_list == nullptr)
                continue;
            chain = {&v->time_list, v->time_list};
            __builtin_prefetch(chain.src);
            ++next;
            return true;
        }
        return false;
    };
    while (active < CHAINS && startChain(chains[active]))
        ++active;
    while (active > 0) {
        for (int i = 0; i < active;) {
            Chain &chain = chains[i];
            TimeStampBlock *copy = pool.take(); // reserved above: never null
            TimeStampBlock *old = chain.src;
            *copy = *old;
            *chain.link = copy;
            chain.link = &copy->next;
            chain.src = old->next;
            old->next = copy;
            if (chain.src != nullptr) {
                __builtin_prefetch(chain.src);
                ++i;
            } else if (startChain(chain)) {
                ++i;
            } else {
                chains[i] = chains[--active];
            }
        }
    }
    return true;
}

} // namespace

unsigned siteGroup(Uint hash, unsigned groups) {
    return static_cast<unsigned>((std::uint64_t{hash} * groups) >> 32);
}

void compactSiteDatabase() {
    if (counted_nodes == 0 || counted_nodes * 8 < dayNodesTaken())
        return;
    if (!indexWaitingVisitors())
        return; // the tails cannot all be updated: the lists stay where they are
    // The days of one group of visitors at a time when the counting threads
    // kept them apart, so that only that group's copy is held beside the
    // old nodes; else all at once.
    // (Each slice makes room for the shared pool's nodes too, as any of
    // them may be its own: only when those are few.)
    const std::size_t taken = dayNodesTaken();
    const unsigned slices =
        group_count == 0 || group_count == MIXED || visitor_day_nodes.taken() > taken / 64
            ? 1
            : group_count;
    // Each slice's visitors in list order, and their index cells.
    std::vector<std::vector<VisitorEntryBlock *>> visitors(slices);
    std::vector<std::vector<IndexCell *>> cells(slices);
    try {
        for (VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next)
            visitors[slices == 1 ? 0 : siteGroup(hashSite(v->site_id), slices)].push_back(v);
        for (IndexCell &cell : index_table)
            if (cell.visitor != nullptr && cell.days.last != nullptr)
                cells[slices == 1 ? 0 : siteGroup(cell.hash, slices)].push_back(&cell);
        group_day_nodes.reserve(group_day_nodes.size() + slices);
    } catch (const std::bad_alloc &) {
        return;
    }
    for (unsigned slice = 0; slice < slices; ++slice) {
        // Every node came from the pools: room for all the slice's pools
        // hold, and for all the shared pool holds, holds its lists.
        std::size_t nodes = visitor_day_nodes.taken();
        for (const GroupPool &g : group_day_nodes)
            nodes += slices == 1 || g.group == slice ? g.pool->taken() : 0;
        auto laid_out = std::make_unique<BlockPool<TimeStampBlock>>();
        if (!layOutDays(*laid_out, nodes, visitors[slice]))
            return; // no memory for the copy: the rest stays where it is
        for (IndexCell *cell : cells[slice])
            cell->days.last = cell->days.last->next; // to its copy
        // The slice's old nodes are no longer linked anywhere.
        group_day_nodes.erase(
            std::remove_if(group_day_nodes.begin(), group_day_nodes.end(),
                           [&](const GroupPool &g) { return slices == 1 || g.group == slice; }),
            group_day_nodes.end());
        group_day_nodes.push_back(GroupPool{slice, std::move(laid_out)});
    }
    visitor_day_nodes = {}; // its nodes were copied with their slices
    if (slices == 1)
        group_count = MIXED; // the one pool holds every group
    counted_nodes = 0;
}

void initSiteDatabase() {
    clearIndex();
    std::vector<const VisitorEntryBlock *>().swap(changed_since_load);
    changes_known = false;
    counted_nodes = 0;
    site_visitors = nullptr;
    visitor_blocks = {};
    visitor_day_nodes = {};
    group_visitor_blocks.clear();
    group_day_nodes.clear();
    group_count = 0;
    site_db = HeaderBlock{};
    site_db.last_access = EARLIEST_STAMP;
}

Int addSiteToSiteDatabase(const Char *site, const TimeStamp &timestamp) {
    return addHashedSiteToSiteDatabase(site, hashSiteName(site), timestamp);
}

Uint hashSiteName(const Char *site) { return hashSite({site, strnlen(site, SITE_ID_SIZE - 1)}); }

void prefetchSiteIndex(Uint hash) {
    if (!index_table.empty())
        __builtin_prefetch(&index_table[hash & (index_table.size() - 1)]);
}

// The first cell of the probe sequence is the visitor's in most cases; a
// wrong guess costs only a useless fetch.
void prefetchSiteRecord(Uint hash) {
    if (index_table.empty())
        return;
    const IndexCell &cell = index_table[hash & (index_table.size() - 1)];
    if (cell.visitor == nullptr || cell.hash != hash)
        return;
    __builtin_prefetch(cell.visitor->site_id);
    if (cell.days.last != nullptr)
        __builtin_prefetch(cell.days.last);
}

Int addHashedSiteToSiteDatabase(const Char *site, Uint hash, const TimeStamp &timestamp) {
    return addHashedSiteVisits(site, hash, timestamp, 1);
}

Int addHashedSiteVisits(const Char *site, Uint hash, const TimeStamp &timestamp, Uint count) {
    DayVisits day{timestamp, count};
    return addHashedSiteDays(site, hash, &day, 1);
}

namespace {

// Marks the visitor of cell as counted since its load; a first mark adds it
// to changed (false when there was no memory for that).
bool markChanged(IndexCell &cell, std::vector<const VisitorEntryBlock *> &changed) {
    if (cell.changed)
        return true;
    cell.changed = true;
    try {
        changed.push_back(cell.visitor);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Counts the visits of n days into the known visitor of cell, new nodes
// from pool; nodes counts the nodes made. 0, or -1 when memory ran out.
Int countIntoVisitor(IndexCell &cell, const DayVisits *days, std::size_t n,
                     BlockPool<TimeStampBlock> &pool, std::size_t &nodes) {
    Int result = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TimeStampBlock *last = cell.days.last;
        if (countDayVisits(cell.visitor->time_list, cell.days, days[i].latest, days[i].count,
                           pool) != 0)
            result = -1;
        nodes += cell.days.last != last ? 1 : 0;
    }
    return result;
}

// Days given together lie side by side in the pool, where a compaction
// would put them; a visitor's later days may not.
std::size_t scatteredNodes(std::size_t days) { return days == 1 ? 1 : 0; }

} // namespace

Int addHashedSiteDays(const Char *site, Uint hash, const DayVisits *days, std::size_t n) {
    if (!indexWaitingVisitors())
        return -1;
    std::string_view name(site, strnlen(site, SITE_ID_SIZE - 1));
    IndexCell *cell = findIndexed(name, hash);
    if (cell == nullptr) {
        VisitorEntryBlock *v = newVisitor(name, days, n);
        if (v == nullptr || !appendVisitor(v))
            return -1;
        counted_nodes += scatteredNodes(n);
        return 0;
    }
    if (!markChanged(*cell, changed_since_load))
        changes_known = false; // the save formats every record
    return countIntoVisitor(*cell, days, n, visitor_day_nodes, counted_nodes);
}

namespace {

// Links the new visitors that work[g].made holds (made of them, in the
// order order gives) in at the end of the list and enters them into the
// index, which has room for them all, on threads, as the calls of
// linkVisitor and indexVisitor in that order would leave the list and the
// index for every lookup (only where the cells lie may differ). None of
// the names is in the index yet, nor twice among them. false, with nothing
// changed, when there was no memory.
//
// Each thread links a slice of them and then enters those whose first
// cell lies in its own stretch of the table, as long as the probe for a
// free cell stays inside it; the few it leaves are entered afterwards.
template <typename Work>
bool linkAndIndexOnThreads(const std::vector<std::vector<SiteDays>> &groups,
                           const std::vector<SiteRef> &order, std::vector<Work> &work,
                           std::size_t made) {
    struct New {
        VisitorEntryBlock *v;
        const DayListTail *tail;
        Uint hash;
    };
    std::vector<New> added;
    std::vector<char> placed;
    try {
        added.reserve(made);
        placed.assign(made, 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (const SiteRef &ref : order)
        if (VisitorEntryBlock *v = work[ref.group].made[ref.index])
            added.push_back(
                New{v, &work[ref.group].tails[ref.index], groups[ref.group][ref.index].hash});
    if (added.empty())
        return true;
    const auto threads = static_cast<unsigned>(groups.size());
    const std::size_t mask = index_table.size() - 1;
    auto enter = [&](std::size_t k, std::size_t i) {
        const New &n = added[k];
        index_table[i] = IndexCell{n.v, *n.tail, n.hash,
                                   static_cast<Ushort>(strnlen(n.v->site_id, SITE_ID_SIZE)), true};
    };
    const bool all = runOnThreads(threads, [&](unsigned t) {
        for (std::size_t k = added.size() * t / threads, end = added.size() * (t + 1) / threads;
             k < end; ++k)
            added[k].v->next = k + 1 < added.size() ? added[k + 1].v : nullptr;
        const std::size_t low = index_table.size() * t / threads;
        const std::size_t high = index_table.size() * (t + 1) / threads;
        for (std::size_t k = 0; k < added.size(); ++k) {
            std::size_t i = added[k].hash & mask;
            if (i < low || i >= high)
                continue;
            while (i < high && index_table[i].visitor != nullptr)
                ++i;
            if (i < high) {
                enter(k, i);
                placed[k] = 1;
            }
        }
    });
    if (!all)
        for (std::size_t k = 0; k < added.size(); ++k)
            added[k].v->next = k + 1 < added.size() ? added[k + 1].v : nullptr;
    for (std::size_t k = 0; k < added.size(); ++k) {
        if (placed[k])
            continue;
        std::size_t i = added[k].hash & mask;
        while (index_table[i].visitor != nullptr)
            i = (i + 1) & mask;
        enter(k, i);
    }
    (list_tail == nullptr ? site_visitors : list_tail->next) = added.front().v;
    list_tail = added.back().v;
    indexed_count += added.size();
    return true;
}

} // namespace

void countSiteGroups(const std::vector<std::vector<SiteDays>> &groups,
                     const std::vector<SiteRef> &order) {
    auto serially = [&] {
        for (const SiteRef &ref : order) {
            const SiteDays &s = groups[ref.group][ref.index];
            (void)addHashedSiteDays(s.site, s.hash, s.days, s.n);
        }
    };
    if (groups.size() < 2 || !indexWaitingVisitors())
        return serially();

    // What each thread leaves for the serial end: the visitors it made
    // (null where the site was known or memory ran out) and their tails.
    struct Work {
        std::unique_ptr<BlockPool<VisitorEntryBlock>> visitors;
        std::unique_ptr<BlockPool<TimeStampBlock>> nodes;
        std::vector<VisitorEntryBlock *> made;
        std::vector<DayListTail> tails;
        std::vector<const VisitorEntryBlock *> changed;
        bool changes_lost = false;
        bool foreign = false; // a site of another siteGroup was given
        std::size_t counted = 0;
    };
    std::vector<Work> work(groups.size());
    group_count = group_count == 0 || group_count == groups.size()
                      ? static_cast<unsigned>(groups.size())
                      : MIXED;
    try {
        for (std::size_t g = 0; g < groups.size(); ++g) {
            Work &w = work[g];
            w.visitors = std::make_unique<BlockPool<VisitorEntryBlock>>();
            w.nodes = std::make_unique<BlockPool<TimeStampBlock>>();
            w.made.assign(groups[g].size(), nullptr);
            w.tails.resize(groups[g].size());
        }
        group_visitor_blocks.reserve(group_visitor_blocks.size() + groups.size());
        group_day_nodes.reserve(group_day_nodes.size() + groups.size());
    } catch (const std::bad_alloc &) {
        return serially();
    }
    const bool empty_store = site_visitors == nullptr;
    // Only the threads' own records and the cells of their own sites
    // change: a name lies in one group only, and the index is not resized
    // until they have finished.
    auto count = [&](std::size_t g) {
        Work &w = work[g];
        const std::vector<SiteDays> &sites = groups[g];
        std::size_t days = 0;
        for (const SiteDays &s : sites)
            days += s.n;
        if (empty_store)
            (void)w.visitors->reserve(sites.size());
        (void)w.nodes->reserve(days);
        for (std::size_t i = 0; i < sites.size(); ++i) {
            const SiteDays &s = sites[i];
            w.foreign = w.foreign || siteGroup(s.hash, static_cast<unsigned>(groups.size())) != g;
            std::string_view name(s.site, strnlen(s.site, SITE_ID_SIZE - 1));
            if (IndexCell *cell = findIndexed(name, s.hash)) {
                w.changes_lost = !markChanged(*cell, w.changed) || w.changes_lost;
                (void)countIntoVisitor(*cell, s.days, s.n, *w.nodes, w.counted);
            } else if (VisitorEntryBlock *v =
                           newVisitor(name, s.days, s.n, *w.visitors, *w.nodes)) {
                w.made[i] = v;
                findDayListTail(v->time_list, w.tails[i]);
            }
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t g = 1; g < groups.size(); ++g) {
        try {
            threads.emplace_back(count, g);
        } catch (const std::exception &) {
            count(g); // no thread to be had: this one does it
        }
    }
    count(0);
    for (std::thread &t : threads)
        t.join();

    // The new visitors join the list and the index in the order their
    // sites first occurred.
    std::size_t made = 0;
    for (const Work &w : work)
        made += static_cast<std::size_t>(std::count_if(
            w.made.begin(), w.made.end(), [](const VisitorEntryBlock *v) { return v; }));
    bool room = true;
    try {
        reserveIndex(indexed_count + made);
    } catch (const std::bad_alloc &) {
        room = false; // the index grows as it goes
    }
    if (room && linkAndIndexOnThreads(groups, order, work, made))
        made = 0;
    // Each visitor's record and index cell are fetched a few visitors
    // ahead: the hashes scatter the cells.
    for (std::size_t k = 0; made > 0 && k < order.size(); ++k) {
        constexpr std::size_t AHEAD = 8;
        if (k + AHEAD < order.size()) {
            const SiteRef &ahead = order[k + AHEAD];
            if (const VisitorEntryBlock *v = work[ahead.group].made[ahead.index]) {
                __builtin_prefetch(v);
                __builtin_prefetch(
                    &index_table[groups[ahead.group][ahead.index].hash & (index_table.size() - 1)]);
            }
        }
        const SiteRef &ref = order[k];
        VisitorEntryBlock *v = work[ref.group].made[ref.index];
        if (v == nullptr)
            continue;
        try {
            reserveIndex(indexed_count + 1);
        } catch (const std::bad_alloc &) {
            continue; // the visitor is dropped, as a count that runs out of memory drops it
        }
        linkVisitor(v);
        if (IndexCell *cell =
                indexVisitor(v, std::string_view(v->site_id), groups[ref.group][ref.index].hash,
                             &work[ref.group].tails[ref.index]))
            cell->changed = true; // not in the loaded file
        // Its days, however many, lie side by side in its group's pool in
        // the order of the list, as a compaction would lay them out: they
        // are not scattered. (Days it gets later are counted when made.)
    }
    for (Work &w : work) {
        // Pools that may hold the days of other groups are never laid out
        // (and freed) as one group's.
        if (w.foreign)
            group_count = MIXED;
        counted_nodes += w.counted;
        try {
            changed_since_load.insert(changed_since_load.end(), w.changed.begin(), w.changed.end());
        } catch (const std::bad_alloc &) {
            changes_known = false;
        }
        changes_known = changes_known && !w.changes_lost;
        group_visitor_blocks.push_back(std::move(w.visitors)); // room reserved above
        group_day_nodes.push_back(
            GroupPool{static_cast<unsigned>(&w - work.data()), std::move(w.nodes)});
    }
}

bool visitorDaysTakeVisitsInAnyOrder() {
    if (!indexWaitingVisitors())
        return false;
    // An ascending list holds every date once; only the others are walked.
    for (const IndexCell &cell : index_table)
        if (cell.visitor != nullptr && !cell.days.ascending &&
            repeatsLastDate(cell.visitor->time_list))
            return false;
    return true;
}

void getSiteStatistics(const VisitorEntryBlock *site, const TimeStamp *timestamp, Uint &unique,
                       Uint &total, TimeStamp &first_visit, TimeStamp &last_visit,
                       Uint *daily_total) {
    unique = total = 0;
    if (timestamp != nullptr && daily_total != nullptr)
        *daily_total = 0;
    first_visit = LATEST_STAMP;
    last_visit = EARLIEST_STAMP;
    std::uint64_t first_date = dateKey(first_visit);
    std::uint64_t last_date = dateKey(last_visit);
    bool want_day = timestamp != nullptr && daily_total != nullptr;
    std::uint64_t day = want_day ? dateKey(*timestamp) : 0;
    for (const TimeStampBlock *node = site->time_list; node != nullptr; node = node->next) {
        ++unique;
        total += node->access_count;
        std::uint64_t date = dateKey(node->access_time);
        if (want_day && date == day)
            *daily_total = node->access_count;
        if (date < first_date) {
            first_date = date;
            first_visit = node->access_time;
        }
        if (date > last_date) {
            last_date = date;
            last_visit = node->access_time;
        }
    }
}

const VisitorEntryBlock *getFirstSiteStatistics() {
    const VisitorEntryBlock *result = nullptr;
    TimeStamp bound = LATEST_STAMP;
    for (const VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next) {
        for (const TimeStampBlock *node = v->time_list; node != nullptr; node = node->next) {
            if (isLaterStamp(bound, node->access_time)) {
                bound = node->access_time;
                result = v;
            }
        }
    }
    return result;
}

void getDailySiteStatistics(const TimeStamp &timestamp, Uint &unique, Uint &total) {
    unique = total = 0;
    const std::uint64_t day = dateKey(timestamp);
    for (const VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next) {
        for (const TimeStampBlock *node = v->time_list; node != nullptr; node = node->next) {
            if (dateKey(node->access_time) == day) {
                ++unique;
                total += node->access_count;
            }
        }
    }
}

void getOverallSiteStatistics(Uint &unique, Uint &total) {
    unique = total = 0;
    for (const VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next) {
        ++unique;
        for (const TimeStampBlock *node = v->time_list; node != nullptr; node = node->next)
            total += node->access_count;
    }
}

Int getDailyList(const TimeStamp &timestamp, VisitorEntryBlock **&result) {
    Int count = 0;
    const std::uint64_t day = dateKey(timestamp);
    for (const VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next)
        for (const TimeStampBlock *node = v->time_list; node != nullptr; node = node->next)
            count += dateKey(node->access_time) == day ? 1 : 0;
    if (count == 0)
        return 0;
    auto **array = new (std::nothrow) VisitorEntryBlock *[static_cast<std::size_t>(count)];
    if (array == nullptr)
        return -1;
    Int n = 0;
    for (VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next)
        for (const TimeStampBlock *node = v->time_list; node != nullptr; node = node->next)
            if (dateKey(node->access_time) == day)
                array[n++] = v;
    result = array;
    return count;
}

Int getCompList(VisitorEntryBlock **&result) {
    Int count = 0;
    for (const VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next)
        ++count;
    if (count == 0)
        return 0;
    auto **array = new (std::nothrow) VisitorEntryBlock *[static_cast<std::size_t>(count)];
    if (array == nullptr)
        return -1;
    Int n = 0;
    for (VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next)
        array[n++] = v;
    result = array;
    return count;
}

void beginLoadingVisitors(std::size_t at_most) {
    changed_since_load.clear();
    changes_known = true;
    (void)indexWaitingVisitors(); // those read are indexed at once only behind the rest
    index_loaded_now = unindexed == nullptr;
    if (index_loaded_now) {
        try {
            reserveIndex(indexed_count + at_most);
        } catch (const std::bad_alloc &) {
            index_loaded_now = false;
        }
    }
}

VisitorEntryBlock *takeVisitorRecord() { return visitor_blocks.take(); }

BlockPool<TimeStampBlock> &visitorDayNodes() { return visitor_day_nodes; }

void appendLoadedVisitor(VisitorEntryBlock *v, const DayListTail &tail) {
    linkVisitor(v);
    index_loaded_now = index_loaded_now && 2 * indexed_count <= index_table.size();
    if (index_loaded_now)
        indexVisitor(v, &tail);
    else if (unindexed == nullptr)
        unindexed = v;
}

bool takeLoadedRecords(std::size_t visitors, std::size_t days, VisitorEntryBlock *&records,
                       TimeStampBlock *&nodes) {
    records = visitor_blocks.takeUninitialised(visitors);
    nodes = records == nullptr ? nullptr : visitor_day_nodes.takeUninitialised(days);
    return nodes != nullptr;
}

void appendLoadedVisitors(VisitorEntryBlock *records, std::size_t count, const DayListTail *tails,
                          const Uint *hashes) {
    // As count calls of appendLoadedVisitor; the index cells are fetched a
    // few visitors ahead, since the names' hashes scatter them.
    constexpr std::size_t AHEAD = 8;
    const std::size_t mask = index_table.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
        VisitorEntryBlock *v = records + i;
        (list_tail == nullptr ? site_visitors : list_tail->next) = v;
        list_tail = v;
        ++indexed_count;
        index_loaded_now = index_loaded_now && 2 * indexed_count <= index_table.size();
        if (!index_loaded_now) {
            if (unindexed == nullptr)
                unindexed = v;
            continue;
        }
        if (i + AHEAD < count)
            __builtin_prefetch(&index_table[hashes[i + AHEAD] & mask]);
        indexVisitor(v, std::string_view(v->site_id), hashes[i], &tails[i]);
    }
    if (list_tail != nullptr)
        list_tail->next = nullptr;
}

std::vector<const VisitorEntryBlock *> *visitorsChangedSinceLoad() {
    return changes_known ? &changed_since_load : nullptr;
}

void countVisitorDays(VisitorEntryBlock *v) {
    v->time_entries = 0;
    for (const TimeStampBlock *node = v->time_list; node != nullptr; node = node->next)
        ++v->time_entries;
}
