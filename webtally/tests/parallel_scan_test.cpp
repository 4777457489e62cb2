// The parallel scan of a large stretch against the serial one: over the
// same logs both must leave the very same database bytes and read the same
// number of lines, whatever the number of threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "dbfile.h"
#include "ldparms.h"
#include "logtools.h"
#include "pagetool.h"
#include "parselog.h"
#include "sitetool.h"
#include "tally.h"
#include "wt_test.h"

using wt_test::TempDir;

namespace {

const char *const PAGES[] = {"/a.html", "/x/a.html", "/b/", "/c.html", "/a.html"};

std::string two(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// A log of many sites over some weeks in which time mostly runs forward but
// now and then jumps back, with home-page requests, tracked pages (also
// several in one line, and a duplicated page id), untracked requests, CR LF
// ends, a NUL inside a line, lines longer than a part's read block, lines
// just under, at and over the 1 MiB line limit, stamps that are not dates
// and stamps far ahead of the clock (the run's clock is the real one, the
// log's dates lie in February 2026).
std::string generatedLog(unsigned seed, std::size_t lines, const std::string &month = "Feb") {
    std::mt19937 rng(seed);
    std::string log;
    int minute = 0;
    for (std::size_t i = 0; i < lines; ++i) {
        minute += static_cast<int>(rng() % 50);
        if (rng() % 40 == 0)
            minute -= static_cast<int>(rng() % 5000); // the clock runs backwards
        minute = std::max(minute, 0);
        int day = 1 + (minute / 1440) % 28, hour = (minute / 60) % 24, min = minute % 60;
        std::string site = "host" + std::to_string(rng() % 700) + ".example";
        if (rng() % 50 == 0)
            site = std::string(90, 'w') + std::to_string(rng() % 3); // cut to 79 bytes
        std::string path;
        switch (rng() % 6) {
        case 0:
            path = "/~alice/";
            break;
        case 1:
            path = "/%7Ealice/";
            break;
        case 2:
            path = PAGES[rng() % 5];
            break;
        case 3:
            path = std::string("/x/a.html?r=") + PAGES[rng() % 5];
            break;
        case 4:
            path = "/~alice/other.html";
            break;
        default:
            path = "/c.html?/~alice/ ";
            break;
        }
        std::string date = two(day) + "/" + month + "/2026:" + two(hour) + ":" + two(min) + ":00";
        switch (rng() % 60) {
        case 0:
            date = two(day) + "/Xyz/2026:" + two(hour) + ":" + two(min) + ":00"; // no month
            break;
        case 1:
            date = "30/Feb/2026:" + two(hour) + ":" + two(min) + ":00"; // no such day
            break;
        case 2:
            date = two(day) + "/Feb/2099:" + two(hour) + ":" + two(min) + ":00"; // the future
            break;
        default:
            break;
        }
        std::string line = site + " - - [" + date + " +0000] \"GET " + path + " HTTP/1.0\" 200 1";
        if (rng() % 97 == 0)
            line += std::string("\0 /~alice/ ", 11);
        std::string end = rng() % 7 == 0 ? "\r\n" : "\n";
        if (rng() % 1500 == 0) {
            // Bytes before the LF: a few under, at or a little over the limit.
            std::size_t before = MAX_LINE_LENGTH - 2 + rng() % 4 + (rng() % 3 == 0 ? 5000 : 0);
            if (before > line.size() + end.size() - 1)
                line += std::string(before - line.size() - end.size() + 1, 'z');
        }
        log += line + end;
    }
    return log;
}

// The lines of the fuzz corpus for log lines, many times over under
// different site names.
std::string corpusLog() {
    std::string corpus;
    for (const auto &entry :
         std::filesystem::directory_iterator(WEBTALLY_SOURCE_DIR "/fuzz/corpus/logline")) {
        std::string bytes = wt_test::readFile(entry.path().string());
        if (!bytes.empty() && bytes.back() != '\n')
            bytes += '\n';
        corpus += bytes;
    }
    std::string log;
    for (int i = 0; i < 400; ++i)
        log += std::to_string(i % 37) + corpus;
    return log;
}

struct Outcome {
    std::string database;
    Ulong lines;
};

void configure(const TempDir &dir) {
    initSiteDatabase();
    initLogList();
    initPageList();
    wt_test::setText(settings_store.wwwlog_dir, dir.path());
    wt_test::setText(settings_store.work_dir, dir.path());
    wt_test::setText(settings_store.user_name, "alice");
    ASSERT_EQ(parseSetLogType("default"), 0);
    addLogToLogList("a.log", LOGTYPE_WWW);
    addLogToLogList("b.log", LOGTYPE_WWW);
    for (const char *page : PAGES)
        addPageToPageList(page, page);
}

// One run over the logs of dir, on the store saved there (if any) or, with
// prepare, on one made by prepare; the saved store's bytes are kept in a
// file of its own.
Outcome runOnce(const TempDir &dir, std::size_t min_stretch, unsigned threads,
                void (*prepare)() = nullptr, std::size_t round = SIZE_MAX) {
    configure(dir);
    EXPECT_GE(loadSiteDatabase(), 0);
    if (prepare != nullptr)
        prepare();
    setTallyParallelism(min_stretch, threads, round);
    Outcome run{"", tallyNewLogEntries(nullptr)};
    setTallyParallelism(std::size_t{32} << 20, 0);
    // Counting goes on from where the scan left every list (a compaction
    // may have moved them): a later day, then the same day again.
    for (int i = 0; i < 700; i += 7)
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(addSiteToSiteDatabase(("host" + std::to_string(i) + ".example").c_str(),
                                            wt_test::stamp(2026, 12, 30, 12, 0, again)),
                      0);
    EXPECT_EQ(saveSiteDatabase(), 0);
    run.database = wt_test::readFile(dir.file("webtally.db"));
    return run;
}

// Runs serially and in parallel from the same starting store (the file
// start, or none) and expects the same result, which it returns.
Outcome expectSameAsSerial(const TempDir &dir, const std::string &start,
                           void (*prepare)() = nullptr) {
    const std::string db = dir.file("webtally.db");
    auto reset = [&] {
        if (start.empty())
            std::filesystem::remove(db);
        else
            wt_test::writeFile(db, start);
    };
    reset();
    Outcome serial = runOnce(dir, SIZE_MAX, 1, prepare);
    EXPECT_GT(serial.database.size(), 56u);
    // Rounds of a few kilobytes end inside lines, and some lines are longer
    // than a round.
    struct Case {
        unsigned threads;
        std::size_t round;
    };
    for (Case c : {Case{1, SIZE_MAX}, Case{2, SIZE_MAX}, Case{3, SIZE_MAX}, Case{8, SIZE_MAX},
                   Case{3, 100000}, Case{8, 7001}}) {
        reset();
        Outcome parallel = runOnce(dir, 1, c.threads, prepare, c.round);
        EXPECT_EQ(parallel.lines, serial.lines) << c.threads << " threads, rounds of " << c.round;
        EXPECT_TRUE(parallel.database == serial.database)
            << c.threads << " threads, rounds of " << c.round;
    }
    return serial;
}

TEST(ParallelScan, GivesTheSerialStoreOverGeneratedAndCorpusLogs) {
    TempDir dir;
    wt_test::writeFile(dir.file("a.log"), generatedLog(1, 6000));
    wt_test::writeFile(dir.file("b.log"), corpusLog() + "last line without end /~alice/");
    (void)expectSameAsSerial(dir, "");
}

TEST(ParallelScan, GivesTheSerialStoreOnTopOfAStoreAndPastACutoff) {
    TempDir dir;
    std::string first = generatedLog(2, 3000);
    std::string more = generatedLog(3, 3000);
    wt_test::writeFile(dir.file("a.log"), first);
    wt_test::writeFile(dir.file("b.log"), corpusLog());
    Outcome base = runOnce(dir, SIZE_MAX, 1);
    // New lines on top of what the store holds.
    wt_test::appendFile(dir.file("a.log"), more);
    (void)expectSameAsSerial(dir, base.database);
    // A log read again from its start: the store's cutoff lies in its middle.
    wt_test::writeFile(dir.file("a.log"), first + more + first);
    wt_test::writeFile(dir.file("b.log"), "x");
    (void)expectSameAsSerial(dir, base.database);
}

// A damaged store whose visitor holds the date of its last day twice: a
// visit of that day goes to the last node or the earlier one depending on
// what came before it, so the scan must keep the log's order throughout.
TEST(ParallelScan, KeepsTheLineOrderForADayListThatRepeatsItsLastDate) {
    TempDir dir;
    std::string log;
    for (int i = 0; i < 200; ++i)
        log += "twice - - [0" + std::to_string(1 + i % 3) +
               "/Feb/2026:10:00:00 +0000] \"GET /~alice/ HTTP/1.0\" 200 1\n";
    wt_test::writeFile(dir.file("a.log"), log);
    wt_test::writeFile(dir.file("b.log"), log);
    // The store as a database file: the header (the cutoff is the earliest
    // stamp), then the one visitor with its three days, the last date held
    // twice.
    std::string db(32, '\0'); // the version
    auto put16 = [&db](unsigned v) {
        db.push_back(static_cast<char>(v & 0xff));
        db.push_back(static_cast<char>(v >> 8));
    };
    auto put32 = [&](unsigned v) {
        put16(v & 0xffff);
        put16(v >> 16);
    };
    for (unsigned field : {1990u, 1u, 1u, 0u, 0u, 0u})
        put16(field);
    for (unsigned records : {0u, 0u, 1u}) // logs, pages, visitors
        put32(records);
    put32(0);
    db += std::string("twice") + std::string(75, '\0');
    put32(3);
    put32(0);
    for (unsigned day : {2u, 1u, 2u}) {
        put32(0);
        for (unsigned field : {2026u, 2u, day, 1u, 0u, 0u})
            put16(field);
        put16(1);
    }
    (void)expectSameAsSerial(dir, db);
}

// As a compressor leaves a rotated generation: name.gz, name removed.
void compress(const std::string &name) {
    std::string text = wt_test::readFile(name);
    gzFile z = gzopen((name + ".gz").c_str(), "wb");
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(gzwrite(z, text.data(), static_cast<unsigned>(text.size())),
              static_cast<int>(text.size()));
    ASSERT_EQ(gzclose(z), Z_OK);
    std::filesystem::remove(name);
}

// After a rotation the parallel scan reads the files the rotation plan
// decides, from where it decides: the rotated generation continued, the new
// log from its start; a compressed generation goes through the block reader
// and the lines after it through the parts.
TEST(ParallelScan, GivesTheSerialStoreOverRotatedGenerations) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "rotated and compressed" : "rotated");
        TempDir dir;
        wt_test::writeFile(dir.file("a.log"), generatedLog(4, 3000));
        wt_test::writeFile(dir.file("b.log"), "x");
        Outcome base = runOnce(dir, SIZE_MAX, 1);
        static std::vector<LogFileState> known;
        known = getLogFileStates();
        ASSERT_FALSE(known.empty());
        // Renamed away, written to once more, then compressed or not; a new
        // log in its place.
        std::filesystem::rename(dir.file("a.log"), dir.file("a.log.1"));
        wt_test::appendFile(dir.file("a.log.1"), generatedLog(5, 1500, "Mar"));
        if (compressed)
            compress(dir.file("a.log.1"));
        wt_test::writeFile(dir.file("a.log"), generatedLog(6, 3000, "Apr"));
        Outcome serial = expectSameAsSerial(dir, base.database, [] { followLogs(known, 0); });
        EXPECT_EQ(serial.lines, 4500u); // the generation's new lines and the new log's
        EXPECT_FALSE(serial.database == base.database);
    }
}

} // namespace
