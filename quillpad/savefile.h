// Replacing a file safely: the one way Quill Pad writes a file it keeps
// (documents, recovery files, QUILLPAD.INI, the file association), and the
// stamp that tells whether a file changed since.
#pragma once

#include <QByteArray>
#include <QString>

namespace QpSaveFile {

// What identifies the file a document was read from or saved to, and its
// state then: another program that replaces or rewrites the file changes
// it. Taken from the file a path names (a symbolic link is followed).
struct FileStamp {
    bool exists = false; // false: nothing (or nothing readable) was there
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0; // modification time, nanoseconds since the epoch
    bool operator==(const FileStamp &) const = default;
};
FileStamp fileStamp(const QString &path);

// Writes data to path through a temporary file beside it that is renamed
// over it, so a failed write leaves the old file as it was. An existing
// file keeps its permissions; a symbolic link keeps pointing to its target,
// which receives the data. False with the system's reason in *error.
//
// Temporaries are named "." + file name + ".qp-" + process id + "-" + six
// characters; each write removes those of ended processes of this user in
// its directory (a save killed part-way leaves one behind).
//
// A writable file in a directory the user may not write cannot be replaced
// by a rename; it is rewritten in place instead (space for the new text is
// reserved first where the file system can, so a full disk fails before a
// byte changes, but a crash during the write leaves it half written). The
// same holds where the rename is refused (a sticky directory, a file of
// another owner) and for a file with more than one hard link, so that every
// name keeps seeing the one file.
[[nodiscard]] bool writeFileSafely(const QString &path, const QByteArray &data,
                                   QString *error = nullptr);
// The same for size bytes at data; with crLfToLf every CR LF pair is
// written as a single LF. The text is written in blocks straight from data,
// so a large document needs no second copy in memory. *written, when
// given, receives the stamp of the file as written.
[[nodiscard]] bool writeTextSafely(const QString &path, const char *data, qsizetype size,
                                   bool crLfToLf, QString *error = nullptr,
                                   FileStamp *written = nullptr);
// The same for head followed by data (a header before a large text, without
// joining them in memory first).
[[nodiscard]] bool writeFileSafely(const QString &path, const QByteArray &head,
                                   const QByteArray &data, QString *error = nullptr);

// The marker in the names of this program's temporaries ("." + name +
// TemporaryTag + pid + "-XXXXXX").
inline constexpr char TemporaryTag[] = ".qp-";
// Removes the temporaries of ended processes of this user in dir.
void removeStaleTemporaries(const QString &dir);

} // namespace QpSaveFile
