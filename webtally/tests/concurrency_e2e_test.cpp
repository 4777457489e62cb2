// Runs that do not take turns: the real logrotate rotating the log while a
// run reads it (create, copytruncate, compress with and without
// delaycompress, dateext), runs started on top of each other, and runs
// killed at random instants and at each step of the save. Every line names
// its generation and number as its site and is one second later than the
// one before, so the database's visitors show per generation what was
// counted: each line exactly once.
//
// The loops print their figures (cycles, lines written, lines counted).
// Longer loops belong in a benchmark; these are sized to find each of the
// faults they guard against within their cycles.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dbfile.h"
#include "fdio.h"
#include "ldparms.h"
#include "logtools.h"
#include "sitetool.h"
#include "wt_test.h"

namespace fs = std::filesystem;

namespace {

using wt_test::TempDir;

const char *LOGROTATE = "/usr/sbin/logrotate";

bool haveLogrotate() { return access(LOGROTATE, X_OK) == 0; }

// A program started in the background with its output in files.
struct Child {
    pid_t pid = -1;
    std::string out, err; // paths
};

Child spawn(const std::string &dir, const std::vector<std::string> &argv,
            const std::vector<std::string> &extra_env, const std::string &tag) {
    Child c;
    c.out = dir + "/.out-" + tag;
    c.err = dir + "/.err-" + tag;
    std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin", "TZ=UTC"};
    for (const char *keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char *v = std::getenv(keep))
            env.push_back(std::string(keep) + "=" + v);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::fflush(stdout); // or the child's freopen writes the test's pending output again
    c.pid = fork();
    if (c.pid == 0) {
        std::vector<char *> cargv, cenv;
        std::vector<std::string> a = argv, e = env;
        for (auto &s : a)
            cargv.push_back(s.data());
        cargv.push_back(nullptr);
        for (auto &s : e)
            cenv.push_back(s.data());
        cenv.push_back(nullptr);
        if (chdir(dir.c_str()) != 0 || !freopen(c.out.c_str(), "w", stdout) ||
            !freopen(c.err.c_str(), "w", stderr))
            _exit(120);
        execvpe(cargv[0], cargv.data(), cenv.data());
        _exit(121);
    }
    return c;
}

// The exit status as the shell shows it (128 + signal when killed).
int finish(const Child &c) {
    int status = 0;
    if (c.pid <= 0 || waitpid(c.pid, &status, 0) != c.pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void sleepMicros(long us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

// One work directory with its logs below logs/, and the lines written so far.
class Site {
  public:
    Site() {
        fs::create_directory(dir.file("logs"));
        wt_test::writeFile(dir.file("webtally.cfg"), "WWW_LOG_DIRECTORY: logs\n"
                                                     "WORK_DIRECTORY: .\n"
                                                     "HTML_DIRECTORY: .\n"
                                                     "WWW_LOG_LIST: access.log\n"
                                                     "WWW_LOG_TYPE: default\n"
                                                     "USER_ID: alice\n"
                                                     "OUTPUT_HTML: stats.html\n");
    }

    std::string log() const { return dir.file("logs/access.log"); }

    // Appends count lines of generation gen, each opened by name, as a
    // server that reopens its log does. Only while nothing rotates the log:
    // see writeThroughRotation.
    void write(int gen, int count) {
        for (int i = 0; i < count; ++i) {
            std::string line = nextLine(gen);
            int fd = open(log().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            close(fd);
        }
    }

    // Appends count lines of generation gen through fd, a log held open.
    void writeTo(int fd, int gen, int count) {
        for (int i = 0; i < count; ++i) {
            std::string line = nextLine(gen);
            ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        }
    }

    // Appends count lines of generation gen while logrotate rotates the log,
    // as a server does that keeps its log open and reopens it when told to:
    // after every 50th line it pauses pause microseconds and reopens the log
    // when its name leads to another file, so that lines go on landing in
    // the rotated file for a while. It creates the log itself only where
    // logrotate does not (create_log): creating it by name while
    // logrotate's `create` makes its own loses lines to logrotate (it moves
    // such a file aside as <log>-YYYYMMDDHH.backup), which no reader can
    // help. false on a failed write. For a child process: the parent
    // counts the same lines with countWritten.
    bool writeThroughRotation(int gen, int count, long pause, bool create_log) {
        UniqueFd fd(open(log().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
        for (int i = 0; i < count && fd; ++i) {
            if (i % 50 == 49) {
                sleepMicros(pause);
                struct stat by_name, held;
                bool named = stat(log().c_str(), &by_name) == 0;
                if (named ? fstat(fd.get(), &held) == 0 &&
                                (by_name.st_dev != held.st_dev || by_name.st_ino != held.st_ino)
                          : create_log) {
                    UniqueFd next(open(log().c_str(),
                                       O_WRONLY | O_APPEND | O_CLOEXEC | (create_log ? O_CREAT : 0),
                                       0644));
                    if (next)
                        fd = std::move(next);
                }
            }
            std::string line = nextLine(gen);
            if (::write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                return false;
        }
        return static_cast<bool>(fd);
    }

    // Counts count lines of generation gen as written (by a child).
    void countWritten(int gen, int count) {
        written_total += count;
        written[gen] += count;
    }

    // Two quiet runs at the end, to read what is left.
    void lastRuns() {
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(finish(startRun(WEBTALLY_BIN, "last" + std::to_string(i))), 0);
    }

    Child startRun(const std::string &bin, const std::string &tag,
                   const std::vector<std::string> &env = {}) {
        return spawn(dir.path(), {bin}, env, tag);
    }
    Child startRotate(const std::string &conf, const std::string &date) {
        return spawn(dir.path(),
                     {"faketime", date, LOGROTATE, "-f", "-s", dir.file("logrotate.status"), conf},
                     {}, "rotate");
    }

    // What the database counted: visits per generation.
    std::map<int, long> counted() const {
        initSiteDatabase();
        initLogList();
        wt_test::setText(settings_store.work_dir, dir.path());
        std::map<int, long> per_gen;
        EXPECT_GE(loadSiteDatabase(), 0);
        for (VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next) {
            long visits = 0;
            for (TimeStampBlock *t = v->time_list; t != nullptr; t = t->next)
                visits += t->access_count;
            per_gen[std::atoi(v->site_id + 1)] += visits;
        }
        return per_gen;
    }

    // Compares the counts with what was written, generation by generation,
    // and prints the loop's figures.
    void expectEveryLineOnce(const std::string &what, int cycles) const {
        std::map<int, long> got = counted();
        long total_written = 0, total_counted = 0;
        for (const auto &[gen, n] : written) {
            total_written += n;
            EXPECT_EQ(got[gen], n) << what << ": generation " << gen;
        }
        for (const auto &[gen, n] : got)
            total_counted += n;
        (void)what;
        EXPECT_EQ(total_counted, total_written) << what;
        std::printf("%s: %d cycles, %ld lines written, %ld counted\n", what.c_str(), cycles,
                    total_written, total_counted);
    }

    // The next line: generation gen, its number, one second after the last.
    std::string nextLine(int gen) {
        std::time_t t = 1577836800 + static_cast<std::time_t>(written_total++); // 2020-01-01
        struct tm tm;
        gmtime_r(&t, &tm);
        char stamp[64], line[256];
        std::strftime(stamp, sizeof stamp, "%d/%b/%Y:%H:%M:%S +0000", &tm);
        int n = std::snprintf(line, sizeof line,
                              "g%04d-%07ld - - [%s] \"GET /~alice/ HTTP/1.0\" 200 1\n", gen,
                              ++written[gen], stamp);
        return std::string(line, static_cast<std::size_t>(n));
    }

    TempDir dir{"wt_race_"};
    std::map<int, long> written; // lines per generation
    long written_total = 0;
};

std::string rotateConfig(const Site &site, const std::string &options) {
    std::string conf = site.dir.file("logrotate.conf");
    wt_test::writeFile(conf, site.log() + " {\n  rotate 200\n  missingok\n" + options + "}\n");
    return conf;
}

// "YYYY-MM-DD 00:00:00" of day n after 2027-01-01, for dateext names.
std::string dayAfter(int n) {
    std::time_t t = 1798761600 + static_cast<std::time_t>(n) * 86400;
    struct tm tm;
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d 00:00:00", &tm);
    return text;
}

struct RaceMode {
    const char *name;
    const char *options;
    int lines;        // per generation: a compressed one takes gzip a while
    bool all_at_once; // the writer goes on through the rotation and the runs
};

// A loop's cycles: WT_RACE_CYCLES, for a longer loop by hand; else given.
int cycles(int given) {
    const char *text = std::getenv("WT_RACE_CYCLES");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : given;
}

void PrintTo(const RaceMode &mode, std::ostream *os) { *os << mode.name; }

class Race : public ::testing::TestWithParam<RaceMode> {};

// Each cycle: a run reads while the writer appends a generation; then the
// rotation, a run and a second run all start within a few milliseconds of
// each other (the second usually finds the first still running), and in
// the modes "all at once" the writer writes the next generation through
// all of it, holding its log open as a server does (which loses no line
// only where the writer's line lands in the old file or the new one:
// create, and delaycompress). Two quiet runs at the end read what is
// left. With WT_RACE_KEEP=<dir>, a failing loop's work directory (logs,
// database, each run's output by cycle) is copied below <dir>.
TEST_P(Race, RunsOverlappingLogrotateCountEveryLineOnce) {
    if (!haveLogrotate())
        GTEST_SKIP() << "logrotate is not installed (scripts/setup.sh installs it)";
    const RaceMode &mode = GetParam();
    const int CYCLES = cycles(30);
    std::mt19937 random(20261231);
    Site site;
    std::string conf = rotateConfig(site, mode.options);
    int already_running = 0;
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        std::string cy = std::to_string(cycle);
        Child reading = site.startRun(WEBTALLY_BIN, "read" + cy);
        site.write(2 * cycle, mode.lines);
        EXPECT_EQ(finish(reading), 0);
        long first = static_cast<long>(random() % 8000);
        long second = static_cast<long>(random() % 8000);
        pid_t writer = -1;
        if (mode.all_at_once) {
            std::fflush(stdout);
            writer = fork();
            if (writer == 0)
                _exit(site.writeThroughRotation(2 * cycle + 1, mode.lines, 200,
                                                std::strstr(mode.options, "create") == nullptr)
                          ? 0
                          : 1);
        }
        Child rotate = site.startRotate(conf, dayAfter(cycle));
        sleepMicros(first);
        Child run = site.startRun(WEBTALLY_BIN, "run" + cy);
        sleepMicros(second);
        Child other = site.startRun(WEBTALLY_BIN, "other" + cy);
        EXPECT_EQ(finish(rotate), 0) << wt_test::readFile(rotate.err);
        EXPECT_EQ(finish(run), 0) << wt_test::readFile(run.err);
        EXPECT_EQ(finish(other), 0) << wt_test::readFile(other.err);
        if (writer > 0) {
            EXPECT_EQ(finish(Child{writer, "", ""}), 0);
            site.countWritten(2 * cycle + 1, mode.lines);
        }
        already_running +=
            wt_test::readFile(other.out).find("already running") != std::string::npos;
        for (const Child *c : {&run, &other})
            EXPECT_EQ(wt_test::readFile(c->err).find("from their start"), std::string::npos)
                << "a run fell back: " << wt_test::readFile(c->err);
    }
    site.lastRuns();
    site.expectEveryLineOnce(std::string("race, ") + mode.name, CYCLES);
    if (::testing::Test::HasFailure() && std::getenv("WT_RACE_KEEP")) {
        std::string keep = std::string(std::getenv("WT_RACE_KEEP")) + "/" +
                           std::to_string(getpid()) + "-" + mode.name;
        fs::copy(site.dir.path(), keep, fs::copy_options::recursive);
        std::printf("kept in %s\n", keep.c_str());
    }
    std::printf("  (%d of the second runs found the first still running)\n", already_running);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Modes, Race, ::testing::Values(
    RaceMode{"create",                  "  create\n",                          300,  false},
    RaceMode{"copytruncate",            "  copytruncate\n",                    300,  false},
    RaceMode{"compress",                "  compress\n",                        3000, false},
    RaceMode{"compress_delaycompress",  "  compress\n  delaycompress\n",        3000, false},
    RaceMode{"dateext_compress",        "  daily\n  dateext\n  compress\n",    3000, false},
    RaceMode{"create_all_at_once",      "  create\n",                          600,  true},
    RaceMode{"delaycompress_all_at_once", "  compress\n  delaycompress\n",      600,  true}),
    [](const ::testing::TestParamInfo<RaceMode> &mode) { return std::string(mode.param.name); });
// clang-format on

// A run paused just before it plans its reading (the database loaded, the
// log's position known under its name) or just after (every file
// identified), while logrotate rotates the log: it still reads every line
// once, through the descriptors it holds or from the files as they are
// then named.
TEST(Pause, ARotationAtEitherSideOfThePlanLosesAndRepeatsNothing) {
    if (!haveLogrotate())
        GTEST_SKIP() << "logrotate is not installed (scripts/setup.sh installs it)";
    const struct {
        const char *name;
        const char *options;
    } modes[] = {
        {"create", "  create\n"},
        {"copytruncate", "  copytruncate\n"},
        {"compress", "  compress\n"},
        {"compress, delaycompress", "  compress\n  delaycompress\n"},
        {"dateext, compress", "  daily\n  dateext\n  compress\n"},
    };
    for (const auto &mode : modes) {
        for (const char *point : {"before-plan", "before-read"}) {
            SCOPED_TRACE(std::string(mode.name) + ", paused " + point);
            Site site;
            std::string conf = rotateConfig(site, mode.options);
            ASSERT_EQ(finish(site.startRun(WEBTALLY_BIN, "first")), 0); // see Kill below
            int gen = 0;
            for (int round = 0; round < 3; ++round) {
                site.write(gen++, 100);
                Child run = site.startRun(WEBTALLY_KILLPOINTS_BIN, "paused",
                                          {std::string("WEBTALLY_STOP_AT=") + point});
                int status = 0;
                ASSERT_EQ(waitpid(run.pid, &status, WUNTRACED), run.pid);
                if (WIFSTOPPED(status)) {
                    EXPECT_EQ(finish(site.startRotate(conf, dayAfter(round))), 0);
                    kill(run.pid, SIGCONT);
                    EXPECT_EQ(finish(run), 0) << wt_test::readFile(run.err);
                } else {
                    ADD_FAILURE() << "the run did not pause";
                }
                site.write(gen++, 100);
                EXPECT_EQ(finish(site.startRun(WEBTALLY_BIN, "next")), 0);
            }
            EXPECT_EQ(finish(site.startRun(WEBTALLY_BIN, "last")), 0);
            site.expectEveryLineOnce(std::string("paused ") + point + ", " + mode.name, 3);
        }
    }
}

// Whether the child has stopped (at a stop point) rather than ended.
bool stopped(const Child &c) {
    int status = 0;
    return waitpid(c.pid, &status, WUNTRACED) == c.pid && WIFSTOPPED(status);
}

// A server writes on to its old log after the rotation until it is told to
// reopen it. A run that looked at the log before the rotation and planned
// after it reads the old file to its end, then the new log; the server's
// last lines in the old file, written in between, and its first in the new
// one after them. Counting those first lines of the new log now would
// drop the old file's last ones in the next run, as earlier than the
// latest visit counted.
TEST(Pause, ANewLogIsNotReadPastLinesStillComingToTheOldOne) {
    if (!haveLogrotate())
        GTEST_SKIP() << "logrotate is not installed (scripts/setup.sh installs it)";
    Site site;
    std::string conf = rotateConfig(site, "  create\n");
    UniqueFd server(open(site.log().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(server);
    site.writeTo(server.get(), 0, 100);
    ASSERT_EQ(finish(site.startRun(WEBTALLY_BIN, "first")), 0);
    site.writeTo(server.get(), 1, 50);
    Child run = site.startRun(WEBTALLY_KILLPOINTS_BIN, "paused",
                              {"WEBTALLY_STOP_AT=before-plan,next-file"});
    ASSERT_TRUE(stopped(run)) << "the run did not pause before its plan";
    EXPECT_EQ(finish(site.startRotate(conf, dayAfter(0))), 0);
    site.writeTo(server.get(), 1, 20); // the rotated file, before the plan
    kill(run.pid, SIGCONT);
    ASSERT_TRUE(stopped(run)) << "the run did not pause after the rotated file";
    site.writeTo(server.get(), 1, 10); // the rotated file, read to its end by now
    server = UniqueFd(open(site.log().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    ASSERT_TRUE(server);
    site.writeTo(server.get(), 2, 10);
    kill(run.pid, SIGCONT);
    EXPECT_EQ(finish(run), 0) << wt_test::readFile(run.err);
    EXPECT_EQ(finish(site.startRun(WEBTALLY_BIN, "last")), 0);
    site.expectEveryLineOnce("a server writing on to its rotated log", 1);
}

// A log that is missing when a run looks at its settings (rotated without
// `create`, the server not yet writing its new one) and full by the time
// the run plans its reading: that run does not read it, and once it is
// rotated the next run still reads it whole, as a generation written since.
TEST(Pause, ALogThatCameAfterTheRunLookedIsReadOnceRotated) {
    if (!haveLogrotate())
        GTEST_SKIP() << "logrotate is not installed (scripts/setup.sh installs it)";
    Site site;
    std::string conf = rotateConfig(site, "  compress\n  delaycompress\n");
    site.write(0, 100);
    ASSERT_EQ(finish(site.startRun(WEBTALLY_BIN, "first")), 0);
    EXPECT_EQ(finish(site.startRotate(conf, dayAfter(0))), 0);
    Child run = site.startRun(WEBTALLY_KILLPOINTS_BIN, "paused", {"WEBTALLY_STOP_AT=before-plan"});
    ASSERT_TRUE(stopped(run)) << "the run did not pause before its plan";
    site.write(1, 100);
    // File times run up to a clock tick ahead of the clock a run reads:
    // the lines are written well before the plan, not in its tick.
    sleepMicros(30000);
    kill(run.pid, SIGCONT);
    EXPECT_EQ(finish(run), 0) << wt_test::readFile(run.err);
    EXPECT_EQ(finish(site.startRotate(conf, dayAfter(1))), 0);
    site.write(2, 100);
    site.lastRuns();
    site.expectEveryLineOnce("a log that came after the run looked", 1);
}

// copytruncate copies the log to <log>.1 and only then cuts the log back:
// a run in between finds a copy (partly written, or whole) beside the log
// that still holds every line of it. The lines are read from the log
// alone, and from the copy only once the log has been cut back. Here the
// log is new to the run (the last one found it empty), the case in which
// the run looks at every generation written since.
TEST(Pause, ACopyBesideTheLogItIsMadeOfCountsNothingTwice) {
    if (!haveLogrotate())
        GTEST_SKIP() << "logrotate is not installed (scripts/setup.sh installs it)";
    for (int copied : {50, 100}) { // lines copied so far: part of the log, all of it
        SCOPED_TRACE(copied);
        Site site;
        std::string conf = rotateConfig(site, "  copytruncate\n");
        site.write(0, 100);
        ASSERT_EQ(finish(site.startRun(WEBTALLY_BIN, "first")), 0);
        EXPECT_EQ(finish(site.startRotate(conf, dayAfter(0))), 0);
        ASSERT_EQ(finish(site.startRun(WEBTALLY_BIN, "empty")), 0);
        site.write(1, 100);
        // The next rotation, caught in its copy.
        fs::rename(site.log() + ".1", site.log() + ".2");
        std::string lines = wt_test::readFile(site.log());
        std::size_t cut = 0;
        for (int i = 0; i < copied; ++i)
            cut = lines.find('\n', cut) + 1;
        wt_test::writeFile(site.log() + ".1", lines.substr(0, cut));
        EXPECT_EQ(finish(site.startRun(WEBTALLY_BIN, "copying")), 0);
        wt_test::writeFile(site.log() + ".1", lines);
        wt_test::writeFile(site.log(), ""); // cut back
        site.write(2, 100);
        site.lastRuns();
        site.expectEveryLineOnce("a copy beside its log", 1);
    }
}

// Runs killed at random instants, and at each step of the save (before the
// state is renamed, between the two renames, after the database's), with a
// rotation between every third run: the next runs count every line once.
TEST(Kill, RunsKilledAnywhereLoseAndRepeatNothing) {
    if (!haveLogrotate())
        GTEST_SKIP() << "logrotate is not installed (scripts/setup.sh installs it)";
    const char *steps[] = {"before-state", "before-database", "after-database"};
    const int CYCLES = cycles(60);
    std::mt19937 random(31122026);
    for (std::string mode : {"create", "copytruncate"}) {
        SCOPED_TRACE(mode);
        Site site;
        std::string conf = rotateConfig(site, "  " + mode + "\n");
        // A first run killed is no run: the one after it is a first run
        // again, which reads the log alone. Counting starts with this one.
        ASSERT_EQ(finish(site.startRun(WEBTALLY_BIN, "first")), 0);
        int killed = 0;
        for (int cycle = 0; cycle < CYCLES; ++cycle) {
            site.write(cycle, 200);
            if (cycle % 3 == 2) {
                ASSERT_EQ(finish(site.startRotate(conf, dayAfter(cycle))), 0);
            }
            Child run;
            if (cycle % 2 == 0) {
                run = site.startRun(WEBTALLY_KILLPOINTS_BIN, "kill",
                                    {std::string("WEBTALLY_KILL_AT=") + steps[(cycle / 2) % 3]});
            } else {
                run = site.startRun(WEBTALLY_BIN, "kill");
                sleepMicros(static_cast<long>(random() % 40000));
                kill(run.pid, SIGKILL);
            }
            int status = finish(run);
            killed += status == 128 + SIGKILL;
            EXPECT_TRUE(status == 0 || status == 128 + SIGKILL) << status;
        }
        site.lastRuns();
        site.expectEveryLineOnce("kill, " + mode, CYCLES);
        std::printf("  (%d runs killed)\n", killed);
    }
}

} // namespace
