// Ordering of visitor arrays: the documented cases, and agreement with the
// reference order (repeated full passes of adjacent exchanges) on a larger
// random store.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sitetool.h"
#include "sort.h"
#include "tstamp.h"
#include "wt_test.h"

using wt_test::stamp;

namespace {

struct Visit {
    const char *site;
    TimeStamp when;
};

// A fresh store holding the visits, and all its visitors in list order.
std::vector<VisitorEntryBlock *> storeOf(const std::vector<Visit> &visits) {
    initSiteDatabase();
    for (const Visit &v : visits)
        EXPECT_EQ(addSiteToSiteDatabase(v.site, v.when), 0);
    VisitorEntryBlock **list = nullptr;
    Int n = getCompList(list);
    std::vector<VisitorEntryBlock *> out;
    if (n > 0) {
        out.assign(list, list + n);
        delete[] list;
    }
    return out;
}

std::string namesOf(const std::vector<VisitorEntryBlock *> &list) {
    std::string out;
    for (const VisitorEntryBlock *v : list)
        out.append(out.empty() ? "" : " ").append(v->site_id);
    return out;
}

std::string sorted(std::vector<VisitorEntryBlock *> list, SortKey key, SortOrder order,
                   unsigned threads = 1) {
    sortVisitorList(list.data(), static_cast<Uint>(list.size()), key, order, threads);
    return namesOf(list);
}

TEST(SortVisitorList, DocumentedCases) {
    const TimeStamp day = stamp(2026, 5, 1, 12);
    const std::vector<Visit> names = {{"beta", day}, {"Alpha", day}, {"alpha", day}};
    // Totals 3, 7, 3 for A, B, C.
    std::vector<Visit> totals;
    for (int i = 0; i < 3; ++i)
        totals.push_back({"A", stamp(2026, 5, 1 + i, 12)});
    for (int i = 0; i < 7; ++i)
        totals.push_back({"B", stamp(2026, 5, 1, 8, i)});
    for (int i = 0; i < 3; ++i)
        totals.push_back({"C", stamp(2026, 5, 9, 12)});
    // Latest visits on the same day at 10:00:00 and 09:00:00; "old" a day earlier.
    const std::vector<Visit> dates = {{"ten", stamp(2026, 5, 2, 10)},
                                      {"nine", stamp(2026, 5, 2, 9)},
                                      {"old", stamp(2026, 5, 1, 23)}};

    struct Row {
        const char *name;
        const std::vector<Visit> &visits;
        SortKey key;
        SortOrder order;
        const char *expected;
    };
    const Row rows[] = {
        {"names forward: capitals first", names, SORTKEY_ALPHANUMERIC, SORTORDER_FORWARD,
         "Alpha alpha beta"},
        {"names reverse", names, SORTKEY_ALPHANUMERIC, SORTORDER_REVERSE, "beta alpha Alpha"},
        {"visits reverse: equal totals keep their order", totals, SORTKEY_VISITS, SORTORDER_REVERSE,
         "B A C"},
        {"visits forward", totals, SORTKEY_VISITS, SORTORDER_FORWARD, "A C B"},
        {"date forward: time of day counts", dates, SORTKEY_DATE, SORTORDER_FORWARD,
         "old nine ten"},
        {"date reverse", dates, SORTKEY_DATE, SORTORDER_REVERSE, "ten nine old"},
        {"no key keeps the list order", names, SORTKEY_NONE, SORTORDER_REVERSE, "beta Alpha alpha"},
        {"key out of range", names, static_cast<SortKey>(9), SORTORDER_FORWARD, "beta Alpha alpha"},
        {"order out of range", names, SORTKEY_ALPHANUMERIC, static_cast<SortOrder>(2),
         "beta Alpha alpha"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sorted(storeOf(row.visits), row.key, row.order), row.expected);
    }
}

TEST(SortVisitorList, PrefixSortsFirstAndBytesAreUnsigned) {
    const TimeStamp day = stamp(2026, 5, 1, 12);
    auto list = storeOf({{"ab", day}, {"\xe9t\xe9", day}, {"a", day}, {"abc", day}, {"Z", day}});
    EXPECT_EQ(sorted(list, SORTKEY_ALPHANUMERIC, SORTORDER_FORWARD), "Z a ab abc \xe9t\xe9");
    // Names that agree in their first eight bytes and more.
    list = storeOf(
        {{"host1234.b", day}, {"host1234", day}, {"host1234.a\xff", day}, {"host1234.a", day}});
    EXPECT_EQ(sorted(list, SORTKEY_ALPHANUMERIC, SORTORDER_FORWARD),
              "host1234 host1234.a host1234.a\xff host1234.b");
}

TEST(SortVisitorList, FewerThanTwoEntriesAreNotTouched) {
    sortVisitorList(nullptr, 0, SORTKEY_ALPHANUMERIC, SORTORDER_FORWARD);
    auto list = storeOf({{"only", stamp(2026, 5, 1, 12)}});
    EXPECT_EQ(sorted(list, SORTKEY_VISITS, SORTORDER_REVERSE), "only");
}

// The order as it is defined: full passes over the array, exchanging two
// neighbours when the first one's key is larger (forward) or smaller
// (reverse), until a pass exchanges nothing. Keys are taken from the
// visitors' day lists directly, independent of the statistics module.
int referenceCompare(const VisitorEntryBlock *a, const VisitorEntryBlock *b, SortKey key) {
    auto totalOf = [](const VisitorEntryBlock *v) {
        unsigned t = 0;
        for (const TimeStampBlock *n = v->time_list; n; n = n->next)
            t += n->access_count;
        return t;
    };
    auto latestOf = [](const VisitorEntryBlock *v) {
        // access_time of the node with the latest date
        TimeStamp best = stamp(1990, 1, 1, 0);
        for (const TimeStampBlock *n = v->time_list; n; n = n->next)
            if (compareDates(n->access_time, best) > 0)
                best = n->access_time;
        return best;
    };
    switch (key) {
    case SORTKEY_ALPHANUMERIC: {
        int c = std::strcmp(a->site_id, b->site_id);
        return (c > 0) - (c < 0);
    }
    case SORTKEY_DATE:
        return compareTimeStamps(latestOf(a), latestOf(b));
    case SORTKEY_VISITS:
        return (totalOf(a) > totalOf(b)) - (totalOf(a) < totalOf(b));
    default:
        return 0;
    }
}

std::string bubbleSorted(std::vector<VisitorEntryBlock *> list, SortKey key, SortOrder order) {
    bool exchanged = true;
    while (exchanged && list.size() >= 2) {
        exchanged = false;
        for (std::size_t i = 0; i + 1 < list.size(); ++i) {
            int c = referenceCompare(list[i], list[i + 1], key);
            if ((c < 0 && order == SORTORDER_REVERSE) || (c > 0 && order == SORTORDER_FORWARD)) {
                std::swap(list[i], list[i + 1]);
                exchanged = true;
            }
        }
    }
    return namesOf(list);
}

TEST(SortVisitorList, MatchesRepeatedAdjacentExchanges) {
    // Few distinct names, totals and days, so that many keys tie; visits on a
    // visitor's days arrive out of date order, so the latest day is not
    // always the last node.
    std::mt19937 rng(20261231);
    std::vector<Visit> visits;
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i)
        names.push_back(std::string(1, "aAbB"[rng() % 4]) + (rng() % 2 ? "-common-prefix-" : "") +
                        std::to_string(rng() % 40));
    for (int i = 0; i < 1500; ++i) {
        const std::string &name = names[rng() % names.size()];
        visits.push_back({name.c_str(), stamp(2026, 3, 1 + static_cast<int>(rng() % 5),
                                              static_cast<int>(rng() % 3) + 10, 0, 0)});
    }
    auto list = storeOf(visits);
    ASSERT_GT(list.size(), 50u);
    // On threads too: slices sorted apart and merged give the same order.
    for (SortKey key : {SORTKEY_ALPHANUMERIC, SORTKEY_DATE, SORTKEY_NONE, SORTKEY_VISITS})
        for (SortOrder order : {SORTORDER_FORWARD, SORTORDER_REVERSE}) {
            SCOPED_TRACE(testing::Message() << "key " << key << " order " << order);
            const std::string expected = bubbleSorted(list, key, order);
            for (unsigned threads : {1u, 2u, 3u, 8u})
                EXPECT_EQ(sorted(list, key, order, threads), expected) << threads << " threads";
        }
}

} // namespace
