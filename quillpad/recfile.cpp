/*
 * Builds and parses the bytes of recovery files; each result depends only on the arguments.
 * encodeHeader and encodeRecord produce the two pieces a journal is made of, and decode takes a
 * whole file apart again, checking the header field by field but copying the body out unexamined.
 * A journal's records are therefore checked only when forEachRecord walks them, and replay is that
 * walk with a callback that edits the text in place. Both fingerprint functions use the same
 * sampling, so a text read piece by piece and the same text in one buffer give the same hash.
 */
#include "recfile.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <limits>

namespace QpRecFile {

namespace {

// Must stay as long as kMagicV1 (13 bytes): decode skips kMagic.size() bytes for either layout.
const QByteArray kMagic = "QPRECOVERY 2\n";
// Files of the earlier layout (always the whole text, no kind) are still read.
const QByteArray kMagicV1 = "QPRECOVERY 1\n";

bool fail(QString *why, const QString &reason) {
    if (why)
        *why = reason;
    return false;
}

QByteArray stampField(const QpSaveFile::FileStamp &s) {
    return QByteArray::number(s.exists ? 1 : 0) + ' ' + QByteArray::number(s.device) + ' ' +
           QByteArray::number(s.inode) + ' ' + QByteArray::number(s.size) + ' ' +
           QByteArray::number(s.mtimeNs);
}

// Takes exactly the five fields stampField writes, in its order. A doubled blank gives an empty
// sixth part and is refused. On failure s may already be partly filled.
bool parseStamp(const QByteArray &field, QpSaveFile::FileStamp &s) {
    const QList<QByteArray> parts = field.split(' ');
    if (parts.size() != 5 || (parts[0] != "0" && parts[0] != "1"))
        return false;
    bool ok[4] = {};
    s.exists = parts[0] == "1";
    s.device = parts[1].toULongLong(&ok[0]);
    s.inode = parts[2].toULongLong(&ok[1]);
    s.size = parts[3].toLongLong(&ok[2]);
    s.mtimeNs = parts[4].toLongLong(&ok[3]);
    return ok[0] && ok[1] && ok[2] && ok[3];
}

bool parseFlag(const QByteArray &value, bool &flag) {
    if (value != "0" && value != "1")
        return false;
    flag = value == "1";
    return true;
}

// A decimal number of at most 18 digits (no sign, no blanks) at the start of
// text, up to the byte end; advances past it.
bool parseCount(QByteArrayView text, qsizetype &at, char end, qsizetype &value) {
    // Eighteen digits stay below 2^63, so the sum cannot overflow a 64-bit qsizetype. A 19th digit
    // is left unread, does not match end and fails the parse.
    value = 0;
    const qsizetype start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 18)
        value = value * 10 + (text[at++] - '0');
    if (at == start || at >= text.size() || text[at] != end)
        return false;
    ++at;
    return true;
}

// FNV-1a, 64 bits: fixed for good, since fingerprints outlive the program
// that wrote them.
struct Fnv {
    quint64 hash = 0xcbf29ce484222325ULL;
    void add(const char *data, qsizetype size) {
        for (qsizetype i = 0; i < size; ++i) {
            // Without the cast, bytes from 0x80 up would be sign-extended where char is signed,
            // and the hash would differ between platforms.
            hash ^= static_cast<unsigned char>(data[i]);
            hash *= 0x100000001b3ULL;
        }
    }
};

} // namespace

QByteArray encodeHeader(const Document &document) {
    QByteArray out = kMagic;
    // Percent-encoding turns a line feed in the path into %0A, so no path can end its line early
    // or fake the empty line that closes the header.
    out += "path=" + document.path.toPercentEncoding() + '\n';
    out += "slot=" + QByteArray::number(document.slot) + '\n';
    out += QByteArray("utf8=") + (document.utf8 ? '1' : '0') + '\n';
    out += QByteArray("unix=") + (document.unixFlag ? '1' : '0') + '\n';
    out += "stamp=" + stampField(document.stamp) + '\n';
    out += document.journal ? "kind=journal\n" : "kind=text\n";
    // Padded to 16 digits because decode refuses any other length: 0xabc is written as
    // 0000000000000abc.
    if (document.journal)
        out +=
            "fingerprint=" + QByteArray::number(document.fingerprint, 16).rightJustified(16, '0') +
            '\n';
    out += '\n';
    return out;
}

QByteArray encode(const Document &document) { return encodeHeader(document) + document.body; }

QByteArray encodeRecord(qsizetype position, qsizetype removed, QByteArrayView inserted) {
    // Replacing 2 bytes at 5 by "abc" gives "5 2 3\nabc\n". The length comes first, so the
    // inserted bytes may themselves hold line feeds.
    QByteArray out = QByteArray::number(position) + ' ' + QByteArray::number(removed) + ' ' +
                     QByteArray::number(inserted.size()) + '\n';
    out.append(inserted);
    out += '\n';
    return out;
}

bool decode(QByteArrayView bytes, Document &document, QString *why) {
    document = Document();
    const bool v1 = bytes.startsWith(kMagicV1);
    if (!v1 && !bytes.startsWith(kMagic))
        return fail(why, QStringLiteral("it is not a recovery file"));
    // The search starts at the magic's own line feed, so a header with no fields at all is still
    // found; it then fails for lacking fields, not for being cut short.
    const qsizetype end = bytes.indexOf("\n\n", kMagic.size() - 1);
    if (end < 0)
        return fail(why, QStringLiteral("its header is cut short"));
    enum Field { Path = 1, Slot = 2, Utf8 = 4, Unix = 8, Stamp = 16, Kind = 32, Print = 64 };
    int seen = 0;
    // Keeps the last field's line feed, so split yields an empty last piece, which the test for
    // '=' skips.
    const QByteArray header = bytes.sliced(kMagic.size(), end - kMagic.size() + 1).toByteArray();
    for (const QByteArray &line : header.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.first(eq);
        const QByteArray value = line.sliced(eq + 1);
        bool ok = true;
        int field = 0;
        if (key == "path") {
            field = Path;
            document.path = QByteArray::fromPercentEncoding(value);
        } else if (key == "slot") {
            field = Slot;
            document.slot = value.toInt(&ok);
        } else if (key == "utf8") {
            field = Utf8;
            ok = parseFlag(value, document.utf8);
        } else if (key == "unix") {
            field = Unix;
            ok = parseFlag(value, document.unixFlag);
        } else if (key == "stamp") {
            field = Stamp;
            ok = parseStamp(value, document.stamp);
        } else if (key == "kind" && !v1) {
            field = Kind;
            ok = value == "text" || value == "journal";
            document.journal = value == "journal";
        } else if (key == "fingerprint" && !v1) {
            field = Print;
            document.fingerprint = value.toULongLong(&ok, 16);
            ok = ok && value.size() == 16;
        } else {
            continue; // a field of a later version
        }
        // A field given twice is refused as damaged, since its bit is already in seen.
        if (!ok || (seen & field))
            return fail(why,
                        QStringLiteral("its %1 field is damaged").arg(QString::fromLatin1(key)));
        seen |= field;
    }
    // Depends on document.journal, so it can be worked out only after all lines are read: a
    // fingerprint is required of a journal but not of a whole text.
    const int needed =
        Path | Slot | Utf8 | Unix | Stamp | (v1 ? 0 : Kind) | (document.journal ? Print : 0);
    if ((seen & needed) != needed)
        return fail(why, QStringLiteral("its header lacks a field"));
    if (!document.journal)
        document.fingerprint = 0; // only a journal's base text has one
    document.body = bytes.sliced(end + 2).toByteArray();
    return true;
}

bool forEachRecord(QByteArrayView records, const ApplyRecord &apply, QString *why) {
    qsizetype at = 0;
    for (int number = 1; at < records.size(); ++number) {
        qsizetype position = 0, removed = 0, length = 0;
        // The length must be less than what is left, which keeps a byte for the closing line feed
        // and the index in range. In "5 0 3\nabc\n" at is 6 after the counts, 4 bytes are left,
        // and 3 fits.
        if (!parseCount(records, at, ' ', position) || !parseCount(records, at, ' ', removed) ||
            !parseCount(records, at, '\n', length) || length >= records.size() - at ||
            records[at + length] != '\n')
            return fail(why, QStringLiteral("change %1 of its journal is damaged").arg(number));
        if (!apply(position, removed, records.sliced(at, length)))
            return false;
        at += length + 1;
    }
    return true;
}

bool replay(QByteArrayView records, QByteArray &text, QString *why) {
    int number = 0;
    return forEachRecord(
        records,
        [&](qsizetype position, qsizetype removed, QByteArrayView inserted) {
            ++number;
            // The position is tested first so that the subtraction cannot go negative, and
            // subtracting avoids a sum that could overflow. With 10 bytes of text, removing 3 at 8
            // is refused, as only 2 remain. The last test keeps the result within int.
            if (position > text.size() || removed > text.size() - position ||
                inserted.size() > std::numeric_limits<int>::max() - (text.size() - removed))
                return fail(
                    why,
                    QStringLiteral("change %1 of its journal does not fit the text").arg(number));
            text.replace(position, removed, inserted);
            return true;
        },
        why);
}

quint64 fingerprint(qsizetype size, const ReadPiece &read) {
    constexpr qsizetype Blocks = 64;
    constexpr qsizetype BlockSize = 4096;
    Fnv fnv;
    // Widened to a fixed 64 bits so that eight bytes are hashed whatever the width of qsizetype.
    const qint64 size64 = size;
    fnv.add(reinterpret_cast<const char *>(&size64), sizeof size64);
    char block[BlockSize];
    // Up to 262144 bytes the whole text is hashed, the last block possibly short; an empty text
    // hashes its size alone and never calls read.
    if (size <= Blocks * BlockSize) {
        for (qsizetype at = 0; at < size; at += BlockSize) {
            const qsizetype length = std::min(BlockSize, size - at);
            read(at, length, block);
            fnv.add(block, length);
        }
        return fnv.hash;
    }
    for (qsizetype i = 0; i < Blocks; ++i) {
        // Multiplying before dividing spreads the rounding and puts the last block exactly at the
        // end. For 1000000 bytes the blocks start at 0, 15808, 31616 and so on up to 995904, which
        // is 4096 before the end.
        const qsizetype at = (size - BlockSize) * i / (Blocks - 1);
        read(at, BlockSize, block);
        fnv.add(block, BlockSize);
    }
    return fnv.hash;
}

quint64 fingerprint(QByteArrayView text) {
    return fingerprint(text.size(), [&](qsizetype position, qsizetype length, char *out) {
        std::memcpy(out, text.data() + position, static_cast<size_t>(length));
    });
}

} // namespace QpRecFile
