// The text-change engine of the Edit menu (case conversion, trimming,
// shifting, hexadecimal dump, Unix line-end conversion, ROT13, inversion)
// and the hard wrap of Permanent Word Wrap, as plain functions over the
// bytes of a document.
//
// Representation: a document's bytes are UTF-8 (utf8 = true) or Latin-1
// (one byte, one character). Lines are separated by CR LF pairs, the form
// in which documents are edited; a lone CR or LF is a character of its line.
// "Character code" means the Unicode code point (the byte value for
// Latin-1). Bytes that are not valid UTF-8 in a UTF-8 document pass through
// unchanged (HEX shows their byte value), so no command can lose a byte it
// does not mean to change.
//
// The functions allocate the result once and walk the input in pieces of
// about a megabyte, calling the progress callback after each piece so that
// the caller can move a gauge and keep its window painted.
#pragma once

#include "progress.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace QpTextCmds {

enum class Command {
    Upper,     // "UPPER": every letter to upper case (Unicode rules)
    Lower,     // "LOWER": every letter to lower case
    Switch,    // "SWITCH": a character equal to its upper case form goes to lower case, others to
               // upper
    Left,      // "LEFT": one leading blank or tab removed
    Right,     // "RIGHT": one blank put in front
    TrimLeft,  // "TRIMLEFT": leading blanks removed
    TrimRight, // "TRIMRIGHT": trailing blanks removed
    TrimBoth,  // "TRIMBOTH": both
    Hex,       // "HEX": each character as upper-case hex code and a blank
    Unix,      // "UNIX": every lone LF becomes CR LF
    Rot13,     // "ROT13": A-M/a-m up 13, N-Z/n-z down 13
    Invert,    // "INVERT": code c becomes 255 - c (codes above 255 unchanged)
};

// Decodes one UTF-8 sequence at p (p < end). Returns its length and sets
// cp, or returns 0 when the bytes there are not a valid, shortest-form
// sequence of a Unicode scalar value.
int decodeUtf8(const unsigned char *p, const unsigned char *end, char32_t &cp);

// The command of an engine name ("UPPER", ...; exact spelling); nullopt for
// a name outside the table.
std::optional<Command> commandFromName(const QString &name);

// Transforms every line of text (whole lines, CR LF separated) as command
// says; the separators stay as they are (UNIX adds the CR of lone LFs).
// Cannot fail.
QByteArray transform(Command command, QByteArrayView text, bool utf8,
                     const QpProgress &progress = {});

// What transform makes of the CR LF between two lines: the same, but for
// HEX, which shows its codes before it.
QByteArray lineBreak(Command command);

// The same, reusing text's buffer where the command keeps every character's
// length (ROT13 always; case conversion and INVERT of Latin-1 text; case
// conversion of UTF-8 text that is all ASCII), which saves a second copy of
// a large text.
QByteArray transform(Command command, QByteArray &&text, bool utf8,
                     const QpProgress &progress = {});

// Hard wrap: every line of text longer than width characters is cut into
// pieces of at most width characters, each ending just after the last blank
// within the limit, or cut at the limit when there is no blank; the pieces
// become lines of their own (CR LF), followed by the rest of the line.
// width must be at least 1 (smaller values act as 1).
QByteArray hardWrap(QByteArrayView text, bool utf8, int width, const QpProgress &progress = {});

} // namespace QpTextCmds
