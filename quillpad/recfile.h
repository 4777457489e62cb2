// The recovery file of one modified document: what a crash leaves on disk
// and the next start reads back. Plain functions over bytes, no files.
//
//     QPRECOVERY 2
//     path=<the file's path, its bytes as the file system has them,
//           percent-encoded; empty: untitled>
//     slot=<the window's slot>
//     utf8=<0|1>
//     unix=<0|1>
//     stamp=<exists> <device> <inode> <size> <mtime ns>   (the file when read or saved)
//     kind=text|journal
//     fingerprint=<16 hex digits>                       (journal only)
//     <empty line>
//     text:    the document's text as edited (CR LF line ends)
//     journal: records "<position> <removed> <length>\n" followed by
//              <length> inserted bytes and "\n", one per change, in order
//
// A journal holds the changes made since the document was last read or
// saved, to be applied to the file's text as the editor reads it (CR LF
// line ends). It is only valid on that same file: the stamp and the
// fingerprint (a hash of the text's size and of samples spread over it)
// say whether the file is still the one the changes were made to. Records
// are only ever appended, so a journal cut at a record's end is the
// journal of an earlier moment; one cut inside a record is damaged.
#pragma once

#include "savefile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace QpRecFile {

struct Document {
    QByteArray path; // the document's file, as the file system's bytes; empty when untitled
    int slot = 0;    // the window's slot in the copy that wrote it
    bool utf8 = false;
    bool unixFlag = false;
    QpSaveFile::FileStamp stamp; // the file when it was read or last saved
    bool journal = false;        // body holds records over the file, not the text
    quint64 fingerprint = 0;     // of the file's text (journal only)
    QByteArray body;             // the text (CR LF line ends), or the records
};

// The header: everything up to and including the empty line.
QByteArray encodeHeader(const Document &document);
QByteArray encode(const Document &document); // header and body
// One record of a journal.
QByteArray encodeRecord(qsizetype position, qsizetype removed, QByteArrayView inserted);

// False (with the reason in *why) when bytes are not a recovery file.
bool decode(QByteArrayView bytes, Document &document, QString *why = nullptr);

// Calls apply for each record of a journal's body in order; stops and
// returns false when a record is damaged (*why says where) or apply
// refuses it (returns false with *why set).
using ApplyRecord =
    std::function<bool(qsizetype position, qsizetype removed, QByteArrayView inserted)>;
bool forEachRecord(QByteArrayView records, const ApplyRecord &apply, QString *why = nullptr);

// Applies a journal's records to text; false (text then undefined) when a
// record is damaged or does not fit the text.
bool replay(QByteArrayView records, QByteArray &text, QString *why = nullptr);

// The fingerprint of a text of size bytes whose pieces read(position,
// length, out) copies: a hash of the size and of 64 blocks of 4 KiB spread
// evenly over the text (the first and the last among them), so it costs
// the same for every size.
using ReadPiece = std::function<void(qsizetype position, qsizetype length, char *out)>;
quint64 fingerprint(qsizetype size, const ReadPiece &read);
quint64 fingerprint(QByteArrayView text);

} // namespace QpRecFile
