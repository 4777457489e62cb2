#include "files.h"

#include "profile.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace QpFiles {

namespace {

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

void setError(QString *error, const QString &text) {
    if (error)
        *error = text;
}

constexpr qsizetype WriteBlock = qsizetype(1) << 22;

// Writes all of data to fd; false with errno set on failure.
bool writeAll(int fd, const char *data, qsizetype size) {
    while (size > 0) {
        const qsizetype chunk = qMin(size, WriteBlock);
        const ssize_t done = ::write(fd, data, static_cast<size_t>(chunk));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}

// Copies the bytes of [from, to) into out with every CR LF pair as LF (a
// pair may straddle to; end is the end of the whole text). Returns the end
// of the output.
char *convertToLf(const char *from, const char *to, const char *end, char *out) {
    for (const char *p = from;
         (p = static_cast<const char *>(std::memchr(p, '\r', static_cast<size_t>(to - p)))); ++p) {
        if (p + 1 == end || p[1] != '\n')
            continue;
        std::memcpy(out, from, static_cast<size_t>(p - from));
        out += p - from;
        from = p + 1;
    }
    std::memcpy(out, from, static_cast<size_t>(to - from));
    return out + (to - from);
}

// Writes data to fd with every CR LF pair as LF. One block is converted
// while the one before it is being written, so a large text takes little
// longer than writing it unchanged. False with errno set on failure.
bool writeAllAsLf(int fd, const char *data, qsizetype size) {
    struct Block {
        std::unique_ptr<char[]> bytes{new char[static_cast<size_t>(WriteBlock)]};
        qsizetype used = 0;
    };
    std::array<Block, 2> blocks;
    std::mutex mutex;
    std::condition_variable changed;
    int pending = -1;      // block handed to the writer and not yet written, -1 none
    bool finished = false; // no more blocks will come
    int writeError = 0;    // errno of a failed write; the writer stops then

    std::thread writer([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return pending >= 0 || finished; });
            if (pending < 0)
                return;
            const Block &block = blocks[static_cast<size_t>(pending)];
            lock.unlock();
            const bool ok = writeAll(fd, block.bytes.get(), block.used);
            const int err = errno;
            lock.lock();
            pending = -1;
            changed.notify_all();
            if (!ok) {
                writeError = err;
                return;
            }
        }
    });

    const char *end = data + size;
    size_t current = 0;
    for (const char *window = data; window < end; current ^= 1) {
        const char *windowEnd = window + qMin(WriteBlock, end - window);
        Block &block = blocks[current];
        block.used = convertToLf(window, windowEnd, end, block.bytes.get()) - block.bytes.get();
        window = windowEnd;
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return pending < 0; });
        if (writeError)
            break;
        pending = static_cast<int>(current);
        changed.notify_all();
    }
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return pending < 0; });
        finished = true;
        changed.notify_all();
    }
    writer.join();
    if (writeError) {
        errno = writeError;
        return false;
    }
    return true;
}

mode_t defaultFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The file a write to path really changes: the target of a symbolic link
// (followed to its end, even when the last target does not exist yet).
QString writeTarget(const QString &path) {
    QString target = QFileInfo(path).absoluteFilePath();
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(target);
        if (!info.isSymLink())
            return target;
        const QString next = info.symLinkTarget();
        if (next.isEmpty())
            return target;
        target = next;
    }
    return target;
}

// Writes head as it is, then data (with crLfToLf every CR LF pair as LF);
// false with errno set on failure.
bool writeParts(int fd, const QByteArray &head, const char *data, qsizetype size, bool crLfToLf) {
    return writeAll(fd, head.constData(), head.size()) &&
           (crLfToLf ? writeAllAsLf(fd, data, size) : writeAll(fd, data, size));
}

FileStamp stampOf(const struct stat &st) {
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = static_cast<quint64>(st.st_dev);
    stamp.inode = static_cast<quint64>(st.st_ino);
    stamp.size = static_cast<qint64>(st.st_size);
    stamp.mtimeNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

// The process id in the name of one of our temporaries ("." + name +
// TemporaryTag + pid + "-" + six letters or digits), or 0 for any other name.
pid_t temporaryOwner(const char *name) {
    const std::string_view text(name);
    const std::string_view tag(TemporaryTag);
    constexpr size_t Unique = 6;
    if (text.size() < 2 + tag.size() + 2 + Unique || text[0] != '.')
        return 0;
    for (size_t i = text.size() - Unique; i < text.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(text[i])))
            return 0;
    size_t end = text.size() - Unique - 1;
    if (text[end] != '-')
        return 0;
    size_t digits = end;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1])))
        --digits;
    if (digits == end || end - digits > 9 || digits < 2 + tag.size() ||
        text.substr(digits - tag.size(), tag.size()) != tag)
        return 0;
    return static_cast<pid_t>(std::stol(std::string(text.substr(digits, end - digits))));
}

// Rewrites the existing regular file targetName in place (its directory
// does not let us make a temporary beside it). Room for the longest result
// is reserved first, so a full disk fails before the old text changes.
bool writeInPlace(const QByteArray &targetName, const QByteArray &head, const char *data,
                  qsizetype size, bool crLfToLf, QString *error, FileStamp *written) {
    const int fd = ::open(targetName.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, systemError(errno));
        return false;
    }
    auto fail = [&](int err) {
        ::close(fd);
        setError(error, systemError(err));
        return false;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode))
        return fail(EINVAL);
    if (::fcntl(fd, F_SETFL, 0) != 0)
        return fail(errno);
    const qsizetype longest = head.size() + size;
    if (longest > st.st_size && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, longest) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return fail(errno);
    if (!writeParts(fd, head, data, size, crLfToLf))
        return fail(errno);
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < 0 || ::ftruncate(fd, end) != 0 || ::fstat(fd, &st) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        setError(error, systemError(errno));
        return false;
    }
    if (written)
        *written = stampOf(st);
    return true;
}

} // namespace

// ---- Line ends ---------------------------------------------------------

QByteArray lfToCrLf(QByteArray bytes, bool *hadLoneLf) {
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype lone = 0;
    for (const char *p = data, *end = data + size;
         (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)))); ++p) {
        if (p == data || p[-1] != '\r')
            ++lone;
    }
    if (hadLoneLf)
        *hadLoneLf = lone > 0;
    if (lone == 0)
        return bytes;

    QByteArray out(size + lone, Qt::Uninitialized);
    char *dst = out.data();
    const char *from = data;
    const char *end = data + size;
    for (const char *p = data;
         (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)))); ++p) {
        if (p != data && p[-1] == '\r')
            continue;
        const auto run = static_cast<size_t>(p - from);
        std::memcpy(dst, from, run);
        dst += run;
        *dst++ = '\r';
        *dst++ = '\n';
        from = p + 1;
    }
    std::memcpy(dst, from, static_cast<size_t>(end - from));
    return out;
}

QByteArray crLfToLf(QByteArray bytes) {
    // In place: the result is never longer than the input.
    char *data = bytes.data();
    const qsizetype size = bytes.size();
    char *end = data + size;
    char *dst = nullptr;
    const char *from = data;
    for (char *p = data;
         (p = static_cast<char *>(std::memchr(p, '\r', static_cast<size_t>(end - p)))); ++p) {
        if (p + 1 == end || p[1] != '\n')
            continue;
        if (!dst) {
            dst = p; // everything before the first pair stays where it is
        } else {
            const auto run = static_cast<size_t>(p - from);
            std::memmove(dst, from, run);
            dst += run;
        }
        from = p + 1; // keep the LF, drop the CR
    }
    if (!dst)
        return bytes;
    const auto run = static_cast<size_t>(end - from);
    std::memmove(dst, from, run);
    dst += run;
    bytes.truncate(dst - data);
    return bytes;
}

// ---- Encoding ----------------------------------------------------------

namespace {

// Checks UTF-8 that arrives in pieces: a sequence may be split between two
// calls of feed. Counts the continuation bytes on the way, so the number of
// characters of valid text is its size less that count.
class Utf8Scanner {
  public:
    void feed(const char *data, qsizetype size) {
        const auto *p = reinterpret_cast<const unsigned char *>(data);
        const unsigned char *end = p + size;
        while (valid_ && p < end) {
            if (need_ > 0) {
                const unsigned char b = *p++;
                if (b < low_ || b > high_) {
                    valid_ = false;
                    return;
                }
                low_ = 0x80;
                high_ = 0xBF;
                --need_;
                continue;
            }
            // Skip plain ASCII eight bytes at a time.
            while (end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                if (word & 0x8080808080808080ULL)
                    break;
                p += 8;
            }
            if (p == end)
                break;
            const unsigned char c = *p++;
            if (c < 0x80)
                continue;
            if (c >= 0xC2 && c <= 0xDF) {
                need_ = 1;
            } else if (c >= 0xE0 && c <= 0xEF) {
                need_ = 2;
                if (c == 0xE0)
                    low_ = 0xA0; // overlong
                else if (c == 0xED)
                    high_ = 0x9F; // surrogates
            } else if (c >= 0xF0 && c <= 0xF4) {
                need_ = 3;
                if (c == 0xF0)
                    low_ = 0x90; // overlong
                else if (c == 0xF4)
                    high_ = 0x8F; // above U+10FFFF
            } else {
                valid_ = false;
                return;
            }
            continuations_ += need_;
        }
    }
    // Valid so far; with allowCutTail an unfinished last sequence counts too.
    bool valid(bool allowCutTail = false) const { return valid_ && (allowCutTail || need_ == 0); }
    qsizetype continuations() const { return continuations_; }

  private:
    bool valid_ = true;
    int need_ = 0; // continuation bytes still to come
    unsigned char low_ = 0x80, high_ = 0xBF;
    qsizetype continuations_ = 0;
};

} // namespace

bool isValidUtf8(const char *data, qsizetype size, bool allowCutTail) {
    Utf8Scanner scanner;
    scanner.feed(data, size);
    return scanner.valid(allowCutTail);
}

qsizetype countCharacters(const QByteArray &bytes, bool utf8) {
    if (!utf8)
        return bytes.size();
    qsizetype count = 0;
    for (const char c : bytes)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

// ---- Reading -----------------------------------------------------------

QString nonFileKind(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("a directory");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISCHR(st.st_mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(st.st_mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

namespace {

// "Is a directory" or "Not a regular file (a named pipe (FIFO))".
QString notAFileError(const QString &path) {
    const QString kind = nonFileKind(path);
    if (kind == QLatin1String("a directory"))
        return systemError(EISDIR);
    return QStringLiteral("Not a regular file") +
           (kind.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(kind));
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Reads up to size bytes; fewer only at the end of the file. -1 with errno.
qsizetype readFully(int fd, char *data, qsizetype size) {
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, static_cast<size_t>(size - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// The line ends of one file's text, block by block: every LF that does not
// follow a CR becomes CR LF, and with breakAt a line is broken by a CR LF
// once it has reached breakAt bytes. Measures the longest line on the way.
struct LineEnds {
    qsizetype breakAt = 0;   // 0: lines are never broken
    char before = 0;         // the byte before the next block (0 at the start)
    qsizetype line = 0;      // bytes of the open line so far (a CR at its end included)
    qsizetype lines = 0;     // line ends seen
    qsizetype longest = 0;   // bytes of the longest line
    qsizetype longestAt = 0; // its number
    bool hadLoneLf = false;

    // The most bytes the conversion of size bytes can give.
    qsizetype room(qsizetype size) const {
        return 2 * size + (breakAt > 0 ? 2 * (size / breakAt + 1) : 0);
    }

    // Copies [from, from + size) to out converted; returns the end of the output.
    char *convert(const char *from, qsizetype size, char *out) {
        const char *end = from + size;
        const char *run = from; // start of the line's bytes in this block
        while (run <= end) {
            const auto *lf =
                static_cast<const char *>(std::memchr(run, '\n', static_cast<size_t>(end - run)));
            const char *runEnd = lf ? lf : end;
            out = copyBreaking(run, runEnd, out);
            if (!lf)
                break;
            const bool crLf = (lf == from ? before : lf[-1]) == '\r';
            if (line - (crLf ? 1 : 0) > longest) {
                longest = line - (crLf ? 1 : 0);
                longestAt = lines;
            }
            ++lines;
            line = 0;
            if (!crLf) {
                hadLoneLf = true;
                *out++ = '\r';
            }
            *out++ = '\n';
            run = lf + 1;
        }
        // The open line, without a CR that may yet turn out to end it.
        const qsizetype open = line - (size > 0 && end[-1] == '\r' ? 1 : 0);
        if (open > longest) {
            longest = open;
            longestAt = lines;
        }
        if (size > 0)
            before = end[-1];
        return out;
    }

  private:
    // Copies the bytes of one line (no LF among them) to out, breaking it
    // where it reaches breakAt bytes.
    char *copyBreaking(const char *from, const char *to, char *out) {
        while (breakAt > 0 && line + (to - from) > breakAt) {
            const char *at = from + qMax<qsizetype>(0, breakAt - line);
            // Not inside a UTF-8 sequence, and not before a CR (which may
            // end the line).
            while (at < to && ((static_cast<unsigned char>(*at) & 0xC0) == 0x80 || *at == '\r'))
                ++at;
            if (at == to)
                break;
            std::memcpy(out, from, static_cast<size_t>(at - from));
            out += at - from;
            line += at - from;
            if (line > longest) {
                longest = line;
                longestAt = lines;
            }
            *out++ = '\r';
            *out++ = '\n';
            ++lines;
            line = 0;
            from = at;
        }
        std::memcpy(out, from, static_cast<size_t>(to - from));
        line += to - from;
        return out + (to - from);
    }
};

class ByteArraySink : public TextSink {
  public:
    explicit ByteArraySink(QByteArray &out) : out_(out) {}
    void expect(qsizetype bytes) override { out_.reserve(bytes + bytes / 32 + 16); }
    void append(const char *data, qsizetype size) override { out_.append(data, size); }

  private:
    QByteArray &out_;
};

} // namespace

bool readTextFile(const QString &path, TextSink &sink, TextInfo &info, QString *error,
                  qsizetype capacity, qsizetype breakLinesAt) {
    info = TextInfo();
    const QByteArray name = QFile::encodeName(path);
    // A look at the name first, so that no device is ever opened; then the
    // descriptor itself, which is what is read (the name may have changed
    // in between). O_NONBLOCK keeps a named pipe from waiting for a writer.
    struct stat st {};
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        setError(error, notAFileError(path));
        return false;
    }
    const FileDescriptor file(
        ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        setError(error, systemError(errno));
        return false;
    }
    if (::fstat(file.get(), &st) != 0) {
        setError(error, systemError(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        setError(error, QStringLiteral("Not a regular file"));
        return false;
    }
    // A regular file never blocks; reads are plain reads from here on.
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);

    // in holds the raw block; out its conversion, after the last few bytes
    // of the previous conversion, which are held back so that the cut can
    // still step back over a CR or into a UTF-8 sequence.
    constexpr qsizetype Held = 4;
    const qsizetype blockSize = qMin(ReadBlock, capacity + 1);
    const std::unique_ptr<char[]> in(new char[static_cast<size_t>(blockSize)]);
    LineEnds ends;
    ends.breakAt = qMax<qsizetype>(0, breakLinesAt);
    const std::unique_ptr<char[]> out(new char[static_cast<size_t>(ends.room(blockSize) + Held)]);
    Utf8Scanner scanner;
    qsizetype sent = 0; // bytes handed to the sink
    qsizetype held = 0; // bytes at the start of out not yet handed on
    bool started = false;
    const auto hand = [&](const char *data, qsizetype size) {
        if (size <= 0)
            return;
        scanner.feed(data, size);
        sink.append(data, size);
        sent += size;
    };
    for (;;) {
        // Every byte read becomes at least one byte of text, so this never
        // reads more than one byte beyond what the capacity keeps.
        const qsizetype want = qMin(blockSize, capacity - sent - held + 1);
        const qsizetype got = readFully(file.get(), in.get(), want);
        if (got < 0) {
            setError(error, systemError(errno));
            return false;
        }
        const char *end = ends.convert(in.get(), got, out.get() + held);
        const qsizetype filled = end - out.get();
        if (!started) {
            // The whole text grows by the conversion as the first block did.
            const double growth = got > 0 ? double(filled) / double(got) : 1.0;
            const double whole = double(qMax<qint64>(st.st_size, got)) * growth;
            sink.expect(qsizetype(qMin(whole, double(capacity))));
            started = true;
        }
        if (sent + filled > capacity) {
            // Cut at capacity: not inside a UTF-8 sequence (while the text is
            // UTF-8 so far), not between CR and LF. out holds at least one
            // byte beyond the cut and the held bytes before it.
            qsizetype cut = capacity - sent;
            Utf8Scanner probe = scanner;
            probe.feed(out.get(), cut);
            if (probe.valid(true))
                while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
                    --cut;
            if (cut > 0 && out[cut - 1] == '\r' && out[cut] == '\n')
                --cut;
            hand(out.get(), cut);
            info.truncated = true;
            break;
        }
        if (got < want) { // the end of the file
            hand(out.get(), filled);
            break;
        }
        held = qMin(Held, filled);
        hand(out.get(), filled - held);
        std::memmove(out.get(), end - held, static_cast<size_t>(held));
    }
    info.hadUnixLineEnds = ends.hadLoneLf;
    info.longestLine = qMin(ends.longest, sent); // a line cut short counts as far as it was read
    info.longestLineAt = ends.longestAt;
    info.utf8 = scanner.valid();
    info.bytes = sent;
    info.characters = info.utf8 ? sent - scanner.continuations() : sent;
    return true;
}

bool readTextFile(const QString &path, LoadedText &out, QString *error, qsizetype capacity) {
    out = LoadedText();
    ByteArraySink sink(out.text);
    TextInfo &info = out;
    if (!readTextFile(path, sink, info, error, capacity)) {
        out = LoadedText();
        return false;
    }
    return true;
}

// ---- Backups -------------------------------------------------------------

QString backupName(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    if (name.endsWith(QLatin1String(".BAK"), Qt::CaseInsensitive))
        return {};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) // no extension, or a hidden file's leading dot
        return path + QLatin1String(".BAK");
    return path.left(slash + 1 + dot) + QLatin1String(".BAK");
}

bool copyFile(const QString &from, const QString &to, QString *error) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        setError(error, source.errorString());
        return false;
    }
    QByteArray data = source.readAll();
    if (source.error() != QFileDevice::NoError) {
        setError(error, source.errorString());
        return false;
    }
    return writeFileSafely(to, data, error);
}

// ---- Writing -------------------------------------------------------------

FileStamp fileStamp(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return stampOf(st);
}

void removeStaleTemporaries(const QString &dir) {
    DIR *entries = ::opendir(QFile::encodeName(dir).constData());
    if (!entries)
        return;
    const uid_t me = ::geteuid();
    const int dirFd = ::dirfd(entries);
    while (const dirent *entry = ::readdir(entries)) {
        const pid_t pid = temporaryOwner(entry->d_name);
        struct stat st {};
        if (pid <= 0 || pid == ::getpid() ||
            ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != me)
            continue;
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(entries);
}

namespace {

bool writePartsSafely(const QString &path, const QByteArray &head, const char *data, qsizetype size,
                      bool crLfToLf, QString *error, FileStamp *written) {
    const QString target = writeTarget(path);
    const QByteArray targetName = QFile::encodeName(target);
    // Replacing the file by a rename would get round its missing write
    // permission; refuse as writing it in place would.
    const bool exists = ::access(targetName.constData(), F_OK) == 0;
    if (exists && ::access(targetName.constData(), W_OK) != 0) {
        setError(error, systemError(errno));
        return false;
    }
    const QFileInfo info(target);
    removeStaleTemporaries(info.absolutePath());
    // A name near the longest a directory takes leaves no room for the tag.
    QByteArray base = QFile::encodeName(info.fileName()).left(200);
    QByteArray pattern = QFile::encodeName(info.absolutePath()) + "/." + base + TemporaryTag +
                         QByteArray::number(::getpid()) + "-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (exists && (err == EACCES || err == EPERM))
            return writeInPlace(targetName, head, data, size, crLfToLf, error, written);
        setError(error, systemError(err));
        return false;
    }
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(pattern.constData());
        setError(error, systemError(err));
        return false;
    };

    struct stat old {};
    if (::stat(targetName.constData(), &old) == 0) {
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            return fail(errno);
        // Keeps the owner where we may (as root); otherwise the file becomes ours.
        [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
    } else if (::fchmod(fd, defaultFileMode()) != 0) {
        return fail(errno);
    }
    if (!writeParts(fd, head, data, size, crLfToLf))
        return fail(errno);
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(pattern.constData());
        setError(error, systemError(err));
        return false;
    }
    if (::rename(pattern.constData(), targetName.constData()) != 0) {
        const int err = errno;
        ::unlink(pattern.constData());
        if (exists && (err == EACCES || err == EPERM))
            return writeInPlace(targetName, head, data, size, crLfToLf, error, written);
        setError(error, systemError(err));
        return false;
    }
    if (written)
        *written = stampOf(now);
    return true;
}

} // namespace

bool writeFileSafely(const QString &path, const QByteArray &data, QString *error) {
    return writeFileSafely(path, {}, data, error);
}

bool writeTextSafely(const QString &path, const char *data, qsizetype size, bool crLfToLf,
                     QString *error, FileStamp *written) {
    return writePartsSafely(path, {}, data, size, crLfToLf, error, written);
}

bool writeFileSafely(const QString &path, const QByteArray &head, const QByteArray &data,
                     QString *error) {
    return writePartsSafely(path, head, data.constData(), data.size(), false, error, nullptr);
}

// ---- Names -----------------------------------------------------------------

QStringList expandWildcard(const QString &path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?')))
        return {path};
    QDir dir = info.absoluteDir();
    QStringList result;
    const QStringList names = dir.entryList({name}, QDir::Files | QDir::Hidden | QDir::Readable,
                                            QDir::Name | QDir::IgnoreCase);
    for (const QString &match : names)
        result << dir.absoluteFilePath(match);
    return result;
}

bool liesIn(const QString &path, const QString &dir) {
    const QString base = QDir::cleanPath(QDir(dir).absolutePath());
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (base == QLatin1String("/"))
        return true;
    return file.startsWith(base + QLatin1Char('/'));
}

// ---- Recent files ------------------------------------------------------------

void RecentFileList::add(const QString &path) {
    files_.removeAll(path);
    files_.prepend(path);
    while (files_.size() > MaxFiles)
        files_.removeLast();
}

void RecentFileList::setFiles(const QStringList &files) {
    files_.clear();
    for (const QString &file : files)
        if (!file.isEmpty() && !files_.contains(file) && files_.size() < MaxFiles)
            files_ << file;
}

bool RecentFileList::remove(const QString &path) { return files_.removeAll(path) > 0; }

void RecentFileList::load(Profile &ini) {
    files_.clear();
    const QString section = QStringLiteral("RecentFiles");
    bool ok = false;
    const int count =
        qBound(0,
               QpSettings::readString(ini, section, QStringLiteral("NumFiles"), QStringLiteral("0"))
                   .toInt(&ok),
               MaxFiles);
    for (int i = 1; ok && i <= count; ++i) {
        const QString file =
            QpSettings::readString(ini, section, QStringLiteral("File%1").arg(i), QString());
        if (!file.isEmpty() && !files_.contains(file))
            files_ << file;
    }
}

void RecentFileList::save(Profile &ini) const {
    const QString section = QStringLiteral("RecentFiles");
    // One rewrite of the settings file for the whole list.
    QList<std::pair<QString, QString>> entries{
        {QStringLiteral("NumFiles"), QString::number(files_.size())}};
    for (int i = 1; i <= MaxFiles; ++i)
        entries.append(
            {QStringLiteral("File%1").arg(i), i <= files_.size() ? files_[i - 1] : QString()});
    ini.write(section, entries);
}

} // namespace QpFiles
