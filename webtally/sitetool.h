// The visitor list and its statistics; dbfile reads and writes them.
//
// site_visitors lists every visitor ever counted, in first-counted order,
// each site name once (exact bytes, cut to 79). Records are owned by this
// module and live until the next initSiteDatabase.
#pragma once
#include "pagetool.h"
#include "pool.h"
#include "webtally.h"

#include <cstddef>
#include <vector>

extern VisitorEntryBlock *site_visitors; // head of the visitor list, null when empty
extern HeaderBlock site_db;              // database header; last_access is the run's cutoff

// Empties the visitor list and releases its records; site_db zero with
// last_access 1990-01-01 00:00:00.
void initSiteDatabase();
// Counts one visit of site (its first 79 bytes) at timestamp: a new visitor
// is appended, a known one gets the day update of countDayVisit. 0, or -1
// when memory ran out, with the list as it was.
Int addSiteToSiteDatabase(const Char *site, const TimeStamp &timestamp);

// For callers that count many visits in a row. A site name's hash (of the
// name as counted: cut to 79 bytes); two hints that fetch into the cache,
// ahead of use, the index cell and then the visitor record of that hash;
// and the count itself with the hash given. The hints change nothing.
[[nodiscard]] Uint hashSiteName(const Char *site);
void prefetchSiteIndex(Uint hash);
void prefetchSiteRecord(Uint hash);
Int addHashedSiteToSiteDatabase(const Char *site, Uint hash, const TimeStamp &timestamp);
// Counts count visits (count > 0) of site on one day whose latest stamp is
// timestamp, as count calls of addHashedSiteToSiteDatabase would; visits of
// other days or sites may be counted in between in any order as long as
// visitorDaysTakeVisitsInAnyOrder holds (see countDayVisits).
Int addHashedSiteVisits(const Char *site, Uint hash, const TimeStamp &timestamp, Uint count);
// The visits of one day: count (> 0) visits whose latest stamp is latest.
struct DayVisits {
    TimeStamp latest;
    Uint count;
};
// Counts the visits of site on n days (n > 0, distinct dates) with one
// lookup, as addHashedSiteVisits for each in turn.
Int addHashedSiteDays(const Char *site, Uint hash, const DayVisits *days, std::size_t n);
// The visits of one site on n days, for countSiteGroups.
struct SiteDays {
    const Char *site;
    Uint hash; // hashSiteName(site)
    const DayVisits *days;
    std::size_t n;
};
struct SiteRef {
    Uint group, index;
};
// The group of a site of that hash among groups groups, for
// countSiteGroups: taken from the hash's top bits, so that the low bits
// that place a site in a table stay spread within every group.
[[nodiscard]] unsigned siteGroup(Uint hash, unsigned groups);
// Counts the sites of every group as addHashedSiteDays would, in the order
// order gives (each site of the groups once), each group on a thread of its
// own; groups[g] holds only sites of siteGroup g, which keeps the days of
// each group's visitors in pools of their own (a compaction then lays out
// one group at a time). No name may occur twice. The store ends as the
// calls of addHashedSiteDays in that order leave it: the known visitors'
// days are counted on the threads, the new visitors are listed and
// indexed in order at the end.
void countSiteGroups(const std::vector<std::vector<SiteDays>> &groups,
                     const std::vector<SiteRef> &order);
// true when no visitor's day list repeats the date of its last node, so
// that the visits of a run may be counted grouped by visitor and day. Only
// a damaged store breaks it. Brings the index up to date (false when that
// runs out of memory).
[[nodiscard]] bool visitorDaysTakeVisitsInAnyOrder();
// Figures of one visitor: distinct days, all visits, the access_time of its
// earliest and latest day (preset 2099-12-31 23:59:59 and 1990-01-01
// 00:00:00), and, only when timestamp is given, its visits that day.
void getSiteStatistics(const VisitorEntryBlock *site, const TimeStamp *timestamp, Uint &unique,
                       Uint &total, TimeStamp &first_visit, TimeStamp &last_visit,
                       Uint *daily_total);
// The visitor holding the earliest access_time (whole stamps compared; of
// equal ones the earlier visitor in the list), or null for an empty list.
[[nodiscard]] const VisitorEntryBlock *getFirstSiteStatistics();
// Visitors counted on the day of timestamp, and their visits that day.
void getDailySiteStatistics(const TimeStamp &timestamp, Uint &unique, Uint &total);
// Number of visitors and all their visits.
void getOverallSiteStatistics(Uint &unique, Uint &total);
// New arrays of visitor references in list order; the caller owns the array
// and releases it with delete[].
// Return the count; 0 or -1 (no memory) leave result untouched.
[[nodiscard]] Int getDailyList(const TimeStamp &timestamp, VisitorEntryBlock **&result);
[[nodiscard]] Int getCompList(VisitorEntryBlock **&result);

// Lays the visitors' day nodes out in memory in list order, so that the
// walks of the statistics and the save run through memory in sequence
// instead of jumping between the days of different visitors. Does nothing
// unless the nodes made by counting since the last load or compaction are
// an eighth of all or more. Leaves every list as it was.
void compactSiteDatabase();

// Recomputes site_db: version "2.1.0", last_access the latest day node of
// any visitor, the record counts of the log list, the page list and the
// visitor list.
void refreshSiteHeader();

// The store's side of the database file, for dbfile only.
// Starts a load of at most at_most visitors (a hint for the index); from
// here on the loaded visitors that are counted are listed.
void beginLoadingVisitors(std::size_t at_most);
// A record for a visitor being loaded, or null when memory ran out.
[[nodiscard]] VisitorEntryBlock *takeVisitorRecord();
// The pool that owns the visitors' day nodes.
[[nodiscard]] BlockPool<TimeStampBlock> &visitorDayNodes();
// Appends v, read with its day list (described by tail), to the list.
void appendLoadedVisitor(VisitorEntryBlock *v, const DayListTail &tail);
// For a load on several threads: room for visitors visitor records and
// days day nodes, each side by side in the pools, not initialised (the
// loader fills every field, on any thread). false when memory ran out.
[[nodiscard]] bool takeLoadedRecords(std::size_t visitors, std::size_t days,
                                     VisitorEntryBlock *&records, TimeStampBlock *&nodes);
// Appends records[0..count), read with their day lists, to the list, as
// count calls of appendLoadedVisitor would: tails[i] describes the day list
// of records[i] and hashes[i] is hashSiteName of its name.
void appendLoadedVisitors(VisitorEntryBlock *records, std::size_t count, const DayListTail *tails,
                          const Uint *hashes);
// Sets v's time_entries to the node count of its day list (for a save).
void countVisitorDays(VisitorEntryBlock *v);
// The loaded visitors counted since the last beginLoadingVisitors, in no
// order (the caller may sort them), or null when that is not known.
[[nodiscard]] std::vector<const VisitorEntryBlock *> *visitorsChangedSinceLoad();
