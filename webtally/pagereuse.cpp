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
#include "html.h"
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
constexpr const Char *RECORD_FORMAT = "webtally page reuse 1 (" WEBTALLY_VERSION ")";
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
    std::string day;
    std::uint64_t clock_at = 0, clock_size = 0;
    std::string page;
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
    std::string format, clock, summary;
    if (!nextLine(text, at, format) || format != RECORD_FORMAT || !nextLine(text, at, r.day) ||
        !nextLine(text, at, clock) || !nextLine(text, at, r.page) || !nextLine(text, at, summary))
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

Record reusable;      // the record found by pageIsReusable
UniqueFd reused_page; // the page it found, open for reading

} // namespace

void recordPageForReuse(const TimeStamp &now, std::uint64_t clock_at, std::uint64_t clock_size,
                        const RunSummary &summary) {
    std::string record = RECORD_FORMAT;
    char buf[160];
    std::snprintf(buf, sizeof buf, "\n%s\n%llu %llu\n", dayText(now).c_str(),
                  static_cast<unsigned long long>(clock_at),
                  static_cast<unsigned long long>(clock_size));
    record += buf;
    record += identity(inWorkDir(output_html)) + "\n";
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

bool pageIsReusable(RunSummary &summary) {
    reused_page.reset();
    Record r;
    TimeStamp now{};
    getCurrentTime(now);
    if (!readRecord(r) || r.day != dayText(now) || r.sources != pageSources() ||
        !logsHoldNothingNew())
        return false;
    // The page is opened now and read through this descriptor: it is the
    // file recorded, whatever its name may point at later.
    UniqueFd page(openInWorkDir(inWorkDir(output_html)));
    struct stat st;
    if (!page || fstat(page.get(), &st) != 0 || identityOf(st) != r.page ||
        static_cast<std::uint64_t>(st.st_size) < r.clock_at + r.clock_size)
        return false;
    reused_page = std::move(page);
    reusable = r;
    summary = r.summary;
    return true;
}

Int rewriteReusedPage(int *kept) {
    std::string path = inWorkDir(output_html);
    UniqueFd in(std::move(reused_page));
    struct stat st;
    if (!in || fstat(in.get(), &st) != 0)
        return -1;
    removeStaleTemporaries(inWorkDir(DATABASE_FILE_NAME)); // as a full run's save would
    TempFile page(path);
    if (page.fd() < 0) {
        tellFailure("cannot create a temporary file for", page.target(),
                    std::strerror(page.error()));
        return -1;
    }
    TimeStamp now{};
    getCurrentTime(now);
    std::string clock = longDateText(now);
    std::uint64_t rest = reusable.clock_at + reusable.clock_size;
    int err = copyBytes(in.get(), 0, reusable.clock_at, page.fd());
    if (err == 0)
        err = writeAll(page.fd(), clock);
    if (err == 0)
        err = copyBytes(in.get(), rest, static_cast<std::uint64_t>(st.st_size) - rest, page.fd());
    in.reset();
    if (err != 0)
        page.fail(err);
    if ((err = page.commit(false, kept)) != 0) {
        tellFailure("cannot write the page", page.target(), std::strerror(err));
        return -1;
    }
    recordPageForReuse(now, reusable.clock_at, clock.size(), reusable.summary);
    std::fputs("Done!\n", stdout);
    return 0;
}
