// Log files: the list of listed logs, the reading plan, and the incremental
// reading of their new lines.
//
// log_list holds up to 16 logs, occupied from slot 0 upward in the order they
// were registered; an empty logname is a free slot. Each slot's offset is the
// byte position just past the last line handed out (line end included),
// clamped to the largest value the database's 32-bit field holds.
//
// A run reads files, not names: before the first line, the plan lists per
// kind the files to read, each opened once, with the 64-bit position to
// start from. Besides the listed logs it holds the rotated generations that
// still hold unread lines (see followLogs). One file is in the plan once,
// however many names lead to it. Files are opened without blocking, refused
// unless they are regular files, and, in a directory that is not the
// running user's own, not through a symbolic link.
//
// Each kind of log (web, FTP) has its own cursor over its plan and its own
// reader: at most one file read per kind. A reader pulls the file in large
// blocks (through zlib for a .gz generation) and splits lines with memchr.
// A line ends at LF, and a CR just before the LF is removed with it. The
// buffer holds at most MAX_LINE_LENGTH plus one block: a longer line is
// dropped as it is read and handed out as an empty line, so memory does not
// depend on the log's content.
#include "logtools.h"

#include "fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

LogEntryBlock log_list[LOG_LIST_SIZE];

namespace {

constexpr std::size_t READ_SIZE = 1 << 18;              // bytes asked of the file per read
constexpr std::size_t FP_SIZE = 4096;                   // bytes of a file's fingerprint, at most
constexpr std::uint64_t MAX_STORED = INT32_MAX;         // largest position the database holds
constexpr std::size_t LISTED_LIMIT = 4 * LOG_LIST_SIZE; // names remembered for following

// One name of the configuration's list, registered in a slot or not.
struct Listed {
    std::string path; // log directory, '/', name
    LogType kind;
    int slot; // log_list slot; -1: not registered (missing or empty)
};
std::vector<Listed> listed;
std::uint64_t first_look = 0;      // see firstLookAtLogs
Long stored_offset[LOG_LIST_SIZE]; // as the database stored it
bool has_stored[LOG_LIST_SIZE];

// One file of the plan.
struct Source {
    std::string path;
    UniqueFd fd;                // open from planning until read: every read goes through it
    bool failed = false;        // could not be opened: ends the scan of its kind
    bool gz = false;            // a compressed generation, read through zlib
    bool rotated = false;       // a generation: its last line counts without a line end
    std::uint64_t device = 0;   // st_dev
    std::uint64_t inode = 0;    // st_ino
    std::uint64_t size = 0;     // st_size when planned (compressed size for gz)
    std::uint64_t mtime = 0;    // st_mtime when planned, in nanoseconds
    std::string prefix;         // its first bytes, up to FP_SIZE, when planned
    std::uint64_t start = 0;    // where reading starts
    std::uint64_t position = 0; // start, then just past the last line handed out
    std::vector<int> slots;     // log_list slots whose offset follows position
    // Where this run stops reading an uncompressed file (see cutPlan).
    std::uint64_t end = UINT64_MAX;
};

std::vector<Source> plans[LOGTYPE_LAST];
bool planned = false;
std::uint64_t last_run = 0;        // when the last run first looked (file-time ns), 0 unknown
std::vector<LogFileState> carried; // known files left for a later run, kept as they were
// The plan was made by the first read, without followLogs: nothing is
// known of the files, and a log continues from the database's stored
// position (for callers that read logs they know, such as the tests).
bool implicit_plan = false;

// The file being read of one kind and the part of it read but not yet
// handed out.
struct LogReader {
    Source *source = nullptr;
    gzFile gz = nullptr;
    std::vector<Char> buf; // bytes [begin, end) are read and not handed out
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t scanned = 0; // bytes [begin, scanned) are known to hold no LF
    std::uint64_t base = 0;  // file position of buf[0]
    bool at_end = false;     // the file gave no more bytes
};

LogReader readers[LOGTYPE_LAST];
Int cursors[LOGTYPE_LAST] = {-1, -1}; // plan index being read; -1 none yet
void (*next_file_hook)() = nullptr;

std::uint64_t nanoseconds(const struct timespec &t) {
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(t.tv_nsec);
}

std::string directoryOf(const std::string &path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A directory that belongs to the running user: links in it are the
// user's own, so they are followed.
bool ownDirectory(const std::string &path) {
    struct stat st;
    return stat(directoryOf(path).c_str(), &st) == 0 && st.st_uid == geteuid();
}

// Opens a log for reading, as every file a run reads is opened: without
// blocking, a regular file only, and without following a link in a
// directory that is not the running user's own. Holds nothing when it
// cannot be opened (errno says why) or is refused; refused files are named
// on standard error and refused is set.
UniqueFd openLog(const std::string &path, struct stat &st, bool &refused) {
    std::string why;
    UniqueFd fd(openRegularFile(path, {ownDirectory(path), false}, why));
    refused = !fd && (errno == ELOOP || errno == EINVAL);
    if (refused)
        tellFailure("cannot read", path, why);
    if (fd && fstat(fd.get(), &st) != 0)
        fd.reset();
    return fd;
}

// A gzip reader over a second descriptor of the open file fd, from the
// file's start; null when zlib cannot start one.
gzFile openGzip(int fd) {
    UniqueFd copy(lseek(fd, 0, SEEK_SET) == 0 ? dup(fd) : -1);
    gzFile z = copy ? gzdopen(copy.get(), "rb") : nullptr;
    if (z != nullptr)
        (void)copy.release(); // gzclose closes it
    return z;
}

// Whether the compressed file open on fd is one complete gzip stream (or
// several), trailer included: a file that gzip is still writing ends
// inside its data and is left for a later run. It is unpacked to its end
// once, without keeping anything.
bool isCompleteGzip(int fd) {
    gzFile z = openGzip(fd);
    if (z == nullptr)
        return false;
    std::vector<Char> scratch(READ_SIZE);
    int n;
    while ((n = gzread(z, scratch.data(), static_cast<unsigned>(scratch.size()))) > 0) {
    }
    int err = Z_OK;
    (void)gzerror(z, &err);
    gzclose(z);
    return n == 0 && err == Z_OK;
}

// The first bytes of an open file, up to FP_SIZE, uncompressed for gz.
std::string readPrefix(int fd, bool gz) {
    std::string prefix(FP_SIZE, '\0');
    std::size_t got = 0;
    if (gz) {
        gzFile z = openGzip(fd);
        if (z == nullptr)
            return {};
        int n = gzread(z, prefix.data(), static_cast<unsigned>(FP_SIZE));
        got = n > 0 ? static_cast<std::size_t>(n) : 0;
        gzclose(z);
    } else {
        got = readFully(fd, prefix.data(), FP_SIZE, 0);
    }
    prefix.resize(got);
    return prefix;
}

// Opens path as a source of the plan. false when it is refused or, unless
// missing_fails, when it does not exist; a file that cannot be opened
// otherwise gives a failed source.
bool openSource(const std::string &path, bool gz, Source &s, bool missing_fails = false) {
    s = Source{};
    s.path = path;
    s.gz = gz;
    struct stat st;
    bool refused;
    s.fd = openLog(path, st, refused);
    if (!s.fd) {
        if (refused || (errno == ENOENT && !missing_fails))
            return false;
        s.failed = true;
        return true;
    }
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.mtime = nanoseconds(st.st_mtim);
    s.prefix = readPrefix(s.fd.get(), gz);
    return true;
}

void closeSource(Source &s) { s.fd.reset(); }

// True when the file s is the one known: it starts with the known
// fingerprint and is, uncompressed, at least as long as the known position
// (for gz that shows only while it is read). The same device and inode, or
// a fingerprint of at least one byte for a copy (copytruncate, compress).
bool isKnownFile(const LogFileState &k, const Source &s) {
    if (s.failed || k.fp_length > s.prefix.size() ||
        hashBytes(s.prefix.data(), k.fp_length) != k.fp_hash)
        return false;
    bool same = !s.gz && s.device == k.device && s.inode == k.inode;
    if (!same && k.fp_length == 0)
        return false;
    return s.gz || s.size >= k.position;
}

// The order of a rotated generation of the log base among the others, when
// name is one: <base>.N, <base>-YYYYMMDD or <base>-YYYYMMDD-HH, each maybe
// with ".gz". Smaller is older: .2 before .1 before .0, earlier dates first.
bool generationOrder(const std::string &name, const std::string &base, long long &order, bool &gz) {
    if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0)
        return false;
    std::string rest = name.substr(base.size());
    gz = rest.size() > 3 && rest.compare(rest.size() - 3, 3, ".gz") == 0;
    if (gz)
        rest.resize(rest.size() - 3);
    auto digits = [&](std::size_t from, std::size_t count) {
        if (rest.size() < from + count)
            return false;
        for (std::size_t i = from; i < from + count; ++i)
            if (rest[i] < '0' || rest[i] > '9')
                return false;
        return true;
    };
    if (rest[0] == '.' && rest.size() >= 2 && rest.size() <= 10 && digits(1, rest.size() - 1)) {
        order = -std::stoll(rest.substr(1));
        return true;
    }
    if (rest[0] == '-' && (rest.size() == 9 || (rest.size() == 12 && rest[9] == '-')) &&
        digits(1, 8) && (rest.size() == 9 || digits(10, 2))) {
        order = std::stoll(rest.substr(1, 8)) * 100 +
                (rest.size() == 12 ? std::stoll(rest.substr(10)) : 0);
        return true;
    }
    return false;
}

std::string baseName(const std::string &path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isGenerationOf(const std::string &path, const std::string &log) {
    long long order;
    bool gz;
    return directoryOf(path) == directoryOf(log) &&
           generationOrder(baseName(path), baseName(log), order, gz);
}

// The rotated generations of the log at path that can be read, oldest
// first, each open: what identifies a generation and what is read of it
// come from the one descriptor, whatever happens to its name meanwhile. A
// compressed generation beside its plain twin (<log>.1.gz and <log>.1) is
// being written from the twin and is left out.
std::vector<Source> generationsOf(const std::string &path) {
    std::string dir = directoryOf(path), base = baseName(path);
    struct Found {
        std::string name;
        long long order;
        bool gz;
    };
    std::vector<Found> found;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            Found f{e->d_name, 0, false};
            if (generationOrder(f.name, base, f.order, f.gz))
                found.push_back(f);
        }
        closedir(d);
    }
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return a.order != b.order ? a.order < b.order : a.gz > b.gz; // plain last: preferred
    });
    std::vector<Source> result;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Found &f = found[i];
        bool twin = f.gz && i + 1 < found.size() && found[i + 1].order == f.order &&
                    !found[i + 1].gz && found[i + 1].name + ".gz" == f.name;
        std::string name;
        Source s;
        if (twin || !joinPath(dir.c_str(), f.name.c_str(), name) || !openSource(name, f.gz, s) ||
            s.failed)
            continue;
        s.rotated = true;
        result.push_back(std::move(s));
    }
    return result;
}

// Every generation of a log is held open while the plan is made (hourly
// rotations keep a thousand and more): the soft limit on descriptors is
// raised to the hard one, which a run is allowed anyway.
void allowAllDescriptors() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        (void)setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The plan entry already holding the file of s, or null.
Source *plannedFile(const Source &s) {
    for (auto &plan : plans)
        for (Source &p : plan)
            if (!p.failed && !s.failed && p.device == s.device && p.inode == s.inode &&
                p.gz == s.gz)
                return &p;
    return nullptr;
}

int knownIndex(const std::vector<LogFileState> &known, const std::vector<bool> &used,
               const Source &s) {
    for (std::size_t i = 0; i < known.size(); ++i)
        if (!used[i] && isKnownFile(known[i], s))
            return static_cast<int>(i);
    return -1;
}

// Whether the generation g may be read in this run: a compressed one only
// once gzip has finished it. A known file left for later is kept in the
// state as it was, for the next run to continue.
bool isReadableNow(const Source &g, const LogFileState *known) {
    if (!g.gz || isCompleteGzip(g.fd.get()))
        return true;
    if (known != nullptr)
        carried.push_back(*known);
    return false;
}

// Whether the generation g is a copy of the log open as log, made by
// copytruncate before it cuts the log back: all of its first bytes (up to
// FP_SIZE) begin the log too, and it is not longer. The log still holds
// every line of it and is read instead; once the log has been cut back,
// the next run finds the copy as the file it was reading.
bool isCopyOfLog(const Source &g, const Source *log) {
    return log != nullptr && !log->failed && !g.prefix.empty() && (g.gz || g.size <= log->size) &&
           log->prefix.compare(0, g.prefix.size(), g.prefix) == 0;
}

// Adds to the plan the generations of the log l (open as log, null when
// it is missing) that hold lines not read yet: from the oldest one that
// is a known file on, each newer one, and any other that was written
// since the last run first looked at its logs (since, in nanoseconds; 0:
// unknown): no run read it, or it would be known, so all of it is new. A
// copy that copytruncate is making of the log is left out. Returns the
// number of generations found.
std::size_t planGenerations(const Listed &l, const Source *log,
                            const std::vector<LogFileState> &known, std::vector<bool> &used,
                            std::uint64_t since) {
    std::vector<Source> gens = generationsOf(l.path);
    std::vector<int> match(gens.size(), -1);
    std::vector<bool> copy(gens.size(), false); // a copy of the log, or of a file already matched
    std::size_t first = gens.size();
    // Newest first, so that a plain generation is preferred to its compressed twin.
    for (std::size_t i = gens.size(); i-- > 0;) {
        if (isCopyOfLog(gens[i], log)) {
            copy[i] = true;
            continue;
        }
        match[i] = knownIndex(known, used, gens[i]);
        if (match[i] >= 0) {
            used[static_cast<std::size_t>(match[i])] = true;
            first = i;
            continue;
        }
        for (std::size_t k = 0; k < known.size(); ++k)
            if (used[k] && isKnownFile(known[k], gens[i]))
                copy[i] = true;
    }
    for (std::size_t i = 0; i < gens.size(); ++i) {
        Source &g = gens[i];
        bool written_since = since != 0 && g.mtime >= since;
        const LogFileState *k =
            match[i] >= 0 ? &known[static_cast<std::size_t>(match[i])] : nullptr;
        if ((i < first && !written_since) || copy[i] || plannedFile(g) != nullptr ||
            !isReadableNow(g, k))
            continue; // closed with gens
        g.start = g.position = k != nullptr ? k->position : 0;
        plans[l.kind].push_back(std::move(g));
    }
    return gens.size();
}

// Without a state to trust, the newest generation of the log l (open as
// log, null when it is missing) is read whole: the lines a rotation took
// away since the last run are in it, and those counted before are later
// than no cut-off. A copy of the log still being made is no generation yet.
void planNewestGeneration(const Listed &l, const Source *log) {
    std::vector<Source> gens = generationsOf(l.path);
    while (!gens.empty() && isCopyOfLog(gens.back(), log))
        gens.pop_back();
    if (gens.empty() || plannedFile(gens.back()) != nullptr || !isReadableNow(gens.back(), nullptr))
        return;
    plans[l.kind].push_back(std::move(gens.back()));
}

// Adds the listed log l itself to the plan, or its slot to the entry that
// already reads its file. It continues from a known file's position;
// any other file is read from its start, since a position taken in
// another file means nothing in it.
void planLog(const Listed &l, Source &&s, const std::vector<LogFileState> &known,
             std::vector<bool> &used) {
    s.slots.push_back(l.slot);
    if (Source *p = plannedFile(s)) {
        p->slots.push_back(l.slot);
        log_list[l.slot].offset = log_list[p->slots.front()].offset;
        closeSource(s);
        return;
    }
    int k = s.failed ? -1 : knownIndex(known, used, s);
    if (s.failed) {
        s.position = static_cast<std::uint64_t>(log_list[l.slot].offset); // kept as it was
    } else if (k >= 0) {
        used[static_cast<std::size_t>(k)] = true;
        s.position = known[static_cast<std::size_t>(k)].position;
    } else {
        s.position = implicit_plan ? static_cast<std::uint64_t>(log_list[l.slot].offset) : 0;
    }
    s.start = s.position;
    log_list[l.slot].offset = static_cast<Long>(std::min(s.position, MAX_STORED));
    plans[l.kind].push_back(std::move(s));
}

// Takes where this run stops reading each uncompressed file of the plan,
// once all of them are open: their sizes, newest file first. A writer
// that goes on writing through a rotation finishes its lines in the older
// file before it writes the next ones to the newer file, so whatever is
// read of a newer file has every earlier line read too. Without this one
// cut, a line landing in the older file after it was read to its end, but
// before a later line in the newer file was read, would be left for the
// next run, which drops it as not later than what was counted.
void cutPlan() {
    for (auto &plan : plans)
        for (auto s = plan.rbegin(); s != plan.rend(); ++s) {
            struct stat st;
            if (!s->gz && s->fd && fstat(s->fd.get(), &st) == 0) {
                s->end = static_cast<std::uint64_t>(st.st_size);
                s->mtime = nanoseconds(st.st_mtim);
            }
        }
}

void makePlan(const std::vector<LogFileState> &known, std::uint64_t since, bool fallback,
              bool implicit = false) {
    for (auto &plan : plans) {
        for (Source &s : plan)
            closeSource(s);
        plan.clear();
    }
    carried.clear();
    implicit_plan = implicit;
    allowAllDescriptors();
    planned = true;
    last_run = since;
    std::vector<bool> used(known.size(), false);
    std::vector<int> own_of(listed.size(), -1);
    std::vector<bool> rotated(listed.size(), false); // the log has rotated generations
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const Listed &l = listed[i];
        for (std::size_t k = 0; k < known.size() && own_of[i] < 0; ++k)
            if (known[k].path == l.path)
                own_of[i] = static_cast<int>(k);
        // The generations are looked at only when the log is not the file it
        // was, or a rotated file was being read, or the last run read nothing
        // of the log (it may have come, or been copied away and cut back,
        // and no fingerprint tells its copy): a quiet run opens no more.
        Source now; // a registered log that has gone gives a failed source
        bool exists = openSource(l.path, false, now, l.slot >= 0);
        const LogFileState *own =
            own_of[i] >= 0 ? &known[static_cast<std::size_t>(own_of[i])] : nullptr;
        bool follow = own != nullptr
                          ? !used[static_cast<std::size_t>(own_of[i])] &&
                                (!exists || !isKnownFile(*own, now) || own->position == 0)
                          : since != 0;
        for (std::size_t k = 0; k < known.size() && !follow; ++k)
            follow = !used[k] && isGenerationOf(known[k].path, l.path);
        const Source *log = exists ? &now : nullptr;
        if (fallback)
            planNewestGeneration(l, log);
        else if (follow && planGenerations(l, log, known, used, since) > 0)
            rotated[i] = true;
        if (exists && l.slot >= 0)
            planLog(l, std::move(now), known, used);
        else
            closeSource(now); // refused (its slot keeps its position), or not registered
    }
    // A rotated log whose previous file is nowhere to be found: what was
    // added to it after the position reached could not be read. (A log
    // replaced by an unrelated file, with no generation beside it, is
    // simply read from its start.)
    for (std::size_t i = 0; i < listed.size(); ++i) {
        int k = own_of[i];
        if (k < 0 || used[static_cast<std::size_t>(k)] || !rotated[i])
            continue;
        bool rotated_name = false;
        for (const Listed &other : listed)
            rotated_name = rotated_name || isGenerationOf(listed[i].path, other.path);
        if (rotated_name)
            continue;
        used[static_cast<std::size_t>(k)] = true;
        std::fprintf(stderr,
                     "webtally: %s: the file read up to byte %llu was rotated away and is not "
                     "found under a rotated name; the bytes written to it after that position "
                     "could not be read\n",
                     listed[i].path.c_str(),
                     static_cast<unsigned long long>(known[static_cast<std::size_t>(k)].position));
    }
    cutPlan();
}

// ---- Reading ----------------------------------------------------------------

void closeReader(LogReader &r) {
    if (r.gz != nullptr)
        gzclose(r.gz);
    r.gz = nullptr;
    if (r.source != nullptr)
        closeSource(*r.source);
    r.source = nullptr;
    r.begin = r.end = r.scanned = 0;
    r.base = 0;
    r.at_end = false;
}

// Up to want bytes of the file at buf; 0 at its end, -1 on an error.
long readBytes(LogReader &r, Char *buf, std::size_t want) {
    if (r.gz != nullptr) {
        int n = gzread(r.gz, buf, static_cast<unsigned>(want));
        if (n < 0)
            std::fprintf(
                stderr,
                "webtally: %s: damaged compressed data after byte %llu; the rest is not read\n",
                r.source->path.c_str(), static_cast<unsigned long long>(r.base + r.end));
        return n;
    }
    std::uint64_t at = r.base + r.end; // the file position of buf
    if (at >= r.source->end)
        return 0;
    want = static_cast<std::size_t>(std::min<std::uint64_t>(want, r.source->end - at));
    ssize_t n;
    do
        n = read(r.source->fd.get(), buf, want);
    while (n < 0 && errno == EINTR);
    return n;
}

// Reads more of the file behind the unread bytes, moving them to the front
// first. Sets at_end when the file gives nothing more (a read error counts
// as the end). The unread bytes hold no LF and are shorter than
// MAX_LINE_LENGTH when it is called, so a block always fits.
void fillReader(LogReader &r) {
    if (r.begin > 0) {
        std::memmove(r.buf.data(), r.buf.data() + r.begin, r.end - r.begin);
        r.base += r.begin;
        r.end -= r.begin;
        r.scanned -= r.begin;
        r.begin = 0;
    }
    // One byte beyond the data is always kept free for a terminating NUL.
    // The buffer grows with the longest line, up to MAX_LINE_LENGTH and a block.
    if (r.buf.size() < r.end + READ_SIZE + 1) {
        try {
            r.buf.resize(std::min(std::max(r.buf.size() * 2, r.end + READ_SIZE + 1),
                                  MAX_LINE_LENGTH + READ_SIZE + 1));
        } catch (const std::bad_alloc &) {
            std::fprintf(stderr, "webtally: no memory to read %s on\n", r.source->path.c_str());
            r.at_end = true;
            return;
        }
    }
    long got = readBytes(r, r.buf.data() + r.end, std::min(READ_SIZE, r.buf.size() - 1 - r.end));
    if (got <= 0) {
        r.at_end = true;
        return;
    }
    r.end += static_cast<std::size_t>(got);
}

// Called when the unread bytes are a line of MAX_LINE_LENGTH or more with
// no LF yet: drops them and what follows up to the line's LF, which is left
// as the first unread byte, so that the line comes out empty. When the file
// ends inside the line, a LF standing for its last byte ends it there.
void skipLongLine(LogReader &r) {
    for (;;) {
        std::uint64_t next = r.base + r.end; // file position after the bytes held
        r.begin = r.end = r.scanned = 0;
        r.base = next;
        long got = r.at_end ? 0 : readBytes(r, r.buf.data(), READ_SIZE);
        if (got <= 0) {
            r.at_end = true;
            r.buf[0] = '\n';
            r.base = next - 1;
            r.end = 1;
            return;
        }
        r.end = static_cast<std::size_t>(got);
        auto *lf = static_cast<Char *>(std::memchr(r.buf.data(), '\n', r.end));
        if (lf != nullptr) {
            r.begin = r.scanned = static_cast<std::size_t>(lf - r.buf.data());
            return;
        }
    }
}

// Moves the kind's cursor to the next file of its plan and opens it at its
// position. false when there is none, or when a file cannot be opened, read
// or positioned: that ends the kind's scan, so the later files keep their
// positions for a later run.
bool openNextSource(LogType kind) {
    LogReader &r = readers[kind];
    std::vector<Source> &plan = plans[kind];
    Int &cursor = cursors[kind];
    const Int done = static_cast<Int>(plan.size());
    closeReader(r);
    if (cursor >= done || ++cursor >= done)
        return false;
    if (cursor > 0 && next_file_hook != nullptr)
        next_file_hook();
    Source &s = plan[static_cast<std::size_t>(cursor)];
    bool ok = !s.failed && s.fd;
    if (ok && r.buf.empty()) {
        try {
            r.buf.resize(READ_SIZE + 1);
        } catch (const std::bad_alloc &) {
            std::fputs("webtally: no memory to read the logs\n", stderr);
            ok = false;
        }
    }
    if (ok && s.gz) {
        r.gz = openGzip(s.fd.get());
        ok = r.gz != nullptr;
        r.source = &s;
        // What was read before is passed over without being counted.
        while (ok && r.base < s.position) {
            long got = readBytes(
                r, r.buf.data(),
                static_cast<std::size_t>(std::min<std::uint64_t>(READ_SIZE, s.position - r.base)));
            if (got <= 0)
                break; // shorter than where it was: nothing new in it
            r.base += static_cast<std::uint64_t>(got);
        }
    } else if (ok) {
        ok = lseek(s.fd.get(), static_cast<off_t>(s.position), SEEK_SET) ==
             static_cast<off_t>(s.position);
        r.base = s.position;
        r.source = &s;
    }
    if (!ok) {
        closeReader(r);
        closeSource(s);
        cursor = done;
    }
    return ok;
}

// Marks the unread bytes up to buf[stop] as handed out and moves the
// file's position, and its slots' offsets, past them.
void consume(LogType kind, std::size_t stop) {
    LogReader &r = readers[kind];
    r.begin = stop;
    if (r.scanned < stop)
        r.scanned = stop;
    Source &s = *r.source;
    s.position = r.base + stop;
    for (int slot : s.slots)
        log_list[slot].offset = static_cast<Long>(std::min(s.position, MAX_STORED));
}

bool isKind(LogType log_type) { return log_type == LOGTYPE_WWW || log_type == LOGTYPE_FTP; }

// The plan is made on the first request when nobody made it, and the
// kind's first file opened; false when every file of the kind has been read.
bool ensureOpen(LogType kind) {
    if (!planned)
        makePlan({}, 0, false, true);
    if (cursors[kind] < 0)
        return openNextSource(kind);
    return readers[kind].source != nullptr;
}

// After the unread bytes were searched for a LF in vain: drops an
// over-long line, or reads more. false when the file is at its end.
bool needMore(LogReader &r) {
    r.scanned = r.end;
    if (r.end - r.begin >= MAX_LINE_LENGTH) {
        skipLongLine(r);
        return true;
    }
    if (r.at_end)
        return false;
    fillReader(r);
    return true;
}

} // namespace

void initLogList() {
    for (LogType kind : {LOGTYPE_WWW, LOGTYPE_FTP}) {
        closeReader(readers[kind]);
        cursors[kind] = -1;
        for (Source &s : plans[kind])
            closeSource(s);
        plans[kind].clear();
    }
    planned = false;
    listed.clear();
    first_look = 0;
    for (int i = 0; i < LOG_LIST_SIZE; ++i) {
        log_list[i] = LogEntryBlock{};
        has_stored[i] = false;
        stored_offset[i] = 0;
    }
}

void addLogToLogList(const Char *log, LogType log_type) {
    std::string path;
    if (!joinPath(wwwlog_dir, log, path))
        return; // the path would not fit its field in the database file
    if (first_look == 0) {
        struct timespec t {};
        clock_gettime(CLOCK_REALTIME_COARSE, &t);
        first_look = nanoseconds(t);
    }
    int slot = -1;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && st.st_size != 0) {
        for (int i = 0; i < LOG_LIST_SIZE && slot < 0; ++i) {
            if (log_list[i].logname[0] != 0)
                continue;
            std::memcpy(log_list[i].logname, path.c_str(), path.size() + 1);
            log_list[i].offset = 0;
            log_list[i].log_type = log_type;
            slot = i;
        }
        if (slot < 0)
            return; // a 17th log is left out
    }
    if (listed.size() < LISTED_LIMIT)
        listed.push_back({path, log_type, slot});
}

std::uint64_t firstLookAtLogs() { return first_look; }

void updateLogInLogList(const Char *log, LogType log_type, Long offset) {
    struct stat st;
    if (stat(log, &st) != 0 || st.st_size == 0)
        return;
    for (int i = 0; i < LOG_LIST_SIZE; ++i) {
        LogEntryBlock &slot = log_list[i];
        if (slot.log_type != log_type || std::strcmp(slot.logname, log) != 0)
            continue;
        has_stored[i] = true;
        stored_offset[i] = offset;
        // A log now shorter than its stored position was cut back or replaced:
        // read it again from the start. A negative position (only a damaged
        // database holds one) lies beyond every file as well; the cutoff of
        // the run keeps lines read again from being counted twice.
        slot.offset = offset < 0 || st.st_size < offset ? 0 : offset;
        return;
    }
}

bool getStoredPosition(const Char *path, Long &offset) {
    for (int i = 0; i < LOG_LIST_SIZE; ++i) {
        if (has_stored[i] && std::strcmp(log_list[i].logname, path) == 0) {
            offset = stored_offset[i];
            return true;
        }
    }
    return false;
}

std::uint64_t hashBytes(const Char *data, std::size_t size) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= 1099511628211ull;
    }
    return h;
}

void followLogs(const std::vector<LogFileState> &known, std::uint64_t since, bool fallback) {
    makePlan(known, since, fallback);
}

std::vector<LogFileState> getLogFileStates() {
    std::vector<LogFileState> states = carried;
    for (const auto &plan : plans) {
        for (const Source &s : plan) {
            // A rotated file that nobody writes to any more is not followed further.
            bool idle = s.rotated && s.position == s.start && s.mtime < last_run;
            if (s.failed || s.gz || idle)
                continue;
            LogFileState st;
            st.path = s.path;
            st.device = s.device;
            st.inode = s.inode;
            st.position = s.position;
            std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>({FP_SIZE, s.position, s.prefix.size()}));
            st.fp_length = static_cast<std::uint32_t>(n);
            st.fp_hash = hashBytes(s.prefix.data(), n);
            states.push_back(std::move(st));
        }
    }
    return states;
}

bool isLogFileAtItsEnd(const LogFileState &known) {
    struct stat st;
    bool refused;
    UniqueFd fd = openLog(known.path, st, refused);
    if (!fd)
        return false;
    bool same = static_cast<std::uint64_t>(st.st_dev) == known.device &&
                static_cast<std::uint64_t>(st.st_ino) == known.inode &&
                static_cast<std::uint64_t>(st.st_size) == known.position;
    if (same) {
        std::string prefix = readPrefix(fd.get(), false);
        same = known.fp_length <= prefix.size() &&
               hashBytes(prefix.data(), known.fp_length) == known.fp_hash;
    }
    return same;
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
            if (stop - start >= MAX_LINE_LENGTH)
                stop = start; // read with its end after all: as long, still empty
            else if (stop > start && data[stop - 1] == '\r')
                --stop;
            data[stop] = 0;
            return data + start;
        }
        if (needMore(r))
            continue;
        if (r.begin < r.end && r.source->rotated) {
            // The last line of a rotated file, never to be finished: as it stands.
            std::size_t start = r.begin;
            consume(log_type, r.end);
            data[r.end] = 0;
            return data + start;
        }
        if (!openNextSource(log_type))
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
        if (needMore(r))
            continue;
        if (r.begin < r.end && r.source->rotated) {
            std::size_t start = r.begin;
            consume(log_type, r.end);
            data = buf + start;
            size = r.end - start;
            return 0;
        }
        if (!openNextSource(log_type))
            return -1;
    }
}

void setNextFileHook(void (*hook)()) { next_file_hook = hook; }

Int getLogStretch(LogType log_type, std::size_t min_size, int &fd, std::int64_t &from,
                  std::int64_t &to) {
    if (!isKind(log_type) || !ensureOpen(log_type))
        return -1;
    LogReader &r = readers[log_type];
    // A compressed generation is read only through zlib, and a file at its
    // end (maybe inside an over-long line) has nothing for a stretch.
    struct stat st;
    if (r.gz != nullptr || r.at_end || fstat(r.source->fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return 1;
    // The unread bytes start at buf[begin]; what the buffer holds of them is
    // read again by the caller.
    from = static_cast<std::int64_t>(r.base + r.begin);
    to = static_cast<std::int64_t>(std::min(static_cast<std::uint64_t>(st.st_size), r.source->end));
    if (to <= from || static_cast<std::uint64_t>(to - from) < min_size)
        return 1;
    fd = r.source->fd.get();
    return 0;
}

void skipLogTo(LogType log_type, std::int64_t pos) {
    if (!isKind(log_type) || readers[log_type].source == nullptr || pos < 0)
        return;
    LogReader &r = readers[log_type];
    r.base = static_cast<std::uint64_t>(pos);
    r.begin = r.end = r.scanned = 0;
    consume(log_type, 0);
    // Should the file refuse the position, the rest of the file is left for
    // a later run rather than read again from where it was.
    if (lseek(r.source->fd.get(), static_cast<off_t>(pos), SEEK_SET) != static_cast<off_t>(pos))
        r.at_end = true;
}
