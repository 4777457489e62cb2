// Private profile files. The file is held as its raw lines: a read decodes
// what it needs, a write changes or inserts only the one line it concerns, so
// lines this layer does not understand (comments, binary junk, text in another
// encoding) survive every write byte for byte.
//
// Section headers are "[name]" (blanks around the name ignored), entries are
// "key=value" (blanks around key and value ignored); comparisons ignore case.
// The first occurrence of a duplicated section or key wins.
#include "profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

namespace {

// Files larger than this are not profile files; they are read as empty and
// never rewritten, so a stray huge file costs neither memory nor data.
constexpr qint64 kMaxProfileSize = 16 * 1024 * 1024;

struct ProfileLines {
    QList<QByteArray> lines; // without their '\n'
    bool exists = false;
    bool tooLarge = false;
};

ProfileLines loadLines(const QString &path) {
    ProfileLines result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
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

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Index of the header line of section, or -1.
qsizetype findSection(const QList<QByteArray> &lines, const QString &section) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i]);
        if (name && sameName(*name, section))
            return i;
    }
    return -1;
}

// One past the last line of the section whose header is at header.
qsizetype sectionEnd(const QList<QByteArray> &lines, qsizetype header) {
    qsizetype i = header + 1;
    while (i < lines.size() && !sectionName(lines[i]))
        ++i;
    return i;
}

qsizetype findKey(const QList<QByteArray> &lines, qsizetype header, const QString &key) {
    const qsizetype end = sectionEnd(lines, header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const auto name = entryKey(lines[i]);
        if (name && sameName(*name, key))
            return i;
    }
    return -1;
}

// A value is one line in the file: line breaks inside it would start new
// entries, so they are stored as blanks.
QByteArray encodeValue(const QString &value) {
    QByteArray bytes = value.toUtf8();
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

bool saveLines(const QString &path, const QList<QByteArray> &lines) {
    const QFileInfo info(path);
    if (!info.absoluteDir().exists() && !QDir().mkpath(info.absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArray &line : lines) {
        if (file.write(line) != line.size() || file.write("\n", 1) != 1) {
            file.cancelWriting();
            return false;
        }
    }
    return file.commit();
}

} // namespace

Profile::Profile(QString path) : path_(std::move(path)) {}

std::optional<QString> Profile::read(const QString &section, const QString &key) const {
    const ProfileLines file = loadLines(path_);
    const qsizetype header = findSection(file.lines, section);
    if (header < 0)
        return std::nullopt;
    const qsizetype at = findKey(file.lines, header, key);
    if (at < 0)
        return std::nullopt;
    const QByteArray &line = file.lines[at];
    QByteArray value = line.mid(line.indexOf('=') + 1).trimmed();
    // The value ends at a NUL byte, as text handed through a C string would.
    const qsizetype nul = value.indexOf('\0');
    if (nul >= 0)
        value.truncate(nul);
    return QString::fromUtf8(value);
}

bool Profile::write(const QString &section, const QString &key, const QString &value) {
    if (!validName(section, "]") || !validName(key, "=") ||
        key.trimmed().startsWith(QLatin1Char(';')))
        return false;
    ProfileLines file = loadLines(path_);
    if (file.tooLarge)
        return false;
    QList<QByteArray> &lines = file.lines;
    const QByteArray entry = key.trimmed().toUtf8() + '=' + encodeValue(value);
    const qsizetype header = findSection(lines, section);
    if (header < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QByteArray());
        lines.append('[' + section.trimmed().toUtf8() + ']');
        lines.append(entry);
        return saveLines(path_, lines);
    }
    const qsizetype at = findKey(lines, header, key);
    if (at >= 0) {
        lines[at] = entry;
        return saveLines(path_, lines);
    }
    // Append after the section's last non-blank line, so the blank line that
    // separates it from the next section stays where it is.
    qsizetype insertAt = sectionEnd(lines, header);
    while (insertAt > header + 1 && lines[insertAt - 1].trimmed().isEmpty())
        --insertAt;
    lines.insert(insertAt, entry);
    return saveLines(path_, lines);
}

bool Profile::deleteSection(const QString &section) {
    ProfileLines file = loadLines(path_);
    if (file.tooLarge)
        return false;
    QList<QByteArray> &lines = file.lines;
    const qsizetype header = findSection(lines, section);
    if (header < 0)
        return true;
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
    ProfileLines file = loadLines(path_);
    if (file.tooLarge)
        return false;
    const qsizetype header = findSection(file.lines, section);
    if (header < 0)
        return true;
    const qsizetype at = findKey(file.lines, header, key);
    if (at < 0)
        return true;
    file.lines.removeAt(at);
    return saveLines(path_, file.lines);
}

QStringList Profile::keys(const QString &section) const {
    const ProfileLines file = loadLines(path_);
    QStringList result;
    const qsizetype header = findSection(file.lines, section);
    if (header < 0)
        return result;
    const qsizetype end = sectionEnd(file.lines, header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const auto name = entryKey(file.lines[i]);
        if (name && !result.contains(*name, Qt::CaseInsensitive))
            result.append(*name);
    }
    return result;
}
