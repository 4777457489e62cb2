// The visitor list, its statistics, and the site database file webtally.db.
#pragma once
#include "webtally.h"

extern VisitorEntryBlock *site_visitors; // head of the visitor list, null when empty
extern HeaderBlock site_db;              // database header; last_access is the run's cutoff

// Empties the visitor list; site_db zero with last_access 1990-01-01 00:00:00.
void initSiteDatabase();
// Counts one visit of site at timestamp. 0, or -1 when memory ran out (nothing changed).
Int addSiteToSiteDatabase(const Char *site, const TimeStamp &timestamp);

// For callers that count many visits in a row. A site name's hash (of the
// name as counted: cut to 79 bytes); two hints that fetch into the cache,
// ahead of use, the index cell and then the visitor record of that hash;
// and the count itself with the hash given. The hints change nothing.
[[nodiscard]] Uint hashSiteName(const Char *site);
void prefetchSiteIndex(Uint hash);
void prefetchSiteRecord(Uint hash);
Int addHashedSiteToSiteDatabase(const Char *site, Uint hash, const TimeStamp &timestamp);
// Figures of one visitor: distinct days, all visits, the access_time of its
// earliest and latest day, and (when timestamp is given) its visits that day.
void getSiteStatistics(const VisitorEntryBlock *site, const TimeStamp *timestamp, Uint &unique,
                       Uint &total, TimeStamp &first_visit, TimeStamp &last_visit,
                       Uint *daily_total);
// The visitor holding the earliest access_time, or null.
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

// 0 read, 1 no file (first run), -1 ... -9 the record that was incomplete or had no memory.
[[nodiscard]] Int loadSiteDatabase();
// 0 written, -1 not; a failed save leaves the previous file in place.
[[nodiscard]] Int saveSiteDatabase();
