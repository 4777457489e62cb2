// The visitor list and its statistics.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sitetool.h"
#include "wt_test.h"

using wt_test::show;
using wt_test::stamp;

namespace {

// Takes over the array and deletes it, so callers must not touch it afterwards. The visitors it
// points to stay with the store.
std::vector<std::string> names(VisitorEntryBlock **array, Int count) {
    std::vector<std::string> result;
    for (Int i = 0; i < count; ++i)
        result.emplace_back(array[i]->site_id);
    delete[] array;
    return result;
}

// Follows the next links from the head, so the result shows the order in which the store keeps its
// visitors.
std::vector<std::string> listOrder() {
    std::vector<std::string> result;
    for (const VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next)
        result.emplace_back(v->site_id);
    return result;
}

// Compares the exact bytes of the name and gives nullptr when no visitor has it.
const VisitorEntryBlock *findVisitor(const std::string &site) {
    for (const VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next)
        if (site == v->site_id)
            return v;
    return nullptr;
}

using Names = std::vector<std::string>;

TEST(Visitors, FirstCountedOrderAndExactNames) {
    initSiteDatabase();
    EXPECT_EQ(show(site_db.last_access), "1990-01-01 00:00:00");
    // Five visits but three names: case matters, so "B.org" is a visitor apart from "b.org", and
    // the repeats add to the total without moving anyone in the list.
    for (const char *site : {"b.org", "a.org", "B.org", "b.org", "a.org"})
        ASSERT_EQ(addSiteToSiteDatabase(site, stamp(1997, 5, 1)), 0);
    EXPECT_EQ(listOrder(), (Names{"b.org", "a.org", "B.org"}));
    Uint unique = 0, total = 0;
    getOverallSiteStatistics(unique, total);
    EXPECT_EQ(unique, 3u);
    EXPECT_EQ(total, 5u);
}

TEST(Visitors, NamesAreCutTo79Bytes) {
    initSiteDatabase();
    std::string long_name(100, 'h');
    ASSERT_EQ(addSiteToSiteDatabase(long_name.c_str(), stamp(1997, 5, 1)), 0);
    // Differs from the first name only after byte 79, so once cut it must find the same visitor
    // instead of adding one.
    ASSERT_EQ(
        addSiteToSiteDatabase((std::string(79, 'h') + "different tail").c_str(), stamp(1997, 5, 2)),
        0);
    EXPECT_EQ(listOrder(), (Names{std::string(79, 'h')}));
    // The second visit falls on another day, so it gets its own node and does not raise the count
    // of the first.
    EXPECT_EQ(site_visitors->time_list->next->access_count, 1);
}

TEST(Visitors, FiguresOfOneVisitor) {
    initSiteDatabase();
    // Three days with 2, 1 and 4 visits.
    const struct { int day, hour, visits; } days[] = {{3, 10, 2}, {4, 9, 1}, {2, 23, 4}};
    // Days arrive as 3, 4, 2 and the hours within a day run backwards, 23, 22, 21, 20 for day 2.
    // Neither the order of the nodes nor the last visit counted may decide the first and last
    // times.
    for (const auto &d : days)
        for (int i = 0; i < d.visits; ++i)
            ASSERT_EQ(addSiteToSiteDatabase("x.net", stamp(1997, 5, d.day, d.hour - i)), 0);
    Uint unique = 0, total = 0, daily = 99;
    TimeStamp first{}, last{};
    TimeStamp day4 = stamp(1997, 5, 4, 18);
    // For a single visitor, unique is the number of days, here 3, and total is 2 + 1 + 4 = 7. The
    // daily figure goes by the date alone: 18:00 on day 4 still finds the one visit at 09:00.
    getSiteStatistics(site_visitors, &day4, unique, total, first, last, &daily);
    EXPECT_EQ(unique, 3u);
    EXPECT_EQ(total, 7u);
    EXPECT_EQ(daily, 1u);
    EXPECT_EQ(show(first), "1997-05-02 23:00:00"); // the latest time of the earliest day
    EXPECT_EQ(show(last), "1997-05-04 09:00:00");
    TimeStamp no_visits = stamp(1997, 6, 1);
    getSiteStatistics(site_visitors, &no_visits, unique, total, first, last, &daily);
    EXPECT_EQ(daily, 0u);
    // A marker value that no visit count here would produce, to show that the call leaves it
    // alone.
    daily = 42;
    getSiteStatistics(site_visitors, nullptr, unique, total, first, last, &daily);
    EXPECT_EQ(daily, 42u); // written only with a time stamp

    initSiteDatabase();
    ASSERT_EQ(addSiteToSiteDatabase("one.day", stamp(1997, 5, 1, 8)), 0);
    // Without a time stamp the daily pointer may be null as well. With a single day, first and
    // last are the same time.
    getSiteStatistics(site_visitors, nullptr, unique, total, first, last, nullptr);
    EXPECT_EQ(show(first), "1997-05-01 08:00:00");
    EXPECT_EQ(show(last), "1997-05-01 08:00:00");
}

TEST(Visitors, EarliestVisitorComparesWholeStamps) {
    initSiteDatabase();
    // An empty store has no earliest visitor, so callers have to expect nullptr.
    EXPECT_EQ(getFirstSiteStatistics(), nullptr);
    ASSERT_EQ(addSiteToSiteDatabase("A", stamp(1997, 5, 2, 10)), 0);
    ASSERT_EQ(addSiteToSiteDatabase("A", stamp(1997, 5, 3, 1)), 0);
    ASSERT_EQ(addSiteToSiteDatabase("B", stamp(1997, 5, 1, 23)), 0);
    EXPECT_STREQ(getFirstSiteStatistics()->site_id, "B");

    initSiteDatabase();
    ASSERT_EQ(addSiteToSiteDatabase("A", stamp(1997, 5, 1, 8)), 0);
    ASSERT_EQ(addSiteToSiteDatabase("B", stamp(1997, 5, 1, 12)), 0);
    ASSERT_EQ(addSiteToSiteDatabase("A", stamp(1997, 5, 1, 20)), 0); // A's node now holds 20:00
    // B's 12:00 beats the 20:00 left in A's node. Comparing dates alone would make this a tie and
    // give A.
    EXPECT_STREQ(getFirstSiteStatistics()->site_id, "B");

    initSiteDatabase();
    ASSERT_EQ(addSiteToSiteDatabase("A", stamp(1997, 5, 1, 8)), 0);
    ASSERT_EQ(addSiteToSiteDatabase("B", stamp(1997, 5, 1, 8)), 0);
    EXPECT_STREQ(getFirstSiteStatistics()->site_id, "A"); // a tie goes to the earlier in the list
}

TEST(Visitors, DailyAndComprehensiveLists) {
    initSiteDatabase();
    VisitorEntryBlock **array = nullptr;
    EXPECT_EQ(getDailyList(stamp(1997, 5, 1), array), 0);
    EXPECT_EQ(getCompList(array), 0);
    // An empty result leaves the pointer as it was, so there is no array to delete.
    EXPECT_EQ(array, nullptr);

    ASSERT_EQ(addSiteToSiteDatabase("old", stamp(1997, 4, 30)), 0);
    ASSERT_EQ(addSiteToSiteDatabase("two", stamp(1997, 5, 1, 9)), 0);
    ASSERT_EQ(addSiteToSiteDatabase("one", stamp(1997, 5, 1, 8)), 0);
    ASSERT_EQ(addSiteToSiteDatabase("two", stamp(1997, 5, 1, 10)), 0);
    // Later than every visit of the day, to show that the list is chosen by date and not by time.
    TimeStamp today = stamp(1997, 5, 1, 23, 59, 59);
    Int n = getDailyList(today, array);
    ASSERT_EQ(n, 2);
    // List order, not time order: "two" was counted first, although "one" came at the earlier
    // hour.
    EXPECT_EQ(names(array, n), (Names{"two", "one"}));
    n = getCompList(array);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(names(array, n), (Names{"old", "two", "one"}));
    // names() has deleted the array, so the pointer is cleared before the next check that it stays
    // untouched.
    array = nullptr;
    EXPECT_EQ(getDailyList(stamp(1997, 5, 2), array), 0);
    EXPECT_EQ(array, nullptr);

    Uint unique = 0, total = 0;
    // "two" came twice and "one" once, which gives 2 visitors and 3 visits. "old" belongs to the
    // day before and is left out.
    getDailySiteStatistics(today, unique, total);
    EXPECT_EQ(unique, 2u);
    EXPECT_EQ(total, 3u);
    getDailySiteStatistics(stamp(1997, 5, 2), unique, total);
    EXPECT_EQ(unique, 0u);
    EXPECT_EQ(total, 0u);
}

// The summary figures are 32-bit: a busy site passes 65,535 visits.
TEST(Visitors, FiguresGoPast65535) {
    initSiteDatabase();
    // Each name gets 15,000 visits a day and 45,000 in all, so only the sum over both passes
    // 65,535.
    for (int day = 1; day <= 3; ++day)
        for (int i = 0; i < 30000; ++i)
            ASSERT_EQ(addSiteToSiteDatabase(i % 2 ? "odd" : "even", stamp(1997, 5, day)), 0);
    Uint unique = 0, total = 0;
    getOverallSiteStatistics(unique, total);
    EXPECT_EQ(unique, 2u);
    EXPECT_EQ(total, 90000u);
}

TEST(Visitors, ManyVisitorsAndLaidOutListsKeepTheirCounts) {
    initSiteDatabase();
    // Interleaved days and visitors, as a log mixes them.
    for (int day = 1; day <= 20; ++day)
        for (int v = 0; v < 5000; ++v)
            if ((v + day) % 3 != 0) {
                ASSERT_EQ(addSiteToSiteDatabase(("host" + std::to_string(v)).c_str(),
                                                stamp(1997, 5, day, v % 24)),
                          0);
            }
    // The visits counted after this call must still reach the visitors already there. If the
    // lookup lost them, the second loop would add new ones and the count of 5000 would not hold.
    compactSiteDatabase();
    for (int v = 0; v < 5000; ++v)
        ASSERT_EQ(
            addSiteToSiteDatabase(("host" + std::to_string(v)).c_str(), stamp(1997, 5, 20, 23)), 0);

    Uint unique = 0, total = 0;
    getOverallSiteStatistics(unique, total);
    EXPECT_EQ(unique, 5000u);
    EXPECT_EQ(listOrder().front(), "host0"); // first counted on day 1 (host2 is not)
    const VisitorEntryBlock *v7 = findVisitor("host7");
    ASSERT_NE(v7, nullptr);
    TimeStamp day20 = stamp(1997, 5, 20);
    Uint days = 0, visits = 0, daily = 0;
    TimeStamp first{}, last{};
    getSiteStatistics(v7, &day20, days, visits, first, last, &daily);
    // host7 misses the days with (7 + day) % 3 == 0: 2, 5, 8, 11, 14, 17, 20.
    EXPECT_EQ(days, 14u);
    // Thirteen visits come from the first loop. Day 20 is one of the days it skips, so the visit
    // after compaction adds the fourteenth.
    EXPECT_EQ(visits, 14u);
    EXPECT_EQ(daily, 1u);
    EXPECT_EQ(show(last), "1997-05-20 23:00:00");
}

} // namespace
