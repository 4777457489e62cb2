// Private profile files. The file is held as its raw lines: a read decodes
// what it needs, a write changes or inserts only the one line it concerns, so
// lines this layer does not understand (comments, binary junk, text in another
// encoding) survive every write byte for byte.
//
// Section headers are "[name]" (blanks around the name ignored), entries are
// "key=value" (blanks around key and value ignored); comparisons ignore case.
// The first occurrence of a duplicated section or key wins.
#include "profile.h"
#include "nativename.h"

#include "savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>

#include <memory>
#include <sys/stat.h>

namespace {

// Files larger than this are not profile files; they are read as empty and
// never rewritten, so a stray huge file costs neither memory nor data.
constexpr qint64 kMaxProfileSize = 16 * 1024 * 1024;

struct ProfileLines {
    QList<QByteArray> lines; // without their '\n'
    bool exists = false;
    bool tooLarge = false;
};

ProfileLines loadLines(QFile &file) {
    ProfileLines result;
    result.exists = true;
    if (file.size() > kMaxProfileSize) {
        result.tooLarge = true;
        return result;
    }
    // Read in pieces rather than asking for the whole limit at once, which
    // would allocate 16 MiB on every call; the size can still grow while the
    // file is read, so the limit is checked again as it goes.
    QByteArray data;
    data.reserve(file.size());
    while (!file.atEnd()) {
        const QByteArray piece = file.read(64 * 1024);
        if (piece.isEmpty())
            break;
        data += piece;
        if (data.size() > kMaxProfileSize) {
            result.tooLarge = true;
            return result;
        }
    }
    // A carriage return stays on its line (parsing trims it), so lines that
    // are not touched are written back exactly as they were.
    result.lines = data.split('\n');
    if (!result.lines.isEmpty() && result.lines.last().isEmpty())
        result.lines.removeLast();
    return result;
}

QString decode(const QByteArray &bytes) { return QString::fromUtf8(bytes).trimmed(); }

// The section name of a header line, or nullopt when the line is no header.
std::optional<QString> sectionName(const QByteArray &line) {
    const QByteArray trimmed = line.trimmed();
    if (!trimmed.startsWith('['))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return decode(trimmed.mid(1, close - 1));
}

// The key of an entry line, or nullopt for blank, comment and other lines.
std::optional<QString> entryKey(const QByteArray &line) {
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    const QByteArray key = line.left(eq).trimmed();
    if (key.isEmpty() || key.startsWith(';'))
        return std::nullopt;
    return decode(key);
}

// One past the last line of the section whose header is at header.
qsizetype sectionEnd(const QList<QByteArray> &lines, qsizetype header) {
    qsizetype i = header + 1;
    while (i < lines.size() && !sectionName(lines[i]))
        ++i;
    return i;
}

// A value is one line in the file: line breaks inside it would start new
// entries, so they are stored as blanks.
QByteArray encodeValue(const QString &value) {
    QByteArray bytes = QpNativeName::toNative(value);
    bytes.replace('\r', ' ');
    bytes.replace('\n', ' ');
    return bytes;
}

// A name that could not be found again after writing it: empty, or with a
// line break or the character that ends it in the file.
bool validName(const QString &name, const char *terminator) {
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && !trimmed.contains(QLatin1Char('\n')) &&
           !trimmed.contains(QLatin1Char('\r')) && !trimmed.contains(QLatin1String(terminator));
}

// What tells one state of a file from another: a write by anybody changes
// the change time, a replacement the inode, and most writes size and mtime.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    bool operator==(const Stamp &) const = default;
};

Stamp stampOf(const struct stat &st) {
    return {st.st_dev, st.st_ino, static_cast<qint64>(st.st_size),
            static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

std::optional<Stamp> stampOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? std::optional(stampOf(st)) : std::nullopt;
}

std::optional<Stamp> stampOf(const QString &path) {
    struct stat st {};
    return ::stat(QpNativeName::toNative(path).constData(), &st) == 0 ? std::optional(stampOf(st))
                                                                      : std::nullopt;
}

QString foldName(const QString &name) { return name.toCaseFolded(); }

// True when line may be a section header: its first non-blank is "[".
// Cheap, so a big file's lines are scanned without copying them.
bool mayBeHeader(const QByteArray &line) {
    for (const char c : line) {
        if (c != ' ' && c != '\t' && c != '\r')
            return c == '[';
    }
    return false;
}

// A file's lines with the header line of each section (first occurrence,
// name folded), found in one pass; the keys of a section are indexed the
// first time one of them is asked for, so a big section nobody reads costs
// nothing more.
struct Parsed : ProfileLines {
    QHash<QString, qsizetype> sections;

    explicit Parsed(ProfileLines file) : ProfileLines(std::move(file)) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!mayBeHeader(lines[i]))
                continue;
            if (const auto name = sectionName(lines[i]);
                name && !sections.contains(foldName(*name)))
                sections.insert(foldName(*name), i);
        }
    }
    qsizetype section(const QString &name) const { return sections.value(foldName(name), -1); }
    qsizetype key(const QString &sectionName, const QString &keyName) const {
        const qsizetype header = section(sectionName);
        if (header < 0)
            return -1;
        const QMutexLocker lock(&keysMutex_);
        auto it = keys_.find(header);
        if (it == keys_.end()) {
            QHash<QString, qsizetype> found;
            const qsizetype end = sectionEnd(lines, header);
            for (qsizetype i = header + 1; i < end; ++i) {
                if (const auto key = entryKey(lines[i]); key && !found.contains(foldName(*key)))
                    found.insert(foldName(*key), i);
            }
            it = keys_.insert(header, std::move(found));
        }
        return it->value(foldName(keyName), -1);
    }

  private:
    mutable QMutex keysMutex_;
    mutable QHash<qsizetype, QHash<QString, qsizetype>> keys_; // by header line
};

// Each file is parsed once and again only when its stamp changed, so a big
// settings file costs one read, not one per key.
struct CacheEntry {
    Stamp stamp;
    std::shared_ptr<const Parsed> parsed;
};
QMutex g_cacheMutex;
QHash<QString, CacheEntry> g_cache;

std::shared_ptr<const Parsed> load(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QMutexLocker lock(&g_cacheMutex);
        g_cache.remove(path);
        return std::make_shared<const Parsed>(ProfileLines{});
    }
    const std::optional<Stamp> stamp = stampOf(file.handle());
    {
        const QMutexLocker lock(&g_cacheMutex);
        const auto it = g_cache.constFind(path);
        if (stamp && it != g_cache.constEnd() && it->stamp == *stamp)
            return it->parsed;
    }
    auto parsed = std::make_shared<const Parsed>(loadLines(file));
    // A file that changed while it was read is read again next time.
    if (stamp && stamp == stampOf(file.handle())) {
        const QMutexLocker lock(&g_cacheMutex);
        g_cache.insert(path, {*stamp, parsed});
    }
    return parsed;
}

// After our own write: the lines just written are what the file holds now.
void remember(const QString &path, QList<QByteArray> lines) {
    ProfileLines file;
    file.lines = std::move(lines);
    file.exists = true;
    auto parsed = std::make_shared<const Parsed>(std::move(file));
    const std::optional<Stamp> stamp = stampOf(path);
    const QMutexLocker lock(&g_cacheMutex);
    if (stamp)
        g_cache.insert(path, {*stamp, std::move(parsed)});
    else
        g_cache.remove(path);
}

bool saveLines(const QString &path, const QList<QByteArray> &lines) {
    const QFileInfo info(path);
    if (!info.absoluteDir().exists() && !QDir().mkpath(info.absolutePath()))
        return false;
    // One buffer, one write: a big file is not written a line at a time.
    qsizetype size = 0;
    for (const QByteArray &line : lines)
        size += line.size() + 1;
    QByteArray data;
    data.reserve(size);
    for (const QByteArray &line : lines) {
        data += line;
        data += '\n';
    }
    if (!QpSaveFile::writeFileSafely(path, data))
        return false;
    remember(path, lines);
    return true;
}

} // namespace

Profile::Profile(QString path) : path_(std::move(path)) {}

std::optional<QString> Profile::read(const QString &section, const QString &key) const {
    const std::shared_ptr<const Parsed> file = load(path_);
    const qsizetype at = file->key(section, key);
    if (at < 0)
        return std::nullopt;
    const QByteArray &line = file->lines[at];
    QByteArray value = line.mid(line.indexOf('=') + 1).trimmed();
    // The value ends at a NUL byte, as text handed through a C string would.
    const qsizetype nul = value.indexOf('\0');
    if (nul >= 0)
        value.truncate(nul);
    // Values may be file names, whose bytes are kept (nativename.h).
    return QpNativeName::fromNative(value);
}

bool Profile::write(const QString &section, const QString &key, const QString &value) {
    return write(section, {{key, value}});
}

bool Profile::write(const QString &section, const QList<std::pair<QString, QString>> &entries) {
    if (!validName(section, "]"))
        return false;
    for (const auto &entry : entries) {
        if (!validName(entry.first, "=") || entry.first.trimmed().startsWith(QLatin1Char(';')))
            return false;
    }
    const std::shared_ptr<const Parsed> file = load(path_);
    if (file->tooLarge)
        return false;
    QList<QByteArray> lines = file->lines;
    const qsizetype header = file->section(section);
    bool changed = false;
    QList<QByteArray> added;
    for (const auto &[key, value] : entries) {
        const QByteArray entry = key.trimmed().toUtf8() + '=' + encodeValue(value);
        const qsizetype at = header < 0 ? -1 : file->key(section, key);
        if (at < 0) {
            added.append(entry);
        } else if (lines[at] != entry) { // a value stored as it would be written stays
            lines[at] = entry;
            changed = true;
        }
    }
    if (!added.isEmpty()) {
        changed = true;
        if (header < 0) {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines.append(QByteArray());
            lines.append('[' + section.trimmed().toUtf8() + ']');
            lines.append(added);
        } else {
            // After the section's last non-blank line, so the blank line that
            // separates it from the next section stays where it is.
            qsizetype insertAt = sectionEnd(lines, header);
            while (insertAt > header + 1 && lines[insertAt - 1].trimmed().isEmpty())
                --insertAt;
            for (const QByteArray &entry : std::as_const(added))
                lines.insert(insertAt++, entry);
        }
    }
    return !changed || saveLines(path_, lines);
}

bool Profile::deleteSection(const QString &section) {
    const std::shared_ptr<const Parsed> file = load(path_);
    if (file->tooLarge)
        return false;
    const qsizetype header = file->section(section);
    if (header < 0)
        return true;
    QList<QByteArray> lines = file->lines;
    qsizetype end = sectionEnd(lines, header);
    // A blank line that separated the section from the next goes with it.
    lines.erase(lines.begin() + header, lines.begin() + end);
    if (header > 0 && header < lines.size() && lines[header - 1].trimmed().isEmpty() &&
        lines[header].trimmed().isEmpty())
        lines.removeAt(header);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty() && header >= lines.size())
        lines.removeLast();
    return saveLines(path_, lines);
}

bool Profile::removeKey(const QString &section, const QString &key) {
    const std::shared_ptr<const Parsed> file = load(path_);
    if (file->tooLarge)
        return false;
    const qsizetype at = file->key(section, key);
    if (at < 0)
        return true;
    QList<QByteArray> lines = file->lines;
    lines.removeAt(at);
    return saveLines(path_, lines);
}

QStringList Profile::keys(const QString &section) const {
    const std::shared_ptr<const Parsed> file = load(path_);
    QStringList result;
    const qsizetype header = file->section(section);
    if (header < 0)
        return result;
    const qsizetype end = sectionEnd(file->lines, header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const auto name = entryKey(file->lines[i]);
        if (name && !result.contains(*name, Qt::CaseInsensitive))
            result.append(*name);
    }
    return result;
}
