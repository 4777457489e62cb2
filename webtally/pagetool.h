// Day counters and the page list: the tracked pages and their per-day counts.
#pragma once
#include "webtally.h"

inline constexpr int PAGE_LIST_SIZE = 16;
extern PageEntryBlock page_list[PAGE_LIST_SIZE]; // written only by this module and the database loader

void initPageList();
void addPageToPageList(const Char *page, const Char *label);
// Index of the first occupied slot whose page_id occurs in page, or -1.
[[nodiscard]] Int searchPageList(const Char *page);
void updatePageInPageList(const Char *page, const TimeStamp &timestamp);
// Visits of the page on the day of timestamp, and on all days; 0 and 0 for an unknown page.
void getPageStatistics(const Char *page, const TimeStamp &timestamp, Uint &current, Uint &total);
