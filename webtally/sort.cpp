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
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "sitetool.h"
#include "threads.h"
#include "tstamp.h"

namespace {

// One array entry with its key, computed once. Keys are packed so that
// comparing them as unsigned integers orders them as the key does.
struct SortItem {
    VisitorEntryBlock *visitor;
    std::uint64_t major; // SORTKEY_VISITS: the total; SORTKEY_DATE: year, month, day;
                         // SORTKEY_ALPHANUMERIC: the name's first 8 bytes, big-endian
    std::uint64_t minor; // SORTKEY_DATE: hour, minute, second; SORTKEY_ALPHANUMERIC: the
                         // name's next 8 bytes, as major (0 for a shorter name)
};

// The first 8 bytes of a name (NUL-padded) as a big-endian number: two
// names whose numbers differ compare as their numbers do, byte by byte as
// unsigned values, with a shorter name before a longer one it begins.
std::uint64_t namePrefix(const Char *name) {
    std::uint64_t key = 0;
    for (int i = 0; i < 8; ++i) {
        key <<= 8;
        if (*name != '\0')
            key |= static_cast<Uchar>(*name++);
    }
    return key;
}

SortItem makeItem(VisitorEntryBlock *visitor, SortKey sort_key) {
    SortItem item{visitor, 0, 0};
    if (sort_key == SORTKEY_ALPHANUMERIC) {
        item.major = namePrefix(visitor->site_id);
        if (strnlen(visitor->site_id, 8) == 8)
            item.minor = namePrefix(visitor->site_id + 8);
        return item;
    }
    Uint unique = 0;
    Uint total = 0;
    TimeStamp first_visit{};
    TimeStamp last_visit{};
    getSiteStatistics(visitor, nullptr, unique, total, first_visit, last_visit, nullptr);
    if (sort_key == SORTKEY_VISITS) {
        item.major = total;
    } else {
        item.major = dateKey(last_visit);
        item.minor = timeKey(last_visit);
    }
    return item;
}

// True when the key of a is smaller than that of b.
bool keyLess(const SortItem &a, const SortItem &b, SortKey sort_key) {
    if (a.major != b.major)
        return a.major < b.major;
    if (a.minor != b.minor)
        return a.minor < b.minor;
    // strcmp compares as unsigned char, so every capital sorts before
    // every small letter; names with equal prefixes differ after them (or
    // are equal).
    return sort_key == SORTKEY_ALPHANUMERIC &&
           std::strcmp(a.visitor->site_id, b.visitor->site_id) < 0;
}

bool isOrderingKey(SortKey sort_key) {
    return sort_key == SORTKEY_ALPHANUMERIC || sort_key == SORTKEY_DATE ||
           sort_key == SORTKEY_VISITS;
}

// Sorts items stably by less on threads threads: slices sorted side by
// side, then merged pairwise, round by round (a merge takes the left one of
// equal items first, so the order is that of one stable sort). false when
// there was no thread or no memory; items then keep equal ones in their
// order, so that a stable sort of them still gives that order.
template <typename Less>
bool sortOnThreads(std::vector<SortItem> &items, unsigned threads, const Less &less) {
    std::vector<std::size_t> bounds(threads + 1);
    for (unsigned t = 0; t <= threads; ++t)
        bounds[t] = items.size() * t / threads;
    std::vector<SortItem> other(items.size());
    if (!runOnThreads(threads, [&](unsigned t) {
            std::stable_sort(items.begin() + static_cast<long>(bounds[t]),
                             items.begin() + static_cast<long>(bounds[t + 1]), less);
        }))
        return false;
    for (std::size_t width = 1; width < threads; width *= 2) {
        // Runs [bounds[k], bounds[k + width]) and [bounds[k + width],
        // bounds[k + 2 * width]) for every k that is a multiple of 2 * width.
        const auto pairs = static_cast<unsigned>((threads + 2 * width - 1) / (2 * width));
        auto bound = [&](std::size_t k) { return bounds[std::min<std::size_t>(k, threads)]; };
        if (!runOnThreads(pairs, [&](unsigned p) {
                std::size_t k = 2 * width * p;
                auto at = [&](std::size_t i) { return items.begin() + static_cast<long>(i); };
                std::merge(at(bound(k)), at(bound(k + width)), at(bound(k + width)),
                           at(bound(k + 2 * width)), other.begin() + static_cast<long>(bound(k)),
                           less);
            }))
            return false;
        items.swap(other);
    }
    return true;
}

} // namespace

void sortVisitorList(VisitorEntryBlock **list, Uint num_entries, SortKey sort_key,
                     SortOrder sort_order, unsigned threads) {
    if (num_entries < 2 || !isOrderingKey(sort_key))
        return;
    if (sort_order != SORTORDER_FORWARD && sort_order != SORTORDER_REVERSE)
        return;
    threads = std::clamp(threads, 1u, num_entries);

    std::vector<SortItem> items;
    try {
        items.resize(num_entries);
    } catch (const std::bad_alloc &) {
        return; // no room for the keys: the list keeps its order
    }
    auto makeItems = [&](unsigned t) {
        for (std::size_t i = std::size_t{num_entries} * t / threads,
                         to = std::size_t{num_entries} * (t + 1) / threads;
             i < to; ++i)
            items[i] = makeItem(list[i], sort_key);
    };
    if (threads < 2 || !runOnThreads(threads, makeItems))
        for (unsigned t = 0; t < threads; ++t)
            makeItems(t);

    auto forward = [sort_key](const SortItem &a, const SortItem &b) {
        return keyLess(a, b, sort_key);
    };
    auto reverse = [sort_key](const SortItem &a, const SortItem &b) {
        return keyLess(b, a, sort_key);
    };
    // stable_sort may fall back to an in-place merge when it gets no buffer;
    // the order is the same either way, and so it is when the threads
    // cannot be had.
    bool sorted = false;
    if (threads > 1) {
        try {
            sorted = sort_order == SORTORDER_FORWARD ? sortOnThreads(items, threads, forward)
                                                     : sortOnThreads(items, threads, reverse);
        } catch (const std::bad_alloc &) {
        }
    }
    if (!sorted && sort_order == SORTORDER_FORWARD)
        std::stable_sort(items.begin(), items.end(), forward);
    else if (!sorted)
        std::stable_sort(items.begin(), items.end(), reverse);

    for (Uint i = 0; i < num_entries; ++i)
        list[i] = items[i].visitor;
}
