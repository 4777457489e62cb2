// Runs with nothing new: the page of the last run, reused.
//
// The record work_dir/webtally.reuse is a small text file: a format line,
// the day the page was written, where the page holds the time of its
// writing, the page file's identity, the summary figures, and then the
// page's sources (every setting, and the identity of the database, the
// country table and the owner's files), compared byte for byte. A file's
// identity is its size, modification time, inode and device, so a file
// replaced or touched since counts as changed. The record is written only
// after the page is in place; whatever goes wrong leaves a record that no
// longer matches, and the next run then takes the full path.
#include "pagereuse.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio.h"
#include "ldparms.h"
#include "logstate.h"
#include "logtools.h"
#include "pagetool.h"
#include "robots.h"
#include "tempfile.h"
#include "tstamp.h"

namespace {

constexpr const Char *RECORD_NAME = REUSE_FILE_NAME;
constexpr std::size_t RECORD_LIMIT = std::size_t{1} << 20; // far beyond any record
constexpr const Char *RECORD_FORMAT = "webtally page reuse 2 (" WEBTALLY_VERSION ")";
constexpr std::size_t HEADER_RECORD_SIZE = 56; // of the database file
constexpr std::size_t LOG_RECORD_SIZE = 262;

// A file of the work directory; empty (a name no call finds) when the path
// would be longer than a run may build.
std::string inWorkDir(const Char *name) {
    std::string path;
    return joinPath(work_dir, name, path) ? path : std::string();
}

std::string identityOf(const struct stat &st) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%" PRIu64 " %" PRId64 ".%09ld %" PRIu64 " %" PRIu64,
                  static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtime),
                  st.st_mtim.tv_nsec, static_cast<std::uint64_t>(st.st_ino),
                  static_cast<std::uint64_t>(st.st_dev));
    return buf;
}

std::string identity(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? identityOf(st) : "-";
}

std::string dayText(const TimeStamp &t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", t.year, t.month, t.day);
    return buf;
}

// The day and time of a stamp, as the record keeps the page's.
std::string stampText(const TimeStamp &t) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s %02u:%02u:%02u", dayText(t).c_str(), t.hour, t.minute,
                  t.second);
    return buf;
}

bool parseStamp(const std::string &text, TimeStamp &t) {
    unsigned v[6];
    if (std::sscanf(text.c_str(), "%4u-%2u-%2u %2u:%2u:%2u", &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5]) != 6)
        return false;
    t = TimeStamp{static_cast<Ushort>(v[0]), static_cast<Ushort>(v[1]), static_cast<Ushort>(v[2]),
                  static_cast<Ushort>(v[3]), static_cast<Ushort>(v[4]), static_cast<Ushort>(v[5])};
    return stampText(t) == text;
}

// The page's copy in the HTML directory; empty when the page has none (the
// two directories are one) or its name would be too long.
std::string copyPath() {
    std::string path;
    if (std::strcmp(work_dir, html_dir) == 0 || !joinPath(html_dir, output_html, path))
        return std::string();
    return path;
}

// Everything the page is made from besides the clock's date and time.
std::string pageSources() {
    std::string s;
    auto text = [&s](const char *name, const Char *value) {
        s.append(name).append("=").append(value).append("\n");
    };
    auto number = [&s](const char *name, unsigned value) {
        s.append(name).append("=").append(std::to_string(value)).append("\n");
    };
    text("wwwlog_dir", wwwlog_dir);
    text("work_dir", work_dir);
    text("html_dir", html_dir);
    text("user_name", user_name);
    text("output_html", output_html);
    text("page_title", page_title);
    text("opening_file", opening_file);
    text("closing_file", closing_file);
    text("country_id", country_id);
    number("prior_report", prior_report);
    number("country_names", country_names_flag);
    number("daily_list", daily_list_flag);
    number("full_list", full_list_flag);
    number("daily_sort", daily_sort_key * 16u + daily_sort_order);
    number("full_sort", full_sort_key * 16u + full_sort_order);
    if (daily_chart_flag != 0 || robot_list[0] != 0) {
        number("daily_chart", daily_chart_flag);
        number("chart_days", chart_days);
        text("robot_list", robot_list);
        s.append("robot_file=").append(identity(inWorkDir(robot_list))).append("\n");
        s.append("robots=").append(identity(inWorkDir(ROBOTS_FILE_NAME))).append("\n");
        // A page that shows robots of its run is not that of a run that reads nothing.
        s.append("robots_run=").append(std::to_string(robotRequestsThisRun())).append("\n");
    }
    for (const PageEntryBlock &page : page_list) {
        if (page.page_id[0] == 0)
            break;
        text("page", page.page_id);
        text("label", page.page_label);
    }
    for (const LogEntryBlock &log : log_list)
        if (log.logname[0] != 0)
            text("log", log.logname);
    s.append("database=").append(identity(inWorkDir(DATABASE_FILE_NAME))).append("\n");
    s.append("country=").append(identity(inWorkDir(COUNTRY_FILE_NAME))).append("\n");
    if (opening_file[0] != 0)
        s.append("opening=").append(identity(inWorkDir(opening_file))).append("\n");
    if (closing_file[0] != 0)
        s.append("closing=").append(identity(inWorkDir(closing_file))).append("\n");
    return s;
}

struct Record {
    TimeStamp written{}; // when the page was written: its stamp shows this
    std::uint64_t clock_at = 0, clock_size = 0;
    std::string page, copy; // identities; copy "-" when there is none
    RunSummary summary;
    std::string sources;
};

// Opens a file of the work directory as every file a run reads.
int openInWorkDir(const std::string &path) {
    std::string why;
    return openRegularFile(path, readPolicy(work_dir), why);
}

bool readRecordFile(const std::string &path, std::string &bytes) {
    UniqueFd fd(openInWorkDir(path));
    bool cut = false;
    std::string why;
    return fd && readUpTo(fd.get(), RECORD_LIMIT, bytes, cut, why) && !cut;
}

// Takes the next line of text from at on (without its LF); false when none.
bool nextLine(const std::string &text, std::size_t &at, std::string &line) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string::npos)
        return false;
    line = text.substr(at, lf - at);
    at = lf + 1;
    return true;
}

bool readRecord(Record &r) {
    std::string text;
    if (!readRecordFile(inWorkDir(RECORD_NAME), text))
        return false;
    std::size_t at = 0;
    std::string format, written, clock, summary;
    if (!nextLine(text, at, format) || format != RECORD_FORMAT || !nextLine(text, at, written) ||
        !parseStamp(written, r.written) || !nextLine(text, at, clock) ||
        !nextLine(text, at, r.page) || !nextLine(text, at, r.copy) || !nextLine(text, at, summary))
        return false;
    unsigned long long clock_at = 0, clock_size = 0;
    if (std::sscanf(clock.c_str(), "%llu %llu", &clock_at, &clock_size) != 2 ||
        std::sscanf(summary.c_str(), "%u %u %u %u", &r.summary.unique_today, &r.summary.total_today,
                    &r.summary.unique, &r.summary.total) != 4)
        return false;
    r.clock_at = clock_at;
    r.clock_size = clock_size;
    r.sources = text.substr(at);
    return true;
}

// true when a full run would read nothing from the log: the state file
// knows it, at the position the database stores for it, as the very file
// now at its name (device, inode and the fingerprint of its first bytes),
// and it is exactly that long. A log renamed away and made anew, or cut
// back by copytruncate and written again, fails that even at the same size.
bool logHoldsNothingNew(const LogEntryBlock &log, Long stored,
                        const std::vector<LogFileState> &known) {
    for (const LogFileState &k : known)
        if (k.path == log.logname)
            return std::min<std::uint64_t>(k.position, INT32_MAX) ==
                       static_cast<std::uint64_t>(stored) &&
                   isLogFileAtItsEnd(k);
    return false; // never read under this name
}

// Reads the database's header and log records, which come first in the
// file, and the state file, and asks every listed log whether it grew.
bool logsHoldNothingNew() {
    // Without a usable state file, a full run falls back to the database's
    // positions and says so; a file the state knows that is not a listed
    // log is a rotated generation still followed, which may hold new lines.
    std::vector<LogFileState> known;
    if (!readLogState(known))
        return false;
    for (const LogFileState &k : known) {
        bool listed = false;
        for (const LogEntryBlock &log : log_list)
            listed = listed || (log.logname[0] != 0 && k.path == log.logname);
        if (!listed)
            return false;
    }
    UniqueFd fd(openInWorkDir(inWorkDir(DATABASE_FILE_NAME)));
    if (!fd)
        return false;
    unsigned char head[HEADER_RECORD_SIZE + LOG_LIST_SIZE * LOG_RECORD_SIZE];
    std::size_t got = readFully(fd.get(), head, sizeof head, 0);
    if (got < HEADER_RECORD_SIZE)
        return false;
    auto u32 = [](const unsigned char *p) {
        return static_cast<Uint>(p[0]) | static_cast<Uint>(p[1]) << 8 |
               static_cast<Uint>(p[2]) << 16 | static_cast<Uint>(p[3]) << 24;
    };
    Uint logs = u32(head + 44);
    if (logs > LOG_LIST_SIZE || got < HEADER_RECORD_SIZE + logs * LOG_RECORD_SIZE)
        return false;
    // The positions a load would give the slots: each record goes to the
    // first slot of its name.
    Long offsets[LOG_LIST_SIZE] = {};
    for (Uint i = 0; i < logs; ++i) {
        const unsigned char *rec = head + HEADER_RECORD_SIZE + i * LOG_RECORD_SIZE;
        for (int slot = 0; slot < LOG_LIST_SIZE; ++slot) {
            if (strncmp(reinterpret_cast<const char *>(rec), log_list[slot].logname,
                        TEXT_SIZE - 1) != 0)
                continue;
            Uint stored = u32(rec + 256);
            offsets[slot] = stored > static_cast<Uint>(INT32_MAX) ? 0 : static_cast<Long>(stored);
            break;
        }
    }
    for (int slot = 0; slot < LOG_LIST_SIZE; ++slot)
        if (log_list[slot].logname[0] != 0 &&
            !logHoldsNothingNew(log_list[slot], offsets[slot], known))
            return false;
    return true;
}

// Opens the page or its copy at path for writing its stamp in place: only
// the very file the record names (by identity), holding at the recorded
// place the stamp the record says it was written with. -1 otherwise.
int openStamped(const std::string &path, const std::string &identity_wanted, const Record &r,
                const std::string &stamp) {
    UniqueFd fd(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        identityOf(st) != identity_wanted ||
        static_cast<std::uint64_t>(st.st_size) < r.clock_at + r.clock_size)
        return -1;
    std::string held(stamp.size(), '\0');
    if (readFully(fd.get(), held.data(), held.size(), static_cast<off_t>(r.clock_at)) !=
            held.size() ||
        held != stamp)
        return -1;
    return fd.release();
}

// Writes bytes at `at` of fd: 0, or errno of the failure.
int writeAt(int fd, const char *bytes, std::size_t size, std::uint64_t at) {
    while (size > 0) {
        ssize_t n = pwrite(fd, bytes, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        at += static_cast<std::uint64_t>(n);
    }
    return 0;
}

// The run found able to reuse the last page (pageIsReusable).
struct {
    Record record;
    TimeStamp now{};   // the run's clock, which the page is to show
    std::string stamp; // the page's stamp as it shows now
    UniqueFd page;     // the page, open for reading and writing
    UniqueFd copy;     // its copy, when a file of its own and as recorded
} reuse;

// Rewrites the whole page with the new stamp through a temporary file, for
// a stamp whose changed bytes do not lie in one block of the file.
Int rewriteWholePage(int *kept) {
    std::string path = inWorkDir(output_html);
    UniqueFd in(std::move(reuse.page));
    struct stat st;
    if (fstat(in.get(), &st) != 0)
        return -1;
    TempFile page(path);
    if (page.fd() < 0) {
        tellFailure("cannot create a temporary file for", page.target(),
                    std::strerror(page.error()));
        return -1;
    }
    const Record &r = reuse.record;
    std::uint64_t rest = r.clock_at + r.clock_size;
    int err = copyBytes(in.get(), 0, r.clock_at, page.fd());
    if (err == 0)
        err = writeAll(page.fd(), reuse.stamp);
    if (err == 0)
        err = copyBytes(in.get(), rest, static_cast<std::uint64_t>(st.st_size) - rest, page.fd());
    in.reset();
    if (err != 0)
        page.fail(err);
    if ((err = page.commit(false, kept)) != 0) {
        tellFailure("cannot write the page", page.target(), std::strerror(err));
        return -1;
    }
    return 0;
}

} // namespace

void recordPageForReuse(const PageStamp &page) {
    std::string record = RECORD_FORMAT;
    char buf[160];
    std::snprintf(buf, sizeof buf, "\n%s\n%llu %llu\n", stampText(page.now).c_str(),
                  static_cast<unsigned long long>(page.at),
                  static_cast<unsigned long long>(page.size));
    record += buf;
    record += identity(inWorkDir(output_html)) + "\n";
    const std::string copy = copyPath();
    record += (copy.empty() ? "-" : identity(copy)) + "\n";
    const RunSummary &summary = page.summary;
    std::snprintf(buf, sizeof buf, "%u %u %u %u\n", summary.unique_today, summary.total_today,
                  summary.unique, summary.total);
    record += buf;
    record += pageSources();

    // Written in place: a record cut short by a crash or a full disk no
    // longer matches (its sources come last), which only costs the next run
    // the full path.
    std::string path = inWorkDir(RECORD_NAME);
    // Never through a link, nor into anything but a regular file.
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    int err = fd ? 0 : errno;
    struct stat st;
    if (fd && (fstat(fd.get(), &st) != 0 || ftruncate(fd.get(), 0) != 0))
        err = errno;
    else if (fd && !S_ISREG(st.st_mode))
        err = EINVAL;
    if (err == 0)
        err = writeAll(fd.get(), record);
    if (int closed = fd.close(); err == 0)
        err = closed;
    if (err != 0) {
        unlink(path.c_str()); // a record left as it was would name the previous page
        tellFailure("cannot write", path.empty() ? RECORD_NAME : path,
                    std::string(std::strerror(err)) +
                        "; the next run cannot reuse this page and builds it in full");
    }
}

bool pageIsReusable() {
    reuse.page.reset();
    reuse.copy.reset();
    Record r;
    TimeStamp now{};
    getCurrentTime(now);
    if (!readRecord(r) || dayText(r.written) != dayText(now) || r.sources != pageSources() ||
        !logsHoldNothingNew())
        return false;
    // On the same day the stamp keeps its width: only the time of day,
    // two digits each, changes.
    const std::string old = longDateText(r.written);
    std::string stamp = longDateText(now);
    if (old.size() != r.clock_size || stamp.size() != old.size())
        return false;
    // The page is opened now and written through this descriptor: it is
    // the file recorded, whatever its name may point at later.
    UniqueFd page(openStamped(inWorkDir(output_html), r.page, r, old));
    if (!page)
        return false;
    // A copy that is a file of its own gets the same bytes; one that is not
    // as recorded (or a second name of the page) is left to the copy step.
    const std::string copy = copyPath();
    if (!copy.empty() && r.copy != r.page)
        reuse.copy.reset(openStamped(copy, r.copy, r, old));
    reuse.page = std::move(page);
    reuse.record = std::move(r);
    reuse.now = now;
    reuse.stamp = std::move(stamp);
    return true;
}

Int rewriteReusedPage(PageStamp &written, int *kept, bool &copy_written) {
    copy_written = false;
    if (!reuse.page)
        return -1;
    removeStaleTemporaries(inWorkDir(DATABASE_FILE_NAME)); // as a full run's save would
    const Record &r = reuse.record;
    const std::string old = longDateText(r.written);
    const std::string &stamp = reuse.stamp;
    // Only the bytes that differ are written: within one day, some digits
    // of the time of day.
    std::size_t first = 0, last = stamp.size();
    while (first < last && old[first] == stamp[first])
        ++first;
    while (last > first && old[last - 1] == stamp[last - 1])
        --last;
    // In one block of the file, so that a crash leaves the old bytes or the
    // new ones and nothing in between; a stamp that straddles two blocks is
    // rare (a few bytes in 4096), and that page is written anew.
    auto inOneBlock = [&](int fd) {
        struct stat st;
        if (fstat(fd, &st) != 0)
            return false;
        const std::uint64_t block =
            st.st_blksize > 0 ? static_cast<std::uint64_t>(st.st_blksize) : 4096;
        return first == last || (r.clock_at + first) / block == (r.clock_at + last - 1) / block;
    };
    if (inOneBlock(reuse.page.get())) {
        if (int err =
                writeAt(reuse.page.get(), stamp.data() + first, last - first, r.clock_at + first)) {
            tellFailure("cannot write the page", inWorkDir(output_html), std::strerror(err));
            return -1;
        }
        if (reuse.copy && inOneBlock(reuse.copy.get()))
            copy_written = writeAt(reuse.copy.get(), stamp.data() + first, last - first,
                                   r.clock_at + first) == 0;
        reuse.copy.reset();
        if (kept != nullptr)
            *kept = reuse.page.release();
        reuse.page.reset();
    } else {
        reuse.copy.reset();
        if (rewriteWholePage(kept) != 0)
            return -1;
    }
    written = PageStamp{reuse.now, r.clock_at, stamp.size(), r.summary};
    std::fputs("Done!\n", stdout);
    return 0;
}
