// Ordering of visitor arrays for the page's visitor lists.
#pragma once
#include "webtally.h"

// Stable sort of list[0..num_entries) by sort_key in sort_order; SORTKEY_NONE
// and unknown keys or orders leave the array unchanged. With threads > 1
// the work is shared by that many threads; the order is the same.
void sortVisitorList(VisitorEntryBlock **list, Uint num_entries, SortKey sort_key,
                     SortOrder sort_order, unsigned threads = 1);
