// The database file webtally.db: its exact bytes, loading it back, and
// files that are cut short, damaged or hostile.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "dbfile.h"
#include "ldparms.h"
#include "logtools.h"
#include "pagetool.h"
#include "sitetool.h"
#include "wt_test.h"

using wt_test::readFile;
using wt_test::show;
using wt_test::stamp;
using wt_test::TempDir;
using wt_test::writeFile;

namespace {

// Bytes written as hexadecimal pairs; blanks are ignored.
std::string hex(const char *text) {
    std::string bytes;
    for (const char *p = text; *p != 0;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        bytes.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return bytes;
}

// A text field: the text, then zeros up to size bytes.
std::string field(const std::string &text, std::size_t size) {
    return text + std::string(size - text.size(), '\0');
}

// Runs the test inside a fresh directory, which is also the work and log
// directory, so stored paths are the same on every machine.
class InTempDir {
  public:
    InTempDir() : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_.path());
        wt_test::setText(settings_store.work_dir, ".");
        wt_test::setText(settings_store.wwwlog_dir, ".");
    }
    ~InTempDir() { std::filesystem::current_path(old_); }
    const TempDir &dir() const { return dir_; }

  private:
    TempDir dir_;
    std::filesystem::path old_;
};

// The configuration of every test here: one log "a.log" and one page.
void configure(const char *page_label = "P") {
    initSiteDatabase();
    initLogList();
    initPageList();
    addLogToLogList("a.log", LOGTYPE_WWW);
    addPageToPageList("/p.html", page_label);
}

// One log read to its end at 100 bytes, one page hit on one day, one
// visitor counted on two days.
void countSample() {
    std::string log;
    for (int i = 0; i < 20; ++i)
        log += "line\n";
    writeFile("a.log", log);
    configure();
    while (getLogEntry(LOGTYPE_WWW) != nullptr) {
    }
    updatePageInPageList("/p.html", stamp(1997, 5, 1, 10, 11, 12));
    ASSERT_EQ(addSiteToSiteDatabase("pc.example", stamp(1997, 5, 1, 10, 11, 12)), 0);
    ASSERT_EQ(addSiteToSiteDatabase("pc.example", stamp(1997, 5, 2, 8, 0, 0)), 0);
}

const std::string &sampleFile() {
    static const std::string bytes =
        // header: version, last_access 1997-05-02 08:00:00, one log, one page, one visitor
        field("2.1.0", 32) + hex("CD07 0500 0200 0800 0000 0000  01000000 01000000 01000000") +
        // log record: name, offset 100, LOGTYPE_WWW
        field("./a.log", 256) + hex("64000000 0000") +
        // page record with one day: 1997-05-01 10:11:12, 1 visit
        field("/p.html", 256) + field("P", 256) + hex("01000000 00000000") +
        hex("00000000 CD07 0500 0100 0A00 0B00 0C00 0100") +
        // visitor record with two days
        hex("00000000") + field("pc.example", 80) + hex("02000000 00000000") +
        hex("00000000 CD07 0500 0100 0A00 0B00 0C00 0100") +
        hex("00000000 CD07 0500 0200 0800 0000 0000 0100");
    return bytes;
}

TEST(DatabaseFile, SampleStoreGivesTheExactBytes) {
    InTempDir here;
    countSample();
    ASSERT_EQ(saveSiteDatabase(), 0);
    std::string bytes = readFile("webtally.db");
    ASSERT_EQ(bytes.size(), 984u);
    EXPECT_EQ(bytes, sampleFile());
    EXPECT_EQ(show(site_db.last_access), "1997-05-02 08:00:00");
    EXPECT_EQ(page_list[0].time_entries, 1u);
    EXPECT_EQ(site_visitors->time_entries, 2u);
}

TEST(DatabaseFile, EmptyStoreHeader) {
    InTempDir here;
    initSiteDatabase();
    initLogList();
    initPageList();
    ASSERT_EQ(saveSiteDatabase(), 0);
    std::string bytes = readFile("webtally.db");
    ASSERT_EQ(bytes.size(), 56u);
    EXPECT_EQ(bytes.substr(0, 6), hex("32 2E 31 2E 30 00"));
    EXPECT_EQ(bytes.substr(32, 12), hex("C6 07 01 00 01 00 00 00 00 00 00 00"));
    EXPECT_EQ(bytes.substr(44), std::string(12, '\0'));
    // Saved again with nothing loaded: the same bytes.
    ASSERT_EQ(loadSiteDatabase(), 0);
    ASSERT_EQ(saveSiteDatabase(), 0);
    EXPECT_EQ(readFile("webtally.db"), bytes);
}

TEST(DatabaseFile, LoadRestoresEveryListAndPosition) {
    InTempDir here;
    countSample();
    wt_test::appendFile("a.log", "more\n");
    writeFile("webtally.db", sampleFile());
    configure("New label");
    EXPECT_EQ(loadSiteDatabase(), 0);
    EXPECT_EQ(show(site_db.last_access), "1997-05-02 08:00:00");
    EXPECT_STREQ(getLogEntry(LOGTYPE_WWW), "more"); // resumes at the stored position
    Uint current = 0, total = 0;
    getPageStatistics("/p.html", stamp(1997, 5, 1), current, total);
    EXPECT_EQ(current, 1u);
    EXPECT_EQ(total, 1u);
    EXPECT_STREQ(page_list[0].page_label, "New label");
    ASSERT_NE(site_visitors, nullptr);
    EXPECT_STREQ(site_visitors->site_id, "pc.example");
    EXPECT_EQ(site_visitors->next, nullptr);
    const TimeStampBlock *d1 = site_visitors->time_list;
    ASSERT_NE(d1, nullptr);
    ASSERT_NE(d1->next, nullptr);
    EXPECT_EQ(show(d1->access_time) + " " + show(d1->next->access_time),
              "1997-05-01 10:11:12 1997-05-02 08:00:00");
    // Counting goes on in the loaded lists.
    ASSERT_EQ(addSiteToSiteDatabase("pc.example", stamp(1997, 5, 2, 9)), 0);
    EXPECT_EQ(d1->next->access_count, 2);
    EXPECT_EQ(show(d1->next->access_time), "1997-05-02 09:00:00");
}

TEST(DatabaseFile, PagesNoLongerConfiguredAreDropped) {
    InTempDir here;
    countSample();
    writeFile("webtally.db", sampleFile());
    initSiteDatabase();
    initLogList();
    initPageList();
    addLogToLogList("a.log", LOGTYPE_WWW);
    addPageToPageList("/other.html", "Other");
    ASSERT_EQ(loadSiteDatabase(), 0);
    EXPECT_EQ(page_list[0].time_list, nullptr);
    ASSERT_EQ(saveSiteDatabase(), 0);
    std::string bytes = readFile("webtally.db");
    EXPECT_EQ(bytes.size(), 56u + 262 + 520 + 92 + 2 * 18);
    EXPECT_EQ(bytes.substr(56 + 262, 11), std::string("/other.html"));
}

TEST(DatabaseFile, NoFileIsAFirstRun) {
    InTempDir here;
    configure();
    EXPECT_EQ(loadSiteDatabase(), 1);
    EXPECT_EQ(show(site_db.last_access), "1990-01-01 00:00:00");
}

// Every cut of a valid file names the record it ends in; what was read
// before the cut stays loaded, and nothing crashes.
TEST(DatabaseFile, EveryTruncationGivesTheCodeOfItsRecord) {
    InTempDir here;
    writeFile("a.log", std::string(100, 'x'));
    const std::string &whole = sampleFile();
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        int expected = size < 56    ? -1
                       : size < 318 ? -2
                       : size < 838 ? -3
                       : size < 856 ? -5
                       : size < 948 ? -7
                       : size < 984 ? -9
                                    : 0;
        writeFile("webtally.db", whole.substr(0, size));
        configure();
        EXPECT_EQ(loadSiteDatabase(), expected) << "cut at " << size;
    }
}

TEST(DatabaseFile, HostileCountsStopAtTheEndOfTheFile) {
    InTempDir here;
    writeFile("a.log", std::string(100, 'x'));
    std::string all_ones = field("2.1.0", 32) + std::string(12, '\0') + std::string(12, '\xff');
    writeFile("webtally.db", all_ones);
    configure();
    EXPECT_EQ(loadSiteDatabase(), -2);

    // A visitor promising four billion days, followed by one.
    std::string visitor = field("2.1.0", 32) + std::string(12, '\0') +
                          hex("00000000 00000000 01000000") + hex("00000000") + field("v", 80) +
                          hex("FFFFFFFF 00000000") +
                          hex("00000000 CD07 0500 0100 0A00 0B00 0C00 0100");
    writeFile("webtally.db", visitor);
    configure();
    EXPECT_EQ(loadSiteDatabase(), -9);

    // A page promising four billion days.
    std::string page = field("2.1.0", 32) + std::string(12, '\0') +
                       hex("00000000 01000000 00000000") + field("/p.html", 256) + field("P", 256) +
                       hex("FFFFFFFF 00000000");
    writeFile("webtally.db", page);
    configure();
    EXPECT_EQ(loadSiteDatabase(), -5);
}

TEST(DatabaseFile, TextFieldsWithoutNulAreCutToTheirField) {
    InTempDir here;
    std::string file =
        field("2.1.0", 32) + std::string(12, '\0') + hex("01000000 01000000 01000000") +
        std::string(256, 'L') + hex("00000000 0000") +                             // log name
        std::string(256, 'P') + std::string(256, 'Q') + hex("00000000 00000000") + // page
        hex("00000000") + std::string(80, 'S') + hex("00000000 00000000") +        // visitor
        hex("00000000 CD07 0500 0100 0A00 0B00 0C00 0100");
    writeFile("webtally.db", file);
    configure();
    // A visitor with time_entries 0 still has its one day record read.
    EXPECT_EQ(loadSiteDatabase(), 0);
    ASSERT_NE(site_visitors, nullptr);
    EXPECT_EQ(std::string(site_visitors->site_id), std::string(79, 'S'));
    ASSERT_NE(site_visitors->time_list, nullptr);
    EXPECT_EQ(site_visitors->time_list->access_count, 1);
}

TEST(DatabaseFile, ZeroedAndRandomFilesNeverCrash) {
    InTempDir here;
    writeFile("webtally.db", std::string(4096, '\0'));
    configure();
    EXPECT_EQ(loadSiteDatabase(), 0); // a header of zeros promises nothing
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(random() % 2048, '\0');
        for (char &c : bytes)
            c = static_cast<char>(random());
        if (round % 2 == 0 &&
            bytes.size() >= 56) // keep the counts small enough to reach the records
            std::memcpy(bytes.data() + 44, hex("01000000 02000000 03000000").data(), 12);
        writeFile("webtally.db", bytes);
        configure();
        EXPECT_LE(loadSiteDatabase(), 0) << "round " << round;
    }
}

TEST(DatabaseFile, UnchangedStoreLeavesTheFileAsItIs) {
    InTempDir here;
    countSample();
    ASSERT_EQ(saveSiteDatabase(), 0);
    auto inode = [] {
        struct stat st {};
        stat("webtally.db", &st);
        return st.st_ino;
    };
    ino_t first = inode();
    ASSERT_EQ(saveSiteDatabase(), 0); // the same bytes: not written again
    EXPECT_EQ(inode(), first);
    ASSERT_EQ(addSiteToSiteDatabase("pc.example", stamp(1997, 5, 2, 9, 0, 0)), 0);
    ASSERT_EQ(saveSiteDatabase(), 0); // one count more: replaced
    EXPECT_NE(inode(), first);
    std::string bytes = readFile("webtally.db");
    EXPECT_EQ(bytes.size(), 984u);
    EXPECT_EQ(bytes.substr(32, 12), hex("CD07 0500 0200 0900 0000 0000"));
}

TEST(DatabaseFile, FailedSaveKeepsThePreviousFile) {
    InTempDir here;
    countSample();
    ASSERT_EQ(saveSiteDatabase(), 0);
    // The target cannot be replaced: the new file is not left half-written
    // anywhere, and the old one is untouched.
    std::filesystem::rename("webtally.db", "saved.db");
    std::filesystem::create_directory("webtally.db");
    EXPECT_EQ(saveSiteDatabase(), -1);
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator("."))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.log", "saved.db", "webtally.db"}));

    wt_test::setText(settings_store.work_dir, "./missing-directory");
    EXPECT_EQ(saveSiteDatabase(), -1);
    EXPECT_EQ(loadSiteDatabase(), 1);
}

} // namespace
