// End-to-end runs of the program where it is left to cron: files that are
// not what they seem (FIFOs, devices, links planted by another user, huge
// files), a work directory others can write, a page named like a file the
// run keeps, and the standard-error line that says why a run ended.
//
// The cases with a second user need root, to give files to that user and
// to act as them; they are skipped with a message otherwise.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fileio.h"
#include "wt_test.h"

namespace fs = std::filesystem;

namespace {

using wt_test::minimalWith;
using wt_test::RunResult;
using wt_test::writeFile;

// The expected text "it belongs to user 4343" spells this number out, so the two change together.
// Neither user needs an account: chown, setresuid and setpriv are all given the bare number.
constexpr uid_t kOtherUser = 4343;   // plants files in the run's directories
// Must differ from kOtherUser: the second-user cases rely on one user owning the work directory
// while the other owns the planted file.
constexpr uid_t kRunningUser = 4242; // a user other than root who runs the program

bool isRoot() { return geteuid() == 0; }

// A work directory (the current directory of the run) with the minimal
// configuration and one home-page visit, and the environment the run sees.
class Site {
  public:
    // The visit is dated two hours before the time that run() passes on the same day, which is why
    // kSummary can expect it both under "today" and in the total. Change one date and the other
    // has to follow.
    Site() : dir_(wt_test::makeTempDir("wt_safety_")) {
        write("webtally.cfg", wt_test::fixture("config", "minimal.cfg"));
        write("access.log", "visitor.example.org - - [31/Dec/2026:10:00:00 +0000] "
                            "\"GET /~alice/ HTTP/1.0\" 200 512\n");
    }
    // remove_all deletes a symbolic link itself and not what it points to, so a Site that holds a
    // link to /dev/zero is cleared like the others.
    ~Site() { fs::remove_all(dir_); }
    // A copy would delete the directory in its destructor while the first Site still uses it.
    Site(const Site &) = delete;
    Site &operator=(const Site &) = delete;

    const fs::path &dir() const { return dir_; }
    fs::path operator/(const std::string &name) const { return dir_ / name; }
    void write(const std::string &name, const std::string &text) const {
        writeFile(dir_ / name, text);
    }
    std::string read(const std::string &name) const { return wt_test::readFile(dir_ / name); }
    // Rewrites the whole file as the old text plus the new, so lines has to end with its own
    // newline or the next addition would join its last line.
    void appendConfig(const std::string &lines) const {
        write("webtally.cfg", read("webtally.cfg") + lines);
    }

    // nullopt leaves the variable unset for the run, as the "HOME is not set" message in the
    // Reasons test shows. Both start that way so that a configuration belonging to whoever runs
    // the tests is not picked up.
    std::map<std::string, std::optional<std::string>> env{{"HOME", std::nullopt},
                                                          {"WEBTALLY_CONFIG", std::nullopt}};
    std::vector<std::string> prefix; // see wt_test::RunOptions

    // Can be called more than once on a Site: files left by one run stay for the next, and changes
    // to env and prefix take effect at the next call.
    RunResult run() const {
        return wt_test::runProgram(dir_, {"2026-12-31 12:00:00", {}, env, true, prefix});
    }

  private:
    fs::path dir_;
};

// These strings are built from one another when the test program starts, in the order they are
// defined here. kLoading has to stay above kRefused and kCounted, and kSummary above kCounted, or
// the later ones would be built from strings not yet constructed.
const std::string kLoading = "\nLoading the configuration...";
const std::string kRefused = kLoading + "\n***** Unable to load the parameters...\n";
const std::string kSummary = "\nPage Statistics Summary:\n   Unique visits today: 1 (1 total)\n"
                             "   Unique visits: 1 (1 total)\n";
const std::string kCounted = kLoading +
                             "Done!\nChecking for another running copy...Done!\n"
                             "Loading the site database...Done!\n"
                             "Processing new logfile entries...1 found - Done!\n"
                             "Saving the new site database...Done!\n"
                             "Building HTML page...Done!\nDone!\n" +
                             kSummary;

// The minimal configuration with the work and the HTML directory given.
std::string withDirectories(const std::string &work, const std::string &html) {
    std::string cfg = minimalWith("WORK_DIRECTORY", "WORK_DIRECTORY: " + work + "\n");
    // 17 is the length of "HTML_DIRECTORY: ." with its dot. If the fixture no longer holds that
    // text, find returns npos and replace throws std::out_of_range, so the test fails at once
    // instead of running with the wrong directory.
    return cfg.replace(cfg.find("HTML_DIRECTORY: ."), 17, "HTML_DIRECTORY: " + html);
}

// Lines "line 0000001" ... of 13 bytes each, at least size bytes in all.
std::string numberedLines(std::size_t size) {
    std::string text;
    char line[32];
    // Whole lines only, so the result can pass size by up to 12 bytes: for size 100 it is 8 lines,
    // 104 bytes. The number makes each line different, which lets a test search a page for one
    // particular line.
    for (int i = 0; text.size() < size; ++i) {
        std::snprintf(line, sizeof line, "line %07d\n", i);
        text += line;
    }
    return text;
}

} // namespace

// ---- Special and oversized files --------------------------------------------

TEST(SpecialFiles, AreRefusedOrCutWithoutStallingTheRun) {
    // Opening a FIFO that has no writer normally blocks, and /dev/zero never ends. A run that
    // simply opened and read these would not come back, so reaching the checks after run() is
    // itself part of the test.
    enum class Kind { FIFO, LINK_TO_DEV_ZERO, DIRECTORY, OVERSIZED, EXACTLY_AT_LIMIT };
    const std::string limit = std::to_string(READ_LIMIT);
    // Only err differs between rows. Output and status are the same for all of them, because a
    // country table or opening file that is refused or cut must not keep the visit from being
    // counted.
    struct Row {
        const char *name;
        const char *file;
        Kind kind;
        std::string err;
    } rows[] = {
        {"country table is a FIFO", "country.txt", Kind::FIFO,
         "webtally: cannot read ./country.txt: not a regular file\n"},
        {"country table is a link to /dev/zero", "country.txt", Kind::LINK_TO_DEV_ZERO,
         "webtally: cannot read ./country.txt: not a regular file\n"},
        {"country table is a directory", "country.txt", Kind::DIRECTORY,
         "webtally: cannot read ./country.txt: not a regular file\n"},
        {"country table over the limit", "country.txt", Kind::OVERSIZED,
         "webtally: left out the end of ./country.txt: longer than " + limit + " bytes\n"},
        {"opening file is a FIFO", "head.html", Kind::FIFO,
         "webtally: cannot read ./head.html: not a regular file\n"},
        {"opening file is a link to /dev/zero", "head.html", Kind::LINK_TO_DEV_ZERO,
         "webtally: cannot read ./head.html: not a regular file\n"},
        {"opening file over the limit", "head.html", Kind::OVERSIZED,
         "webtally: left out the end of ./head.html: longer than " + limit + " bytes\n"},
        {"opening file exactly at the limit", "head.html", Kind::EXACTLY_AT_LIMIT, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Site s;
        // The opening file is read only when the configuration names it; the country table needs
        // no such line.
        if (std::string(row.file) == "head.html")
            s.appendConfig("OPENING_FILE: head.html\n");
        const fs::path file = s / row.file;
        std::string text; // what an oversized file holds
        switch (row.kind) {
        case Kind::FIFO:
            ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
            break;
        case Kind::LINK_TO_DEV_ZERO:
            fs::create_symlink("/dev/zero", file);
            break;
        case Kind::DIRECTORY:
            fs::create_directory(file);
            break;
        case Kind::OVERSIZED:
            // The text ends at least 100 bytes past the limit and its last line is 13 bytes long,
            // so that line lies wholly beyond the limit. The check further down that it is absent
            // from the page depends on this.
            text = numberedLines(READ_LIMIT + 100);
            s.write(row.file, text);
            break;
        case Kind::EXACTLY_AT_LIMIT:
            text = numberedLines(READ_LIMIT);
            text.resize(READ_LIMIT - 1);
            text += "\n";
            s.write(row.file, text);
            break;
        }
        RunResult r = s.run();
        EXPECT_EQ(r.out, kCounted);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, row.err);
        if (std::string(row.file) == "head.html" && !text.empty()) {
            const std::string page = s.read("stats.html");
            // The lines up to the limit are there; none beyond it.
            std::size_t last_kept = text.rfind('\n', READ_LIMIT - 1);
            std::size_t start = text.rfind('\n', last_kept - 1) + 1;
            EXPECT_NE(page.find(text.substr(start, last_kept - start + 1)), std::string::npos);
            if (row.kind == Kind::OVERSIZED) {
                // Searching back from size() - 2 steps over the newline that ends the text and
                // finds the one before the last line.
                EXPECT_EQ(page.find(text.substr(text.rfind('\n', text.size() - 2) + 1)),
                          std::string::npos);
            }
        }
    }
}

TEST(SpecialFiles, AConfigurationThatIsNoRegularFileIsRefused) {
    Site s;
    fs::remove(s / "webtally.cfg");
    ASSERT_EQ(mkfifo((s / "fifo.cfg").c_str(), 0644), 0);
    s.env["WEBTALLY_CONFIG"] = (s / "fifo.cfg").string();
    RunResult r = s.run();
    EXPECT_EQ(r.out, kRefused);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "webtally: cannot load the settings from " + (s / "fifo.cfg").string() +
                         ": not a regular file\n");
}

// ---- The work directory -------------------------------------------------------

// Only a directory that nobody but the running user (or root) can write is
// a work directory: anyone else who can add a file there could hold the
// lock or plant a database, a state or a reuse record.
TEST(WorkDirectory, OneThatAnotherUserCanWriteIsRefused) {
    struct Row {
        const char *name;
        mode_t mode;
        bool other_owner; // the directory belongs to another user (needs root)
        // Compared as the start of the message only. The sticky rows are refused too, since that
        // bit limits removing and renaming other people's files, not adding new ones. Where the
        // directory is both another user's and writable by everyone, the message expected is the
        // one about the mode.
        std::string why;  // after "webtally: refusing the work directory .: "; empty: used
    } rows[] = {
        {"writable by its owner only", 0755, false, ""},
        {"writable by everyone", 0777, false,
         "users other than its owner can write it (mode 0777)"},
        {"writable by its group", 0775, false,
         "users other than its owner can write it (mode 0775)"},
        {"own, sticky and writable by everyone", 01777, false,
         "users other than its owner can write it (mode 1777)"},
        {"another user's, sticky and writable by everyone", 01777, true,
         "users other than its owner can write it (mode 1777)"},
        {"another user's, writable by its owner only", 0755, true, "it belongs to user 4343"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Passes over this row alone; GTEST_SKIP would end the whole test, including the rows that
        // need no root.
        if (row.other_owner && !isRoot()) {
            std::cout << "skipped \"" << row.name << "\": needs root to give the directory to "
                      << "another user\n";
            continue;
        }
        Site s;
        if (row.other_owner) {
            ASSERT_EQ(chown(s.dir().c_str(), kOtherUser, kOtherUser), 0);
        }
        // chmod sets the mode exactly, whatever the umask or the mode the temporary directory was
        // created with.
        ASSERT_EQ(chmod(s.dir().c_str(), row.mode), 0);
        RunResult r = s.run();
        if (!row.why.empty()) {
            EXPECT_EQ(r.out, kRefused);
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.err.rfind("webtally: refusing the work directory .: " + row.why, 0), 0u)
                << r.err;
            // The refusal has to come before anything is written: neither a lock nor a database
            // may appear in a directory that was turned down.
            EXPECT_FALSE(fs::exists(s / "webtally.pid"));
            EXPECT_FALSE(fs::exists(s / "webtally.db"));
        } else {
            EXPECT_EQ(r.out, kCounted);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
        }
    }
}

// A work directory its user cannot write: the lock cannot be taken, which
// is no other running copy; the run goes on and fails, saying so, only at
// the save.
TEST(WorkDirectory, AReadOnlyOneIsNoRunningCopy) {
    if (!isRoot())
        GTEST_SKIP() << "needs root, to run as a user whom the directory does not let write";
    Site s;
    ASSERT_EQ(chmod(s.dir().c_str(), 0755), 0);
    fs::create_directory(s / "work");
    // The running user owns the directory and nobody has write permission, so it passes the checks
    // on owner and mode, and writing is the one thing that fails.
    ASSERT_EQ(chown((s / "work").c_str(), kRunningUser, kRunningUser), 0);
    ASSERT_EQ(chmod((s / "work").c_str(), 0555), 0);
    s.write("webtally.cfg", minimalWith("WORK_DIRECTORY", "WORK_DIRECTORY: work\n"));
    // The run has to be made as an ordinary user because root is not held back by mode 0555.
    // --clear-groups drops the supplementary groups that would otherwise be carried over from
    // root.
    s.prefix = {"setpriv", "--reuid=" + std::to_string(kRunningUser),
                "--regid=" + std::to_string(kRunningUser), "--clear-groups"};
    RunResult r = s.run();
    EXPECT_EQ(r.out, kLoading + "Done!\nChecking for another running copy...Done!\n"
                                "Loading the site database...Done!\n"
                                "Processing new logfile entries...1 found - Done!\n"
                                "Saving the new site database...\n"
                                "***** Unable to save the site database file...\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "webtally: cannot lock work/webtally.pid: Permission denied; going on "
                     "without the lock\n"
                     "webtally: cannot create a temporary file for work/webtally.db: Permission "
                     "denied\n");
}

// What a second user can do to a run in a shared directory: before, a
// webtally.pid of theirs ended every run as "already running" with status
// 0, and a webtally.db of theirs failed every run. Now the run refuses the
// directory with its reason and status 255, whatever was planted; in the
// user's own directory the second user cannot plant anything.
TEST(SecondUser, PlantedRunFilesNeitherStopNorFalsifyTheCounting) {
    if (!isRoot())
        GTEST_SKIP() << "needs root, to plant files as a second user";
    // Every planted name gets a Site of its own and two runs: one while the directory is open to
    // everyone, which must be refused, and one after it is closed again, which must count the
    // visit.
    for (const char *planted :
         {"webtally.pid", "webtally.db", "webtally.state", "webtally.reuse"}) {
        SCOPED_TRACE(planted);
        Site s;
        // Both users must be able to pass through the site's directory. If the second user could
        // not, the later attempt to plant would fail here and say nothing about the mode of work.
        ASSERT_EQ(chmod(s.dir().c_str(), 0755), 0);
        fs::create_directory(s / "work");
        writeFile(s / "work" / planted, "PLANTED\n");
        ASSERT_EQ(chown((s / "work" / planted).c_str(), kOtherUser, kOtherUser), 0);
        // With the running user as owner of work, the open mode is the only ground for refusing
        // it, and restoring 0755 is enough to have it accepted. The site's directory is handed
        // over as well because HTML_DIRECTORY is still "." there.
        ASSERT_EQ(chown((s / "work").c_str(), kRunningUser, kRunningUser), 0);
        ASSERT_EQ(chown(s.dir().c_str(), kRunningUser, kRunningUser), 0);
        s.write("webtally.cfg", minimalWith("WORK_DIRECTORY", "WORK_DIRECTORY: work\n"));
        s.prefix = {"setpriv", "--reuid=" + std::to_string(kRunningUser),
                    "--regid=" + std::to_string(kRunningUser), "--clear-groups"};
        ASSERT_EQ(chmod((s / "work").c_str(), 01777), 0);
        RunResult r = s.run();
        EXPECT_EQ(r.out, kRefused);
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find("refusing the work directory work: users other than its owner"),
                  std::string::npos)
            << r.err;
        // Made the user's own again, the second user can no longer plant:
        // the file left from before is theirs, which the user removes.
        ASSERT_EQ(chmod((s / "work").c_str(), 0755), 0);
        fs::remove(s / "work" / planted);
        // The child takes on the second user's identity for good and tries to create the file. It
        // leaves through _exit, so it neither goes on into the remaining tests nor runs the Site
        // destructor, which would delete the directory under the parent.
        pid_t child = fork();
        if (child == 0) {
            // The group is changed first, since after giving up root's user id the process may no
            // longer change it. Exit status 2 keeps a failed change of identity apart from 0,
            // which means the file could not be opened, and 1, which means it could.
            if (setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
                setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
                _exit(2);
            FILE *f = std::fopen((s / "work" / planted).c_str(), "w");
            _exit(f == nullptr ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // WEXITSTATUS means something only for a child that exited by itself, so one killed by a
        // signal counts as a failure here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second user planted";
        r = s.run();
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        // The refused run must not have used up the log entry: the second run still finds the
        // visit and counts it once. The text searched for does not match the "Unique visits today"
        // line.
        EXPECT_NE(r.out.find("Unique visits: 1 (1 total)"), std::string::npos) << r.out;
    }
}

// The owner's files and the country table are read without following a
// link planted elsewhere; in the running user's own private directory its
// own link is followed.
TEST(SecondUser, OwnLinksInAPrivateDirectoryAreFollowed) {
    // No second user takes part, so this runs without root: whoever runs the tests owns the
    // directory, the link and its target.
    Site s;
    s.write("secret", "SECRET-BYTES\n");
    fs::create_directory(s / "work");
    // A relative target is resolved from the directory that holds the link, so "../secret" seen
    // from work is the file written just above.
    fs::create_symlink("../secret", s / "work" / "head.html");
    ASSERT_EQ(chmod((s / "work").c_str(), 0700), 0);
    s.write("webtally.cfg",
            minimalWith("WORK_DIRECTORY", "WORK_DIRECTORY: work\n") + "OPENING_FILE: head.html\n");
    RunResult r = s.run();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(wt_test::readFile(s / "work" / "stats.html").find("SECRET-BYTES"), std::string::npos);
}

// ---- The page's name ----------------------------------------------------------

TEST(OutputName, NamingAFileTheRunKeepsIsRefused) {
    struct Row {
        const char *name;
        const char *output;
        const char *html_dir;
        // The first path is the directory joined to OUTPUT_HTML as given, hence "././webtally.db";
        // the second is the kept file as the run itself names it. The spellings may differ, so a
        // clash cannot be found by comparing text. In the last row the page in the work directory
        // would be harmless to the database, and only its copy under public reaches it.
        std::string clash; // the text after "would write the page "
    } rows[] = {
        {"the database", "webtally.db", ".", "./webtally.db over the site database ./webtally.db"},
        {"the database, spelled otherwise", "./webtally.db", ".",
         "././webtally.db over the site database ./webtally.db"},
        {"the lock", "webtally.pid", ".", "./webtally.pid over the lock file ./webtally.pid"},
        {"the state file", "webtally.state", ".",
         "./webtally.state over the state file ./webtally.state"},
        {"the page's reuse record", "webtally.reuse", ".",
         "./webtally.reuse over the page's reuse record ./webtally.reuse"},
        {"the configuration", "webtally.cfg", ".",
         "./webtally.cfg over the configuration file webtally.cfg"},
        {"the country table", "country.txt", ".",
         "./country.txt over the country table ./country.txt"},
        {"a listed log", "access.log", ".", "./access.log over the log ./access.log"},
        {"the database, through the copy into the HTML directory", "../webtally.db", "public",
         "public/../webtally.db over the site database ./webtally.db"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Site s;
        // The last row's path "public/../webtally.db" leads to the database only if public exists.
        fs::create_directory(s / "public");
        std::string cfg = withDirectories(".", row.html_dir);
        // 23 is the length of "OUTPUT_HTML: stats.html".
        cfg.replace(cfg.find("OUTPUT_HTML: stats.html"), 23,
                    std::string("OUTPUT_HTML: ") + row.output);
        s.write("webtally.cfg", cfg);
        // The kept files hold text that is no database, lock or record, so finding it unchanged
        // afterwards shows that the settings were refused before any of them was rewritten.
        for (const char *kept :
             {"webtally.db", "webtally.pid", "webtally.state", "webtally.reuse", "country.txt"})
            s.write(kept, "precious\n");
        const std::string cfg_before = s.read("webtally.cfg");
        RunResult r = s.run();
        EXPECT_EQ(r.out, kRefused);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "webtally: cannot load the settings from webtally.cfg: OUTPUT_HTML: \"" +
                             std::string(row.output) + "\" would write the page " + row.clash +
                             "\n");
        for (const char *kept :
             {"webtally.db", "webtally.pid", "webtally.state", "webtally.reuse", "country.txt"})
            EXPECT_EQ(s.read(kept), "precious\n") << kept;
        EXPECT_EQ(s.read("webtally.cfg"), cfg_before);
    }
}

TEST(OutputName, TheConfigurationUnderAnyNameIsKept) {
    Site s;
    // After the rename no webtally.cfg is left, and WEBTALLY_CONFIG gives the file's full path
    // while the page's path is "./site.cfg". The clash therefore has to be found between two
    // different spellings, and under a name that is not built in.
    fs::rename(s / "webtally.cfg", s / "site.cfg");
    std::string cfg = s.read("site.cfg");
    cfg.replace(cfg.find("OUTPUT_HTML: stats.html"), 23, "OUTPUT_HTML: site.cfg");
    s.write("site.cfg", cfg);
    s.env["WEBTALLY_CONFIG"] = (s / "site.cfg").string();
    RunResult r = s.run();
    EXPECT_EQ(r.out, kRefused);
    EXPECT_EQ(r.err, "webtally: cannot load the settings from " + (s / "site.cfg").string() +
                         ": OUTPUT_HTML: \"site.cfg\" would write the page ./site.cfg over the "
                         "configuration file " +
                         (s / "site.cfg").string() + "\n");
    EXPECT_EQ(s.read("site.cfg"), cfg);
}

// ---- Why a run ended ----------------------------------------------------------

TEST(Reasons, EveryFailedEndSaysWhyOnStandardError) {
    enum class Setup {
        NO_CONFIG,
        MISSING_KEYWORD,
        BAD_LOG_TYPE,
        ABSENT_NAMED_CONFIG,
        DAMAGED_DATABASE,
        DATABASE_IS_A_FIFO,
        UNREADABLE_DATABASE,
        DISK_FULL,
        PAGE_DIRECTORY_MISSING
    };
    // What a run prints when it gets as far as the save, shared by the last two rows. It stops
    // before the outcome of the save, which each row adds for itself.
    const std::string up_to_save = kLoading + "Done!\nChecking for another running copy...Done!\n"
                                              "Loading the site database...Done!\n"
                                              "Processing new logfile entries...1 found - Done!\n"
                                              "Saving the new site database...";
    struct Row {
        const char *name;
        Setup setup;
        std::string out;
        std::string err;
        int status;
    } rows[] = {
        {"no configuration anywhere", Setup::NO_CONFIG,
         "\n***** Unable to locate \"webtally.cfg\"...\n",
         "webtally: cannot find webtally.cfg: not in the current directory, WEBTALLY_CONFIG is "
         "not set, and HOME is not set\n",
         255},
        {"a required keyword is missing", Setup::MISSING_KEYWORD, kRefused,
         "webtally: cannot load the settings from webtally.cfg: USER_ID: is missing\n", 255},
        {"an unknown log format", Setup::BAD_LOG_TYPE, kRefused,
         "webtally: cannot load the settings from webtally.cfg: WWW_LOG_TYPE: names no known "
         "log format\n",
         255},
        {"the named configuration does not exist", Setup::ABSENT_NAMED_CONFIG, kRefused,
         "webtally: cannot load the settings from absent.cfg: No such file or directory\n", 255},
        {"a damaged database", Setup::DAMAGED_DATABASE,
         kLoading + "Done!\nChecking for another running copy...Done!\n"
                    "Loading the site database...\n"
                    "***** Unable to load the site database file (-1)...\n",
         "webtally: cannot load ./webtally.db: the file ends inside its header\n", 255},
        {"a FIFO in the database's place", Setup::DATABASE_IS_A_FIFO,
         kLoading + "Done!\nChecking for another running copy...Done!\n"
                    "Loading the site database...\n"
                    "***** Unable to load the site database file (-1)...\n",
         "webtally: cannot load ./webtally.db: not a regular file\n", 255},
        {"a database that cannot be read", Setup::UNREADABLE_DATABASE,
         kLoading + "Done!\nChecking for another running copy...Done!\n"
                    "Loading the site database...\n"
                    "***** Unable to load the site database file (-1)...\n",
         "webtally: cannot load ./webtally.db: Permission denied\n", 255},
        {"the disk takes no more", Setup::DISK_FULL,
         up_to_save + "\n***** Unable to save the site database file...\n",
         "webtally: cannot save ./webtally.db: File too large\n", 255},
        {"the page's directory does not exist", Setup::PAGE_DIRECTORY_MISSING,
         up_to_save + "Done!\nBuilding HTML page...\n***** Unable to create the HTML page...\n",
         "webtally: cannot create a temporary file for ./nodir/stats.html: No such file or "
         "directory\n",
         255},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Site s;
        // Stays empty when there was no database before the run, and the comparison at the end is
        // then left out.
        std::string db_before;
        switch (row.setup) {
        case Setup::NO_CONFIG:
            fs::remove(s / "webtally.cfg");
            break;
        case Setup::MISSING_KEYWORD:
            s.write("webtally.cfg", minimalWith("USER_ID", ""));
            break;
        case Setup::BAD_LOG_TYPE:
            s.write("webtally.cfg", minimalWith("WWW_LOG_TYPE", "WWW_LOG_TYPE: nonesuch\n"));
            break;
        case Setup::ABSENT_NAMED_CONFIG:
            fs::remove(s / "webtally.cfg");
            // A configuration that is named but absent counts as one that fails to load, so the
            // output is kRefused and not the "Unable to locate" text of the NO_CONFIG row.
            s.env["WEBTALLY_CONFIG"] = "absent.cfg";
            break;
        case Setup::DAMAGED_DATABASE:
            s.write("webtally.db", "xx");
            break;
        case Setup::DATABASE_IS_A_FIFO:
            ASSERT_EQ(mkfifo((s / "webtally.db").c_str(), 0644), 0);
            break;
        case Setup::UNREADABLE_DATABASE:
            // Counts kept in a file the run cannot read must not be replaced
            // by an empty database.
            s.write("webtally.db", "counts of years\n");
            ASSERT_EQ(chmod((s / "webtally.db").c_str(), 0), 0);
            // Root can read a file of mode 0, so the run is made as another user. That user is
            // given the directory, or it would be refused for its owner before the database was
            // ever opened; the file itself stays root's.
            if (isRoot()) {
                ASSERT_EQ(chmod(s.dir().c_str(), 0755), 0);
                ASSERT_EQ(chown(s.dir().c_str(), kRunningUser, kRunningUser), 0);
                s.prefix = {"setpriv", "--reuid=" + std::to_string(kRunningUser),
                            "--regid=" + std::to_string(kRunningUser), "--clear-groups"};
            }
            break;
        case Setup::DISK_FULL: {
            // A file size limit stands in for a full disk: writes past it
            // fail with EFBIG (the signal it would also send is ignored).
            std::string log;
            // Two hundred different hosts make the database too large for the file size limit set
            // below; the site's single visit would not.
            for (int i = 0; i < 200; ++i)
                log += "site" + std::to_string(i) +
                       ".example.org - - [31/Dec/2026:10:00:00 +0000] \"GET /index.html "
                       "HTTP/1.0\" 200 512\n";
            s.write("access.log", s.read("access.log") + log);
            // Lists the page that the added log lines ask for.
            s.appendConfig("WWW_PAGE_LIST: /index.html Index\n");
            // Both the ignored signal and the limit outlast exec, so the shell sets them and then
            // becomes the program. In a POSIX sh, ulimit -f counts units of 512 bytes, so 8 allows
            // 4096 bytes. The last "sh" fills $0; without it the program's own name would land
            // there and be missing from "$@".
            s.prefix = {"sh", "-c", "trap '' XFSZ; ulimit -f 8; exec \"$@\"", "sh"};
            break;
        }
        case Setup::PAGE_DIRECTORY_MISSING:
            // The page is built after the save, so this run fails with its new database already
            // written.
            s.write("webtally.cfg", minimalWith("OUTPUT_HTML", "OUTPUT_HTML: nodir/stats.html\n"));
            break;
        }
        // The FIFO has to be passed over here, because reading it would block the test itself.
        if (fs::is_regular_file(s / "webtally.db"))
            db_before = s.read("webtally.db");
        RunResult r = s.run();
        if (row.setup == Setup::DISK_FULL) {
            // The 200 lines added are read too.
            std::string out = row.out;
            out.replace(out.find("1 found"), 7, "201 found");
            EXPECT_EQ(r.out, out);
        } else {
            EXPECT_EQ(r.out, row.out);
        }
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.status, row.status);
        // A run that fails must not leave its lock file behind, however far it got.
        EXPECT_FALSE(fs::exists(s / "webtally.pid"));
        if (!db_before.empty()) {
            // Undoes mode 0 so that the file can be read back. The failed run must have left the
            // old contents as they were, byte for byte.
            chmod((s / "webtally.db").c_str(), 0644);
            EXPECT_EQ(s.read("webtally.db"), db_before);
        }
    }
}
