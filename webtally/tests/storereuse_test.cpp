// A store loaded from its file and counted into, and a save that finds the
// file already holding its bytes: the paths a run over an unchanged or a
// barely changed log takes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dbfile.h"
#include "ldparms.h"
#include "logtools.h"
#include "pagetool.h"
#include "sitetool.h"
#include "wt_test.h"

using wt_test::readFile;
using wt_test::stamp;
using wt_test::TempDir;
using wt_test::writeFile;

namespace {

// Lowest byte first, whatever the byte order of the machine: 1 becomes 01 00 00 00.
std::string u32(Uint v) {
    std::string b;
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<char>(v >> (8 * i)));
    return b;
}

std::string u16(Ushort v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// Pads with NUL bytes to a fixed width. The text must not be longer than size, or the subtraction
// wraps around to a huge count.
std::string field(const std::string &text, std::size_t size) {
    return text + std::string(size - text.size(), '\0');
}

// Always 18 bytes: 4 for the leading zero, 12 for the six parts of the time and 2 for the count.
std::string dayRecord(const TimeStamp &t, Ushort count) {
    return u32(0) + u16(t.year) + u16(t.month) + u16(t.day) + u16(t.hour) + u16(t.minute) +
           u16(t.second) + u16(count);
}

// A header with no logs and no pages, then one visitor record of one day
// for each of names.
std::string visitorsFile(const std::vector<std::pair<std::string, TimeStamp>> &visitors) {
    // The header takes 56 bytes, 32 + 12 + 3 * 4, and its last number must equal the number of
    // records that follow.
    std::string bytes = field("2.1.0", 32) + std::string(12, '\0') + u32(0) + u32(0) +
                        u32(static_cast<Uint>(visitors.size()));
    // The 1 after the name announces a single day record. With it, a visitor takes 4 + 80 + 4 + 4
    // + 18 = 110 bytes.
    for (const auto &[name, day] : visitors)
        bytes += u32(0) + field(name, 80) + u32(1) + u32(0) + dayRecord(day, 1);
    return bytes;
}

// Counts days, not visits: a node stands for one day however high its access_count is.
Uint dayCount(const VisitorEntryBlock *v) {
    Uint n = 0;
    for (const TimeStampBlock *node = v->time_list; node != nullptr; node = node->next)
        ++n;
    return n;
}

class StoreReuse : public ::testing::Test {
  protected:
    // The visitors, logs and pages are global and outlive a test, so each test empties them and
    // points the store at its own directory.
    void SetUp() override {
        wt_test::setText(settings_store.work_dir, dir_.path());
        initSiteDatabase();
        initLogList();
        initPageList();
    }
    std::string db() const { return dir_.file("webtally.db"); }

    TempDir dir_;
};

TEST_F(StoreReuse, CountsAfterLoadFindTheLoadedVisitors) {
    writeFile(db(), visitorsFile({{"a.example", stamp(2026, 3, 1, 9)},
                                  {"dup.example", stamp(2026, 3, 1, 10)},
                                  {"dup.example", stamp(2026, 3, 2, 10)},
                                  {"b.example", stamp(2026, 3, 2, 11)}}));
    // Loading keeps both records of the repeated name, in file order, and does not merge them.
    ASSERT_EQ(loadSiteDatabase(), 0);
    // A known visitor gets the day, not a second record; a name the
    // (damaged) file holds twice is counted at its first visitor.
    ASSERT_EQ(addSiteToSiteDatabase("b.example", stamp(2026, 3, 3, 8)), 0);
    ASSERT_EQ(addSiteToSiteDatabase("dup.example", stamp(2026, 3, 3, 8)), 0);
    ASSERT_EQ(addSiteToSiteDatabase("new.example", stamp(2026, 3, 3, 9)), 0);

    std::vector<std::pair<std::string, Uint>> seen;
    for (const VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next)
        seen.emplace_back(v->site_id, dayCount(v));
    // The first "dup.example" and "b.example" each grow from one day to two. The second
    // "dup.example" keeps its one day, and the new name goes to the end.
    const std::vector<std::pair<std::string, Uint>> expected = {{"a.example", 1},
                                                                {"dup.example", 2},
                                                                {"dup.example", 1},
                                                                {"b.example", 2},
                                                                {"new.example", 1}};
    EXPECT_EQ(seen, expected);
}

TEST_F(StoreReuse, SaveReplacesAFileThatDiffersAnywhere) {
    ASSERT_EQ(addSiteToSiteDatabase("pc.example", stamp(2026, 3, 1, 9)), 0);
    ASSERT_EQ(addSiteToSiteDatabase("pc.example", stamp(2026, 3, 2, 9)), 0);
    ASSERT_EQ(saveSiteDatabase(), 0);
    // The bytes a save writes for this store. The store does not change below, so every later save
    // must produce them again.
    const std::string good = readFile(db());
    ASSERT_FALSE(good.empty());

    std::string last_byte_changed = good;
    // Flips one bit and keeps the length, so a check of the file size alone would miss the
    // difference.
    last_byte_changed.back() ^= 1;
    const std::pair<const char *, std::string> cases[] = {
        {"extra bytes after the records", good + "x"},
        {"cut one byte short", good.substr(0, good.size() - 1)},
        {"first byte changed", std::string("X").append(good, 1)},
        {"last byte changed", last_byte_changed},
        {"empty", ""},
    };
    for (const auto &[what, bytes] : cases) {
        // Each case overwrites the file first, so none depends on what the previous save left
        // there.
        writeFile(db(), bytes);
        ASSERT_EQ(saveSiteDatabase(), 0) << what;
        EXPECT_EQ(readFile(db()), good) << what;
    }
}

} // namespace
