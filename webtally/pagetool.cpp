// Day counters and the page list.
//
// page_list holds up to 16 tracked pages, occupied from slot 0 upward; every
// scan stops at the first free slot. The database loader may hand a slot a
// new time_list, so the remembered tail of each slot's list is checked
// against the list's head before it is used.
#include "pagetool.h"

#include <cstring>

#include "tstamp.h"

// Visits are tallied by day in linked lists, one list for each tracked page. addPageVisits finds
// the slot by exact id, makes sure the remembered tail fits the list, and hands both to
// countDayVisits, which adds to the day's node or appends a new one. countDayVisits works on
// whatever list, tail and pool it is given, so it is not tied to page_list. The number of days in
// a slot is not kept up during counting; countPageDays works it out afterwards.
PageEntryBlock page_list[PAGE_LIST_SIZE];

namespace {

BlockPool<TimeStampBlock> page_day_nodes; // owns the nodes of the page lists

constexpr Ushort MAX_DAY_COUNT = 65535; // access_count is 16 bits in the file

DayListTail page_tails[PAGE_LIST_SIZE];
const TimeStampBlock *page_tail_heads[PAGE_LIST_SIZE]; // time_list each page_tails entry describes

void countOnNode(TimeStampBlock &node, const TimeStamp &timestamp, Uint count) {
    // Visits may arrive out of order within a day; the node keeps the latest time.
    if (compareTimeStamps(timestamp, node.access_time) > 0)
        node.access_time = timestamp;
    // Summed in the wider type so the cap is seen before narrowing: 65530 + 10 gives 65540, stored
    // as 65535 rather than wrapping to 4.
    Uint sum = node.access_count + count;
    node.access_count = static_cast<Ushort>(sum < MAX_DAY_COUNT ? sum : MAX_DAY_COUNT);
}

// dest must hold TEXT_SIZE bytes; longer text is cut to TEXT_SIZE - 1 and still terminated.
void copyText(Char *dest, const Char *src) {
    std::size_t n = strnlen(src, TEXT_SIZE - 1);
    std::memcpy(dest, src, n);
    dest[n] = 0;
}

Int findPage(const Char *page) {
    for (Int i = 0; i < PAGE_LIST_SIZE; ++i)
        if (page_list[i].page_id[0] != 0 && std::strcmp(page_list[i].page_id, page) == 0)
            return i;
    return -1;
}

} // namespace

void findDayListTail(TimeStampBlock *head, DayListTail &tail) {
    tail = DayListTail{};
    for (TimeStampBlock *node = head; node != nullptr; node = node->next) {
        // Equal neighbours also clear the flag, so ascending means that no date repeats.
        if (tail.last != nullptr && compareDates(node->access_time, tail.last->access_time) <= 0)
            tail.ascending = false;
        tail.last = node;
    }
}

Int countDayVisit(TimeStampBlock *&head, DayListTail &tail, const TimeStamp &timestamp,
                  BlockPool<TimeStampBlock> &pool) {
    return countDayVisits(head, tail, timestamp, 1, pool);
}

// Returns 0, or -1 when the pool gives no node, with list and tail then unchanged.
Int countDayVisits(TimeStampBlock *&head, DayListTail &tail, const TimeStamp &timestamp, Uint count,
                   BlockPool<TimeStampBlock> &pool) {
    if (tail.last != nullptr) {
        Int order = compareDates(timestamp, tail.last->access_time);
        if (order == 0) {
            countOnNode(*tail.last, timestamp, count);
            return 0;
        }
        // In an ascending list no node can hold a date later than the last one.
        if (order < 0 || !tail.ascending) {
            for (TimeStampBlock *node = head; node != nullptr; node = node->next) {
                if (compareDates(node->access_time, timestamp) == 0) {
                    countOnNode(*node, timestamp, count);
                    return 0;
                }
            }
        }
    }
    TimeStampBlock *node = pool.take();
    if (node == nullptr)
        return -1;
    *node = TimeStampBlock{nullptr, timestamp, 0};
    countOnNode(*node, timestamp, count);
    if (tail.last == nullptr) {
        head = node;
    } else {
        // Compared before the tail moves. Appending day 5 to 3, 7 gives 3, 7, 5; were the flag
        // left set, a visit on day 7 would look newer than the tail and get a second node.
        if (compareDates(timestamp, tail.last->access_time) < 0)
            tail.ascending = false;
        tail.last->next = node;
    }
    tail.last = node;
    return 0;
}

bool repeatsLastDate(const TimeStampBlock *head) {
    const TimeStampBlock *last = head;
    while (last != nullptr && last->next != nullptr)
        last = last->next;
    for (const TimeStampBlock *node = head; node != last; node = node->next)
        if (compareDates(node->access_time, last->access_time) == 0)
            return true;
    return false;
}

// A repeated last date makes the result depend on order. With days 5, 6, 5, a visit on 5 goes to
// the last node, but once day 7 is appended the scan gives it to the first.
bool pageDaysTakeVisitsInAnyOrder() {
    for (const PageEntryBlock &slot : page_list)
        if (repeatsLastDate(slot.time_list))
            return false;
    return true;
}

BlockPool<TimeStampBlock> &pageDayNodes() { return page_day_nodes; }

// The remembered tail is not touched here; addPageVisits sees the changed head and rebuilds it.
void setPageDays(const Char *page, TimeStampBlock *days) {
    for (PageEntryBlock &slot : page_list) {
        if (slot.page_id[0] != 0 && std::strcmp(slot.page_id, page) == 0) {
            slot.time_list = days;
            return;
        }
    }
}

void countPageDays() {
    for (PageEntryBlock &slot : page_list) {
        if (slot.page_id[0] == 0)
            continue;
        slot.time_entries = 0;
        for (const TimeStampBlock *node = slot.time_list; node != nullptr; node = node->next)
            ++slot.time_entries;
    }
}

void initPageList() {
    for (Int i = 0; i < PAGE_LIST_SIZE; ++i) {
        page_list[i] = PageEntryBlock{};
        page_tails[i] = DayListTail{};
        page_tail_heads[i] = nullptr;
    }
    // Replaced last, when no slot or tail points at the old nodes any more.
    page_day_nodes = {};
}

void addPageToPageList(const Char *page, const Char *label) {
    for (PageEntryBlock &slot : page_list) {
        if (slot.page_id[0] != 0)
            continue;
        copyText(slot.page_id, page);
        copyText(slot.page_label, label);
        slot.time_entries = 0;
        slot.time_list = nullptr;
        return;
    }
}

// Matches a tracked id anywhere inside page, and the lowest slot wins: with "/a" before "/a/b",
// "/a/b/c" gives the slot of "/a".
Int searchPageList(const Char *page) {
    for (Int i = 0; i < PAGE_LIST_SIZE && page_list[i].page_id[0] != 0; ++i)
        if (std::strstr(page, page_list[i].page_id) != nullptr)
            return i;
    return -1;
}

void updatePageInPageList(const Char *page, const TimeStamp &timestamp) {
    addPageVisits(page, timestamp, 1);
}

void addPageVisits(const Char *page, const TimeStamp &timestamp, Uint count) {
    Int i = findPage(page);
    if (i < 0)
        return;
    PageEntryBlock &slot = page_list[i];
    const TimeStampBlock *last = page_tails[i].last;
    // The tail is rebuilt when the list has a new head, has nodes but no known tail, or continues
    // past the remembered node.
    if (page_tail_heads[i] != slot.time_list || (slot.time_list != nullptr && last == nullptr) ||
        (last != nullptr && last->next != nullptr))
        findDayListTail(slot.time_list, page_tails[i]);
    // Memory exhausted: the page visit goes uncounted; the run goes on.
    (void)countDayVisits(slot.time_list, page_tails[i], timestamp, count, page_day_nodes);
    // The first visit to an empty list sets its head, so it is noted after counting; otherwise the
    // next call would walk the list again.
    page_tail_heads[i] = slot.time_list;
}

void getPageStatistics(const Char *page, const TimeStamp &timestamp, Uint &current, Uint &total) {
    current = total = 0;
    Int i = findPage(page);
    if (i < 0)
        return;
    for (const TimeStampBlock *node = page_list[i].time_list; node != nullptr; node = node->next) {
        total += node->access_count;
        if (compareDates(node->access_time, timestamp) == 0)
            current = node->access_count;
    }
}
