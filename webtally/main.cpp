// The run driver: one run of Webtally from start to end.
//
// The run finds the configuration, loads the settings and the country
// table, takes the single-run lock webtally.pid in the work directory, loads
// the database, counts the new log entries, saves the database, writes the
// page, copies it into the HTML directory when that differs from the work
// directory, and prints a summary. Every console line of the run is printed
// here (the page writer prints its own "Done!"). Each stage announcement is
// flushed at once so it shows while the stage works. The exit status is 0,
// or -1 (255 to the shell) for a failure; an existing lock ends the run with
// 0 and is left to the run that owns it. Arguments are ignored.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "country.h"
#include "html.h"
#include "ldparms.h"
#include "logtools.h"
#include "pagereuse.h"
#include "pagetool.h"
#include "parselog.h"
#include "sitetool.h"
#include "tally.h"
#include "tempfile.h"
#include "tstamp.h"
#include "webtally.h"

namespace {

constexpr const Char *CONFIG_NAME = "webtally.cfg";
constexpr const Char *LOCK_NAME = "webtally.pid";

// A directory and a file name joined with the platform separator. A
// directory written with a trailing '/' gives a doubled one, which is
// harmless. The result is never cut short.
std::string joinPath(const Char *dir, const Char *name) { return std::string(dir) + "/" + name; }

bool fileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Prints a stage announcement (no line end) and shows it at once.
void announce(const Char *text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Fills result (TEXT_SIZE bytes) with the configuration file's path, or
// leaves it empty when none is found: "webtally.cfg" in the current
// directory, else the value of WEBTALLY_CONFIG as it stands (not tested for
// existence), else $HOME/webtally.cfg when that exists. A path that does not
// fit the buffer is not used, since a shortened one would name another file.
void locateConfigFile(Char *result) {
    result[0] = '\0';
    if (fileExists(CONFIG_NAME)) {
        std::snprintf(result, TEXT_SIZE, "%s", CONFIG_NAME);
        return;
    }
    if (const Char *named = std::getenv("WEBTALLY_CONFIG")) {
        if (std::strlen(named) < TEXT_SIZE)
            std::snprintf(result, TEXT_SIZE, "%s", named);
        return;
    }
    if (const Char *home = std::getenv("HOME")) {
        std::string path = joinPath(home, CONFIG_NAME);
        if (path.size() < TEXT_SIZE && fileExists(path))
            std::snprintf(result, TEXT_SIZE, "%s", path.c_str());
    }
}

// Outcome of trying to take the single-run lock.
enum class Lock { Taken, Held, Unavailable };

// Creates the lock file in one atomic step, so that two runs starting
// together cannot both take it. Held: another run has it. Unavailable: it
// could not be created for another reason (the run goes on unlocked).
Lock takeLock(const std::string &pid) {
    int fd = open(pid.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return errno == EEXIST ? Lock::Held : Lock::Unavailable;
    static const Char content[] = "Webtally running...\n";
    ssize_t written = write(fd, content, sizeof content - 1);
    (void)written; // nothing reads the content; the file's presence is the lock
    close(fd);
    return Lock::Taken;
}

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

// Copies the file from into to through a temporary file beside to that is
// renamed over it, so that a reader never sees half a page and a failed copy
// leaves the previous page in place. Returns 0, or errno of the failure.
int copyFile(const std::string &from, const std::string &to) {
    int in = open(from.c_str(), O_RDONLY);
    if (in < 0)
        return errno;
    struct stat st;
    if (fstat(in, &st) != 0) {
        int err = errno;
        close(in);
        return err;
    }
    removeStaleTemporaries(to); // left by a run killed while copying
    std::string tmp = temporaryPattern(to);
    int out = mkstemp(tmp.data());
    if (out < 0) {
        int err = errno;
        close(in);
        return err;
    }
    // The kernel copies the bytes itself, without a trip through this
    // process. Whatever it leaves (all when it cannot copy between these two
    // files, or what was added since the size was taken) goes through a
    // buffer from where it stopped, which also meets any lasting error.
    off_t left = st.st_size;
    while (left > 0) {
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        left -= n;
    }
    int err = 0;
    char block[65536];
    while (err == 0) {
        ssize_t n = read(in, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n && err == 0;) {
            ssize_t w = write(out, block + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                err = errno;
            else
                done += w;
        }
    }
    close(in);
    if (err == 0 && fchmod(out, st.st_mode & 0777) != 0)
        err = errno;
    if (close(out) != 0 && err == 0)
        err = errno;
    if (err == 0 && rename(tmp.c_str(), to.c_str()) != 0)
        err = errno;
    if (err)
        unlink(tmp.c_str());
    return err;
}

// Copies the page from the work directory into the HTML directory. A failure
// is told on the error stream only; the stage ends with "Done!" regardless.
void copyPageToHtmlDir() {
    std::string target = joinPath(html_dir, output_html);
    std::printf("Copying HTML page to %s...", target.c_str());
    std::fflush(stdout);
    std::string source = joinPath(work_dir, output_html);
    if (int err = copyFile(source, target))
        std::fprintf(stderr, "webtally: cannot copy %s to %s: %s\n", source.c_str(), target.c_str(),
                     std::strerror(err));
    std::fputs("Done!\n", stdout);
}

// Prints the summary from the store, or from the reused page's figures.
void printSummary(const RunSummary *reused) {
    std::fputs("\nPage Statistics Summary:\n", stdout);
    RunSummary s;
    if (reused != nullptr) {
        s = *reused;
    } else {
        TimeStamp date{};
        getCurrentTime(date);
        getDailySiteStatistics(date, s.unique_today, s.total_today);
        getOverallSiteStatistics(s.unique, s.total);
    }
    std::printf("   Unique visits today: %u (%u total)\n", s.unique_today, s.total_today);
    std::printf("   Unique visits: %u (%u total)\n", s.unique, s.total);
}

} // namespace

int main() {
    Char buf[TEXT_SIZE];
    locateConfigFile(buf);
    if (buf[0] == '\0') {
        std::printf("\n***** Unable to locate \"%s\"...\n", CONFIG_NAME);
        return -1;
    }

    initSiteDatabase();
    initLogList();
    initPageList();

    announce("\nLoading the configuration...");
    if (loadParameters(buf) != 0) {
        std::fputs("\n***** Unable to load the parameters...\n", stdout);
        return -1;
    }
    std::fputs("Done!\n", stdout);

    (void)initCountryCode(); // without a country table, no names are shown

    announce("Checking for another running copy...");
    std::string pid = joinPath(work_dir, LOCK_NAME);
    Lock lock = takeLock(pid);
    if (lock == Lock::Held) {
        std::fputs("\n***** Webtally is already running - TERMINATED!\n", stdout);
        return 0;
    }
    // Only a lock this run created is removed at its end.
    auto releaseLock = [&] {
        if (lock == Lock::Taken)
            unlink(pid.c_str());
    };
    std::fputs("Done!\n", stdout);

    // Nothing new since the last run on the same day: its page is reused,
    // and the store is neither loaded nor saved.
    RunSummary reused;
    const bool reuse = pageIsReusable(reused);

    announce("Loading the site database...");
    if (Int result = reuse ? 0 : loadSiteDatabase(); result < 0) {
        releaseLock();
        std::printf("\n***** Unable to load the site database file (%d)...\n", result);
        return -1;
    }
    std::fputs("Done!\n", stdout);

    announce("Processing new logfile entries...");
    Ulong lcount = reuse ? 0 : processLogEntries();
    std::printf("%lu found - Done!\n", static_cast<unsigned long>(lcount));

    announce("Saving the new site database...");
    if (!reuse && saveSiteDatabase() != 0) {
        releaseLock();
        std::fputs("\n***** Unable to save the site database file...\n", stdout);
        return -1;
    }
    std::fputs("Done!\n", stdout);

    announce("Building HTML page...");
    if ((reuse ? rewriteReusedPage() : generateHTMLPage()) != 0) {
        releaseLock();
        std::fputs("\n***** Unable to create the HTML page...\n", stdout);
        return -1;
    }
    std::fputs("Done!\n", stdout);

    if (std::strcmp(work_dir, html_dir) != 0)
        copyPageToHtmlDir();

    printSummary(reuse ? &reused : nullptr);
    releaseLock();
    return 0;
}
