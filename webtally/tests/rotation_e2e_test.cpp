// Log rotation, whole runs of the program under a frozen clock: every line
// written to a listed log is counted exactly once, whatever is done to the
// files between two runs, and a state file that cannot be trusted makes the
// run read the logs from their start without counting a line twice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "wt_test.h"

using wt_test::appendFile;
using wt_test::readFile;
using wt_test::TempDir;
using wt_test::writeFile;

namespace {

namespace fs = std::filesystem;

constexpr const char *NOW = "2026-12-31 12:00:00";

// A work directory that is also the log directory, with logs of home-page
// visits whose stamps rise by one second per line, so that every line
// written counts once and a line read twice would count again only if it
// were later than the cutoff (it never is: the count shows any loss).
class Site {
  public:
    explicit Site(const std::string &list = "access.log") {
        writeFile(dir_.file("webtally.cfg"),
                  wt_test::minimalWith("WWW_LOG_LIST", "WWW_LOG_LIST: " + list + "\n"));
    }

    std::string file(const std::string &name) const { return dir_.file(name); }
    const std::string &path() const { return dir_.path(); }

    // The next visit's line, with its line end.
    std::string nextLine() {
        int n = lines_++;
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "site%d.example - - [%02d/Dec/2026:%02d:%02d:%02d +0000] \"GET /~alice/ "
                      "HTTP/1.0\" 200 1\n",
                      n % 37, 1 + n / 86400, n / 3600 % 24, n / 60 % 60, n % 60);
        return buf;
    }
    void append(const std::string &name, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += nextLine();
        appendFile(file(name), text);
    }
    // A visit written up to the end of its request, without its line end
    // (the server is still writing it); finish() writes the rest.
    void appendHalf(const std::string &name) {
        std::string line = nextLine();
        half_rest_ = line.substr(line.find(" 200 1"));
        appendFile(file(name), line.substr(0, line.size() - half_rest_.size()));
    }
    void finish(const std::string &name) { appendFile(file(name), half_rest_); }

    void rename(const std::string &from, const std::string &to) {
        fs::rename(file(from), file(to));
    }
    void copy(const std::string &from, const std::string &to) {
        fs::copy_file(file(from), file(to), fs::copy_options::overwrite_existing);
    }
    void truncate(const std::string &name) { fs::resize_file(file(name), 0); }
    void create(const std::string &name) { writeFile(file(name), ""); }
    void remove(const std::string &name) { fs::remove(file(name)); }
    // As gzip does: name.gz with the same time of last change, name removed.
    void gzip(const std::string &name) {
        std::string text = readFile(file(name));
        gzFile z = gzopen(file(name + ".gz").c_str(), "wb");
        ASSERT_NE(z, nullptr);
        ASSERT_EQ(gzwrite(z, text.data(), static_cast<unsigned>(text.size())),
                  static_cast<int>(text.size()));
        gzclose(z);
        struct stat st;
        ASSERT_EQ(stat(file(name).c_str(), &st), 0);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        utimensat(AT_FDCWD, file(name + ".gz").c_str(), times, 0);
        remove(name);
    }
    // Marks a file as written long before any run.
    void age(const std::string &name) {
        struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        utimensat(AT_FDCWD, file(name).c_str(), times, 0);
    }

    wt_test::RunResult run() {
        wt_test::RunOptions options;
        options.now = NOW;
        return wt_test::runProgram(dir_.path(), options);
    }

  private:
    TempDir dir_;
    int lines_ = 0;
    std::string half_rest_;
};

// All visits counted so far, from the run's summary; -1 when it has none.
long totalVisits(const wt_test::RunResult &run) {
    const std::string label = "   Unique visits: ";
    std::size_t at = run.out.find(label);
    std::size_t open = at == std::string::npos ? at : run.out.find('(', at + label.size());
    return open == std::string::npos ? -1 : std::stol(run.out.substr(open + 1));
}

struct RotationCase {
    const char *name;
    const char *list;                               // WWW_LOG_LIST
    std::vector<std::function<void(Site &)>> steps; // a run follows each step
    long total;                                     // visits counted after the last run
    bool lost = false;                              // a line on standard error tells of lost bytes
};

// The first step of most rows: 100 lines read, then 10 more before the rotation.
void hundredThenTen(Site &s) { s.append("access.log", 100); }
void ten(Site &s) { s.append("access.log", 10); }

TEST(Rotation, EveryLineCountsOnce) {
    const RotationCase cases[] = {
        {"rename + create (the issue's first row)",
         "access.log",
         {hundredThenTen,
          [](Site &s) {
              ten(s);
              s.rename("access.log", "access.log.1");
              s.append("access.log", 5);
          }},
         115},
        {"copytruncate, new log longer than the old position (the issue's second row)",
         "access.log",
         {hundredThenTen,
          [](Site &s) {
              ten(s);
              s.copy("access.log", "access.log.1");
              s.truncate("access.log");
              s.append("access.log", 140);
          }},
         250},
        {"copytruncate, new log shorter",
         "access.log",
         {hundredThenTen,
          [](Site &s) {
              ten(s);
              s.copy("access.log", "access.log.1");
              s.truncate("access.log");
              s.append("access.log", 5);
          }},
         115},
        {"copytruncate, new log still empty at the run",
         "access.log",
         {hundredThenTen,
          [](Site &s) {
              ten(s);
              s.copy("access.log", "access.log.1");
              s.truncate("access.log");
          },
          [](Site &s) { s.append("access.log", 5); }},
         115},
        {"rename, the old file written to after the rename",
         "access.log",
         {hundredThenTen,
          [](Site &s) {
              ten(s);
              s.rename("access.log", "access.log.1");
              s.append("access.log.1", 3);
              s.append("access.log", 5);
          }},
         118},
        {"rename, the old file written to after the next run too",
         "access.log",
         {hundredThenTen,
          [](Site &s) {
              ten(s);
              s.rename("access.log", "access.log.1");
              s.append("access.log", 5);
          },
          [](Site &s) {
              s.append("access.log.1", 3);
              s.append("access.log", 2);
          }},
         120},
        {"rename, the new log created empty and filled after the run",
         "access.log",
         {hundredThenTen,
          [](Site &s) {
              ten(s);
              s.rename("access.log", "access.log.1");
              s.create("access.log");
          },
          [](Site &s) { s.append("access.log", 5); }},
         115},
        {"rotated to .0",
         "access.log",
         {hundredThenTen,
          [](Site &s) {
              ten(s);
              s.rename("access.log", "access.log.0");
              s.append("access.log", 5);
          }},
         115},
        {"dateext -YYYYMMDD",
         "access.log",
         {hundredThenTen,
          [](Site &s) {
              ten(s);
              s.rename("access.log", "access.log-20261231");
              s.append("access.log", 5);
          }},
         115},
        {"dateext -YYYYMMDD-HH",
         "access.log",
         {hundredThenTen,
          [](Site &s) {
              ten(s);
              s.rename("access.log", "access.log-20261231-11");
              s.append("access.log", 5);
          }},
         115},
        {"rotated and compressed at once (.1.gz)",
         "access.log",
         {hundredThenTen,
          [](Site &s) {
              ten(s);
              s.rename("access.log", "access.log.1");
              s.gzip("access.log.1");
              s.append("access.log", 5);
          }},
         115},
        {"copytruncate, the copy compressed at once",
         "access.log",
         {hundredThenTen,
          [](Site &s) {
              ten(s);
              s.copy("access.log", "access.log-20261231");
              s.truncate("access.log");
              s.gzip("access.log-20261231");
              s.append("access.log", 140);
          }},
         250},
        {"two rotations: .2 and .1",
         "access.log",
         {hundredThenTen,
          [](Site &s) {
              ten(s);
              s.rename("access.log", "access.log.1");
              s.append("access.log", 7);
              s.rename("access.log.1", "access.log.2");
              s.rename("access.log", "access.log.1");
              s.append("access.log", 5);
          }},
         122},
        {"two rotations, compressed: .2.gz and .1.gz",
         "access.log",
         {hundredThenTen,
          [](Site &s) {
              ten(s);
              s.rename("access.log", "access.log.1");
              s.gzip("access.log.1");
              s.append("access.log", 7);
              s.rename("access.log.1.gz", "access.log.2.gz");
              s.rename("access.log", "access.log.1");
              s.gzip("access.log.1");
              s.append("access.log", 5);
          }},
         122},
        {"two rotations, the older generation deleted: its rest is lost and said so",
         "access.log",
         {hundredThenTen,
          [](Site &s) {
              ten(s);
              s.rename("access.log", "access.log.1");
              s.append("access.log", 7);
              s.remove("access.log.1");
              s.rename("access.log", "access.log.1");
              s.append("access.log", 5);
          }},
         112,
         true},
        {"the rotated name listed too, as in the bundled example",
         "access.log.1, access.log",
         {[](Site &s) {
              s.append("access.log.1", 20);
              s.age("access.log.1");
              s.append("access.log", 100);
          },
          [](Site &s) {
              ten(s);
              s.rename("access.log.1", "access.log.2");
              s.rename("access.log", "access.log.1");
              s.append("access.log", 5);
          }},
         135},
        {"the rotated name listed first, rotated with compression",
         "access.log.1, access.log",
         {[](Site &s) {
              s.append("access.log.1", 20);
              s.age("access.log.1");
              s.append("access.log", 100);
          },
          [](Site &s) {
              ten(s);
              s.rename("access.log.1", "access.log.2");
              s.gzip("access.log.2");
              s.rename("access.log", "access.log.1");
              s.append("access.log", 5);
          }},
         135},
        {"older generations before the first run are not read",
         "access.log",
         {[](Site &s) {
              s.append("access.log.2", 30);
              s.append("access.log.1", 30);
              s.age("access.log.2");
              s.age("access.log.1");
              s.append("access.log", 100);
          },
          [](Site &s) {
              ten(s);
              s.rename("access.log.2", "access.log.3");
              s.rename("access.log.1", "access.log.2");
              s.rename("access.log", "access.log.1");
              s.append("access.log", 5);
          }},
         115},
        {"replaced by an unrelated file: read from its start",
         "access.log",
         {hundredThenTen,
          [](Site &s) {
              s.remove("access.log");
              s.append("access.log", 30);
          }},
         130},
        {"disappears and comes back",
         "access.log",
         {hundredThenTen, [](Site &s) { s.remove("access.log"); },
          [](Site &s) { s.append("access.log", 20); }},
         120},
        {"empty at start-up",
         "access.log",
         {[](Site &s) { s.create("access.log"); }, [](Site &s) { s.append("access.log", 50); }},
         50},
        {"listed twice", "access.log, access.log", {hundredThenTen, ten}, 110},
        {"reached through a symbolic link too",
         "access.log, link.log",
         {[](Site &s) {
              s.append("access.log", 100);
              fs::create_symlink("access.log", s.file("link.log"));
          },
          ten},
         110},
        {"reached through a hard link too",
         "link.log, access.log",
         {[](Site &s) {
              s.append("access.log", 100);
              fs::create_hard_link(s.file("access.log"), s.file("link.log"));
          },
          ten},
         110},
        {"a last line without line end waits for it",
         "access.log",
         {[](Site &s) {
              s.append("access.log", 100);
              s.appendHalf("access.log");
          },
          [](Site &s) {
              s.finish("access.log");
              s.append("access.log", 6);
          }},
         107},
        {"a last line without line end, rotated away, counts as it stands",
         "access.log",
         {[](Site &s) {
              s.append("access.log", 100);
              s.appendHalf("access.log");
          },
          [](Site &s) {
              s.rename("access.log", "access.log.1");
              s.append("access.log", 5);
          }},
         106},
    };
    for (const RotationCase &row : cases) {
        SCOPED_TRACE(row.name);
        Site site(row.list);
        wt_test::RunResult run;
        std::string errors;
        for (const auto &step : row.steps) {
            step(site);
            run = site.run();
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            errors += run.err;
        }
        EXPECT_EQ(totalVisits(run), row.total) << run.out;
        EXPECT_EQ(errors.find("could not be read") != std::string::npos, row.lost) << errors;
        if (!row.lost) {
            EXPECT_EQ(errors, "");
        }
    }
}

// Two runs over one log, the state file's bytes kept after the first.
struct TwoRuns {
    Site site;
    std::string state;    // after the first run
    std::string database; // after the first run

    TwoRuns() {
        site.append("access.log", 100);
        EXPECT_EQ(totalVisits(site.run()), 100);
        state = readFile(site.file("webtally.state"));
        database = readFile(site.file("webtally.db"));
    }
};

const char *FALLBACK = "are read from their start";

TEST(RotationState, CutAtEveryByteFallsBackWithoutCountingTwice) {
    TwoRuns base;
    ASSERT_GT(base.state.size(), 60u);
    std::string log = readFile(base.site.file("access.log"));
    base.site.append("access.log", 10);
    std::string grown = readFile(base.site.file("access.log"));
    for (std::size_t cut = 0; cut < base.state.size(); ++cut) {
        SCOPED_TRACE("state file cut to " + std::to_string(cut) + " bytes");
        writeFile(base.site.file("webtally.db"), base.database);
        writeFile(base.site.file("webtally.state"), base.state.substr(0, cut));
        writeFile(base.site.file("access.log"), grown);
        wt_test::RunResult run = base.site.run();
        EXPECT_EQ(totalVisits(run), 110);
        EXPECT_NE(run.err.find(FALLBACK), std::string::npos) << run.err;
    }
}

TEST(RotationState, AStateFileOfAnotherWorkDirectoryIsNotUsed) {
    TwoRuns ours, theirs;
    // Theirs has read more of a log of the same name.
    theirs.site.append("access.log", 50);
    ASSERT_EQ(totalVisits(theirs.site.run()), 150);
    ours.site.append("access.log", 10);
    fs::copy_file(theirs.site.file("webtally.state"), ours.site.file("webtally.state"),
                  fs::copy_options::overwrite_existing);
    wt_test::RunResult run = ours.site.run();
    EXPECT_EQ(totalVisits(run), 110);
    EXPECT_NE(run.err.find(FALLBACK), std::string::npos) << run.err;
    // The next run has a state file of its own again.
    ours.site.append("access.log", 10);
    run = ours.site.run();
    EXPECT_EQ(totalVisits(run), 120);
    EXPECT_EQ(run.err, "");
}

// A state that could not be replaced leaves the new database beside the
// state of the one before: the next run reads the log from its start and
// its cut-off keeps what was counted, losing and repeating nothing.
TEST(RotationState, KilledBetweenTheTwoRenames) {
    TwoRuns base;
    base.site.append("access.log", 10);
    ASSERT_EQ(totalVisits(base.site.run()), 110);
    writeFile(base.site.file("webtally.state"), base.state); // the rename that did not happen
    base.site.append("access.log", 10);
    wt_test::RunResult run = base.site.run();
    EXPECT_EQ(totalVisits(run), 120);
    EXPECT_NE(run.err.find(FALLBACK), std::string::npos) << run.err;
}

TEST(RotationState, AMissingStateFileBesideADatabaseIsSaid) {
    TwoRuns base;
    fs::remove(base.site.file("webtally.state"));
    base.site.append("access.log", 10);
    wt_test::RunResult run = base.site.run();
    EXPECT_EQ(totalVisits(run), 110);
    EXPECT_NE(run.err.find(FALLBACK), std::string::npos) << run.err;
}

// A state that cannot be trusted (gone, damaged, cut, another directory's,
// or the one before the database in place), then a create rotation whose
// new log is longer than the old position: no position is applied to the
// new log, and the log and its newest generation read from their start
// under the cut-off count every line once.
TEST(RotationState, WithoutATrustedStateNoPositionIsGuessed) {
    // Each spoils the state after the first run and returns the visits
    // counted by then.
    const std::vector<std::pair<const char *, std::function<int(TwoRuns &)>>> cases = {
        {"deleted",
         [](TwoRuns &b) {
             fs::remove(b.site.file("webtally.state"));
             return 100;
         }},
        {"damaged",
         [](TwoRuns &b) {
             std::string state = b.state;
             state[state.size() / 2] = static_cast<char>(state[state.size() / 2] ^ 1);
             writeFile(b.site.file("webtally.state"), state);
             return 100;
         }},
        {"cut",
         [](TwoRuns &b) {
             fs::resize_file(b.site.file("webtally.state"), 40);
             return 100;
         }},
        {"another work directory's",
         [](TwoRuns &b) {
             TwoRuns other;
             fs::copy_file(other.site.file("webtally.state"), b.site.file("webtally.state"),
                           fs::copy_options::overwrite_existing);
             return 100;
         }},
        {"stale: the one before the database in place",
         [](TwoRuns &b) {
             b.site.append("access.log", 10);
             EXPECT_EQ(totalVisits(b.site.run()), 110);
             writeFile(b.site.file("webtally.state"), b.state);
             return 110;
         }},
    };
    for (const auto &[name, spoil] : cases) {
        SCOPED_TRACE(name);
        TwoRuns base;
        int counted = spoil(base);
        base.site.append("access.log", 50);
        base.site.rename("access.log", "access.log.1");
        base.site.append("access.log", 150); // longer than the position in the old one
        wt_test::RunResult run = base.site.run();
        EXPECT_EQ(totalVisits(run), counted + 200) << run.out;
        EXPECT_NE(run.err.find(FALLBACK), std::string::npos) << run.err;
        base.site.append("access.log", 10);
        run = base.site.run();
        EXPECT_EQ(totalVisits(run), counted + 210) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

// A state or a reuse record that cannot be written is no failed save: the
// database is in place, the page is built, the run ends 0, and standard
// error says what the next run does instead.
TEST(RotationState, AStateThatCannotBeWrittenIsNoFailedSave) {
    Site site;
    site.append("access.log", 10);
    fs::create_directory(site.file("webtally.state"));
    fs::create_directory(site.file("webtally.reuse"));
    wt_test::RunResult run = site.run();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(totalVisits(run), 10) << run.out;
    EXPECT_NE(run.out.find("Saving the new site database...Done!\nBuilding HTML page...Done!"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "webtally: cannot write ./webtally.state: Is a directory; the next run "
                       "reads the logs from their start\n"
                       "webtally: cannot write ./webtally.reuse: Is a directory; the next run "
                       "cannot reuse this page and builds it in full\n");
    fs::remove(site.file("webtally.state"));
    fs::remove(site.file("webtally.reuse"));
    site.append("access.log", 5);
    run = site.run();
    EXPECT_EQ(totalVisits(run), 15) << run.out;
    EXPECT_NE(run.err.find(FALLBACK), std::string::npos) << run.err;
}

// In a log directory that is not the running user's own, a log is not
// reached through a symbolic link (another user could point it at a file
// only the running user may read); in the user's own directory it is.
TEST(RotationFiles, LinksAreFollowedOnlyInTheUsersOwnDirectory) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the log directory to another user";
    for (bool own : {true, false}) {
        SCOPED_TRACE(own ? "own directory" : "another user's directory");
        Site site("secret.log, access.log");
        fs::create_directory(site.file("logs"));
        std::string config = wt_test::minimalWith("WWW_LOG_DIRECTORY", "WWW_LOG_DIRECTORY: logs\n");
        writeFile(site.file("webtally.cfg"),
                  wt_test::replaceAll(config, "WWW_LOG_LIST: access.log",
                                      "WWW_LOG_LIST: secret.log, access.log"));
        site.append("logs/access.log", 3);
        site.append("private.log", 5);
        fs::create_symlink(site.file("private.log"), site.file("logs/secret.log"));
        if (!own) {
            ASSERT_EQ(chown(site.file("logs").c_str(), 65534, 65534), 0);
        }
        wt_test::RunResult run = site.run();
        EXPECT_EQ(totalVisits(run), own ? 8 : 3);
        EXPECT_EQ(run.err.find("symbolic link") != std::string::npos, !own) << run.err;
    }
}

} // namespace
