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
#include <memory>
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

// Sorts list[0..count) stably by less on threads threads: each makes the
// keys of its slice and sorts it; then the slices are merged pairwise,
// round by round, by half as many threads each time (a merge takes the
// left one of equal items first, so the order is that of one stable
// sort). false, with list as it was, when the threads or the memory could
// not be had.
template <typename Less>
bool sortOnThreads(VisitorEntryBlock **list, std::size_t count, SortKey sort_key, unsigned threads,
                   const Less &less) {
    // Not initialised: each thread fills its slice, the first to touch it.
    std::unique_ptr<SortItem[]> items(new (std::nothrow) SortItem[count]);
    std::unique_ptr<SortItem[]> other(new (std::nothrow) SortItem[count]);
    if (items == nullptr || other == nullptr)
        return false;
    auto bound = [&](std::size_t t) { return count * std::min<std::size_t>(t, threads) / threads; };
    return runTogether(threads, [&](unsigned t, std::barrier<> &sync) {
        for (std::size_t i = bound(t); i < bound(t + 1); ++i)
            items[i] = makeItem(list[i], sort_key);
        std::stable_sort(items.get() + bound(t), items.get() + bound(t + 1), less);
        // Runs [bound(k), bound(k + width)) and [bound(k + width), bound(k +
        // 2 * width)) for every k that is a multiple of 2 * width.
        SortItem *from = items.get(), *to = other.get();
        for (std::size_t width = 1; width < threads; width *= 2) {
            sync.arrive_and_wait();
            if (t % (2 * width) == 0)
                std::merge(from + bound(t), from + bound(t + width), from + bound(t + width),
                           from + bound(t + 2 * width), to + bound(t), less);
            std::swap(from, to);
        }
        sync.arrive_and_wait();
        for (std::size_t i = bound(t); i < bound(t + 1); ++i)
            list[i] = from[i].visitor;
    });
}

} // namespace

void sortVisitorList(VisitorEntryBlock **list, Uint num_entries, SortKey sort_key,
                     SortOrder sort_order, unsigned threads) {
    if (num_entries < 2 || !isOrderingKey(sort_key))
        return;
    if (sort_order != SORTORDER_FORWARD && sort_order != SORTORDER_REVERSE)
        return;
    threads = std::clamp(threads, 1u, num_entries);
    auto forward = [sort_key](const SortItem &a, const SortItem &b) {
        return keyLess(a, b, sort_key);
    };
    auto reverse = [sort_key](const SortItem &a, const SortItem &b) {
        return keyLess(b, a, sort_key);
    };
    if (threads > 1 && (sort_order == SORTORDER_FORWARD
                            ? sortOnThreads(list, num_entries, sort_key, threads, forward)
                            : sortOnThreads(list, num_entries, sort_key, threads, reverse)))
        return;

    std::vector<SortItem> items;
    try {
        items.reserve(num_entries);
    } catch (const std::bad_alloc &) {
        return; // no room for the keys: the list keeps its order
    }
    for (Uint i = 0; i < num_entries; ++i)
        items.push_back(makeItem(list[i], sort_key));

    // stable_sort may fall back to an in-place merge when it gets no buffer;
    // the order is the same either way.
    if (sort_order == SORTORDER_FORWARD)
        std::stable_sort(items.begin(), items.end(), forward);
    else
        std::stable_sort(items.begin(), items.end(), reverse);

    for (Uint i = 0; i < num_entries; ++i)
        list[i] = items[i].visitor;
}
