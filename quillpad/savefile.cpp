#include "savefile.h"
#include "nativename.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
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

namespace QpSaveFile {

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
    QString target = QpNativeName::absolutePath(path);
    for (int depth = 0; depth < 40; ++depth) {
        const QByteArray name = QpNativeName::toNative(target);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return target;
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(name.constData(), buffer, sizeof buffer);
        if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer))
            return target;
        const QString next = QpNativeName::fromNative(QByteArray(buffer, length));
        target = QpNativeName::absolutePath(next, target.left(target.lastIndexOf(u'/') + 1));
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

FileStamp fileStamp(const QString &path) {
    struct stat st {};
    if (::stat(QpNativeName::toNative(path).constData(), &st) != 0)
        return {};
    return stampOf(st);
}

void removeStaleTemporaries(const QString &dir) {
    DIR *entries = ::opendir(QpNativeName::toNative(dir).constData());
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
    const QByteArray targetName = QpNativeName::toNative(target);
    // Replacing the file by a rename would get round its missing write
    // permission; refuse as writing it in place would.
    const bool exists = ::access(targetName.constData(), F_OK) == 0;
    if (exists && ::access(targetName.constData(), W_OK) != 0) {
        setError(error, systemError(errno));
        return false;
    }
    // A file with other names (hard links) must stay one file: a new inode
    // renamed over this name would leave the others with the old text.
    if (struct stat linked{}; exists && ::stat(targetName.constData(), &linked) == 0 &&
                              S_ISREG(linked.st_mode) && linked.st_nlink > 1)
        return writeInPlace(targetName, head, data, size, crLfToLf, error, written);
    const QFileInfo info(target);
    removeStaleTemporaries(info.absolutePath());
    // A name near the longest a directory takes leaves no room for the tag.
    QByteArray base = QpNativeName::toNative(info.fileName()).left(200);
    QByteArray pattern = QpNativeName::toNative(info.absolutePath()) + "/." + base + TemporaryTag +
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

} // namespace QpSaveFile
