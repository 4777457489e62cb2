// A save after a load copies the records of the visitors that did not
// change from the loaded file. The file must be byte for byte the one a
// full format of the same store gives, also when the loaded file holds
// records a save would not write that way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "dbfile.h"
#include "ldparms.h"
#include "logtools.h"
#include "pagetool.h"
#include "sitetool.h"
#include "store_fixture.h"
#include "wt_test.h"

using wt_test::readFile;
using wt_test::stamp;
using wt_test::TempDir;
using wt_test::writeFile;

namespace {

// A store of 300 visitors with a few days each.
std::string baseStore(const TempDir &dir) {
    wt_test::freshStore(dir);
    for (int i = 0; i < 300; ++i)
        for (int d = 1; d <= 1 + i % 4; ++d)
            EXPECT_EQ(addSiteToSiteDatabase(("site" + std::to_string(i)).c_str(),
                                            stamp(2026, 3, d, i % 24)),
                      0);
    EXPECT_EQ(saveSiteDatabase(), 0);
    return readFile(dir.file("webtally.db"));
}

// Gives the database file another modification time, so that a save no
// longer takes it for the file it loaded and formats every record.
void touch(const TempDir &dir) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("webtally.db").c_str(), times, 0), 0);
}

// Loads start, counts the visits, saves, once copying from the loaded file
// and once formatting it all; both files must be the same.
void expectSameAsFullFormat(const TempDir &dir, const std::string &start,
                            const std::vector<std::pair<std::string, TimeStamp>> &visits) {
    std::string copied, formatted;
    for (bool copying : {true, false}) {
        writeFile(dir.file("webtally.db"), start);
        wt_test::freshStore(dir);
        ASSERT_EQ(loadSiteDatabase(), 0);
        for (const auto &[site, when] : visits)
            ASSERT_EQ(addSiteToSiteDatabase(site.c_str(), when), 0);
        updatePageInPageList("/p.html", stamp(2026, 3, 9));
        if (!copying)
            touch(dir);
        ASSERT_EQ(saveSiteDatabase(), 0);
        (copying ? copied : formatted) = readFile(dir.file("webtally.db"));
    }
    EXPECT_TRUE(copied == formatted);
    EXPECT_GT(copied.size(), start.size() / 2);
}

TEST(RangedSave, GivesTheBytesOfAFullFormat) {
    TempDir dir;
    std::string start = baseStore(dir);
    using Visits = std::vector<std::pair<std::string, TimeStamp>>;
    // clang-format off
    const Visits cases[] = {
        {},                                                          // no visitor changed
        {{"site0", stamp(2026, 3, 9)}},                              // the first visitor
        {{"site299", stamp(2026, 3, 4, 23)}},                        // the last, on its last day
        {{"site7", stamp(2026, 3, 9)}, {"site8", stamp(2026, 3, 9)}, // neighbours, a new one,
         {"new", stamp(2026, 3, 9)}, {"site100", stamp(2026, 3, 1)}}, // an earlier day
    };
    // clang-format on
    for (const Visits &visits : cases)
        expectSameAsFullFormat(dir, start, visits);
}

// Records a save writes otherwise: link fields and a reserved field that
// are not zero, bytes after a name's NUL, a name of 80 bytes without one, a
// day count of 0, and bytes after the last visitor.
TEST(RangedSave, RewritesWhatAFullFormatWouldWriteOtherwise) {
    TempDir dir;
    std::string start = baseStore(dir);
    std::size_t first = start.find("site0");
    ASSERT_NE(first, std::string::npos);
    std::size_t visitor = first - 4; // the record starts with its link field
    auto recordOf = [&](const char *name) { return start.find(name) - 4; };
    start[visitor] = 1;                                              // link field
    start[recordOf("site10") + 4 + 20] = 'x';                        // after the name's NUL
    start[recordOf("site20") + 88] = 2;                              // reserved field
    start[recordOf("site30") + 92] = 3;                              // a day's link field
    start.replace(recordOf("site40") + 4, 80, std::string(80, 'n')); // no NUL
    std::string zero_days = start;
    start += "trailing bytes";
    expectSameAsFullFormat(dir, start, {{"site5", stamp(2026, 3, 9)}});
    expectSameAsFullFormat(dir, start, {});
    // A day count of 0 is read as one day.
    std::size_t at = recordOf("site50") + 84;
    ASSERT_EQ(zero_days[at], 3); // site50 has 3 days
    zero_days[at] = 0;
    zero_days.erase(recordOf("site50") + 92 + 18, 2 * 18);
    expectSameAsFullFormat(dir, zero_days, {});
}

TEST(RangedSave, LeavesAnUnchangedFileAlone) {
    TempDir dir;
    std::string start = baseStore(dir);
    wt_test::freshStore(dir);
    ASSERT_EQ(loadSiteDatabase(), 0);
    struct stat before, after;
    ASSERT_EQ(stat(dir.file("webtally.db").c_str(), &before), 0);
    ASSERT_EQ(saveSiteDatabase(), 0);
    ASSERT_EQ(stat(dir.file("webtally.db").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_TRUE(readFile(dir.file("webtally.db")) == start);
}

} // namespace
