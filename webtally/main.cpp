// The run driver: one run of Webtally from start to end.
//
// The run finds the configuration, loads the settings and the country
// table, takes the single-run lock webtally.pid in the work directory, loads
// the database, counts the new log entries, saves the database, writes the
// page, copies it into the HTML directory when that differs from the work
// directory, and prints a summary. Every console line of the run is printed
// here (the page writer prints its own "Done!"). Each stage announcement is
// flushed at once so it shows while the stage works. Every end other than
// success also gets one line on standard error that says why (the reason
// and the path). The exit status is 0, or -1 (255 to the shell) for a
// failure; a lock that another live run holds ends the run with 0 and is
// left as it is, and one that cannot be taken for any other reason lets
// the run go on unlocked, with the reason on standard error. Arguments are
// ignored.
#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "country.h"
#include "dbfile.h"
#include "fileio.h"
#include "html.h"
#include "ldparms.h"
#include "logstate.h"
#include "logtools.h"
#include "pagereuse.h"
#include "pagetool.h"
#include "parselog.h"
#include "robots.h"
#include "sitetool.h"
#include "tally.h"
#include "tempfile.h"
#include "tstamp.h"
#include "webtally.h"

namespace {

constexpr const Char *CONFIG_NAME = "webtally.cfg";

bool fileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Prints a stage announcement (no line end) and shows it at once.
void announce(const Char *text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Fills result (TEXT_SIZE bytes) with the configuration file's path, or
// leaves it empty when none is found, with the reason in why: "webtally.cfg"
// in the current directory, else the value of WEBTALLY_CONFIG as it stands
// (not tested for existence), else $HOME/webtally.cfg when that exists. A
// path that does not fit the buffer is not used, since a shortened one
// would name another file.
void locateConfigFile(Char *result, std::string &why) {
    result[0] = '\0';
    if (fileExists(CONFIG_NAME)) {
        std::snprintf(result, TEXT_SIZE, "%s", CONFIG_NAME);
        return;
    }
    why = "not in the current directory";
    if (const Char *named = std::getenv("WEBTALLY_CONFIG")) {
        if (std::strlen(named) < TEXT_SIZE)
            std::snprintf(result, TEXT_SIZE, "%s", named);
        why += named[0] == '\0' ? ", and WEBTALLY_CONFIG is empty"
                                : ", and WEBTALLY_CONFIG is longer than 255 characters";
        return;
    }
    why += ", WEBTALLY_CONFIG is not set";
    const Char *home = std::getenv("HOME");
    if (home == nullptr) {
        why += ", and HOME is not set";
        return;
    }
    std::string path;
    if (!joinPath(home, CONFIG_NAME, path)) {
        why += ", and " + path + ": " + std::strerror(ENAMETOOLONG);
    } else if (!fileExists(path)) {
        why += ", and " + path + ": " + std::strerror(errno);
    } else {
        std::snprintf(result, TEXT_SIZE, "%s", path.c_str());
    }
}

// Outcome of trying to take the single-run lock.
enum class Lock { Taken, Held, Failed };

// The single-run lock: webtally.pid in the work directory, held with
// flock(2) by the run that created or found it. The kernel lets the lock go
// when the process ends, however it ends, so a file left by a run that was
// killed or lost its power locks nothing: the next run takes it over.
class RunLock {
  public:
    explicit RunLock(const Char *dir) : named_(joinPath(dir, LOCK_FILE_NAME, path_)) {}
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;
    ~RunLock() { release(); }

    // Taken: this run holds the lock; stale() tells whether it took over the
    // file of a run that ended without removing it. Held: a live run holds
    // it. Failed: the file cannot be created, opened or locked; why() says
    // why.
    Lock take() {
        if (!named_)
            return fail(std::strerror(ENAMETOOLONG));
        // A run that ends removes the file while it holds the lock; a run
        // that opened the file just before then locks a file that has no
        // name any more, and tries again.
        for (int attempt = 0; attempt < 16; ++attempt) {
            bool found = false;
            fd_.reset(
                open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
            created_ = bool(fd_);
            if (!fd_ && errno == EEXIST) {
                found = true;
                fd_.reset(open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
                if (!fd_ && errno == ENOENT)
                    continue;
            }
            if (!fd_)
                return fail(errno == ELOOP ? "a symbolic link" : std::strerror(errno));
            struct stat st;
            if (fstat(fd_.get(), &st) != 0)
                return fail(std::strerror(errno));
            if (!S_ISREG(st.st_mode))
                return fail("not a regular file");
            if (flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
                if (errno == EWOULDBLOCK)
                    return closeWith(Lock::Held);
                return fail(std::strerror(errno));
            }
            if (!isNamed()) {
                closeWith(Lock::Failed);
                continue;
            }
            // A run writes the line only once it holds the lock: an empty
            // file found here is that of a run that has just created it and
            // will now find the lock taken.
            stale_ = found && st.st_size > 0;
            static const Char content[] = "Webtally running...\n";
            if (ftruncate(fd_.get(), 0) == 0) {
                ssize_t written = pwrite(fd_.get(), content, sizeof content - 1, 0);
                (void)written; // nothing reads the content; the lock is what counts
            }
            return Lock::Taken;
        }
        return fail("the file keeps being replaced");
    }
    bool stale() const { return stale_; }
    const std::string &why() const { return why_; }
    const std::string &path() const { return path_; }

    // Removes the file (while still holding the lock, so that no run can
    // lock it in between) and lets the lock go. Nothing when not taken.
    void release() {
        if (!fd_)
            return;
        if (isNamed())
            unlink(path_.c_str());
        fd_.reset();
    }

  private:
    // Whether path_ still names the file that fd_ has open.
    bool isNamed() const {
        struct stat open_file, named;
        return fstat(fd_.get(), &open_file) == 0 && lstat(path_.c_str(), &named) == 0 &&
               open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
    }
    Lock closeWith(Lock result) {
        fd_.reset();
        return result;
    }
    // A file this attempt created is not left behind.
    Lock fail(std::string why) {
        why_ = std::move(why);
        if (created_)
            unlink(path_.c_str());
        return closeWith(Lock::Failed);
    }

    std::string path_;
    bool named_; // path_ fits the path limit
    UniqueFd fd_;
    bool created_ = false; // the current attempt created the file
    bool stale_ = false;
    std::string why_;
};

// Counts the new entries of every listed log: a home-page request, or a
// request of a tracked page, counts when its time stamp is strictly later
// than the database's last access. Shows the running count after every
// 1024 entries, with the cursor moved back onto its first digit so that the
// next number or the closing line overwrites it. Returns the number of
// entries read, counted or not. The logs are scanned in blocks (tally), so
// the count is shown as each block passes a multiple of 1024.
Ulong processLogEntries() {
    return tallyNewLogEntries([](Ulong lcount) {
        Char buf[TEXT_SIZE];
        int len = std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(lcount));
        std::fputs(buf, stdout);
        for (int i = 0; i < len; ++i)
            std::fputc('\b', stdout);
        std::fflush(stdout);
    });
}

// Copies the page, read through page (the descriptor it was written
// through), into the HTML directory, unless the copy was written already
// (written). A failure is told on the error stream only; the stage ends
// with "Done!" regardless.
void copyPageToHtmlDir(int page, bool written) {
    std::string target, source;
    bool named = joinPath(html_dir, output_html, target);
    (void)joinPath(work_dir, output_html, source); // for the message only
    std::printf("Copying HTML page to %s...", target.c_str());
    std::fflush(stdout);
    if (int err = written ? 0 : named ? linkOrCopyFile(page, target) : ENAMETOOLONG)
        std::fprintf(stderr, "webtally: cannot copy %s to %s: %s\n", source.c_str(), target.c_str(),
                     std::strerror(err));
    std::fputs("Done!\n", stdout);
}

// The page drafted on a thread of its own while the database is saved:
// both only read the finished store. The draft is put in place by the
// caller once the save has succeeded; one that is not is removed. Without
// a thread the page is drafted when it is asked for.
class PageDrafter {
  public:
    explicit PageDrafter(bool start) {
        if (!start)
            return;
        try {
            thread_ = std::thread([this] { draft_ = draftHTMLPage(); });
        } catch (const std::system_error &) {
        }
    }
    PageDrafter(const PageDrafter &) = delete;
    PageDrafter &operator=(const PageDrafter &) = delete;
    ~PageDrafter() {
        if (thread_.joinable())
            thread_.join();
    }
    std::unique_ptr<TempFile> take() {
        if (!thread_.joinable())
            return draftHTMLPage();
        thread_.join();
        return std::move(draft_);
    }

  private:
    std::thread thread_;
    std::unique_ptr<TempFile> draft_;
};

// What a negative result of loadSiteDatabase means.
std::string databaseProblem(Int code, const std::string &path) {
    switch (code) {
    case -1: {
        // Either the file cannot be read at all or it ends inside its
        // header; a second look tells which.
        std::string why;
        UniqueFd fd(openRegularFile(path, readPolicy(work_dir), why));
        return fd ? "the file ends inside its header" : why;
    }
    case -2:
        return "the file ends inside a log record";
    case -3:
        return "the file ends inside a page record";
    case -5:
        return "the file ends inside a page's day record";
    case -7:
        return "the file ends inside a visitor record";
    case -9:
        return "the file ends inside a visitor's day record";
    case -4:
    case -6:
    case -8:
        return std::strerror(ENOMEM);
    default:
        return "damaged";
    }
}

// Prints the summary: the figures of the page just written or reused,
// which are the store's on the page's day.
void printSummary(const RunSummary &s) {
    std::fputs("\nPage Statistics Summary:\n", stdout);
    std::printf("   Unique visits today: %u (%u total)\n", s.unique_today, s.total_today);
    std::printf("   Unique visits: %u (%u total)\n", s.unique, s.total);
}

#ifdef WEBTALLY_KILL_POINTS
// A build for the tests only (webtally_killpoints, never installed) stops
// at the step named by WEBTALLY_KILL_AT as a kill there would, or pauses
// there (SIGSTOP) at each of the steps WEBTALLY_STOP_AT names (separated
// by commas), so that a test can rotate or write the logs at that instant
// and let it go on. "next-file" is each step of the reading from one file
// of the plan to the next.
void testPoint(const char *step) {
    const char *kill_at = std::getenv("WEBTALLY_KILL_AT");
    const char *stop_at = std::getenv("WEBTALLY_STOP_AT");
    if (kill_at != nullptr && std::strcmp(kill_at, step) == 0)
        raise(SIGKILL);
    if (stop_at == nullptr)
        return;
    std::string steps = std::string(",") + stop_at + ",";
    if (steps.find(std::string(",") + step + ",") != std::string::npos)
        raise(SIGSTOP);
}
#else
void testPoint(const char *) {}
#endif

// Saves the database and, before it is renamed into place, the state that
// describes it (logstate). A state that cannot be written is told and
// costs only the next run's reading plan; false when the database is not
// saved.
bool saveDatabaseAndState() {
    Int result = saveSiteDatabase([](int database) {
        testPoint("before-state");
        (void)saveLogState(database); // told on standard error when it fails
        // Before the database, so that a kill after its rename loses no
        // robot request; those counted again are refused by their stamps.
        (void)saveRobotCounts();
        testPoint("before-database");
    });
    testPoint("after-database");
    return result == 0;
}

// One run; main adds the handler for a failure nothing else expects.
int runWebtally() {
    Char buf[TEXT_SIZE];
    std::string why;
    locateConfigFile(buf, why);
    if (buf[0] == '\0') {
        std::printf("\n***** Unable to locate \"%s\"...\n", CONFIG_NAME);
        tellFailure("cannot find", CONFIG_NAME, why);
        return -1;
    }

    initSiteDatabase();
    initLogList();
    initPageList();

    announce("\nLoading the configuration...");
    why.clear();
    if (loadParameters(buf, why) != 0)
        tellFailure("cannot load the settings from", buf, why);
    else if (!isSafeWorkDirectory(work_dir, why))
        tellFailure("refusing the work directory", work_dir, why);
    if (!why.empty()) {
        std::fputs("\n***** Unable to load the parameters...\n", stdout);
        return -1;
    }
    std::fputs("Done!\n", stdout);

    (void)initCountryCode(); // without a country table, no names are shown

    announce("Checking for another running copy...");
    RunLock lock(work_dir); // released, its file removed, whenever the run returns
    switch (lock.take()) {
    case Lock::Taken:
        break;
    case Lock::Held:
        std::fputs("\n***** Webtally is already running - TERMINATED!\n", stdout);
        tellFailure("cannot lock", lock.path(), "held by a run that is still going");
        return 0;
    case Lock::Failed:
        // Nobody else can have made it fail: the work directory is the
        // running user's alone. A missing or read-only directory, or a
        // directory in the lock's place, is the user's own doing; the run
        // goes on, and what it cannot write is told where it fails.
        tellFailure("cannot lock", lock.path(), lock.why() + "; going on without the lock");
        break;
    }
    std::fputs("Done!\n", stdout);
    if (lock.stale())
        tellFailure("took over", lock.path(), "a stale lock left by a run that has ended");
    loadRobots(); // the robot list and the robots' counts, when ROBOT_LIST is set

    // Nothing new since the last run on the same day: its page is reused,
    // and the store is neither loaded nor saved.
    const bool reuse = pageIsReusable();

    announce("Loading the site database...");
    if (Int result = reuse ? 0 : loadSiteDatabase(); result < 0) {
        std::printf("\n***** Unable to load the site database file (%d)...\n", result);
        std::string path;
        (void)joinPath(work_dir, DATABASE_FILE_NAME, path); // the load checked its length
        tellFailure("cannot load", path, databaseProblem(result, path));
        return -1;
    }
    std::fputs("Done!\n", stdout);
    if (!reuse) {
        testPoint("before-plan");
        loadLogState(); // which files hold new lines, after rotations too
        testPoint("before-read");
#ifdef WEBTALLY_KILL_POINTS
        setNextFileHook([] { testPoint("next-file"); });
#endif
    }

    announce("Processing new logfile entries...");
    Ulong lcount = reuse ? 0 : processLogEntries();
    std::printf("%lu found - Done!\n", static_cast<unsigned long>(lcount));

    announce("Saving the new site database...");
    PageDrafter drafter(!reuse);
    if (!reuse && !saveDatabaseAndState()) {
        std::fputs("\n***** Unable to save the site database file...\n", stdout);
        return -1;
    }
    std::fputs("Done!\n", stdout);

    announce("Building HTML page...");
    int kept = -1;
    PageStamp stamp;
    bool copy_written = false;
    Int built = reuse ? rewriteReusedPage(stamp, &kept, copy_written)
                      : finishHTMLPage(drafter.take(), &kept);
    UniqueFd page(kept);
    if (built != 0) {
        std::fputs("\n***** Unable to create the HTML page...\n", stdout);
        return -1;
    }
    std::fputs("Done!\n", stdout);

    if (std::strcmp(work_dir, html_dir) != 0)
        copyPageToHtmlDir(page.get(), copy_written);
    page.reset();
    if (!reuse)
        stamp = writtenPageStamp();
    recordPageForReuse(stamp); // once the copy is in place, which the record names too

    printSummary(stamp.summary);
    return 0;
}

} // namespace

// Memory that runs out where no caller checks (a text, a list) ends the run
// here rather than aborting it: unwinding releases the lock, and the database
// file is untouched, since every save goes through a temporary file.
//
// The run ends with _Exit once the output is flushed: the store and the page
// die with the process, and freeing them record by record first would only
// cost time.
int main() {
    // The parallel steps' threads would each get a heap arena of their own
    // (up to eight per CPU), and memory freed in one is not reused by the
    // others: two arenas hold a first run's peak about 8 MB lower at the
    // same speed.
    mallopt(M_ARENA_MAX, 2);
    int status;
    try {
        status = runWebtally();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "webtally: %s\n",
                     dynamic_cast<const std::bad_alloc *>(&e) ? "out of memory" : e.what());
        std::fputs("\n***** Webtally stopped before the end of the run...\n", stdout);
        status = -1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
