// Reading and writing edited text files, and the recent-file list.
//
// Files are 8-bit clean: a file that is valid UTF-8 is edited as UTF-8,
// any other file as Latin-1 (one byte, one character), and it is written
// back in the same form, so an unchanged document saves byte for byte. The
// only change made on the way in is that lone LFs become CR LF; a document
// with the Unix flag turns every CR LF back into LF on the way out.
//
// Everything here works on bytes and paths and needs no window, so the
// document window and the file commands stay thin.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class Profile;

namespace QpFiles {

// The most bytes of text a document holds. A longer file is cut short here
// and opened read-only.
inline constexpr qsizetype EditCapacity = qsizetype(512) * 1024 * 1024;

struct LoadedText {
    QByteArray text;              // CR LF line ends
    bool utf8 = false;            // valid UTF-8 (else Latin-1)
    bool hadUnixLineEnds = false; // at least one lone LF was converted
    bool truncated = false;       // the file held more than the capacity
    qsizetype characters = 0;     // characters in text (code points for UTF-8)
};

// Reads the file at path in large blocks, converts its line ends and cuts it
// at capacity bytes of text (never inside a CR LF pair or a UTF-8
// sequence). False when the file cannot be opened or read; *error then
// holds the system's reason and out is left empty.
[[nodiscard]] bool readTextFile(const QString &path, LoadedText &out, QString *error = nullptr,
                                qsizetype capacity = EditCapacity);

// One pass each. lfToCrLf turns every LF that does not follow a CR into
// CR LF and tells through hadLoneLf whether there was one (no copy is made
// when there is none). crLfToLf turns every CR LF pair into LF.
QByteArray lfToCrLf(QByteArray bytes, bool *hadLoneLf = nullptr);
QByteArray crLfToLf(QByteArray bytes);

// Whether bytes form valid UTF-8 (no overlong forms, surrogates or code
// points above U+10FFFF). With allowCutTail an incomplete sequence at the
// very end is accepted (the text was cut there).
bool isValidUtf8(const char *data, qsizetype size, bool allowCutTail = false);
qsizetype countCharacters(const QByteArray &bytes, bool utf8);

// The .BAK name of path: the extension of the file name (from its last
// dot; a leading dot marks a hidden file, not an extension) replaced by
// ".BAK", or ".BAK" appended when there is none. Empty when the name
// already ends in ".BAK" (any case): such a file gets no backup.
QString backupName(const QString &path);

// Copies from to to, replacing to through a temporary file and a rename.
// False with the system's reason in *error.
[[nodiscard]] bool copyFile(const QString &from, const QString &to, QString *error = nullptr);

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
// another owner).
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

// A path whose file name contains "*" (or "?") names every matching file in
// its directory, compared without regard to case, sorted by name; any other
// path stands for itself.
QStringList expandWildcard(const QString &path);

// Whether path lies in (or below) the directory dir.
bool liesIn(const QString &path, const QString &dir);

// The list of recently used files: at most MaxFiles full paths, newest
// first, kept exactly as given (paths differing in case are different
// files). Stored in section RecentFiles as NumFiles and File1..File9.
class RecentFileList {
  public:
    static constexpr int MaxFiles = 9;

    const QStringList &files() const { return files_; }
    void setFiles(const QStringList &files);
    // Moves path to the front (adding it when new), keeping at most MaxFiles.
    void add(const QString &path);
    // Removes path; false when it was not listed.
    bool remove(const QString &path);

    // Reads NumFiles and File1..FileN (N at most MaxFiles) with the
    // settings' rules (a missing entry below the count is asked for).
    void load(Profile &ini);
    // Writes NumFiles and all nine File keys, unused ones empty.
    void save(Profile &ini) const;

  private:
    QStringList files_;
};

} // namespace QpFiles
