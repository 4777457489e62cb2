// Fault tests of the real program: a run killed at random moments of its
// database save, and runs started together on one work directory.
//
// Both work on a generated site in a temporary directory and start the
// built program (WEBTALLY_BIN) as a child process; the database files are
// compared byte for byte with ones written by runs that were not disturbed,
// or loaded with the program's own loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dbfile.h"
#include "ldparms.h"
#include "logtools.h"
#include "pagetool.h"
#include "sitetool.h"
#include "wt_test.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class WorkDir {
  public:
    WorkDir() {
        path_ = wt_test::makeTempDir("webtally-faults-").string();
        writeFile("webtally.cfg", "WWW_LOG_DIRECTORY: " + path_ + "\nWORK_DIRECTORY: " + path_ +
                                      "\nHTML_DIRECTORY: " + path_ +
                                      "\nWWW_LOG_LIST: access.log\nWWW_LOG_TYPE: default\n"
                                      "USER_ID: alice\nWWW_PAGE_LIST: /~alice/cv.html CV\n"
                                      "OUTPUT_HTML: stats.html\n");
    }
    ~WorkDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    WorkDir(const WorkDir &) = delete;
    WorkDir &operator=(const WorkDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

    // Whole-file writes and reads in one piece: the files are megabytes
    // long and handled hundreds of times.
    void writeFile(const std::string &name, const std::string &bytes,
                   const char *mode = "wb") const {
        std::FILE *f = std::fopen(file(name).c_str(), mode);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    void appendFile(const std::string &name, const std::string &bytes) const {
        writeFile(name, bytes, "ab");
    }
    std::string readFile(const std::string &name) const {
        std::string bytes;
        std::error_code ec;
        auto size = fs::file_size(file(name), ec);
        if (ec)
            return bytes;
        bytes.resize(size);
        std::FILE *f = std::fopen(file(name).c_str(), "rb");
        if (f == nullptr)
            return {};
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        return bytes;
    }

    // The temporary files that runs killed while writing have left.
    int countTemporaries() const {
        int count = 0;
        for (const auto &entry : fs::directory_iterator(path_)) {
            std::string name = entry.path().filename().string();
            if (name.rfind(".webtally.db.tmp-", 0) == 0 || name.rfind(".stats.html.tmp-", 0) == 0)
                ++count;
        }
        return count;
    }

  private:
    std::string path_;
};

// count home-page requests, one per site "<prefix><i>.example.org", on the
// days first_day, first_day+1, ... of March 1997 in turn (days wrap after
// days_used), all at the given hour.
std::string homePageLines(const std::string &prefix, int count, int first_day, int days_used,
                          int hour) {
    std::string log;
    char line[256];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line,
                      "%s%d.example.org - - [%02d/Mar/1997:%02d:%02d:%02d +0000] \"GET /~alice/ "
                      "HTTP/1.0\" 200 1\n",
                      prefix.c_str(), i, first_day + i % days_used, hour, i / 60 % 60, i % 60);
        log += line;
    }
    return log;
}

// Starts the program in dir with its standard output and standard error on
// a pipe (returned in out_fd) or on /dev/null (out_fd null). When start (a pipe) is given,
// the child waits until the pipe's write end is closed before it starts
// the program, so several children can be let go at the same moment.
pid_t startProgram(const std::string &dir, int *out_fd, const int *start = nullptr) {
    int out[2] = {-1, -1};
    if (out_fd != nullptr && pipe(out) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(120);
        int target = out_fd != nullptr ? out[1] : open("/dev/null", O_WRONLY);
        dup2(target, 1);
        dup2(target, 2);
        if (out_fd != nullptr) {
            close(out[0]);
            close(out[1]);
        }
        if (start != nullptr) {
            close(start[1]);
            char c;
            while (read(start[0], &c, 1) > 0) {
            }
            close(start[0]);
        }
        unsetenv("WEBTALLY_CONFIG");
        execl(WEBTALLY_BIN, WEBTALLY_BIN, static_cast<char *>(nullptr));
        _exit(121);
    }
    if (out_fd != nullptr) {
        close(out[1]);
        *out_fd = out[0];
    }
    return child;
}

int waitStatus(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Reads the child's output until text has appeared (true) or the output
// ended (false); what was read is appended to seen.
bool readUntil(int fd, const std::string &text, std::string &seen) {
    char buf[4096];
    while (seen.find(text) == std::string::npos) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// A whole run in dir: its exit status and its output.
int runProgram(const std::string &dir, std::string &output) {
    int fd = -1;
    pid_t child = startProgram(dir, &fd);
    readUntil(fd, std::string(1, '\0'), output); // reads to the end
    close(fd);
    return waitStatus(child);
}

constexpr const char *SAVING = "Saving the new site database...";

TEST(KillDuringSave, LeavesTheOldOrTheNewDatabaseNeverABrokenOne) {
    WorkDir site;
    // A database of some megabytes, so that writing it takes measurable time.
    site.writeFile("access.log", homePageLines("old", 40000, 1, 3, 10));
    std::string output;
    ASSERT_EQ(runProgram(site.path(), output), 0) << output;
    const std::string old_db = site.readFile("webtally.db");

    // Few new lines, so the run reaches its save soon; the save still
    // writes the whole file.
    site.appendFile("access.log",
                    homePageLines("old", 1000, 10, 2, 11) + homePageLines("new", 1000, 12, 1, 9));
    // The run that is killed below, once undisturbed: the new database, and
    // how long its save takes.
    int fd = -1;
    pid_t child = startProgram(site.path(), &fd);
    output.clear();
    ASSERT_TRUE(readUntil(fd, SAVING, output)) << output;
    const auto save_start = Clock::now();
    ASSERT_TRUE(readUntil(fd, std::string(SAVING) + "Done!", output)) << output;
    const auto save_time = Clock::now() - save_start;
    readUntil(fd, std::string(1, '\0'), output);
    close(fd);
    ASSERT_EQ(waitStatus(child), 0) << output;
    const std::string new_db = site.readFile("webtally.db");
    ASSERT_NE(old_db, new_db);
    ASSERT_GT(old_db.size(), 4000000u);

    // Kill the same run again and again at a random moment from the start
    // of its save to half as long again after its end.
    std::mt19937 random(20261231);
    const auto window = std::chrono::duration_cast<std::chrono::microseconds>(save_time * 3 / 2);
    std::uniform_int_distribution<long long> delay(0, std::max<long long>(window.count(), 1000));
    constexpr int TRIALS = 200;
    int kept_old = 0, got_new = 0, killed = 0, leftovers = 0, taken_over = 0;
    for (int trial = 0; trial < TRIALS; ++trial) {
        site.writeFile("webtally.db", old_db);
        child = startProgram(site.path(), &fd);
        output.clear();
        bool reached = readUntil(fd, SAVING, output);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(child, SIGKILL);
        int status = waitStatus(child);
        close(fd);
        ASSERT_TRUE(reached) << output;
        if (WIFSIGNALED(status))
            ++killed;
        else
            ASSERT_EQ(WEXITSTATUS(status), 0);
        const std::string db = site.readFile("webtally.db");
        if (db == old_db)
            ++kept_old;
        else if (db == new_db)
            ++got_new;
        else
            FAIL() << "trial " << trial << ": webtally.db is neither the old nor the new file ("
                   << db.size() << " bytes)";
        leftovers = std::max(leftovers, site.countTemporaries());

        // The next run counts: it takes over the lock the killed run left
        // and ends with the new database.
        std::string next;
        ASSERT_EQ(runProgram(site.path(), next), 0) << next;
        ASSERT_NE(next.find("Unique visits: "), std::string::npos) << "trial " << trial << next;
        ASSERT_EQ(site.readFile("webtally.db"), new_db) << "trial " << trial;
        ASSERT_FALSE(fs::exists(site.file("webtally.pid"))) << "trial " << trial;
        if (next.find("took over") != std::string::npos)
            ++taken_over;
    }
    std::cout << "kill during save: " << TRIALS << " trials, " << killed << " killed, " << kept_old
              << " kept the old database, " << got_new << " had the new one; save took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(save_time).count()
              << " ms for " << new_db.size() << " bytes; at most " << leftovers
              << " temporary files left by killed runs at once; " << taken_over
              << " next runs took over a stale lock, and every next run counted\n";
    RecordProperty("killed", killed);
    RecordProperty("kept_old", kept_old);
    RecordProperty("got_new", got_new);
    RecordProperty("taken_over", taken_over);
    // Kills that landed inside the save, before the new file was in place.
    EXPECT_GT(kept_old, 0);
    EXPECT_GT(killed, 0);
    // Every killed run left its lock file (unless killed in the instant
    // between removing it and its exit).
    EXPECT_GT(taken_over, 0);
    EXPECT_LE(taken_over, killed);

    // What a killed run leaves is a database the next run reads and goes on
    // from, and temporary files that the next run's save removes.
    site.writeFile("webtally.db", old_db);
    ASSERT_EQ(runProgram(site.path(), output), 0) << output;
    EXPECT_EQ(site.readFile("webtally.db"), new_db);
    EXPECT_EQ(site.countTemporaries(), 0);
}

// The visits counted in the database of dir, loaded with the program's own loader.
Uint countedVisits(const std::string &dir) {
    std::snprintf(settings_store.work_dir, sizeof work_dir, "%s", dir.c_str());
    initSiteDatabase();
    initLogList();
    initPageList();
    EXPECT_EQ(loadSiteDatabase(), 0);
    Uint unique = 0, total = 0;
    getOverallSiteStatistics(unique, total);
    return total;
}

TEST(RunsStartedTogether, NeverBothCount) {
    WorkDir site;
    site.writeFile("access.log", "");
    constexpr int ROUNDS = 40;
    constexpr int RUNS = 2;
    constexpr int LINES = 3000; // each round's new lines: one visit each
    int turned_away = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        // Every round's lines are later than all before them.
        site.appendFile("access.log",
                        homePageLines(std::string("r").append(std::to_string(round)) + "-", LINES,
                                      1 + round / 24, 1, round % 24));
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        pid_t children[RUNS];
        int outputs[RUNS];
        for (int i = 0; i < RUNS; ++i)
            children[i] = startProgram(site.path(), &outputs[i], start);
        close(start[0]);
        close(start[1]); // both go
        for (int i = 0; i < RUNS; ++i) {
            std::string output;
            readUntil(outputs[i], std::string(1, '\0'), output);
            close(outputs[i]);
            int status = waitStatus(children[i]);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
            if (output.find("already running - TERMINATED!") != std::string::npos)
                ++turned_away;
            else
                EXPECT_NE(output.find("Unique visits: "), std::string::npos) << output;
        }
        ASSERT_FALSE(fs::exists(site.file("webtally.pid"))) << "round " << round;
        ASSERT_EQ(countedVisits(site.path()), static_cast<Uint>((round + 1) * LINES))
            << "round " << round;
    }
    std::cout << "runs started together: " << ROUNDS << " rounds of " << RUNS << " runs, "
              << turned_away << " runs turned away by the lock, every visit counted once\n";
    RecordProperty("turned_away", turned_away);
}

} // namespace
