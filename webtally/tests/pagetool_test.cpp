// Day-counter lists and the page list: counting per day, the search of a
// log line, and the page figures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pagetool.h"
#include "wt_test.h"

using wt_test::show;
using wt_test::stamp;

namespace {

// The list as "date time xcount" items, in list order.
std::vector<std::string> describe(const TimeStampBlock *node) {
    // A null pointer is an empty list and gives no items.
    std::vector<std::string> items;
    for (; node != nullptr; node = node->next)
        items.push_back(show(node->access_time) + " x" + std::to_string(node->access_count));
    return items;
}

using Items = std::vector<std::string>;

TEST(DayCounter, OneNodePerDateKeepingTheLatestTime) {
    BlockPool<TimeStampBlock> pool;
    TimeStampBlock *list = nullptr;
    // The list head and its tail belong together: both start empty and go into every call for the
    // same list.
    DayListTail tail;
    for (const TimeStamp &t : {stamp(1997, 5, 1, 10), stamp(1997, 5, 1, 9), stamp(1997, 5, 3, 12),
                               stamp(1997, 5, 1, 11), stamp(1997, 5, 3, 8)})
        ASSERT_EQ(countDayVisit(list, tail, t, pool), 0);
    // The visit at 9 raises the count but leaves the time at 10. The one at 11 finds the first
    // node again although 3 May has been added since, and moves its time forward.
    EXPECT_EQ(describe(list), (Items{"1997-05-01 11:00:00 x3", "1997-05-03 12:00:00 x2"}));
}

TEST(DayCounter, DatesOutOfOrderStillFindTheirNode) {
    BlockPool<TimeStampBlock> pool;
    TimeStampBlock *list = nullptr;
    DayListTail tail;
    for (int day : {5, 3, 9, 3, 5, 9, 1})
        ASSERT_EQ(countDayVisit(list, tail, stamp(1997, 5, day), pool), 0);
    // Nodes stand in the order in which their dates first came up, not in date order: 5, 3, 9, 1.
    EXPECT_EQ(describe(list), (Items{"1997-05-05 00:00:00 x2", "1997-05-03 00:00:00 x2",
                                     "1997-05-09 00:00:00 x2", "1997-05-01 00:00:00 x1"}));
}

TEST(DayCounter, CountStopsAt65535) {
    BlockPool<TimeStampBlock> pool;
    TimeStampBlock *list = nullptr;
    DayListTail tail;
    // Two visits more than the counter can show: the last two must neither wrap it to 0 nor start
    // a second node for the day.
    for (int i = 0; i < 65537; ++i)
        ASSERT_EQ(countDayVisit(list, tail, stamp(1997, 5, 1), pool), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->access_count, 65535);
    EXPECT_EQ(list->next, nullptr);
}

TEST(PageList, LowestSlotWhoseIdOccursWins) {
    initPageList();
    addPageToPageList("/a.html", "A");
    addPageToPageList("/x/a.html", "XA");
    // Both ids occur in this line, and slot 0 wins although the id in slot 1 matches more of it.
    // The order of adding pages therefore decides, as the swapped list below shows.
    EXPECT_EQ(searchPageList("GET /x/a.html HTTP/1.0"), 0);
    EXPECT_EQ(searchPageList("GET /b.html HTTP/1.0"), -1);

    initPageList();
    addPageToPageList("/x/a.html", "XA");
    addPageToPageList("/a.html", "A");
    EXPECT_EQ(searchPageList("GET /x/a.html HTTP/1.0"), 0);
    EXPECT_EQ(searchPageList("GET /a.html HTTP/1.0"), 1);
    EXPECT_EQ(searchPageList("get /A.HTML"), -1); // case-sensitive

    initPageList();
    EXPECT_EQ(searchPageList("/a.html"), -1);
}

TEST(PageList, SixteenPagesAtMost) {
    initPageList();
    for (int i = 0; i < 17; ++i)
        addPageToPageList(("/p" + std::to_string(i) + ".html").c_str(), "label");
    EXPECT_EQ(searchPageList("/p15.html"), 15);
    // The seventeenth page is dropped without a word. "/p1.html" does not match here, since in the
    // line a 6 follows the 1.
    EXPECT_EQ(searchPageList("/p16.html"), -1);
}

TEST(PageList, FiguresOfTodayAndAllDays) {
    initPageList();
    addPageToPageList("/a.html", "A");
    addPageToPageList("/never.html", "Never");
    addPageToPageList("/a.html", "Duplicate"); // lookups by id find the first
    updatePageInPageList("/a.html", stamp(1997, 5, 1, 10));
    updatePageInPageList("/a.html", stamp(1997, 5, 1, 9));
    updatePageInPageList("/a.html", stamp(1997, 5, 2, 9));
    updatePageInPageList("/unknown.html", stamp(1997, 5, 2, 9));

    // Start values that no result has, so that a 0 below must have been written by the call.
    Uint current = 99, total = 99;
    getPageStatistics("/a.html", stamp(1997, 5, 1, 23), current, total);
    EXPECT_EQ(current, 2u);
    // The total covers all days, also those after the date asked for: two visits on 1 May and one
    // on 2 May.
    EXPECT_EQ(total, 3u);
    getPageStatistics("/a.html", stamp(1997, 5, 7), current, total);
    EXPECT_EQ(current, 0u);
    EXPECT_EQ(total, 3u);
    getPageStatistics("/never.html", stamp(1997, 5, 1), current, total);
    EXPECT_EQ(current, 0u);
    EXPECT_EQ(total, 0u);
    getPageStatistics("/unknown.html", stamp(1997, 5, 2), current, total);
    EXPECT_EQ(total, 0u);
    // The duplicate in slot 2 can be added, but visits by its id all went to slot 0.
    EXPECT_EQ(page_list[2].time_list, nullptr);
}

TEST(PageList, TotalsGoPast65535) {
    initPageList();
    addPageToPageList("/a.html", "A");
    // Two days are needed because the count of a single day stops at 65535; the sum of both must
    // not be held to that limit.
    for (int day = 1; day <= 2; ++day)
        for (int i = 0; i < 40000; ++i)
            updatePageInPageList("/a.html", stamp(1997, 5, day));
    Uint current = 0, total = 0;
    getPageStatistics("/a.html", stamp(1997, 5, 2), current, total);
    EXPECT_EQ(current, 40000u);
    EXPECT_EQ(total, 80000u);
}

TEST(PageList, AListHandedInFromOutsideIsCountedOn) {
    initPageList();
    addPageToPageList("/a.html", "A");
    // Gives the slot a list of its own first, so that whatever it remembers about the end of that
    // list is out of date once another one is put in.
    updatePageInPageList("/a.html", stamp(1997, 5, 1));
    // As the database loader does: the slot gets a list of its own.
    static TimeStampBlock second{nullptr, stamp(1997, 4, 30), 4};
    // Static because page_list is global and still points to these nodes after the test has ended.
    static TimeStampBlock first{&second, stamp(1997, 4, 29), 1};
    page_list[0].time_list = &first;
    updatePageInPageList("/a.html", stamp(1997, 4, 30, 1));
    // The new list has no 1 May, so a node is added behind second with count 1; the visit counted
    // before the exchange went with the old list.
    updatePageInPageList("/a.html", stamp(1997, 5, 1));
    EXPECT_EQ(
        describe(page_list[0].time_list),
        (Items{"1997-04-29 00:00:00 x1", "1997-04-30 01:00:00 x5", "1997-05-01 00:00:00 x1"}));
}

} // namespace
