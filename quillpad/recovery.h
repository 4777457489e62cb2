// Recovery files: the unsaved changes of every modified document are kept
// on disk, so a copy ended by SIGTERM or SIGHUP (a logout, a closed
// terminal), a crash or kill -9 loses at most the last few seconds of
// typing, and the next start offers them back (the frame's recovercmds).
//
// Layout, below $XDG_STATE_HOME/quillpad/recovery/ (default
// ~/.local/state/quillpad/recovery/, mode 0700): one directory per running
// copy, "<pid>-XXXXXX", holding a file "lock" on which the copy keeps an
// exclusive flock for its whole life (the kernel lets go however the
// process ends, so a free lock means the copy is gone), and one file per
// modified document, "<n>.qpr" (recfile.h). Files that could not be
// recovered are moved to "unrecovered/" beside the copies' directories.
//
// What a recovery file costs follows what was typed: a document with a
// file of at least JournalFrom bytes keeps a journal of its changes since
// it was read or saved, appended on a thread of its own as they come; an
// untitled or small document, one whose changes the journal cannot follow,
// and one whose journal has passed JournalLimit bytes are written whole, a
// few seconds after the last change (one timer for all documents,
// restarted by each change but never holding a change back for more than
// MaxDelayMs), through the same safe write as a save, on that thread (the
// event loop only copies the text). A document's file is removed when it
// is saved, no longer modified or closed; a clean end removes the copy's
// directory. RecoveryFiles=0 in QUILLPAD.INI (the frame reads it) stops the
// writing; files left by an earlier run are still offered.
#pragma once

#include "recfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace QpRecovery {

inline constexpr int DebounceMs = 2000;  // quiet time after a change before a whole write
inline constexpr int MaxDelayMs = 10000; // the longest a change waits while typing goes on
inline constexpr qsizetype JournalFrom = qsizetype(1) << 20;   // smaller texts are written whole
inline constexpr qsizetype JournalLimit = qsizetype(16) << 20; // a longer journal: the whole text

// A document the service keeps: the document window.
class Subject {
  public:
    virtual ~Subject() = default;
    // Its recovery file's header fields but kind and fingerprint.
    virtual QpRecFile::Document recoveryHeader() const = 0;
    virtual bool recoveryModified() const = 0;
    virtual qsizetype recoveryTextSize() const = 0;
    // Copies bytes [position, position + length) of the text to out.
    virtual void readRecoveryText(qsizetype position, qsizetype length, char *out) const = 0;
    virtual QByteArray recoveryText() const = 0; // the whole text
    // Tells the changes not told yet (change()) now.
    virtual void flushRecoveryChanges() = 0;
};

// Starts the service for this copy: makes its directory when writeFiles
// (RecoveryFiles in QUILLPAD.INI) and installs the SIGTERM and SIGHUP
// handlers (write every recovery file at once, then end the event loop
// without questions, exit status 128 + signal).
void start(bool writeFiles);
bool running();

// What the document windows tell the service (nothing happens while it is
// not running): a new window, and its end (its file goes unless the
// program is ending by a signal); just before a change (the journal's
// fingerprint is taken at the saved text); each change in order; the
// whole text replaced without undo; and, after changes or a change of the
// modified flag, that its file is due.
void track(Subject *subject);
void forget(Subject *subject);
void changing(Subject *subject);
void change(Subject *subject, qsizetype position, qsizetype removed, QByteArrayView inserted);
void reset(Subject *subject);
void edited(Subject *subject);

// Writes a document's file (every document's) at once and waits until it
// is on disk: a recovered document, whose old file goes next; the session
// manager's request at logout.
void writeNow(Subject *subject);
void writeAllNow();

// The directory of all recovery files (its copies' directories below it).
QString directory();

// The recovery files of copies that have ended, oldest copy and document
// first. Their directories stay claimed (no other start offers them) until
// releaseLeftovers(), which removes those left empty.
QStringList claimLeftovers();
void releaseLeftovers();
// Reads one; false with the reason in *why when it is no recovery file.
bool readLeftover(const QString &file, QpRecFile::Document &document, QString *why);
void discard(const QString &file);
// Moves a file that could not be recovered to "unrecovered/", where the
// next start does not offer it again; returns its new path (the old one
// when it could not be moved).
QString keepUnrecovered(const QString &file);

} // namespace QpRecovery
