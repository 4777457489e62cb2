// Whole runs of the program in a temporary work directory, with the clock
// fixed by faketime: what is counted, what the console shows, what the
// database holds, and that a later run counts only what was appended.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "wt_test.h"

using wt_test::readFile;
using wt_test::TempDir;

namespace {

const std::string fixtures = std::string(WEBTALLY_FIXTURES) + "/store/";

using wt_test::RunResult;

// Runs the program in dir at the frozen local time now (UTC); standard
// error goes to the test's.
RunResult runAt(const TempDir &dir, const char *now) {
    wt_test::RunOptions options;
    options.now = now;
    options.captureErr = false;
    return wt_test::runProgram(dir.path(), options);
}

void copyFixture(const TempDir &dir, const std::string &from, const std::string &to) {
    std::filesystem::copy_file(fixtures + from, dir.file(to),
                               std::filesystem::copy_options::overwrite_existing);
}

std::string expectedOutput(const std::string &found, unsigned today_unique, unsigned today_total,
                           unsigned unique, unsigned total) {
    return "\nLoading the configuration...Done!\n"
           "Checking for another running copy...Done!\n"
           "Loading the site database...Done!\n"
           "Processing new logfile entries..." +
           found +
           " found - Done!\n"
           "Saving the new site database...Done!\n"
           "Building HTML page...Done!\nDone!\n"
           "\nPage Statistics Summary:\n"
           "   Unique visits today: " +
           std::to_string(today_unique) + " (" + std::to_string(today_total) +
           " total)\n"
           "   Unique visits: " +
           std::to_string(unique) + " (" + std::to_string(total) + " total)\n";
}

std::uint32_t u32(const std::string &bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

std::string hexBytes(const std::string &bytes) {
    std::string text;
    char buf[4];
    for (char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(c));
        text += buf;
    }
    return text;
}

TEST(CountingRun, DefaultFormatCountsOnceAndThenOnlyWhatWasAppended) {
    TempDir dir;
    copyFixture(dir, "default.cfg", "webtally.cfg");
    copyFixture(dir, "access.log", "access.log");
    const char *now = "1997-03-08 12:00:00";

    // pc1 on both days (twice on the 8th, once through the CV page), pc2 on
    // the 7th, PC1 (another visitor) and pc4 (the photos page, then the home
    // page in a combined-format line of 400 bytes, counted once and whole)
    // on the 8th; pc3 asks for another user and pc2's last line for a page
    // not tracked.
    RunResult first = runAt(dir, now);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, expectedOutput("9", 3, 5, 4, 7));
    std::string db = readFile(dir.file("webtally.db"));
    ASSERT_EQ(db.size(), 56u + 262 + 2 * (520 + 18) + (92 + 2 * 18) + 3 * (92 + 18));
    // last_access 1997-03-08 10:06:00; one log, two pages, four visitors
    EXPECT_EQ(hexBytes(db.substr(32, 24)), "CD07"
                                           "0300"
                                           "0800"
                                           "0A00"
                                           "0600"
                                           "0000"
                                           "01000000"
                                           "02000000"
                                           "04000000");
    EXPECT_EQ(db.substr(56, 12), std::string("./access.log"));
    EXPECT_EQ(u32(db, 56 + 256), std::filesystem::file_size(dir.file("access.log")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("webtally.pid")));

    RunResult second = runAt(dir, now);
    EXPECT_EQ(second.out, expectedOutput("0", 3, 5, 4, 7));
    EXPECT_EQ(readFile(dir.file("webtally.db")), db);

    // Of the appended lines only pc2's CV visit is later than the last
    // counted one; a line stamped exactly at it, or before, is not counted.
    wt_test::appendFile(dir.file("access.log"), readFile(fixtures + "access_more.log"));
    RunResult third = runAt(dir, now);
    EXPECT_EQ(third.out, expectedOutput("3", 4, 6, 4, 8));
    std::string grown = readFile(dir.file("webtally.db"));
    EXPECT_EQ(grown.size(), db.size() + 18);
    EXPECT_EQ(hexBytes(grown.substr(32, 12)), "CD07"
                                              "0300"
                                              "0800"
                                              "0B00"
                                              "0000"
                                              "0000"); // 1997-03-08 11:00:00
}

// Lines that are malformed are read but never counted, and move no cutoff:
// every well-formed line after them still counts, in that run and the
// next. Each row is one log of a fresh work directory, run at 1997-03-08
// 12:00:00.
TEST(CountingRun, MalformedLinesNeitherCountNorHoldBackLaterOnes) {
    const std::string later =
        "pc9 - - [08/Mar/1997:11:00:00 +0000] \"GET /~alice/ HTTP/1.0\" 200 1\n";
    const struct {
        const char *name;
        std::string line;
        int visits; // of the row's line and the later one together
    } rows[] = {
        {"a stamp far in the future", "pc1 - - [31/Dec/2099:23:59:59 +0000] \"GET /~alice/ \"\n",
         1},
        {"a stamp just over a day ahead",
         "pc1 - - [09/Mar/1997:12:00:01 +0000] \"GET /~alice/ \"\n", 1},
        {"a stamp within the day ahead counts",
         "pc1 - - [08/Mar/1997:10:00:00 +0000] \"GET /~alice/ \"\n", 2},
        {"a future stamp planted in the user field: the real stamp counts",
         "pc1 - x[01/Jan/2099:00:00:00 +0000] [08/Mar/1997:10:00:00 +0000] \"GET /~alice/ \"\n", 2},
        {"a whole future stamp planted as the user field: the real stamp counts",
         "pc1 - x [31/Dec/2099:23:59:59 +0000] [08/Mar/1997:10:00:00 +0000] \"GET /~alice/ \"\n",
         2},
        {"the same without its blank: the real stamp counts",
         "pc1 - x[01/Jan/2099:00:00:00+0000] [08/Mar/1997:10:00:00 +0000] \"GET /~alice/ \"\n", 2},
        {"an unknown month, a day that is no number, second -1",
         "ftp.x - - [x1/Xyz/1998:09:38:-1 +0000] \"GET /~alice/ \"\n", 1},
        {"a line longer than 1 MiB",
         "pc1 - - [08/Mar/1997:10:00:00 +0000] \"GET /~alice/ " + std::string(1 << 21, 'z') +
             "\"\n",
         1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        copyFixture(dir, "default.cfg", "webtally.cfg");
        wt_test::writeFile(dir.file("access.log"), row.line + later);
        RunResult run = runAt(dir, "1997-03-08 12:00:00");
        EXPECT_EQ(run.status, 0);
        unsigned sites = static_cast<unsigned>(row.visits);
        EXPECT_EQ(run.out, expectedOutput("2", sites, sites, sites, sites));
        // The next run still counts a line later than the well-formed ones.
        wt_test::appendFile(dir.file("access.log"), "pc8 - - [08/Mar/1997:11:30:00 +0000] "
                                                    "\"GET /~alice/ HTTP/1.0\" 200 1\n");
        run = runAt(dir, "1997-03-08 12:00:00");
        EXPECT_EQ(run.out, expectedOutput("1", sites + 1, sites + 1, sites + 1, sites + 1));
    }
}

TEST(CountingRun, GnFormat) {
    TempDir dir;
    copyFixture(dir, "gn.cfg", "webtally.cfg");
    copyFixture(dir, "gn.log", "gn.log");
    // "host:8080" keeps its port: the site ends at the colon before the blank.
    RunResult run = runAt(dir, "1997-03-08 23:59:59");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expectedOutput("5", 3, 4, 3, 5));
}

TEST(CountingRun, ProgressCountEvery1024Entries) {
    TempDir dir;
    copyFixture(dir, "default.cfg", "webtally.cfg");
    std::string log;
    for (int i = 0; i < 2100; ++i)
        log.append("h").append(std::to_string(i % 10)) +=
            " - - [08/Mar/1997:10:00:00 +0000] \"GET /~alice/ HTTP/1.0\" 200 1\n";
    wt_test::writeFile(dir.file("access.log"), log);
    RunResult run = runAt(dir, "1997-03-08 12:00:00");
    EXPECT_EQ(run.out, expectedOutput("1024\b\b\b\b2048\b\b\b\b2100", 10, 2100, 10, 2100));
}

} // namespace
