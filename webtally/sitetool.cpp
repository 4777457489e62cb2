// Placeholder: replaced by the visitor store and database module.
#include "sitetool.h"
VisitorEntryBlock *site_visitors;
HeaderBlock site_db;
void initSiteDatabase() { site_visitors = nullptr; site_db = {}; site_db.last_access = {1990, 1, 1, 0, 0, 0}; }
Int addSiteToSiteDatabase(const Char *, const TimeStamp &) { return 0; }
void getSiteStatistics(const VisitorEntryBlock *, const TimeStamp *, Uint &unique, Uint &total,
                       TimeStamp &first_visit, TimeStamp &last_visit, Uint *daily_total) {
    unique = total = 0; first_visit = {2099, 12, 31, 23, 59, 59}; last_visit = {1990, 1, 1, 0, 0, 0};
    if (daily_total) *daily_total = 0;
}
const VisitorEntryBlock *getFirstSiteStatistics() { return nullptr; }
void getDailySiteStatistics(const TimeStamp &, Uint &unique, Uint &total) { unique = total = 0; }
void getOverallSiteStatistics(Uint &unique, Uint &total) { unique = total = 0; }
Int getDailyList(const TimeStamp &, VisitorEntryBlock **&) { return 0; }
Int getCompList(VisitorEntryBlock **&) { return 0; }
Int loadSiteDatabase() { return 1; }
Int saveSiteDatabase() { return 0; }
