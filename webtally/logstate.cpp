// The state file webtally.state: the log files the last runs read, with
// their identity and the 64-bit position reached, for the database each
// run put in place.
//
// Layout, every number little-endian:
//
//   offset  size  content
//   0       8     "WTSTATE2"
//   8       8     work directory: st_dev
//   16      8     work directory: st_ino
//   24      4     number of sets, 1 or 2
//   28      ...   the sets, each:
//                   webtally.db it belongs to: st_dev (8), st_ino (8),
//                   st_size (8), FNV-1a 64 of its header and log records
//                   (8, at most 16 records); when the run
//                   that read these files first looked at its logs, in
//                   nanoseconds (8); number of files n (4, at most 1024);
//                   n records: st_dev (8), st_ino (8), position (8),
//                   fingerprint hash (8), fingerprint length (4, at most
//                   4096), path length L (2, 1-255), L bytes of the path
//   end-8   8     FNV-1a 64 of every byte before it
//
// A save writes the database to a temporary file first, then this file,
// with the set for that new database and the set that was loaded for the
// database still in place, and renames it into place; only then is the
// database renamed over the old one. A run killed at any instant leaves a
// state with a set for whichever database is in place. A file with no set
// for it (a copy from another work directory, a restored backup, a state
// that could not be written) is not used: the run then reads the logs from
// their start and lets the cut-off keep what was counted (logtools).
#include "logstate.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fdio.h"
#include "fileio.h"
#include "tempfile.h"

namespace {

constexpr char MAGIC[8] = {'W', 'T', 'S', 'T', 'A', 'T', 'E', '2'};
constexpr std::size_t HEADER_SIZE = 28;
constexpr std::uint32_t MAX_SETS = 2;
constexpr std::uint32_t MAX_FILES = 1024;
constexpr std::uint32_t MAX_FP_LENGTH = 4096;
constexpr std::size_t MAX_STATE_SIZE = 1 << 20; // far beyond 2 * MAX_FILES records
constexpr std::size_t HEADER_RECORD_SIZE = 56;  // of the database file
constexpr std::size_t LOG_RECORD_SIZE = 262;

// What loadLogState found for the database in place and when it planned,
// for the save to keep beside the new set.
LogStateSet loaded_set;
bool has_loaded_set = false;
std::uint64_t plan_time = 0;

std::string inWorkDir(const Char *name) {
    std::string path;
    return joinPath(work_dir, name, path) ? path : std::string();
}

std::uint64_t nanoseconds(const struct timespec &t) {
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(t.tv_nsec);
}

void put(std::string &out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
}

// Reads little-endian numbers from a bounded buffer; false once it would
// read past the end.
struct Reader {
    const std::string &data;
    std::size_t at = 0;

    bool get(std::uint64_t &value, int bytes) {
        if (data.size() - at < static_cast<std::size_t>(bytes))
            return false;
        value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
        at += static_cast<std::size_t>(bytes);
        return true;
    }
};

// The work directory's identity now: device and inode, 0 when it is gone.
void workDirectoryId(std::uint64_t &device, std::uint64_t &inode) {
    struct stat st;
    device = inode = 0;
    if (stat(work_dir, &st) == 0) {
        device = static_cast<std::uint64_t>(st.st_dev);
        inode = static_cast<std::uint64_t>(st.st_ino);
    }
}

DatabaseId databaseNow() {
    std::string path = inWorkDir(DATABASE_FILE_NAME), why;
    UniqueFd fd(path.empty() ? -1 : openRegularFile(path, readPolicy(work_dir), why));
    return fd ? databaseIdOf(fd.get()) : DatabaseId{};
}

// The whole file at path, when it is a regular file of a sane size.
bool readStateFile(const std::string &path, std::string &bytes) {
    std::string why;
    UniqueFd fd(openRegularFile(path, readPolicy(work_dir), why));
    if (!fd)
        return false;
    bool cut = false;
    return readUpTo(fd.get(), MAX_STATE_SIZE, bytes, cut, why) && !cut;
}

bool decodeSet(Reader &r, LogStateSet &set) {
    std::uint64_t count;
    if (!r.get(set.database.device, 8) || !r.get(set.database.inode, 8) ||
        !r.get(set.database.size, 8) || !r.get(set.database.head_hash, 8) || !r.get(set.since, 8) ||
        !r.get(count, 4) || count > MAX_FILES)
        return false;
    set.files.clear();
    for (std::uint64_t i = 0; i < count; ++i) {
        LogFileState f;
        std::uint64_t fp_length, path_length;
        if (!r.get(f.device, 8) || !r.get(f.inode, 8) || !r.get(f.position, 8) ||
            !r.get(f.fp_hash, 8) || !r.get(fp_length, 4) || fp_length > MAX_FP_LENGTH ||
            !r.get(path_length, 2) || path_length == 0 || path_length >= TEXT_SIZE ||
            r.data.size() - r.at < path_length)
            return false;
        f.fp_length = static_cast<std::uint32_t>(fp_length);
        f.path = r.data.substr(r.at, path_length);
        r.at += path_length;
        set.files.push_back(std::move(f));
    }
    return true;
}

// The database stores the same positions, as far as its field goes.
bool agreesWithDatabase(const LogStateSet &set) {
    for (const LogFileState &f : set.files) {
        Long stored;
        if (getStoredPosition(f.path.c_str(), stored) &&
            static_cast<std::uint64_t>(stored) != std::min<std::uint64_t>(f.position, INT32_MAX))
            return false;
    }
    return true;
}

} // namespace

DatabaseId databaseIdOf(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return {};
    // The header, then as many log records as it counts (at most 16).
    unsigned char head[HEADER_RECORD_SIZE + LOG_LIST_SIZE * LOG_RECORD_SIZE];
    std::size_t got = readFully(fd, head, sizeof head, 0);
    if (got >= HEADER_RECORD_SIZE) {
        std::size_t logs = 0; // the header's count, little-endian at 44
        for (std::size_t at = 48; at-- > 44;)
            logs = logs << 8 | static_cast<std::size_t>(head[at]);
        logs = std::min<std::size_t>(logs, LOG_LIST_SIZE);
        got = std::min(got, HEADER_RECORD_SIZE + logs * LOG_RECORD_SIZE);
    }
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            hashBytes(reinterpret_cast<const Char *>(head), got)};
}

std::string encodeLogState(const std::vector<LogStateSet> &sets) {
    std::string out(MAGIC, sizeof MAGIC);
    std::uint64_t device, inode;
    workDirectoryId(device, inode);
    put(out, device, 8);
    put(out, inode, 8);
    std::uint32_t count = static_cast<std::uint32_t>(std::min<std::size_t>(sets.size(), MAX_SETS));
    put(out, count, 4);
    for (std::uint32_t s = 0; s < count; ++s) {
        const LogStateSet &set = sets[s];
        put(out, set.database.device, 8);
        put(out, set.database.inode, 8);
        put(out, set.database.size, 8);
        put(out, set.database.head_hash, 8);
        put(out, set.since, 8);
        std::uint32_t files = 0;
        std::string records;
        for (const LogFileState &f : set.files) {
            if (files == MAX_FILES || f.path.empty() || f.path.size() >= TEXT_SIZE ||
                f.fp_length > MAX_FP_LENGTH)
                continue;
            put(records, f.device, 8);
            put(records, f.inode, 8);
            put(records, f.position, 8);
            put(records, f.fp_hash, 8);
            put(records, f.fp_length, 4);
            put(records, f.path.size(), 2);
            records += f.path;
            ++files;
        }
        put(out, files, 4);
        out += records;
    }
    put(out, hashBytes(out.data(), out.size()), 8);
    return out;
}

bool decodeLogState(const std::string &bytes, LogStateSet &set) {
    set = LogStateSet{};
    if (bytes.size() < HEADER_SIZE + 8 || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0)
        return false;
    std::size_t body = bytes.size() - 8;
    Reader tail{bytes, body};
    std::uint64_t sum;
    if (!tail.get(sum, 8) || sum != hashBytes(bytes.data(), body))
        return false;
    std::string content = bytes.substr(0, body);
    Reader r{content, sizeof MAGIC};
    std::uint64_t device, inode, now_device, now_inode, count;
    workDirectoryId(now_device, now_inode);
    if (!r.get(device, 8) || !r.get(inode, 8) || device != now_device || inode != now_inode ||
        !r.get(count, 4) || count == 0 || count > MAX_SETS)
        return false; // another work directory, or damaged
    DatabaseId now = databaseNow();
    LogStateSet chosen; // set only once the whole file has been read
    bool found = false;
    for (std::uint64_t i = 0; i < count; ++i) {
        LogStateSet candidate;
        if (!decodeSet(r, candidate))
            return false;
        if (!found && candidate.database == now) {
            chosen = std::move(candidate);
            found = true;
        }
    }
    if (r.at != content.size() || !found || !agreesWithDatabase(chosen))
        return false;
    set = std::move(chosen);
    return true;
}

bool readLogState(std::vector<LogFileState> &files) {
    std::string bytes;
    LogStateSet set;
    bool ok = readStateFile(inWorkDir(STATE_FILE_NAME), bytes) && decodeLogState(bytes, set);
    files = std::move(set.files);
    return ok;
}

void loadLogState() {
    std::string path = inWorkDir(STATE_FILE_NAME);
    std::string bytes;
    bool found = !path.empty() && readStateFile(path, bytes);
    has_loaded_set = found && decodeLogState(bytes, loaded_set);
    if (!has_loaded_set)
        loaded_set = LogStateSet{};
    // When this run first looked at its logs (the settings register only
    // the logs that have lines then), or now when it has none: a generation
    // written after it may hold lines this run does not read.
    plan_time = firstLookAtLogs();
    if (plan_time == 0) {
        struct timespec t {};
        clock_gettime(CLOCK_REALTIME_COARSE, &t);
        plan_time = nanoseconds(t);
    }
    // Without a database there is nothing counted before: a first run.
    bool database = databaseNow() != DatabaseId{};
    bool fallback = !has_loaded_set && database;
    if (fallback)
        std::fprintf(stderr,
                     "webtally: %s is %s; the logs and their newest rotated generations are read "
                     "from their start, and only lines later than the database's latest visit "
                     "count\n",
                     path.c_str(),
                     found ? "damaged or does not belong to this database" : "missing");
    followLogs(loaded_set.files, loaded_set.since, fallback);
}

Int saveLogState(int database) {
    std::string path = inWorkDir(STATE_FILE_NAME);
    std::vector<LogStateSet> sets(1);
    sets[0].database = databaseIdOf(database);
    sets[0].since = plan_time;
    sets[0].files = getLogFileStates();
    // The database in place stays described until the new one replaces it.
    if (has_loaded_set && loaded_set.database != sets[0].database)
        sets.push_back(loaded_set);
    auto fail = [&path](const char *action, int err) {
        tellFailure(action, path.empty() ? STATE_FILE_NAME : path,
                    std::string(std::strerror(err)) +
                        "; the next run reads the logs from their start");
        return -1;
    };
    if (path.empty())
        return fail("cannot write", ENAMETOOLONG);
    TempFile temp(path);
    if (temp.fd() < 0)
        return fail("cannot create a temporary file for", temp.error());
    if (int err = writeAll(temp.fd(), encodeLogState(sets)))
        temp.fail(err);
    if (int err = temp.commit(true))
        return fail("cannot write", err);
    return 0;
}
