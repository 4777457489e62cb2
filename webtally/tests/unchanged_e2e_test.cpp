// A run that finds nothing new on the day of the last run reuses that
// run's page: it must leave exactly the bytes (page, copy, database,
// console) that a full run at the same moment leaves, and any change that
// a full run would see must take the full path.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include <stdlib.h>

#include "wt_test.h"

using wt_test::readFile;
using wt_test::TempDir;
using wt_test::writeFile;

namespace {

std::string logLine(const std::string &site, int day, int hour, const std::string &path) {
    return site + " - - [0" + std::to_string(day) + "/Feb/2026:" + (hour < 10 ? "0" : "") +
           std::to_string(hour) + ":10:00 +0000] \"GET " + path + " HTTP/1.0\" 200 1\n";
}

void prepare(const TempDir &dir) {
    std::filesystem::create_directory(dir.file("html"));
    writeFile(dir.file("webtally.cfg"), "WWW_LOG_DIRECTORY: .\n"
                                        "WORK_DIRECTORY: .\n"
                                        "HTML_DIRECTORY: html\n"
                                        "WWW_LOG_LIST: a.log b.log\n"
                                        "WWW_LOG_TYPE: default\n"
                                        "USER_ID: alice\n"
                                        "WWW_PAGE_LIST:\n"
                                        "    /~alice/cv.html \"CV\"\n"
                                        "    /~alice/photos/ \"Photos\"\n"
                                        "PAGE_TITLE: \"Reuse\"\n"
                                        "PRIOR_REPORTS: 3\n"
                                        "OPENING_FILE: open.txt\n"
                                        "CLOSING_FILE: close.txt\n"
                                        "COUNTRY_NAMES: enabled\n"
                                        "DAILY_LIST: enabled\n"
                                        "DAILY_SORT_KEY: visits\n"
                                        "FULL_LIST: enabled\n"
                                        "FULL_SORT_KEY: date\n"
                                        "OUTPUT_HTML: stats.html\n");
    writeFile(dir.file("country.txt"), "de Germany\nfr France\n");
    writeFile(dir.file("open.txt"), "<P>Welcome\n");
    writeFile(dir.file("close.txt"), "<P>Bye\n");
    std::string a, b;
    for (int i = 0; i < 30; ++i) {
        a += logLine("pc" + std::to_string(i % 7) + ".example.de", 1 + i % 3, i % 24,
                     i % 3 == 0 ? "/~alice/" : "/~alice/cv.html");
        b += logLine("host" + std::to_string(i % 5) + ".example.fr", 3, 8 + i % 10,
                     "/~alice/photos/x.jpg");
    }
    writeFile(dir.file("a.log"), a);
    writeFile(dir.file("b.log"), b);
}

// New lines of the same length as the first ones of a.log, of other sites
// and a day later: a log that holds them is as long as the one read.
std::string sameSizeLog() {
    std::string a;
    for (int i = 0; i < 30; ++i)
        a += logLine("pd" + std::to_string(i % 7) + ".example.de", 4, i % 10,
                     i % 3 == 0 ? "/~alice/" : "/~alice/cv.html");
    return a;
}

struct Outcome {
    std::string out, page, copy, database;
};

Outcome runAt(const TempDir &dir, const char *now) {
    wt_test::RunOptions options;
    options.now = now;
    // The files' times as they are: the reuse record compares them.
    options.env["NO_FAKE_STAT"] = "1";
    wt_test::RunResult r = wt_test::runProgram(dir.path(), options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return {r.out, readFile(dir.file("stats.html")), readFile(dir.file("html/stats.html")),
            readFile(dir.file("webtally.db"))};
}

// Two work directories alike: after a first run, change applies a change
// to both; then a run at `then` with the reuse record and one without it
// must leave the same bytes. (Directories of their own, since the state
// file names the database by its inode.)
void expectSameAsFullRun(const std::function<void(const TempDir &)> &change, const char *then) {
    TempDir dir, ref;
    for (const TempDir *d : {&dir, &ref}) {
        prepare(*d);
        runAt(*d, "2026-02-03 09:00:00");
        change(*d);
    }
    ASSERT_FALSE(readFile(dir.file("webtally.reuse")).empty());
    std::filesystem::remove(ref.file("webtally.reuse"));
    Outcome reused = runAt(dir, then);
    Outcome full = runAt(ref, then);
    EXPECT_EQ(reused.out, full.out);
    EXPECT_TRUE(reused.page == full.page);
    EXPECT_TRUE(reused.copy == full.copy);
    EXPECT_TRUE(reused.database == full.database);
    EXPECT_NE(reused.page.find("17:30:45"), std::string::npos);
}

TEST(UnchangedRun, LeavesTheBytesOfAFullRun) {
    // clang-format off
    const struct {
        const char *what;
        std::function<void(const TempDir &)> change;
        const char *then;
    } cases[] = {
        {"nothing new",       [](const TempDir &) {},                                    "2026-02-03 17:30:45"},
        {"another day",       [](const TempDir &) {},                                    "2026-02-04 17:30:45"},
        {"a line appended",   [](const TempDir &d) { wt_test::appendFile(d.file("b.log"),
                                  logLine("new.example.de", 3, 12, "/~alice/")); },      "2026-02-03 17:30:45"},
        {"a part line",       [](const TempDir &d) { wt_test::appendFile(d.file("a.log"),
                                  "x"); },                                               "2026-02-03 17:30:45"},
        {"a new title",       [](const TempDir &d) { std::string c = readFile(d.file("webtally.cfg"));
                                  c.replace(c.find("\"Reuse\""), 7, "\"Other\"");
                                  writeFile(d.file("webtally.cfg"), c); },               "2026-02-03 17:30:45"},
        {"an owner's file",   [](const TempDir &d) { writeFile(d.file("close.txt"),
                                  "<P>See you\n"); },                                    "2026-02-03 17:30:45"},
        {"a country table",   [](const TempDir &d) { writeFile(d.file("country.txt"),
                                  "de Deutschland\nfr France\n"); },                     "2026-02-03 17:30:45"},
        {"a page replaced",   [](const TempDir &d) { writeFile(d.file("stats.html"),
                                  "edited"); },                                          "2026-02-03 17:30:45"},
        {"renamed, made anew at the old size",
                              [](const TempDir &d) { std::filesystem::rename(d.file("a.log"),
                                  d.file("a.log.1"));
                                  writeFile(d.file("a.log"), sameSizeLog()); },          "2026-02-03 17:30:45"},
        {"copied, cut back and refilled to the old size",
                              [](const TempDir &d) { std::filesystem::copy_file(d.file("a.log"),
                                  d.file("a.log.1"));
                                  writeFile(d.file("a.log"), sameSizeLog()); },          "2026-02-03 17:30:45"},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        expectSameAsFullRun(c.change, c.then);
    }
}

// The reused page is not made from the store: a store changed behind the
// program's back (same size and time) does not show until something new
// comes, while a full run would show it at once.
TEST(UnchangedRun, NeitherLoadsNorSavesTheStore) {
    TempDir dir;
    prepare(dir);
    Outcome first = runAt(dir, "2026-02-03 09:00:00");
    ASSERT_NE(first.page.find("pc1.example.de"), std::string::npos);
    std::string db = first.database;
    std::size_t at = db.find("pc1.example.de");
    ASSERT_NE(at, std::string::npos);
    db[at] = 'q';
    struct stat st;
    ASSERT_EQ(stat(dir.file("webtally.db").c_str(), &st), 0);
    writeFile(dir.file("webtally.db"), db);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("webtally.db").c_str(), times, 0), 0);

    Outcome second = runAt(dir, "2026-02-03 10:00:00");
    EXPECT_NE(second.page.find("pc1.example.de"), std::string::npos);
    EXPECT_EQ(second.page.find("qc1.example.de"), std::string::npos);
    EXPECT_TRUE(second.database == db);
}

ino_t inodeOf(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// Gives a file another modification time, its bytes as they were.
void touch(const std::string &path) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A work directory as prepare makes it, with the page's copy in html/ or,
// as a file of its own, on the other file system at /dev/shm.
struct Site {
    TempDir work;
    std::string html_dir;
    bool own_copy;
    explicit Site(bool own) : own_copy(own) {
        prepare(work);
        html_dir = work.file("html");
        if (own_copy) {
            std::string name = "/dev/shm/wt_unchanged_XXXXXX";
            EXPECT_NE(mkdtemp(name.data()), nullptr);
            html_dir = name;
            std::string c = readFile(work.file("webtally.cfg"));
            c.replace(c.find("HTML_DIRECTORY: html"), 20, "HTML_DIRECTORY: " + html_dir);
            writeFile(work.file("webtally.cfg"), c);
        }
    }
    Site(const Site &) = delete;
    Site &operator=(const Site &) = delete;
    ~Site() {
        if (own_copy)
            std::filesystem::remove_all(html_dir);
    }
    std::string page() const { return work.file("stats.html"); }
    std::string copy() const { return html_dir + "/stats.html"; }
    // A run at now; with full, without the reuse record.
    Outcome run(const char *now, bool full = false) const {
        if (full)
            std::filesystem::remove(work.file("webtally.reuse"));
        Outcome o = runAt(work, now);
        o.copy = readFile(copy());
        for (std::size_t at; (at = o.out.find(html_dir)) != std::string::npos;)
            o.out.replace(at, html_dir.size(), "HTML"); // the same for both sites
        return o;
    }
};

void expectSame(const Outcome &a, const Outcome &b) {
    EXPECT_EQ(a.out, b.out);
    EXPECT_TRUE(a.page == b.page);
    EXPECT_TRUE(a.copy == b.copy);
    EXPECT_TRUE(a.database == b.database);
}

// A run with nothing new writes the new time into the very files the last
// run left (page and copy keep their inodes) and leaves them as a full run
// would; a page or copy touched since is made anew. The copy both as a
// second name of the page and, on another file system, a file of its own.
TEST(UnchangedRun, WritesTheTimeInPlaceUnlessTheFileWasTouched) {
    struct stat here {
    }, shm{};
    const bool has_shm =
        stat("/dev/shm", &shm) == 0 && stat("/tmp", &here) == 0 && shm.st_dev != here.st_dev;
    for (bool own_copy : {false, true}) {
        SCOPED_TRACE(own_copy ? "a copy of its own" : "a second name");
        if (own_copy && !has_shm)
            continue; // no second file system at /dev/shm
        Site site(own_copy), ref(own_copy);
        site.run("2026-02-03 09:00:00");
        ref.run("2026-02-03 09:00:00");
        const ino_t page = inodeOf(site.page()), copy = inodeOf(site.copy());
        EXPECT_EQ(page == copy, !own_copy);

        Outcome reused = site.run("2026-02-03 17:30:45");
        expectSame(reused, ref.run("2026-02-03 17:30:45", true));
        EXPECT_NE(reused.page.find("17:30:45"), std::string::npos);
        EXPECT_EQ(inodeOf(site.page()), page);
        EXPECT_EQ(inodeOf(site.copy()), copy);

        // A copy of its own touched: the page is reused, the copy made anew.
        if (own_copy) {
            touch(site.copy());
            expectSame(site.run("2026-02-03 17:40:00"), ref.run("2026-02-03 17:40:00", true));
            EXPECT_EQ(inodeOf(site.page()), page);
            EXPECT_NE(inodeOf(site.copy()), copy);
        }
        // The page touched: all is built anew.
        touch(site.page());
        expectSame(site.run("2026-02-03 17:50:00"), ref.run("2026-02-03 17:50:00", true));
        EXPECT_NE(inodeOf(site.page()), page);
        // And the next run reuses that page again.
        const ino_t rebuilt = inodeOf(site.page());
        expectSame(site.run("2026-02-03 18:00:00"), ref.run("2026-02-03 18:00:00", true));
        EXPECT_EQ(inodeOf(site.page()), rebuilt);
    }
}

// A stamp whose changed digits would straddle two blocks of the file is
// not written in place: the page is written anew, as a full run would.
TEST(UnchangedRun, RewritesAPageWhoseStampStraddlesTwoBlocks) {
    Site site(false), ref(false);
    Outcome first = site.run("2026-02-03 09:00:00");
    std::size_t digits = first.page.find("09:00:00</B>");
    ASSERT_NE(digits, std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(site.page().c_str(), &st), 0);
    const std::size_t block = static_cast<std::size_t>(st.st_blksize);
    // A longer opening file moves the hour's digits to the last two bytes
    // of the first block.
    std::string opening = readFile(site.work.file("open.txt"));
    opening.insert(0, (block - 2 - digits % block + block) % block, 'x');
    for (const Site *s : {&site, &ref}) {
        writeFile(s->work.file("open.txt"), opening);
        s->run("2026-02-03 09:00:00");
    }
    ASSERT_EQ(readFile(site.page()).find("09:00:00</B>") % block, block - 2);
    const ino_t page = inodeOf(site.page()), state = inodeOf(site.work.file("webtally.state"));
    expectSame(site.run("2026-02-03 17:30:45"), ref.run("2026-02-03 17:30:45", true));
    EXPECT_NE(inodeOf(site.page()), page);
    EXPECT_EQ(inodeOf(site.work.file("webtally.state")), state); // reused: nothing saved
}

} // namespace
