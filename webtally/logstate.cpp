// The state file webtally.state: the log files the last run read, with
// their identity and the 64-bit position reached.
//
// Layout, every number little-endian:
//
//   offset  size  content
//   0       8     "WTSTATE1"
//   8       8     work directory: st_dev
//   16      8     work directory: st_ino
//   24      8     webtally.db as saved by the same run: st_dev (0 when there was none)
//   32      8     webtally.db: st_ino
//   40      8     webtally.db: st_size
//   48      8     webtally.db: st_mtime in nanoseconds
//   56      4     number of files n, at most 1024
//   60      ...   n records: st_dev (8), st_ino (8), position (8), fingerprint
//                 hash (8), fingerprint length (4, at most 4096), path length
//                 L (2, 1-255), L bytes of the path
//   end-8   8     FNV-1a 64 of every byte before it
//
// The file is written right after the database, through a temporary file
// renamed over it; the database's identity in it tells a state file that
// belongs to the database there from one that does not (a run killed between
// the two renames, a copy from another work directory, a restored backup).
// Such a file is not used: the database's positions and their plain rules
// then apply for one run, which may lose a rotated generation's last lines
// but never counts one twice.
#include "logstate.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio.h"
#include "ldparms.h"
#include "tempfile.h"

namespace {

constexpr char MAGIC[8] = {'W', 'T', 'S', 'T', 'A', 'T', 'E', '1'};
constexpr std::size_t HEADER_SIZE = 60;
constexpr std::uint32_t MAX_FILES = 1024;
constexpr std::uint32_t MAX_FP_LENGTH = 4096;
constexpr std::size_t MAX_STATE_SIZE = 1 << 20; // far beyond MAX_FILES records

std::string statePath() { return std::string(work_dir) + "/" + STATE_FILE_NAME; }
std::string databasePath() { return std::string(work_dir) + "/webtally.db"; }

void put(std::string &out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
}

// Reads bytes little-endian numbers from a bounded buffer; false once it
// would read past the end.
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

// The identity of the work directory and of the database now, as the
// header holds them: dev, ino, then the database's dev, ino, size, mtime.
void identity(std::uint64_t (&id)[6]) {
    struct stat st;
    for (std::uint64_t &v : id)
        v = 0;
    if (stat(work_dir, &st) == 0) {
        id[0] = static_cast<std::uint64_t>(st.st_dev);
        id[1] = static_cast<std::uint64_t>(st.st_ino);
    }
    if (stat(databasePath().c_str(), &st) == 0) {
        id[2] = static_cast<std::uint64_t>(st.st_dev);
        id[3] = static_cast<std::uint64_t>(st.st_ino);
        id[4] = static_cast<std::uint64_t>(st.st_size);
        id[5] = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    }
}

// The whole file at path, when it is a regular file of a sane size, and
// when it was last written (nanoseconds).
bool readStateFile(const std::string &path, std::string &bytes, std::uint64_t &mtime) {
    std::string why;
    int fd = openRegularFile(path, readPolicy(work_dir), why);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::size_t>(st.st_size) <= MAX_STATE_SIZE;
    mtime = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
            static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    bytes.clear();
    char block[65536];
    while (ok && bytes.size() <= MAX_STATE_SIZE) {
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(block, static_cast<std::size_t>(n));
    }
    close(fd);
    return ok && bytes.size() <= MAX_STATE_SIZE;
}

bool writeAll(int fd, const std::string &bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string encodeLogState(const std::vector<LogFileState> &files) {
    std::string out(MAGIC, sizeof MAGIC);
    std::uint64_t id[6];
    identity(id);
    for (std::uint64_t v : id)
        put(out, v, 8);
    std::uint32_t count = 0;
    std::string records;
    for (const LogFileState &f : files) {
        if (count == MAX_FILES || f.path.empty() || f.path.size() >= TEXT_SIZE ||
            f.fp_length > MAX_FP_LENGTH)
            continue;
        put(records, f.device, 8);
        put(records, f.inode, 8);
        put(records, f.position, 8);
        put(records, f.fp_hash, 8);
        put(records, f.fp_length, 4);
        put(records, f.path.size(), 2);
        records += f.path;
        ++count;
    }
    put(out, count, 4);
    out += records;
    put(out, hashBytes(out.data(), out.size()), 8);
    return out;
}

bool decodeLogState(const std::string &bytes, std::vector<LogFileState> &files) {
    files.clear();
    if (bytes.size() < HEADER_SIZE + 8 || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0)
        return false;
    std::size_t body = bytes.size() - 8;
    Reader tail{bytes, body};
    std::uint64_t sum;
    if (!tail.get(sum, 8) || sum != hashBytes(bytes.data(), body))
        return false;
    std::string content = bytes.substr(0, body);
    Reader r{content, sizeof MAGIC};
    std::uint64_t id[6], now[6];
    identity(now);
    for (std::uint64_t &v : id)
        if (!r.get(v, 8))
            return false;
    if (std::memcmp(id, now, sizeof id) != 0)
        return false; // another work directory, or not the database there now
    std::uint64_t count;
    if (!r.get(count, 4) || count > MAX_FILES)
        return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        LogFileState f;
        std::uint64_t fp_length, path_length;
        if (!r.get(f.device, 8) || !r.get(f.inode, 8) || !r.get(f.position, 8) ||
            !r.get(f.fp_hash, 8) || !r.get(fp_length, 4) || fp_length > MAX_FP_LENGTH ||
            !r.get(path_length, 2) || path_length == 0 || path_length >= TEXT_SIZE ||
            content.size() - r.at < path_length)
            return false;
        f.fp_length = static_cast<std::uint32_t>(fp_length);
        f.path = content.substr(r.at, path_length);
        r.at += path_length;
        // The database stores the same position, as far as its field goes.
        Long stored;
        if (getStoredPosition(f.path.c_str(), stored) &&
            static_cast<std::uint64_t>(stored) != std::min<std::uint64_t>(f.position, INT32_MAX))
            return false;
        files.push_back(std::move(f));
    }
    return r.at == content.size();
}

bool readLogState(std::vector<LogFileState> &files) {
    std::string bytes;
    std::uint64_t saved = 0;
    return readStateFile(statePath(), bytes, saved) && decodeLogState(bytes, files);
}

void loadLogState() {
    std::string bytes;
    std::vector<LogFileState> files;
    std::string path = statePath();
    std::uint64_t saved = 0;
    bool found = readStateFile(path, bytes, saved);
    if (!found || !decodeLogState(bytes, files)) {
        files.clear();
        saved = 0;
        // Without a database there is nothing to fall back to: a first run.
        if (found || access(databasePath().c_str(), F_OK) == 0)
            std::fprintf(stderr,
                         "webtally: %s is %s; the database's read positions are used and "
                         "rotated logs are not followed in this run\n",
                         path.c_str(),
                         found ? "damaged or does not belong to this database" : "missing");
    }
    followLogs(files, saved);
}

Int saveLogState() {
    std::string path = statePath();
    std::string bytes = encodeLogState(getLogFileStates());
    TempFile temp(path);
    if (temp.fd() < 0) {
        tellFailure("cannot create a temporary file for", path, std::strerror(temp.error()));
        return -1;
    }
    errno = 0;
    if (!writeAll(temp.fd(), bytes))
        temp.fail(errno != 0 ? errno : EIO);
    if (int err = temp.commit(true)) {
        tellFailure("cannot write", path, std::strerror(err));
        return -1;
    }
    return 0;
}
