// Recovery files: the unsaved text of every modified document is kept on
// disk, so a copy ended by SIGTERM or SIGHUP (a logout, a closed terminal),
// a crash or kill -9 loses at most the last few seconds of typing, and the
// next start offers it back.
//
// Layout, below $XDG_STATE_HOME/quillpad/recovery/ (default
// ~/.local/state/quillpad/recovery/, mode 0700): one directory per running
// copy, "<pid>-XXXXXX", holding a file "lock" on which the copy keeps an
// exclusive flock for its whole life (the kernel lets go however the
// process ends, so a free lock means the copy is gone), and one file per
// modified document, "<n>.qpr":
//
//     QPRECOVERY 1
//     path=<the file's full path as percent-encoded bytes; empty: untitled>
//     slot=<the window's slot>
//     utf8=<0|1>
//     unix=<0|1>
//     stamp=<exists> <device> <inode> <size> <mtime ns>   (the file when read)
//     <empty line>
//     <the text as edited, CR LF line ends>
//
// A document's file is written a few seconds after its last change (one
// timer for all documents, restarted by each change but never holding a
// change back for more than MaxDelayMs) through the same safe write as a
// save, on a thread of its own (the event loop only copies the text), and
// removed when the document is saved, is no longer modified or is closed. A clean end removes the
// copy's directory. RecoveryFiles=0 in QUILLPAD.INI stops the writing; files left by an earlier run
// are still offered.
#pragma once

#include "files.h"

#include <QByteArray>
#include <QString>

class frmEdit;
class frmTextChild;

namespace QpRecovery {

inline constexpr int DebounceMs = 2000;  // quiet time after a change before writing
inline constexpr int MaxDelayMs = 10000; // the longest a change waits while typing goes on

// Starts the service for this copy (frame is the program's frame): makes
// its directory when RecoveryFiles is on, installs the SIGTERM and SIGHUP
// handlers (write every recovery file at once, then end the event loop
// without questions, exit status 128 + signal), writes every file at once
// when the session manager asks the program to commit its data (logout),
// and, once the event loop runs, offers the documents left by copies that
// are no longer running.
void start(frmEdit *frame);

// Lets the service follow a new document window (called by its
// constructor; does nothing while the service is not running).
void watch(frmTextChild *child);

// The directory of all recovery files (its copies' directories below it).
QString directory();

// One recovery file's contents.
struct Document {
    QString path; // the document's file; empty when untitled
    int slot = 0; // the window's slot in the copy that wrote it
    bool utf8 = false;
    bool unixFlag = false;
    QpSaveFile::FileStamp stamp; // the file when it was read or last saved
    QByteArray text;             // CR LF line ends
};
QByteArray encode(const Document &document);
QByteArray encodeHeader(const Document &document); // encode() without the text
// False when bytes are not a recovery file.
bool decode(const QByteArray &bytes, Document &document);

// Offers, one box per document, the recovery files of copies that have
// ended: Yes opens the text in a new window, modified, with its file name;
// No discards it. Returns the number of documents recovered.
int offerLeftovers(frmEdit *frame);

} // namespace QpRecovery
