// File names as the file system has them. A Linux name is bytes, and not
// every name is valid UTF-8 (old archives, disks written by other systems);
// Qt's own conversion turns such bytes into U+FFFD and the file can no
// longer be named. Quill Pad keeps a name as a QString that carries every
// byte: valid UTF-8 is decoded as usual and every other byte b is held as
// the lone surrogate U+DC00 + b, which no valid text contains, so
// toNative(fromNative(bytes)) == bytes for every name. Such a string goes
// everywhere a path goes (documents, recent and frequent files, the
// settings file, the hand-over, recovery); it reaches the file system only
// through toNative, and a person only through shown().
//
// Only calls that touch the file system need this: QFileInfo's string
// parts (fileName, absoluteFilePath of an absolute path, ...) keep the
// surrogates, while QFile, QDir listings and QFileInfo's tests (exists,
// isWritable, ...) go through Qt's lossy conversion.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace QpNativeName {

// What a UTF-8 sequence that begins with lead needs: how many continuation
// bytes (-1: lead begins none, 0: plain ASCII) and the range of the first
// of them (narrower after E0, ED, F0 and F4, which would otherwise allow
// overlong forms, surrogates or code points above U+10FFFF).
struct Utf8Lead {
    int need;
    unsigned char low, high;
};
constexpr Utf8Lead utf8Lead(unsigned char lead) {
    using B = unsigned char;
    if (lead < 0x80)
        return {0, 0x80, 0xBF};
    if (lead >= 0xC2 && lead <= 0xDF)
        return {1, 0x80, 0xBF};
    if (lead >= 0xE0 && lead <= 0xEF)
        return {2, B(lead == 0xE0 ? 0xA0 : 0x80), B(lead == 0xED ? 0x9F : 0xBF)};
    if (lead >= 0xF0 && lead <= 0xF4)
        return {3, B(lead == 0xF0 ? 0x90 : 0x80), B(lead == 0xF4 ? 0x8F : 0xBF)};
    return {-1, 0, 0};
}

QString fromNative(const QByteArray &bytes);
QByteArray toNative(const QString &name);
// The name for a caption or a message: every byte that is not UTF-8 as
// U+FFFD.
QString shown(const QString &name);

// The program's arguments (without argv[0]) with their bytes kept.
QStringList arguments(int argc, const char *const *argv);
// The working directory with its bytes kept ("/" when it cannot be had).
QString currentDir();
// path as a full path (relative to base, else to the working directory),
// cleaned of "." and ".." by the rules of QDir::cleanPath.
QString absolutePath(const QString &path, const QString &base = {});

// Tests on the file system through the kept bytes (symbolic links
// followed).
bool exists(const QString &path);
bool isDir(const QString &path);
bool isWritable(const QString &path);

} // namespace QpNativeName
