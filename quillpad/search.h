// Searching: the search state kept for the whole program (it outlives the
// Find/Replace dialog and drives Find Next), the Grep choices kept for the
// next Grep, and the pure operations behind Find, Replace All and Grep over
// a document's text.
//
// Positions are indexes into the text as given (UTF-16 code units of a
// QStringView); the caller maps them to and from the edit control. Without
// match case, comparison follows the Unicode case folding of the
// characters, so an E with acute accent matches its lower-case form. A
// whole word is a match with neither a letter, a digit nor an underscore
// directly before or after it. Lines, for Grep, are separated by CR LF.
#pragma once

#include "progress.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <functional>
#include <vector>

namespace QpSearch {

// The program-wide search state (Find, Replace, Find Next).
struct State {
    QString findText;    // last search text; empty before the first search
    QString replaceText; // last replacement text
    bool matchCase = false;
    bool wholeWord = false;
    bool backwards = false; // direction: false forwards, true backwards
};
State &state();

// Choices of the Grep dialog, kept for the next Grep.
struct GrepState {
    bool orMode = false; // false: a line must hold every term (And); true: any term (Or)
    bool matchCase = false;
};
GrepState &grepState();

// Forwards: the first match that starts at or after from. Backwards: the
// last match that ends at or before from. Returns its index, or -1 when
// there is none (also for an empty what).
qsizetype find(QStringView text, QStringView what, qsizetype from, bool matchCase, bool wholeWord,
               bool forward);

// The same over a document's bytes (UTF-8 when utf8, else Latin-1), with
// byte positions, so a search needs no decoded copy of the text: the first
// match that starts at or after from (forwards), or the last that ends at
// or before from (backwards). Characters compare as find() compares them
// (bytes that are no UTF-8 count as U+FFFD). wordBeforeFrom, when set,
// says whether the character before from is a word character, for a text
// whose bytes before from are not what the judgement is about (a Replace
// All that has already replaced them). end is -1 when there is no match.
struct ByteMatch {
    qsizetype start = -1;
    qsizetype end = -1;
};
ByteMatch findBytes(QByteArrayView text, QStringView what, qsizetype from, bool matchCase,
                    bool wholeWord, bool forward, bool utf8, int wordBeforeFrom = -1);
// The same for many searches of one text to find (Replace All): what the
// search needs of it is worked out once.
class ByteSearch {
  public:
    ByteSearch(QStringView what, bool matchCase, bool wholeWord, bool utf8);
    ByteMatch find(QByteArrayView text, qsizetype from, bool forward,
                   int wordBeforeFrom = -1) const;

  private:
    qsizetype matchEnd(QByteArrayView text, qsizetype at, qsizetype from, int wordBeforeFrom) const;

    std::vector<char32_t> needle_;   // code points, folded without Match Case
    QByteArray bytes_;               // with Match Case: the needle's bytes for memmem (empty: none)
    std::array<bool, 256> starts_{}; // bytes a match can begin with
    bool matchCase_;
    bool wholeWord_;
    bool utf8_;
    bool impossible_ = false; // the document's encoding cannot hold the needle
    // Without Match Case, for a needle of ASCII characters: its bytes
    // folded, compared byte by byte; foldsIn_ when a character beyond ASCII
    // folds into one of them (the Kelvin sign into k), which a candidate
    // with such bytes is then compared for.
    QByteArray asciiFolded_;
    bool foldsIn_ = false;
    bool firstFoldsIn_ = false;
};
// Whether the character that ends just before byte position at (ends at
// the text's start: false) or starts at it (at the end: false) is a word
// character.
bool wordCharBefore(QByteArrayView text, qsizetype at, bool utf8);

// True when Replace All must refuse: replacing backwards with a text that
// itself contains the search text (compared as matchCase says).
bool refusesReverse(QStringView what, QStringView with, bool matchCase, bool backwards);

struct Replaced {
    QString text; // text[from, to) with every match replaced
    qsizetype count = 0;
};
// Replaces every match of what that lies within text[from, to) (to < 0:
// the end), scanning forwards; matches do not overlap and replacement text
// is never searched again. Whole words are judged against the characters
// around the match in all of text. An empty what replaces nothing.
Replaced replaceAll(QStringView text, QStringView what, QStringView with, bool matchCase,
                    bool wholeWord, qsizetype from = 0, qsizetype to = -1,
                    const QpProgress &progress = {});

// The lines of text that hold every term (orMode false) or at least one
// (orMode true), in order, joined by CR LF. Empty terms are ignored; with
// no term left the result is empty.
QString grep(QStringView text, const QStringList &terms, bool orMode, bool matchCase,
             const QpProgress &progress = {});
// The same with Match Case, straight over a document's bytes (UTF-8 or
// Latin-1, the terms in the same encoding), which spares decoding the whole
// document; the result is in the document's encoding.
QByteArray grepBytes(QByteArrayView text, const QList<QByteArray> &terms, bool orMode,
                     const QpProgress &progress = {});

} // namespace QpSearch
