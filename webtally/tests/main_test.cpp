// End-to-end runs of the webtally program: the configuration search, every
// stage line, the lock, the copy into the HTML directory and the exit
// status. Each run starts in a fresh temporary directory with a controlled
// environment; runs that depend on "now" go through faketime.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "wt_test.h"

namespace fs = std::filesystem;

namespace {

using wt_test::makeTempDir;
using wt_test::minimalWith;
using wt_test::readFile;
using wt_test::RunResult;
using wt_test::writeFile;

std::string fixture(const char *name) { return wt_test::fixture("config", name); }

// Everything one test needs: a work directory (the current directory of the
// run) and the environment the program sees.
class Site {
  public:
    Site() : dir_(wt_test::makeTempDir("wt_main_")) {}
    // Runs also when a failed ASSERT leaves the test early, so the directory goes away with its
    // Site on every path out of a test.
    ~Site() { fs::remove_all(dir_); }
    const fs::path &dir() const { return dir_; }
    void write(const std::string &name, const std::string &text) const {
        writeFile(dir_ / name, text);
    }
    std::string read(const std::string &name) const { return readFile(dir_ / name); }
    bool exists(const std::string &name) const { return fs::exists(dir_ / name); }

    // Unset variables are left out; an empty value is set but empty.
    std::map<std::string, std::optional<std::string>> env{{"HOME", std::nullopt},
                                                          {"WEBTALLY_CONFIG", std::nullopt}};

    // Runs the program with args in the work directory; with now, the clock
    // is frozen at that local time (TZ=UTC).
    RunResult run(const char *now = nullptr, std::vector<std::string> args = {}) const {
        // The environment is handed over as it stands at this moment, so a test changes env before
        // it calls run(), not after.
        return wt_test::runProgram(dir_, {now, std::move(args), env, true, {}});
    }

  private:
    fs::path dir_;
};

// One home-page visit of the configured user on 31 December 2026.
const std::string kVisit =
    "visitor.example.org - - [31/Dec/2026:10:00:00 +0000] \"GET /~alice/ HTTP/1.0\" 200 512\n";
// Two hours after kVisit on the same day, so that visit counts both as one of today and in the
// overall figures.
constexpr const char *kToday = "2026-12-31 12:00:00";

// The console text grows stage by stage, each string built from the one before. They must stay in
// this order, because objects of one source file are initialised from top to bottom and a string
// used before its turn would still be empty.
const std::string kLoading = "\nLoading the configuration...";
const std::string kUpToLock = kLoading + "Done!\nChecking for another running copy...";
// The "Done!" at the front closes the stage before it, so a run that stops inside a stage is
// recognised by the missing "Done!" after that stage's name.
const std::string kUpToDatabase = kUpToLock + "Done!\nLoading the site database...";
const std::string kUpToEntries = kUpToDatabase + "Done!\nProcessing new logfile entries...";

// The number of entries comes as text because the progress count may put backspaces into it. The
// page stage is followed by a second "Done!" on its own line, and only after that by the line of
// the copy stage, if there is one.
std::string afterEntries(const std::string &found, const std::string &copy_line = "") {
    return kUpToEntries + found + " found - Done!\nSaving the new site database...Done!\n" +
           "Building HTML page...Done!\nDone!\n" + copy_line;
}

// The arguments go in the order of the printed text: summary(0, 0, 1, 1) is a day without visits
// after one visit on an earlier day.
std::string summary(int today_unique, int today_total, int unique, int total) {
    return "\nPage Statistics Summary:\n   Unique visits today: " + std::to_string(today_unique) +
           " (" + std::to_string(today_total) +
           " total)\n   Unique visits: " + std::to_string(unique) + " (" + std::to_string(total) +
           " total)\n";
}

// Stands without kLoading in front: when the search finds no file to try, the loading line is not
// expected at all.
const std::string kNotFound = "\n***** Unable to locate \"webtally.cfg\"...\n";

} // namespace

TEST(ConfigSearch, NoConfigurationAnywhere) {
    Site s;
    RunResult r = s.run();
    EXPECT_EQ(r.out, kNotFound);
    // A parent process sees only the low eight bits of an exit value, so 255 is also how -1
    // arrives here.
    EXPECT_EQ(r.status, 255);
}

TEST(ConfigSearch, EmptyVariableStopsTheSearchBeforeHome) {
    Site s;
    fs::path home = makeTempDir("wt_home_");
    writeFile(home / "webtally.cfg", fixture("minimal.cfg"));
    // HOME leads to a configuration that could be used. Were the empty variable treated like an
    // unset one, the output would start with the loading line instead of kNotFound.
    s.env["HOME"] = home.string();
    s.env["WEBTALLY_CONFIG"] = "";
    RunResult r = s.run();
    fs::remove_all(home);
    EXPECT_EQ(r.out, kNotFound);
    EXPECT_EQ(r.status, 255);
}

TEST(ConfigSearch, VariableNamingMissingFile) {
    Site s;
    s.env["WEBTALLY_CONFIG"] = (s.dir() / "absent.cfg").string();
    // The variable's value is taken as the answer of the search even though no such file exists,
    // so the run fails while loading and prints a different message from that of an empty search.
    RunResult r = s.run();
    EXPECT_EQ(r.out, kLoading + "\n***** Unable to load the parameters...\n");
    EXPECT_EQ(r.status, 255);
}

TEST(ConfigSearch, WhereTheConfigurationIsFound) {
    struct Row {
        const char *name;
        bool in_cwd;
        const char *variable; // "" leaves it unset; "good" / "bad" name such a file
        bool in_home;
        bool loads;
    } rows[] = {
        {"current directory wins over the variable", true, "bad", false, true},
        {"variable names the file", false, "good", true, true},
        {"variable wins over HOME", false, "bad", true, false},
        {"HOME when nothing else", false, "", true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Site s;
        fs::path home = makeTempDir("wt_home_");
        // Absolute directories, so the configuration works wherever it lives.
        std::string good =
            wt_test::replaceAll(fixture("minimal.cfg"), ": .\n", ": " + s.dir().string() + "\n");
        // Both files are there in every row, but under names the search does not look for, so only
        // the variable can lead to them.
        writeFile(s.dir() / "good.cfg", good);
        // A file without any keyword can be found but not loaded. That makes the choice visible: a
        // row that ends in the load error must have picked this file.
        writeFile(s.dir() / "bad.cfg", "nothing here\n");
        s.write("access.log", kVisit);
        if (row.in_cwd)
            s.write("webtally.cfg", good);
        if (row.in_home)
            writeFile(home / "webtally.cfg", good);
        // HOME is set in every row; where in_home is false it names an empty directory.
        s.env["HOME"] = home.string();
        if (*row.variable)
            s.env["WEBTALLY_CONFIG"] = (s.dir() / (std::string(row.variable) + ".cfg")).string();
        RunResult r = s.run(kToday);
        fs::remove_all(home);
        if (row.loads) {
            EXPECT_EQ(r.out, afterEntries("1") + summary(1, 1, 1, 1));
            EXPECT_EQ(r.status, 0);
        } else {
            EXPECT_EQ(r.out, kLoading + "\n***** Unable to load the parameters...\n");
            EXPECT_EQ(r.status, 255);
        }
    }
}

TEST(Settings, EachRequiredKeywordMissing) {
    for (const char *kw : {"WWW_LOG_DIRECTORY", "WORK_DIRECTORY", "HTML_DIRECTORY", "WWW_LOG_LIST",
                           "WWW_LOG_TYPE", "USER_ID", "OUTPUT_HTML"}) {
        SCOPED_TRACE(kw);
        Site s;
        // An empty replacement takes the keyword's line out and leaves the rest of the minimal
        // configuration as it is, so the failure can only come from that keyword.
        s.write("webtally.cfg", minimalWith(kw, ""));
        s.write("access.log", kVisit);
        RunResult r = s.run();
        EXPECT_EQ(r.out, kLoading + "\n***** Unable to load the parameters...\n");
        EXPECT_EQ(r.status, 255);
        // The settings are checked before the lock and the database are touched, so a refused
        // configuration leaves neither file behind.
        EXPECT_FALSE(s.exists("webtally.pid"));
        EXPECT_FALSE(s.exists("webtally.db"));
    }
}

TEST(Run, ValidConfigurationWalksEveryStage) {
    Site s;
    s.write("webtally.cfg", fixture("minimal.cfg"));
    s.write("access.log", kVisit);
    // The program gets arguments here and must still give the same output as a run without them.
    RunResult r = s.run(kToday, {"--ignored", "arguments"});
    EXPECT_EQ(r.out, afterEntries("1") + summary(1, 1, 1, 1));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(s.exists("webtally.pid"));
    EXPECT_TRUE(s.exists("webtally.db"));
    EXPECT_TRUE(s.exists("stats.html"));

    // The next day: the old visit counts overall only; nothing new was read.
    r = s.run("2027-01-01 08:00:00");
    EXPECT_EQ(r.out, afterEntries("0") + summary(0, 0, 1, 1));
    EXPECT_EQ(r.status, 0);
}

TEST(Run, OnlyEntriesLaterThanTheLastAccessCount) {
    Site s;
    s.write("webtally.cfg", fixture("minimal.cfg"));
    s.write("access.log", kVisit);
    // The second half builds on the database saved by this run, so the test stops here if it
    // fails.
    ASSERT_EQ(s.run(kToday).status, 0);
    // Same second as the stored last access: not counted. One second later,
    // and a line that requests nothing tracked: read, the first one counted.
    s.write(
        "access.log",
        kVisit +
            "same.example.org - - [31/Dec/2026:10:00:00 +0000] \"GET /~alice/ HTTP/1.0\" 200 1\n"
            "late.example.org - - [31/Dec/2026:10:00:01 +0000] \"GET /~alice/ HTTP/1.0\" 200 1\n"
            "other.example.org - - [31/Dec/2026:11:00:00 +0000] \"GET /~bob/ HTTP/1.0\" 200 1\n");
    RunResult r = s.run(kToday);
    // Three lines follow the part already read, so three are found. Only the one at 10:00:01 is
    // counted; with the visit of the first run that makes two visits, both of today.
    EXPECT_EQ(r.out, afterEntries("3") + summary(2, 2, 2, 2));
}

TEST(Run, ProgressCountEvery1024Entries) {
    // The running count appears at each multiple of 1024, followed by four backspaces, and the
    // final count is written over it. For 2049 entries that gives 1024, then 2048, then 2049; 1023
    // entries never reach the first step, and 1024 print the same number twice.
    struct Row {
        int entries;
        std::string shown;
    } rows[] = {
        {1023, "1023"},
        {1024, "1024\b\b\b\b1024"},
        {2049, "1024\b\b\b\b2048\b\b\b\b2049"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.entries);
        Site s;
        // The log lines ask for /index.html, which this configuration does not track: they are
        // found as entries, yet all four figures of the summary stay 0.
        s.write("webtally.cfg", fixture("minimal.cfg"));
        std::string log;
        for (int i = 0; i < row.entries; ++i)
            log.append("h").append(std::to_string(i)) +=
                " - - [30/Dec/2026:10:00:00 +0000] \"GET /index.html HTTP/1.0\" 200 1\n";
        s.write("access.log", log);
        RunResult r = s.run(kToday);
        EXPECT_EQ(r.out, afterEntries(row.shown) + summary(0, 0, 0, 0));
    }
}

// A process that holds the lock the way a run does: it creates
// webtally.pid with the run's line, locks it with flock and waits.
class LockHolder {
  public:
    // Returns only once the child has the lock. The child sends one byte through the pipe after it
    // has locked and written the file, and the parent waits for that byte, so a run started
    // afterwards cannot get to the lock first.
    explicit LockHolder(const fs::path &file) {
        int ready[2];
        if (pipe(ready) != 0)
            ADD_FAILURE() << "pipe";
        pid_ = fork();
        if (pid_ == 0) {
            int fd = open(file.c_str(), O_RDWR | O_CREAT, 0644);
            // 20 is the length of the line with its newline; a shorter write counts as a failure.
            // The child leaves through _exit, which skips the exit handlers and output buffers it
            // inherited from the test program.
            if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(fd, "Webtally running...\n", 20) != 20)
                _exit(1);
            if (write(ready[1], "x", 1) != 1)
                _exit(1);
            for (;;)
                pause();
        }
        // The parent must give up its own write end. Otherwise a child that ends without sending
        // its byte would leave the read below waiting for ever, instead of giving it an end of
        // file.
        close(ready[1]);
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1) << "the holder did not take the lock";
        close(ready[0]);
    }
    ~LockHolder() { killNow(); }
    // Two objects with the same process id would both kill and wait for it, the second one perhaps
    // hitting an unrelated process that got the number since.
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    // Ends the holder as a power cut or an out-of-memory kill would: no
    // clean-up of its own.
    void killNow() {
        // Makes a second call harmless, as when the destructor follows an explicit killNow(). It
        // also keeps 0 and -1 away from kill(), which would signal the whole process group or
        // every process it may reach.
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        // Once the wait returns, the child's descriptor is closed and its flock is gone, while the
        // file stays. Without the wait, the next run could still meet a held lock.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

const std::string kTerminated = kUpToLock + "\n***** Webtally is already running - TERMINATED!\n";

TEST(Lock, StaleLocksAreTakenOverLiveOnesAreNot) {
    enum class Holder { KILLED, OLD_VERSION_FILE, JUST_CREATED, LIVE };
    const std::string taken_over =
        "webtally: took over ./webtally.pid: a stale lock left by a run that has ended\n";
    struct Row {
        const char *name;
        Holder holder;
        // True when the run is expected to get past the lock and count the visit.
        bool counts;
        std::string err;
    } rows[] = {
        {"left by a run killed while holding it", Holder::KILLED, true, taken_over},
        {"left by a run that locked by the file's presence only", Holder::OLD_VERSION_FILE, true,
         taken_over},
        // An empty file is that of a run that has just created it and has
        // not locked it yet: taken without a word, the other run turns away.
        {"created by a run that has not locked it yet", Holder::JUST_CREATED, true, ""},
        {"held by a live run", Holder::LIVE, false,
         "webtally: cannot lock ./webtally.pid: held by a run that is still going\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Site s;
        s.write("webtally.cfg", fixture("minimal.cfg"));
        s.write("access.log", kVisit);
        // Empty in the rows that need no second process. It is declared after the Site and so
        // destroyed before it: a live holder is killed before its directory is removed.
        std::optional<LockHolder> holder;
        switch (row.holder) {
        case Holder::KILLED:
            holder.emplace(s.dir() / "webtally.pid");
            holder->killNow();
            break;
        case Holder::OLD_VERSION_FILE:
            // The file has the text of a run, but no process holds a lock on it.
            s.write("webtally.pid", "Webtally running...\n");
            break;
        case Holder::JUST_CREATED:
            s.write("webtally.pid", "");
            break;
        case Holder::LIVE:
            holder.emplace(s.dir() / "webtally.pid");
            break;
        }
        RunResult r = s.run(kToday);
        // Giving way to a live run is no error: the status is 0 in every row, and only the output
        // tells the cases apart.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, row.err);
        if (row.counts) {
            EXPECT_EQ(r.out, afterEntries("1") + summary(1, 1, 1, 1));
            EXPECT_FALSE(s.exists("webtally.pid"));
            EXPECT_TRUE(s.exists("webtally.db"));
        } else {
            EXPECT_EQ(r.out, kTerminated);
            // The run that turned away must neither empty nor remove the file, which still belongs
            // to the holder.
            EXPECT_EQ(s.read("webtally.pid"), "Webtally running...\n");
            EXPECT_FALSE(s.exists("webtally.db"));
            EXPECT_FALSE(s.exists("stats.html"));
        }
    }
}

// A lock that cannot be taken for any reason but a live run is no other
// running copy: the run goes on without it and says why; what it cannot
// write then fails where it is written.
TEST(Lock, ALockThatCannotBeTakenLetsTheRunGoOnUnlocked) {
    const std::string unlocked = "; going on without the lock\n";
    struct Row {
        const char *name;
        const char *work_dir;
        const char *lock_is; // "dir", "link" or ""
        std::string err;
        int status;
    } rows[] = {
        {"the work directory does not exist", "missing", "",
         "webtally: cannot lock missing/webtally.pid: No such file or directory" + unlocked +
             "webtally: cannot create a temporary file for missing/webtally.db: No such file or "
             "directory\n",
         255},
        {"the lock's name is a directory", ".", "dir",
         "webtally: cannot lock ./webtally.pid: Is a directory" + unlocked, 0},
        {"the lock's name is a symbolic link", ".", "link",
         "webtally: cannot lock ./webtally.pid: a symbolic link" + unlocked, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Site s;
        s.write("webtally.cfg", minimalWith("WORK_DIRECTORY",
                                            std::string("WORK_DIRECTORY: ") + row.work_dir + "\n"));
        s.write("access.log", kVisit);
        // The target of the symbolic link in the last row. Its text is compared after the run,
        // which shows that nothing was written through the link.
        s.write("elsewhere", "kept\n");
        if (std::string(row.lock_is) == "dir")
            fs::create_directory(s.dir() / "webtally.pid");
        else if (std::string(row.lock_is) == "link")
            fs::create_symlink("elsewhere", s.dir() / "webtally.pid");
        RunResult r = s.run(kToday);
        EXPECT_EQ(r.out.find("already running"), std::string::npos) << r.out;
        // The stage ends with "Done!" although no lock was taken; the reason is given on the error
        // stream only.
        EXPECT_NE(r.out.find("Checking for another running copy...Done!\n"), std::string::npos);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.status, row.status);
        // In the row with the missing directory the database cannot be written either, which is
        // where its status 255 comes from.
        EXPECT_EQ(s.exists("webtally.db"), row.status == 0);
        EXPECT_EQ(s.read("elsewhere"), "kept\n");
        EXPECT_EQ(fs::is_directory(s.dir() / "webtally.pid"), std::string(row.lock_is) == "dir");
    }
}

TEST(Lock, RemovedAfterADatabaseFailure) {
    Site s;
    s.write("webtally.cfg", fixture("minimal.cfg"));
    s.write("access.log", kVisit);
    s.write("webtally.db", "xx");
    RunResult r = s.run(kToday);
    // The console up to the load, then its failure line with a negative code.
    const std::string head =
        std::string(kUpToDatabase) + "\n***** Unable to load the site database file (-";
    const std::string tail = ")...\n";
    // The code itself is left open: "(-5)" and "(-12)" both pass, since the digits must reach
    // exactly from head to tail. The size is compared first, so that at least one digit is there
    // and the subtractions below cannot wrap around.
    EXPECT_TRUE(r.out.size() > head.size() + tail.size() &&
                r.out.compare(0, head.size(), head) == 0 &&
                r.out.compare(r.out.size() - tail.size(), tail.size(), tail) == 0 &&
                r.out.find_first_not_of("0123456789", head.size()) == r.out.size() - tail.size())
        << r.out;
    EXPECT_EQ(r.status, 255);
    EXPECT_FALSE(s.exists("webtally.pid"));
    // A file that could not be loaded is left as it was, not replaced by a new database.
    EXPECT_EQ(s.read("webtally.db"), "xx");
}

TEST(Copy, IntoTheHtmlDirectory) {
    struct Row {
        const char *name;
        const char *html_dir;
        const char *copy_line; // empty: no copy stage
        bool copied;
    } rows[] = {
        {"equal directories: no copy", ".", "", false},
        {"distinct directory", "public", "Copying HTML page to public/stats.html...Done!\n", true},
        {"same directory written differently", "./", "Copying HTML page to .//stats.html...Done!\n",
         false},
        {"missing directory: the copy fails, the run does not", "absent",
         "Copying HTML page to absent/stats.html...Done!\n", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Site s;
        // Made in every row, so that the search for leftover files can always list it and a copy
        // that went there by mistake would be seen.
        fs::create_directory(s.dir() / "public");
        s.write("webtally.cfg", minimalWith("HTML_DIRECTORY",
                                            std::string("HTML_DIRECTORY: ") + row.html_dir + "\n"));
        s.write("access.log", kVisit);
        RunResult r = s.run(kToday);
        // The directories are compared as written: "./" differs from "." and so gets the copy
        // stage, although both are the same place.
        EXPECT_EQ(r.out, afterEntries("1", row.copy_line) + summary(1, 1, 1, 1));
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(s.exists("webtally.pid"));
        std::string page = s.read("stats.html");
        // Matters most for "./", where source and target of the copy are one file that must not
        // end up empty.
        EXPECT_FALSE(page.empty());
        if (row.copied)
            EXPECT_EQ(s.read("public/stats.html"), page);
        else
            EXPECT_FALSE(s.exists("public/stats.html"));
        // No temporary file is left behind, in either directory.
        for (const char *d : {".", "public"})
            for (const auto &e : fs::directory_iterator(s.dir() / d))
                EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos);
        // The console says "Done!" even for the failed copy, so a message on the error stream is
        // the only sign of it, and no other row may have one.
        EXPECT_EQ(r.err.empty(), std::string(row.html_dir) != "absent") << r.err;
    }
}

TEST(Copy, ReplacesAnOlderPage) {
    Site s;
    fs::create_directory(s.dir() / "public");
    s.write("public/stats.html", "old page");
    s.write("webtally.cfg", minimalWith("HTML_DIRECTORY", "HTML_DIRECTORY: public\n"));
    s.write("access.log", kVisit);
    ASSERT_EQ(s.run(kToday).status, 0);
    EXPECT_EQ(s.read("public/stats.html"), s.read("stats.html"));
}

TEST(Lock, RemovedAfterAPageFailure) {
    Site s;
    // Nothing creates nodir, so the page fails after the database has been saved; the counted
    // visit is therefore kept.
    s.write("webtally.cfg", minimalWith("OUTPUT_HTML", "OUTPUT_HTML: nodir/stats.html\n"));
    s.write("access.log", kVisit);
    RunResult r = s.run(kToday);
    EXPECT_EQ(r.out, kUpToEntries + "1 found - Done!\nSaving the new site database...Done!\n" +
                         "Building HTML page...\n***** Unable to create the HTML page...\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_FALSE(s.exists("webtally.pid"));
    EXPECT_TRUE(s.exists("webtally.db"));
}

TEST(ConfigSearch, OverlongVariableIsNotShortenedIntoAnotherName) {
    // A path longer than a text buffer would name another file if cut.
    Site s;
    // The parts are 200 and 100 characters long, so each is a valid file name while the whole path
    // exceeds 255.
    std::string dir = s.dir().string() + "/" + std::string(200, 'd');
    fs::create_directories(dir);
    // With a work directory of 20 characters, the part up to the last slash takes 222, and the cut
    // keeps 33 of the 100 letters.
    std::string cut = (dir + "/" + std::string(100, 'c')).substr(0, 255);
    writeFile(cut, fixture("minimal.cfg")); // the name a shortened path would reach
    s.env["WEBTALLY_CONFIG"] = dir + "/" + std::string(100, 'c');
    RunResult r = s.run();
    // The overlong value ends like an empty search, not with the load error that a shorter name of
    // a missing file gives.
    EXPECT_EQ(r.out, kNotFound);
    EXPECT_EQ(r.status, 255);
}
