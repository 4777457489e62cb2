/*
 * Converts file names between the bytes of the file system and QString without losing bytes that
 * are not UTF-8, and tests files through those bytes. fromNative decodes valid runs and keeps each
 * other byte as a lone low surrogate; toNative turns these back into bytes. The file tests pass
 * every path through toNative first, and arguments and currentDir bring outside names in through
 * fromNative.
 */
#include "nativename.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace QpNativeName {

namespace {

constexpr char16_t EscapeBase = 0xDC00; // + byte, for bytes 0x80..0xFF

// The length of the valid UTF-8 sequence at p (at most end), 0 when the
// bytes there are none.
int sequenceLength(const unsigned char *p, const unsigned char *end) {
    const Utf8Lead lead = utf8Lead(*p);
    const int need = lead.need;
    unsigned char low = lead.low, high = lead.high;
    // Maps -1 (no valid lead byte) to length 0 and 0 (ASCII) to length 1.
    if (need <= 0)
        return need + 1;
    if (end - p <= need)
        return 0;
    for (int i = 1; i <= need; ++i) {
        if (p[i] < low || p[i] > high)
            return 0;
        // Only the first continuation byte has a special range. E0 80 80 fails at once, because
        // after E0 that byte must be at least A0.
        low = 0x80;
        high = 0xBF;
    }
    return need + 1;
}

bool isEscape(QChar c) {
    return c.unicode() >= EscapeBase + 0x80 && c.unicode() <= EscapeBase + 0xFF;
}

bool statOf(const QString &path, struct stat &st) {
    // st is filled only when this returns true, so callers must test the result before reading it.
    return !path.isEmpty() && ::stat(toNative(path).constData(), &st) == 0;
}

} // namespace

QString fromNative(const QByteArray &bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const unsigned char *end = p + bytes.size();
    QString out;
    out.reserve(bytes.size());
    const unsigned char *run = p; // start of valid UTF-8 not yet decoded
    while (p < end) {
        const int length = sequenceLength(p, end);
        if (length > 0) {
            p += length;
            continue;
        }
        out += QString::fromUtf8(reinterpret_cast<const char *>(run), p - run);
        // Only one byte is escaped before decoding resumes: the bytes 61 FF 62 become "a", U+DCFF,
        // "b".
        out += QChar(char16_t(EscapeBase + *p));
        run = ++p;
    }
    out += QString::fromUtf8(reinterpret_cast<const char *>(run), end - run);
    return out;
}

// U+1F480 is stored as D83D DC80, and its second half looks like the kept byte 80. The check for a
// high surrogate before it keeps such a pair whole.
QByteArray toNative(const QString &name) {
    QByteArray out;
    out.reserve(name.size());
    qsizetype run = 0; // start of characters not yet encoded
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A lone low surrogate (no high one before it) is a kept byte.
        if (!isEscape(name[i]) || (i > 0 && name[i - 1].isHighSurrogate()))
            continue;
        out += QStringView(name).mid(run, i - run).toUtf8();
        out += char(name[i].unicode() - EscapeBase);
        run = i + 1;
    }
    out += QStringView(name).mid(run).toUtf8();
    return out;
}

QString shown(const QString &name) {
    QString out = name;
    for (qsizetype i = 0; i < out.size(); ++i)
        if (isEscape(out[i]) && !(i > 0 && out[i - 1].isHighSurrogate()))
            out[i] = QChar::ReplacementCharacter;
    return out;
}

QStringList arguments(int argc, const char *const *argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << fromNative(QByteArray(argv[i]));
    return args;
}

QString currentDir() {
    for (size_t size = PATH_MAX;; size *= 2) {
        const std::unique_ptr<char[]> buffer(new char[size]);
        if (::getcwd(buffer.get(), size))
            return fromNative(QByteArray(buffer.get()));
        // Only a buffer that is too small is worth another try. Doubling stops once a buffer of
        // more than 1 MiB has failed too.
        if (errno != ERANGE || size > (size_t(1) << 20))
            return QStringLiteral("/");
    }
}

// The cleaning works on the text alone, so ".." removes the name before it even where that is a
// symbolic link.
QString absolutePath(const QString &path, const QString &base) {
    if (path.startsWith(u'/'))
        return QDir::cleanPath(path);
    const QString from = base.isEmpty() ? currentDir() : base;
    return QDir::cleanPath(from + u'/' + path);
}

bool exists(const QString &path) {
    struct stat st {};
    return statOf(path, st);
}

bool isDir(const QString &path) {
    struct stat st {};
    return statOf(path, st) && S_ISDIR(st.st_mode);
}

bool isWritable(const QString &path) {
    return !path.isEmpty() && ::access(toNative(path).constData(), W_OK) == 0;
}

} // namespace QpNativeName
