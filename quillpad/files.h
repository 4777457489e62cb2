// Reading edited text files, line ends, file names and the recent-file
// list; files are written through savefile.h (QpSaveFile).
//
// Files are 8-bit clean: a file that is valid UTF-8 is edited as UTF-8,
// any other file as Latin-1 (one byte, one character), and it is written
// back in the same form, so an unchanged document saves byte for byte. The
// only change made on the way in is that lone LFs become CR LF; a document
// with the Unix flag turns every CR LF back into LF on the way out. A file
// whose line ends are mixed is read as it is instead (keepLineEnds), since
// that round trip would change the lines that ended in CR LF.
//
// Everything here works on bytes and paths and needs no window, so the
// document window and the file commands stay thin.
#pragma once

#include "savefile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class Profile;

namespace QpFiles {

// The most bytes of text a document holds. A longer file is cut short here
// and opened read-only.
inline constexpr qsizetype EditCapacity = qsizetype(512) * 1024 * 1024;

// What a read found out about a file's text (see readTextFile).
struct TextInfo {
    bool utf8 = false;            // valid UTF-8 (else Latin-1)
    bool hadUnixLineEnds = false; // at least one lone LF (converted unless kept)
    qsizetype loneLfs = 0;        // line ends that were a lone LF
    qsizetype crLfs = 0;          // line ends that were CR LF
    // Both kinds of line end: kept as they are, such a file saves byte for
    // byte (see readTextFile's keepLineEnds).
    bool mixedLineEnds() const { return loneLfs > 0 && crLfs > 0; }
    bool truncated = false;      // the file held more than the capacity
    qsizetype bytes = 0;         // bytes of text (after the conversion)
    qsizetype characters = 0;    // characters in the text (code points for UTF-8)
    qsizetype longestLine = 0;   // bytes of the longest line, without its line end
    qsizetype longestLineAt = 0; // its number, from 0
};

struct LoadedText : TextInfo {
    QByteArray text; // CR LF line ends
};

// Receives a file's converted text block by block, in order.
class TextSink {
  public:
    virtual ~TextSink() = default;
    // Once, before the first block: about how many bytes of text will come
    // (estimated from the file's size and the first block's conversion, at
    // most the capacity), so room can be made at once.
    virtual void expect(qsizetype bytes) = 0;
    virtual void append(const char *data, qsizetype size) = 0;
    // After each block: how many bytes of the file have been read of about
    // how many there are.
    virtual void progress(qint64 /*read*/, qint64 /*total*/) {}
};

// The size of the blocks a file is read in.
inline constexpr qsizetype ReadBlock = qsizetype(1) << 18;

// Reads the file at path in blocks of ReadBlock bytes, converts its line
// ends on the way and hands the text to sink, cut at capacity bytes (never
// inside a CR LF pair or a UTF-8 sequence). Of a longer file only the bytes
// that are kept (and one more) are read. Only a regular file is read: the
// name is opened without blocking (a named pipe would wait for a writer)
// and the open descriptor is checked, so nothing else is ever read from.
// With breakLinesAt, a line is broken by a CR LF whenever it has reached
// that many bytes (before its next whole character, never before a CR).
// False when the file cannot be opened or read; *error then holds the
// reason. The sink receives nothing before the file's first block has been
// read; a read error after that leaves it with part of the text.
// With keepLineEnds no lone LF is converted: the text is the file's bytes
// (for a file whose line ends are mixed, which a conversion and the Unix
// flag's way back would change).
[[nodiscard]] bool readTextFile(const QString &path, TextSink &sink, TextInfo &info,
                                QString *error = nullptr, qsizetype capacity = EditCapacity,
                                qsizetype breakLinesAt = 0, bool keepLineEnds = false);
// The same into out.text; out is left empty on failure.
[[nodiscard]] bool readTextFile(const QString &path, LoadedText &out, QString *error = nullptr,
                                qsizetype capacity = EditCapacity);

// What path names when it is there but is no regular file ("a directory",
// "a named pipe (FIFO)", "a character device", ...); empty for a regular
// file and for a name that does not exist. Symbolic links are followed.
QString nonFileKind(const QString &path);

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

// The one wildcard rule of the command line, the hand-over and the open
// dialog: a path whose file name contains "*" (or "?") names every regular
// file of its directory (a symbolic link to one counts) whose name matches,
// compared without regard to case; a name beginning with "." (a hidden
// file) only when the pattern begins with "." too, as in the shell. The
// matches are sorted by name without regard to case (names equal that way
// in code-point order), each a full path with its bytes kept. A path
// without "*" or "?" stands for itself.
QStringList expandWildcard(const QString &path);

// The file a typed name means in an open dialog: the name itself when
// something is there (README, Makefile), else the name with "." +
// defaultExt (or its lower-case form) when its file name has no extension
// and that exists; otherwise the name as typed, so a message names what
// the user typed.
QString withDefaultExtension(const QString &path, const QString &defaultExt);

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
