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
