// A database is loaded on several threads once its visitor records are
// large enough. The store must end exactly as the serial load leaves it:
// the same list, days, tails and index, the same records copied by the
// next save, and the same code for a file that is cut short or damaged.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "dbfile.h"
#include "ldparms.h"
#include "logtools.h"
#include "pagetool.h"
#include "sitetool.h"
#include "store_fixture.h"
#include "wt_test.h"

using wt_test::readFile;
using wt_test::show;
using wt_test::stamp;
using wt_test::TempDir;
using wt_test::writeFile;

namespace {

constexpr std::uint64_t SERIAL = ~std::uint64_t{0}; // no file is that large

// The name of the i-th visitor of baseStore.
std::string site(int i) { return "host" + std::to_string(i * 7919 % 1000) + ".example"; }

// 500 visitors of 1 to 40 days each, a few of them counted out of date
// order, so that some day lists are not ascending.
std::string baseStore(const TempDir &dir) {
    wt_test::freshStore(dir);
    for (int i = 0; i < 500; ++i) {
        const std::string site = ::site(i);
        for (int d = 1; d <= 1 + i * 13 % 40; ++d)
            EXPECT_EQ(
                addSiteToSiteDatabase(site.c_str(), stamp(2026, 1 + d / 28, 1 + d % 28, i % 24)),
                0);
        if (i % 50 == 0) {
            EXPECT_EQ(addSiteToSiteDatabase(site.c_str(), stamp(2025, 12, 31)), 0);
        }
    }
    EXPECT_EQ(saveSiteDatabase(), 0);
    return readFile(dir.file("webtally.db"));
}

std::size_t recordOf(const std::string &file, const std::string &name) {
    return file.find(name + std::string(1, '\0')) - 4; // the record starts with its link field
}

// The store as text: the header, then every visitor with its days.
std::string describeStore() {
    std::string text = show(site_db.last_access) + " " + std::to_string(site_db.visitor_entries);
    for (const VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next) {
        text += "\n" + std::string(v->site_id) + " " + std::to_string(v->time_entries) + ":";
        for (const TimeStampBlock *n = v->time_list; n != nullptr; n = n->next)
            text += " " + show(n->access_time) + "x" + std::to_string(n->access_count);
    }
    return text;
}

struct Outcome {
    Int code;
    std::string store;     // right after the load
    std::string saved;     // the file after a few visits were counted and saved
    std::string formatted; // the same save with every record formatted
};

// Loads file (serially or on threads), counts visits to known, duplicated
// and new sites, on the last day and before it, and saves.
Outcome loadAndSave(const TempDir &dir, const std::string &file, std::uint64_t min_bytes) {
    Outcome o;
    for (bool copying : {true, false}) {
        writeFile(dir.file("webtally.db"), file);
        wt_test::freshStore(dir);
        setLoadParallelism(min_bytes, 4);
        o.code = loadSiteDatabase();
        setLoadParallelism(1 << 20, 0);
        o.store = describeStore();
        if (o.code != 0)
            return o;
        for (const std::string &name : {site(1), site(2), site(499), std::string("new.example")})
            for (const TimeStamp &when :
                 {stamp(2026, 2, 13, 23), stamp(2026, 3, 1), stamp(2026, 1, 2)})
                EXPECT_EQ(addSiteToSiteDatabase(name.c_str(), when), 0);
        if (!copying) {
            struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
            EXPECT_EQ(utimensat(AT_FDCWD, dir.file("webtally.db").c_str(), times, 0), 0);
        }
        EXPECT_EQ(saveSiteDatabase(), 0);
        (copying ? o.saved : o.formatted) = readFile(dir.file("webtally.db"));
    }
    return o;
}

void expectSameAsSerial(const TempDir &dir, const std::string &file, const std::string &what) {
    Outcome serial = loadAndSave(dir, file, SERIAL);
    Outcome parallel = loadAndSave(dir, file, 0);
    EXPECT_EQ(parallel.code, serial.code) << what;
    EXPECT_TRUE(parallel.store == serial.store) << what;
    EXPECT_TRUE(parallel.saved == serial.saved) << what;
    EXPECT_TRUE(parallel.saved == parallel.formatted) << what;
}

TEST(ParallelLoad, GivesTheStoreOfTheSerialLoad) {
    TempDir dir;
    std::string file = baseStore(dir);
    expectSameAsSerial(dir, file, "a regular file");

    // Records a save writes otherwise, a day count of 0 (read as one day),
    // a name twice (the first one is counted), bytes after the last record.
    std::string odd = file;
    odd[recordOf(odd, site(0))] = 1;                                    // link field
    odd[recordOf(odd, site(10)) + 4 + 20] = 'x';                        // after the name's NUL
    odd[recordOf(odd, site(20)) + 88] = 2;                              // reserved field
    odd[recordOf(odd, site(30)) + 92] = 3;                              // a day's link field
    odd.replace(recordOf(odd, site(40)) + 4, 80, std::string(80, 'n')); // no NUL
    std::size_t one = recordOf(odd, site(50));
    ASSERT_GT(odd[one + 84], 1);
    odd.erase(one + 92 + 18,
              (static_cast<std::size_t>(static_cast<unsigned char>(odd[one + 84])) - 1) * 18);
    odd[one + 84] = 0;
    std::size_t twin = recordOf(odd, site(300));
    odd.replace(twin + 4, 80, site(2) + std::string(80 - site(2).size(), '\0'));
    expectSameAsSerial(dir, odd, "odd records");
    expectSameAsSerial(dir, odd + "trailing bytes", "bytes after the last record");
}

// Cut anywhere among the visitors, or promising more than it holds, the
// file gives the serial load's code and the visitors before the cut.
TEST(ParallelLoad, DamagedFilesGiveTheCodeOfTheSerialLoad) {
    TempDir dir;
    std::string file = baseStore(dir);
    const std::size_t visitors = recordOf(file, site(0));
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        std::size_t size = visitors + random() % (file.size() - visitors);
        expectSameAsSerial(dir, file.substr(0, size), "cut at " + std::to_string(size));
    }
    std::string hostile = file;
    hostile.replace(recordOf(hostile, site(250)) + 84, 4, "\xff\xff\xff\xff");
    expectSameAsSerial(dir, hostile, "four billion days");
    std::string more = file;
    more[52] = static_cast<char>(more[52] + 1); // one visitor more than the file holds
    expectSameAsSerial(dir, more, "one visitor short");
}

} // namespace
