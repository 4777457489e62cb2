#include "files.h"
#include "nativename.h"

#include "profile.h"
#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace QpFiles {

namespace {

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

void setError(QString *error, const QString &text) {
    if (error)
        *error = text;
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
            const QpNativeName::Utf8Lead lead = QpNativeName::utf8Lead(c);
            if (lead.need < 0) {
                valid_ = false;
                return;
            }
            need_ = lead.need;
            low_ = lead.low;
            high_ = lead.high;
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
    if (::stat(QpNativeName::toNative(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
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
    bool keep = false;       // lone LFs stay as they are
    char before = 0;         // the byte before the next block (0 at the start)
    qsizetype line = 0;      // bytes of the open line so far (a CR at its end included)
    qsizetype lines = 0;     // line ends seen
    qsizetype longest = 0;   // bytes of the longest line
    qsizetype longestAt = 0; // its number
    bool hadLoneLf = false;
    qsizetype loneLfs = 0;
    qsizetype crLfs = 0;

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
            if (crLf) {
                ++crLfs;
            } else {
                hadLoneLf = true;
                ++loneLfs;
                if (!keep)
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
                  qsizetype capacity, qsizetype breakLinesAt, bool keepLineEnds) {
    info = TextInfo();
    const QByteArray name = QpNativeName::toNative(path);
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
    ends.keep = keepLineEnds;
    const std::unique_ptr<char[]> out(new char[static_cast<size_t>(ends.room(blockSize) + Held)]);
    Utf8Scanner scanner;
    qsizetype sent = 0;  // bytes handed to the sink
    qsizetype held = 0;  // bytes at the start of out not yet handed on
    qint64 fileRead = 0; // bytes read from the file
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
            const char *text = out.get();
            if (probe.valid(true))
                while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
                    --cut;
            if (cut > 0 && text[cut - 1] == '\r' && text[cut] == '\n')
                --cut;
            hand(out.get(), cut);
            info.truncated = true;
            break;
        }
        fileRead += got;
        sink.progress(fileRead, qMax<qint64>(st.st_size, fileRead));
        if (got < want) { // the end of the file
            hand(out.get(), filled);
            break;
        }
        held = qMin(Held, filled);
        hand(out.get(), filled - held);
        std::memmove(out.get(), end - held, static_cast<size_t>(held));
    }
    info.hadUnixLineEnds = ends.hadLoneLf;
    info.loneLfs = ends.loneLfs;
    info.crLfs = ends.crLfs;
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
    const FileDescriptor source(
        ::open(QpNativeName::toNative(from).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (source.get() < 0 || ::fstat(source.get(), &st) != 0) {
        setError(error, systemError(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        setError(error, notAFileError(from));
        return false;
    }
    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    const qsizetype got = readFully(source.get(), data.data(), data.size());
    if (got < 0) {
        setError(error, systemError(errno));
        return false;
    }
    data.truncate(got);
    return QpSaveFile::writeFileSafely(to, data, error);
}

// ---- Writing -------------------------------------------------------------

// ---- Names -----------------------------------------------------------------

QStringList expandWildcard(const QString &path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    if (!name.contains(u'*') && !name.contains(u'?'))
        return {path};
    const QString dir = slash < 0 ? QpNativeName::currentDir()
                                  : (slash == 0 ? QStringLiteral("/") : path.left(slash));
    // The regular expression engine takes valid UTF-16 only: a kept byte
    // (a lone surrogate) is matched as a private-use character of its own.
    const auto matchable = [](QString text) {
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i].isLowSurrogate() && !(i > 0 && text[i - 1].isHighSurrogate()))
                text[i] = QChar(char16_t(text[i].unicode() - 0xDC00 + 0xF700));
        return text;
    };
    const QRegularExpression whole(QRegularExpression::wildcardToRegularExpression(matchable(name)),
                                   QRegularExpression::CaseInsensitiveOption);
    const bool hidden = name.startsWith(u'.');
    QStringList names;
    if (DIR *entries = ::opendir(QpNativeName::toNative(dir).constData())) {
        const int dirFd = ::dirfd(entries);
        while (const dirent *entry = ::readdir(entries)) {
            const QString entryName = QpNativeName::fromNative(QByteArray(entry->d_name));
            struct stat st {};
            if ((entryName.startsWith(u'.') && !hidden) ||
                !whole.match(matchable(entryName)).hasMatch() ||
                ::fstatat(dirFd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
            names << entryName;
        }
        ::closedir(entries);
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    const QString prefix = dir.endsWith(u'/') ? dir : dir + u'/';
    for (QString &match : names)
        match.prepend(prefix);
    return names;
}

QString withDefaultExtension(const QString &path, const QString &defaultExt) {
    const auto exists = QpNativeName::exists;
    if (path.isEmpty() || defaultExt.isEmpty() || exists(path))
        return path;
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (name.lastIndexOf(u'.') > 0)
        return path;
    for (const QString &ext : {defaultExt, defaultExt.toLower()})
        if (const QString withExt = path + u'.' + ext; exists(withExt))
            return withExt;
    return path;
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
