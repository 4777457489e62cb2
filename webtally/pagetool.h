// Day counters and the page list: the tracked pages and their per-day counts.
//
// A day-counter list is a chain of TimeStampBlock nodes, at most one per
// calendar date, each new date appended after the last node. Pages and
// visitors (sitetool) count through the same update, countDayVisit.
#pragma once
#include "pool.h"
#include "webtally.h"

inline constexpr int PAGE_LIST_SIZE = 16;
extern PageEntryBlock page_list[PAGE_LIST_SIZE]; // written only by this module

// What a caller remembers about one day-counter list so that a visit on its
// newest day, or on a later day, needs no walk of the list.
struct DayListTail {
    TimeStampBlock *last = nullptr; // the list's last node; null for an empty list
    bool ascending = true;          // every node's date is later than the one before it
};

// Fills tail for the list starting at head (walks it once).
void findDayListTail(TimeStampBlock *head, DayListTail &tail);
// Counts one visit at timestamp in the list: the node of that date takes the
// later time and one more visit (the count stops at 65535); a new date gets
// a new node, taken from pool, at the end. 0, or -1 when no memory was left
// for a new node (the list is unchanged). tail must describe the list and
// is kept up to date.
[[nodiscard]] Int countDayVisit(TimeStampBlock *&head, DayListTail &tail,
                                const TimeStamp &timestamp, BlockPool<TimeStampBlock> &pool);
// The same for count visits (count > 0) of one day whose latest stamp is
// timestamp: the list ends as count calls of countDayVisit with those stamps
// would leave it, in any order and with visits of other days in between,
// unless the list holds the date of its last node twice (only a damaged
// store does; see repeatsLastDate).
[[nodiscard]] Int countDayVisits(TimeStampBlock *&head, DayListTail &tail,
                                 const TimeStamp &timestamp, Uint count,
                                 BlockPool<TimeStampBlock> &pool);

// true when the list holds the date of its last node on an earlier node too.
[[nodiscard]] bool repeatsLastDate(const TimeStampBlock *head);

// For the database file (dbfile). The pool that owns the nodes of the page
// lists, for the loader to read them into.
[[nodiscard]] BlockPool<TimeStampBlock> &pageDayNodes();
// Hands days, a day list read from the file, to the first page whose
// page_id equals page; dropped when no page has that id.
void setPageDays(const Char *page, TimeStampBlock *days);
// Sets each page's time_entries to the node count of its list (for a save).
void countPageDays();

// Marks all 16 slots free and releases their day lists.
void initPageList();
// Puts page and label (cut to 255 characters) into the first free slot;
// nothing happens when all 16 are taken. Duplicates take a slot each.
void addPageToPageList(const Char *page, const Char *label);
// Index of the first occupied slot whose page_id occurs in page, or -1.
[[nodiscard]] Int searchPageList(const Char *page);
// Counts one visit at timestamp for the first page whose page_id equals
// page; an unknown page changes nothing, and so does a lack of memory.
void updatePageInPageList(const Char *page, const TimeStamp &timestamp);
// The same for count visits of one day whose latest stamp is timestamp (see
// countDayVisits).
void addPageVisits(const Char *page, const TimeStamp &timestamp, Uint count);
// true when no page's list repeats the date of its last node (repeatsLastDate).
[[nodiscard]] bool pageDaysTakeVisitsInAnyOrder();
// Visits of the page on the day of timestamp, and on all days; 0 and 0 for an unknown page.
void getPageStatistics(const Char *page, const TimeStamp &timestamp, Uint &current, Uint &total);
