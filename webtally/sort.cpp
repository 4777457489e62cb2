// Ordering of visitor arrays for the two visitor lists of the page.
//
// Entry point: sortVisitorList. The order it gives is that of repeated
// passes of adjacent exchanges that swap two neighbours only when their keys
// differ in the wrong direction: the keys end up ascending (or descending),
// and visitors with equal keys keep their order in the array. That order is
// exactly what a stable sort gives, so it is computed with std::stable_sort
// over keys taken once per visitor; comparing visitors by walking their day
// lists at every exchange would be quadratic and take hours at 10^5 visitors.
#include "sort.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "sitetool.h"
#include "tstamp.h"

namespace {

// One array entry with the figures its key needs, computed once.
struct SortItem {
    VisitorEntryBlock *visitor;
    Uint total;          // all visits (SORTKEY_VISITS)
    TimeStamp last_visit; // access_time of the latest day (SORTKEY_DATE)
};

// -1, 0 or 1 as the key of a is smaller, equal or larger than that of b.
Int compareItems(const SortItem &a, const SortItem &b, SortKey sort_key) {
    switch (sort_key) {
    case SORTKEY_ALPHANUMERIC: {
        // strcmp compares as unsigned char, so every capital sorts before
        // every small letter and a prefix sorts before the longer name.
        int c = std::strcmp(a.visitor->site_id, b.visitor->site_id);
        return (c > 0) - (c < 0);
    }
    case SORTKEY_DATE:
        return compareTimeStamps(a.last_visit, b.last_visit);
    case SORTKEY_VISITS:
        return (a.total > b.total) - (a.total < b.total);
    case SORTKEY_NONE:
    case SORTKEY_LAST:
        return 0;
    }
    return 0;
}

bool isOrderingKey(SortKey sort_key) {
    return sort_key == SORTKEY_ALPHANUMERIC || sort_key == SORTKEY_DATE || sort_key == SORTKEY_VISITS;
}

} // namespace

void sortVisitorList(VisitorEntryBlock **list, Uint num_entries, SortKey sort_key, SortOrder sort_order) {
    if (num_entries < 2 || !isOrderingKey(sort_key))
        return;
    if (sort_order != SORTORDER_FORWARD && sort_order != SORTORDER_REVERSE)
        return;

    std::vector<SortItem> items;
    try {
        items.resize(num_entries);
    } catch (const std::bad_alloc &) {
        return; // no room for the keys: the list keeps its order
    }
    for (Uint i = 0; i < num_entries; ++i) {
        SortItem &item = items[i];
        item.visitor = list[i];
        if (sort_key != SORTKEY_ALPHANUMERIC) {
            Uint unique = 0;
            TimeStamp first_visit{};
            getSiteStatistics(list[i], nullptr, unique, item.total, first_visit, item.last_visit, nullptr);
        }
    }

    // stable_sort may fall back to an in-place merge when it gets no buffer;
    // the order is the same either way.
    if (sort_order == SORTORDER_FORWARD)
        std::stable_sort(items.begin(), items.end(), [sort_key](const SortItem &a, const SortItem &b) {
            return compareItems(a, b, sort_key) < 0;
        });
    else
        std::stable_sort(items.begin(), items.end(), [sort_key](const SortItem &a, const SortItem &b) {
            return compareItems(a, b, sort_key) > 0;
        });

    for (Uint i = 0; i < num_entries; ++i)
        list[i] = items[i].visitor;
}
