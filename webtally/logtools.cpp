// Log files: the list of listed logs and the incremental reading of their
// new lines.
//
// log_list holds up to 16 logs, occupied from slot 0 upward in the order they
// were registered; an empty logname is a free slot. Each slot's offset is the
// byte position just past the last line handed out (line end included), so
// the next run resumes there with one seek.
//
// Each kind of log (web, FTP) has its own cursor over log_list and its own
// reader: at most one open file per kind. A reader pulls the file in large
// blocks and splits lines with memchr; a line of any length is handed out
// whole, so its buffer grows with the longest line, never with the log.
// A line ends at LF, and a CR just before the LF is removed with it.
//
// Positions are 32-bit in the database file, so a log is read only up to
// the last line that ends within the first 2 GiB - 1 bytes; what lies beyond
// is left unread rather than stored as a wrapped position.
#include "logtools.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

LogEntryBlock log_list[LOG_LIST_SIZE];

namespace {

constexpr std::size_t READ_SIZE = 1 << 18;       // bytes asked of the file per read
constexpr std::int64_t MAX_POSITION = INT32_MAX; // largest position the file format can hold
constexpr Int CURSOR_NONE = -1;                  // no log of this kind opened yet
constexpr Int CURSOR_DONE = LOG_LIST_SIZE;       // every log of this kind read

// The open log of one kind and the part of it read but not yet handed out.
struct LogReader {
    int fd = -1;
    std::vector<Char> buf; // bytes [begin, end) are read and not handed out
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t scanned = 0; // bytes [begin, scanned) are known to hold no LF
    std::int64_t base = 0;   // file position of buf[0]
    bool at_end = false;     // the file gave no more bytes, or the position limit was reached
    bool at_limit = false;   // stopped at MAX_POSITION, not at the file's end
};

LogReader readers[LOGTYPE_LAST];
Int cursors[LOGTYPE_LAST] = {CURSOR_NONE, CURSOR_NONE}; // www_index, ftp_index

void closeReader(LogReader &r) {
    if (r.fd >= 0)
        close(r.fd);
    r.fd = -1;
    r.begin = r.end = r.scanned = 0;
    r.base = 0;
    r.at_end = r.at_limit = false;
}

// Reads more of the file behind the unread bytes, moving them to the front
// first and growing the buffer when they fill it. Sets at_end when the file
// gives nothing more (a read error counts as the end).
void fillReader(LogReader &r) {
    if (r.begin > 0) {
        std::memmove(r.buf.data(), r.buf.data() + r.begin, r.end - r.begin);
        r.base += static_cast<std::int64_t>(r.begin);
        r.end -= r.begin;
        r.scanned -= r.begin;
        r.begin = 0;
    }
    // One byte beyond the data is always kept free for a terminating NUL.
    if (r.buf.size() < r.end + READ_SIZE + 1)
        r.buf.resize(std::max(r.buf.size() * 2, r.end + READ_SIZE + 1));
    std::int64_t room = MAX_POSITION - (r.base + static_cast<std::int64_t>(r.end));
    std::size_t want = READ_SIZE;
    if (room < static_cast<std::int64_t>(want))
        want = static_cast<std::size_t>(room);
    if (want == 0) {
        r.at_end = r.at_limit = true;
        return;
    }
    ssize_t got;
    do
        got = read(r.fd, r.buf.data() + r.end, want);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        r.at_end = true;
        return;
    }
    r.end += static_cast<std::size_t>(got);
}

// Closes the kind's current log and opens the next occupied slot of that
// kind at its stored position. false when there is none, or when a log cannot
// be opened or its position cannot be reached: that ends the kind's scan, so
// the later logs keep their positions for a later run.
bool openNextLog(LogType kind) {
    LogReader &r = readers[kind];
    Int &cursor = cursors[kind];
    closeReader(r);
    if (cursor >= CURSOR_DONE)
        return false;
    do
        ++cursor;
    while (cursor < CURSOR_DONE &&
           (log_list[cursor].logname[0] == 0 || log_list[cursor].log_type != kind));
    if (cursor >= CURSOR_DONE)
        return false;
    const LogEntryBlock &slot = log_list[cursor];
    if (r.buf.empty())
        r.buf.resize(READ_SIZE + 1);
    r.fd = open(slot.logname, O_RDONLY | O_CLOEXEC);
    if (r.fd < 0 || lseek(r.fd, slot.offset, SEEK_SET) != slot.offset) {
        closeReader(r);
        cursor = CURSOR_DONE;
        return false;
    }
    r.base = slot.offset;
    return true;
}

// Marks the unread bytes up to buf[stop] as handed out and moves the slot's
// position past them.
void consume(LogType kind, std::size_t stop) {
    LogReader &r = readers[kind];
    r.begin = stop;
    if (r.scanned < stop)
        r.scanned = stop;
    log_list[cursors[kind]].offset = static_cast<Long>(r.base + static_cast<std::int64_t>(stop));
}

bool isKind(LogType log_type) { return log_type == LOGTYPE_WWW || log_type == LOGTYPE_FTP; }

// The first log of the kind is opened on the first request; false when every
// log of the kind has been read.
bool ensureOpen(LogType kind) {
    if (cursors[kind] == CURSOR_NONE)
        return openNextLog(kind);
    return cursors[kind] < CURSOR_DONE;
}

} // namespace

void initLogList() {
    for (LogType kind : {LOGTYPE_WWW, LOGTYPE_FTP}) {
        closeReader(readers[kind]);
        cursors[kind] = CURSOR_NONE;
    }
    for (LogEntryBlock &slot : log_list)
        slot = LogEntryBlock{};
}

void addLogToLogList(const Char *log, LogType log_type) {
    Char path[TEXT_SIZE];
    int n = std::snprintf(path, sizeof path, "%s%s%s", wwwlog_dir, "/", log);
    if (n < 0 || n >= TEXT_SIZE)
        return; // the path would not fit its field in the database file
    struct stat st;
    if (stat(path, &st) != 0 || st.st_size == 0)
        return;
    for (LogEntryBlock &slot : log_list) {
        if (slot.logname[0] != 0)
            continue;
        std::memcpy(slot.logname, path, static_cast<std::size_t>(n) + 1);
        slot.offset = 0;
        slot.log_type = log_type;
        return;
    }
}

void updateLogInLogList(const Char *log, LogType log_type, Long offset) {
    struct stat st;
    if (stat(log, &st) != 0 || st.st_size == 0)
        return;
    for (LogEntryBlock &slot : log_list) {
        if (slot.log_type != log_type || std::strcmp(slot.logname, log) != 0)
            continue;
        // A log now shorter than its stored position was cut back or replaced:
        // read it again from the start. A negative position (only a damaged
        // database holds one) lies beyond every file as well; the cutoff of
        // the run keeps lines read again from being counted twice.
        slot.offset = offset < 0 || st.st_size < offset ? 0 : offset;
        return;
    }
}

const Char *getLogEntry(LogType log_type) {
    if (!isKind(log_type) || !ensureOpen(log_type))
        return nullptr;
    for (;;) {
        LogReader &r = readers[log_type];
        Char *data = r.buf.data();
        auto *lf = static_cast<Char *>(std::memchr(data + r.scanned, '\n', r.end - r.scanned));
        if (lf != nullptr) {
            std::size_t start = r.begin;
            std::size_t stop = static_cast<std::size_t>(lf - data);
            consume(log_type, stop + 1);
            if (stop > start && data[stop - 1] == '\r')
                --stop;
            data[stop] = 0;
            return data + start;
        }
        r.scanned = r.end;
        if (!r.at_end) {
            fillReader(r);
            continue;
        }
        if (r.begin < r.end && !r.at_limit) {
            // The last line of the log has no line end: hand it out whole.
            std::size_t start = r.begin;
            consume(log_type, r.end);
            data[r.end] = 0;
            return data + start;
        }
        if (!openNextLog(log_type))
            return nullptr;
    }
}

Int getLogBlock(LogType log_type, Char *&data, std::size_t &size) {
    if (!isKind(log_type) || !ensureOpen(log_type))
        return -1;
    for (;;) {
        LogReader &r = readers[log_type];
        if (r.begin == r.end && !r.at_end)
            fillReader(r);
        Char *buf = r.buf.data();
        std::size_t from = r.scanned;
        auto *lf = static_cast<Char *>(memrchr(buf + from, '\n', r.end - from));
        if (lf != nullptr) {
            std::size_t start = r.begin;
            consume(log_type, static_cast<std::size_t>(lf - buf) + 1);
            data = buf + start;
            size = r.begin - start;
            return 0;
        }
        r.scanned = r.end;
        if (!r.at_end) {
            fillReader(r);
            continue;
        }
        if (r.begin < r.end && !r.at_limit) {
            std::size_t start = r.begin;
            consume(log_type, r.end);
            data = buf + start;
            size = r.end - start;
            return 0;
        }
        if (!openNextLog(log_type))
            return -1;
    }
}

Int getLogStretch(LogType log_type, std::size_t min_size, int &fd, std::int64_t &from,
                  std::int64_t &to) {
    if (!isKind(log_type) || !ensureOpen(log_type))
        return -1;
    LogReader &r = readers[log_type];
    struct stat st;
    if (r.at_end || fstat(r.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 1;
    // The unread bytes start at buf[begin]; what the buffer holds of them is
    // read again by the caller.
    from = r.base + static_cast<std::int64_t>(r.begin);
    to = std::min<std::int64_t>(st.st_size, MAX_POSITION);
    if (to <= from || static_cast<std::uint64_t>(to - from) < min_size)
        return 1;
    fd = r.fd;
    return 0;
}

void skipLogTo(LogType log_type, std::int64_t pos) {
    if (!isKind(log_type) || cursors[log_type] < 0 || cursors[log_type] >= CURSOR_DONE)
        return;
    LogReader &r = readers[log_type];
    r.base = pos;
    r.begin = r.end = r.scanned = 0;
    log_list[cursors[log_type]].offset = static_cast<Long>(pos);
    // Should the file refuse the position, the log is left for this run
    // rather than read again from where it was.
    if (lseek(r.fd, pos, SEEK_SET) != pos)
        r.at_end = true;
}
