// Robots counted apart: reading the robot list, the matcher, and whole runs
// in which crawlers' requests stay out of the visitor figures and are
// counted on their own, across runs, on the parallel scan too.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbfile.h"
#include "ldparms.h"
#include "logtools.h"
#include "pagetool.h"
#include "parselog.h"
#include "robots.h"
#include "sitetool.h"
#include "tally.h"
#include "wt_test.h"

using wt_test::readFile;
using wt_test::TempDir;

namespace {

const std::string FIXTURES = std::string(WEBTALLY_FIXTURES) + "/robots/";

TEST(RobotList, TakesOnePatternALineWithoutCommentsOrBlanks) {
    struct Case {
        std::string text;
        std::vector<std::string> patterns;
    } cases[] = {
        {"", {}},
        {"Googlebot/\nbingbot", {"Googlebot/", "bingbot"}},
        {"# only a comment\n\n   \n", {}},
        {"  Yandex Bot \t# trailing comment\r\nSlurp\r\n", {"Yandex Bot", "Slurp"}},
        {"a#b\n#x\n", {"a"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> patterns{"left over"};
        std::string why;
        EXPECT_TRUE(parseRobotList(c.text, patterns, why)) << c.text;
        EXPECT_EQ(patterns, c.patterns) << c.text;
    }
}

TEST(RobotList, RefusesAnOverlongLineOrANulWithTheLineNumber) {
    std::vector<std::string> patterns;
    std::string why;
    // 255 bytes and a CR LF are one line of 255: taken.
    EXPECT_TRUE(parseRobotList("ok\n" + std::string(255, 'x') + "\r\n", patterns, why));
    EXPECT_FALSE(parseRobotList("ok\n" + std::string(256, 'x') + "\n", patterns, why));
    EXPECT_EQ(why, "line 2 is longer than 255 bytes");
    EXPECT_FALSE(parseRobotList(std::string("a\nb\nc\0d\n", 8), patterns, why));
    EXPECT_EQ(why, "line 3 holds a NUL byte");
}

TEST(RobotMatcher, FindsEveryPatternAnywhereAndNothingElse) {
    RobotMatcher m;
    m.build({"Googlebot/", "bot", "crawl", "crawler-x", "Z", "abcd", "abcdXY"});
    struct Case {
        std::string line;
        bool robot;
    } cases[] = {
        {"x \"Googlebot/2.1\"", true},
        {"ends in Googlebot/", true}, // at the very end
        {"Googlebot", true},          // through "bot"
        {"Googleb0t/", false},
        {"a crawl", true},
        {"crawle", true},
        {"Z", true},
        {"z", false}, // byte for byte: case counts
        {"abcX", false},
        {"xxabcdX", true},
        {"abc", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(m.matches(c.line.data(), c.line.size()), c.robot) << c.line;

    RobotMatcher empty;
    empty.build({});
    EXPECT_FALSE(empty.matches("Googlebot/", 10));
    // Patterns that share their first four bytes with much of a log line,
    // found only whole, up to the line's very end.
    RobotMatcher shared;
    shared.build({"HTTP Banner Detection", "httpx", "http_get", "page2rss"});
    for (const auto &[line, robot] : std::vector<std::pair<std::string, bool>>{
             {"GET /page2.html HTTP/1.0 http://x", false},
             {"agent httpx", true},
             {"agent httpx/1", true},
             {"agent http", false},
             {"\"HTTP Banner Detection (https://example)\"", true},
             {"HTTP Banner Detectio", false},
             {"page2rs", false}})
        EXPECT_EQ(shared.matches(line.data(), line.size()), robot) << line;
    RobotMatcher heads; // patterns of one start, and the shorter one inside the line only
    heads.build({"Mozilla/5.0 (compatible; bingbot", "Mozilla/5.0 (compatible; Yandex"});
    std::string line = "Mozilla/5.0 (compatible; YandexBot/3.0)";
    EXPECT_TRUE(heads.matches(line.data(), line.size()));
    EXPECT_FALSE(heads.matches(line.data(), 30));
}

// ---- Whole runs --------------------------------------------------------------

wt_test::RunResult runAt(const TempDir &dir, const char *now) {
    wt_test::RunOptions options;
    options.now = now;
    options.env["NO_FAKE_STAT"] = "1"; // the reuse record compares real file times
    return wt_test::runProgram(dir.path(), options);
}

void setUpSite(const TempDir &dir) {
    for (const char *name : {"robots.cfg", "access.log", "robot-list.txt"})
        wt_test::writeFile(dir.file(name == std::string("robots.cfg") ? "webtally.cfg" : name),
                           readFile(FIXTURES + name));
}

std::string between(const std::string &page, const std::string &from, const std::string &to) {
    std::size_t at = page.find(from);
    if (at == std::string::npos)
        return "";
    return page.substr(at, page.find(to, at) - at);
}

// Ten visitors and three crawlers (two by their user agent, one by its host
// name) asking for the home page and the tracked pages.
TEST(RobotRun, KeepsThreeCrawlersOutOfTheVisitsOfTenVisitors) {
    TempDir dir;
    setUpSite(dir);
    wt_test::RunResult run = runAt(dir, "1997-03-08 12:00:00");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("   Unique visits today: 10 (10 total)\n"
                           "   Unique visits: 10 (11 total)\n"),
              std::string::npos)
        << run.out;
    std::string page = readFile(dir.file("stats.html"));
    EXPECT_NE(page.find("Total web site visits: <B>11</B>\n"
                        "<BR>\n"
                        "Robot requests: <B>5</B> in this run, <B>5</B> since the first run\n"
                        "<HR>\n"),
              std::string::npos)
        << page;
    // The crawlers' requests of the tracked pages are theirs alone too.
    EXPECT_NE(page.find("<LI>CV: <B>1</B> Visits Today (1 Total)\n"
                        "<LI>Photos: <B>0</B> Visits Today (0 Total)\n"),
              std::string::npos);
    std::string list = between(page, "Comprehensive Visitor List", "</UL>");
    for (const char *robot : {"66.249.66.1", "msnbot", "googlebot"})
        EXPECT_EQ(list.find(robot), std::string::npos) << robot;
    for (int i = 1; i <= 10; ++i)
        EXPECT_NE(list.find("<LI><B>pc" + std::to_string(i) + ".example.org"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("webtally.robots")),
              "webtally robot requests 1\ntotal 5\nlatest 1997-03-08 08:55:00\n1997-03-07 "
              "1\n1997-03-08 4\n");

    // The next run counts only its new lines, and adds them to the total.
    wt_test::appendFile(
        dir.file("access.log"),
        "pc11.example.org - - [08/Mar/1997:11:00:00 +0000] \"GET /~alice/ HTTP/1.0\" 200 1\n"
        "bing - - [08/Mar/1997:11:01:00 +0000] \"GET /~alice/ HTTP/1.0\" 200 1 \"-\" "
        "\"bingbot\"\n");
    run = runAt(dir, "1997-03-08 12:30:00");
    ASSERT_EQ(run.status, 0) << run.err;
    page = readFile(dir.file("stats.html"));
    EXPECT_NE(page.find("Unique web site visits: <B>11</B>\n"), std::string::npos);
    EXPECT_NE(page.find("Robot requests: <B>1</B> in this run, <B>6</B> since the first run\n"),
              std::string::npos);
    EXPECT_EQ(readFile(dir.file("webtally.robots")),
              "webtally robot requests 1\ntotal 6\nlatest 1997-03-08 11:01:00\n1997-03-07 "
              "1\n1997-03-08 5\n");

    // The log cut back, as copytruncate leaves it, and written again with
    // all but its first two lines and one more robot request: what is left
    // of the old lines is read again, and counted neither as visits nor as
    // robots.
    std::string log = readFile(dir.file("access.log"));
    log.erase(0, log.find('\n', log.find('\n') + 1) + 1);
    wt_test::writeFile(dir.file("access.log"),
                       log +
                           "bing - - [08/Mar/1997:12:35:00 +0000] \"GET /~alice/ HTTP/1.0\" 200 1 "
                           "\"-\" \"bingbot\"\n");
    run = runAt(dir, "1997-03-08 12:40:00");
    ASSERT_EQ(run.status, 0) << run.err;
    page = readFile(dir.file("stats.html"));
    EXPECT_NE(page.find("Unique web site visits: <B>11</B>\n"), std::string::npos);
    EXPECT_NE(page.find("Robot requests: <B>1</B> in this run, <B>7</B> since the first run\n"),
              std::string::npos)
        << run.out << run.err;

    // Nothing new: the page no longer shows the last run's robots, and once
    // it says so, a run with nothing new reuses it (nothing is saved).
    run = runAt(dir, "1997-03-08 13:00:00");
    page = readFile(dir.file("stats.html"));
    EXPECT_NE(page.find("Robot requests: <B>0</B> in this run, <B>7</B> since the first run\n"),
              std::string::npos);
    struct stat before {};
    struct stat after {};
    ASSERT_EQ(stat(dir.file("webtally.robots").c_str(), &before), 0);
    run = runAt(dir, "1997-03-08 13:30:00");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(stat(dir.file("webtally.robots").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "the page was not reused";
    EXPECT_EQ(readFile(dir.file("stats.html")).find("Robot requests: <B>0</B>") ==
                  std::string::npos,
              false);
}

// A list that cannot be used is told with its reason, and the run counts as
// if there were none: the crawlers are visitors, nothing of robots is shown
// or kept.
TEST(RobotRun, GoesOnWithoutAListThatIsMissingTooLongOrHasALongLine) {
    struct Case {
        const char *what;
        std::string list; // empty: no file
        std::string reason;
    } cases[] = {
        {"missing", "", "No such file or directory; robots are not counted apart\n"},
        {"over 1 MiB", std::string(ROBOT_LIST_LIMIT, '#') + "\n",
         "longer than 1 MiB; robots are not counted apart\n"},
        {"long line", "Googlebot/\n" + std::string(300, 'b') + "\n",
         "line 2 is longer than 255 bytes; robots are not counted apart\n"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        setUpSite(dir);
        std::filesystem::remove(dir.file("robot-list.txt"));
        if (!c.list.empty())
            wt_test::writeFile(dir.file("robot-list.txt"), c.list);
        wt_test::RunResult run = runAt(dir, "1997-03-08 12:00:00");
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_NE(run.err.find("robot list ./robot-list.txt: " + c.reason), std::string::npos)
            << c.what << ": " << run.err;
        EXPECT_NE(run.out.find("   Unique visits: 13 (16 total)\n"), std::string::npos) << c.what;
        EXPECT_EQ(readFile(dir.file("stats.html")).find("Robot requests"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir.file("webtally.robots"))) << c.what;
    }
}

// A damaged counts file is kept aside and the counts start again.
TEST(RobotRun, KeepsADamagedCountsFileAside) {
    TempDir dir;
    setUpSite(dir);
    wt_test::writeFile(dir.file("webtally.robots"), "webtally robot requests 1\ntotal many\n");
    wt_test::RunResult run = runAt(dir, "1997-03-08 12:00:00");
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("webtally.robots: damaged; the robots' counts start again from zero, "
                           "and the file is kept as ./webtally.robots.damaged"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(readFile(dir.file("webtally.robots.damaged")),
              "webtally robot requests 1\ntotal many\n");
    EXPECT_NE(readFile(dir.file("webtally.robots")).find("total 5\n"), std::string::npos);
}

// ---- The parallel scan -----------------------------------------------------

// A log of robots and visitors over several days, large enough for parts.
std::string mixedLog() {
    std::string log;
    for (int i = 0; i < 20000; ++i) {
        int day = 1 + i / 4000;
        std::string site = "host" + std::to_string(i % 300) + ".example";
        std::string agent = i % 7 == 0 ? "ExampleBot/1.0" : "Mozilla/5.0";
        log += site + " - - [0" + std::to_string(day) + "/Feb/2026:1" + std::to_string(i % 10) +
               ":00:00 +0000] \"GET " + (i % 5 == 0 ? "/p.html" : "/~alice/") +
               " HTTP/1.0\" 200 1 \"-\" \"" + agent + "\"\n";
    }
    return log;
}

struct Tally {
    std::string database;
    std::uint64_t robots = 0;
    std::vector<std::uint64_t> per_day;
};

Tally tallyOnce(const TempDir &dir, std::size_t min_stretch, unsigned threads) {
    initSiteDatabase();
    initLogList();
    initPageList();
    resetRobots();
    wt_test::setText(settings_store.wwwlog_dir, dir.path());
    wt_test::setText(settings_store.work_dir, dir.path());
    wt_test::setText(settings_store.user_name, "alice");
    wt_test::setText(settings_store.robot_list, "list.txt");
    EXPECT_EQ(parseSetLogType("default"), 0);
    addLogToLogList("a.log", LOGTYPE_WWW);
    addPageToPageList("/p.html", "P");
    std::filesystem::remove(dir.file("webtally.db"));
    EXPECT_GE(loadSiteDatabase(), 0);
    loadRobots();
    EXPECT_TRUE(robotListInUse());
    setTallyParallelism(min_stretch, threads);
    (void)tallyNewLogEntries(nullptr);
    setTallyParallelism(std::size_t{32} << 20, 0);
    EXPECT_EQ(saveSiteDatabase(), 0);
    Tally t{readFile(dir.file("webtally.db")), robotRequestsThisRun(), {}};
    for (Ushort day = 1; day <= 6; ++day)
        t.per_day.push_back(robotRequestsOn(wt_test::stamp(2026, 2, day)));
    return t;
}

TEST(RobotRun, ParallelScanCountsTheRobotsOfTheSerialOne) {
    TempDir dir;
    wt_test::writeFile(dir.file("a.log"), mixedLog());
    wt_test::writeFile(dir.file("list.txt"), "ExampleBot/\n");
    Tally serial = tallyOnce(dir, SIZE_MAX, 1);
    EXPECT_EQ(serial.robots, 20000u / 7 + 1);
    EXPECT_EQ(serial.per_day, (std::vector<std::uint64_t>{572, 571, 572, 571, 572, 0}));
    for (unsigned threads : {2u, 5u}) {
        Tally parallel = tallyOnce(dir, 1, threads);
        EXPECT_EQ(parallel.robots, serial.robots) << threads;
        EXPECT_EQ(parallel.per_day, serial.per_day) << threads;
        EXPECT_TRUE(parallel.database == serial.database) << threads;
    }
    resetRobots();
    settings_store.robot_list[0] = '\0';
}

} // namespace
