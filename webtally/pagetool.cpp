// Placeholder: replaced by the page list module.
#include "pagetool.h"
PageEntryBlock page_list[PAGE_LIST_SIZE];
void initPageList() {}
void addPageToPageList(const Char *, const Char *) {}
Int searchPageList(const Char *) { return -1; }
void updatePageInPageList(const Char *, const TimeStamp &) {}
void getPageStatistics(const Char *, const TimeStamp &, Uint &current, Uint &total) { current = total = 0; }
