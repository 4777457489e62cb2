// Find, Replace All and Grep over a document's text. Grep does not walk
// the text line by line: it keeps, per term, the position of its next
// occurrence and only looks at lines where occurrences are, so a pass costs
// about one substring search per term over the whole text.
#include "search.h"

#include "textcmds.h"

#include <cstring>

#include <QChar>

#include <algorithm>
#include <array>
#include <vector>

namespace QpSearch {

namespace {

constexpr qsizetype ProgressStep = qsizetype{1} << 20; // characters between progress calls

Qt::CaseSensitivity sensitivity(bool matchCase) {
    return matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

bool isWholeWord(QStringView text, qsizetype at, qsizetype length) {
    if (at > 0 && isWordChar(text[at - 1]))
        return false;
    const qsizetype end = at + length;
    return end >= text.size() || !isWordChar(text[end]);
}

// Calls progress when position has passed the next step.
class ProgressSteps {
  public:
    ProgressSteps(const QpProgress &progress, qsizetype total)
        : progress_(progress), total_(total) {}
    void at(qsizetype position) {
        if (!progress_ || position < next_)
            return;
        next_ = position + ProgressStep;
        progress_(total_ <= 0 ? 100 : static_cast<int>(std::min(position, total_) * 100 / total_));
    }
    void done() {
        if (progress_)
            progress_(100);
    }

  private:
    const QpProgress &progress_;
    qsizetype total_;
    qsizetype next_ = ProgressStep;
};

const QStringView LineBreak = u"\r\n";

} // namespace

State &state() {
    static State current;
    return current;
}

GrepState &grepState() {
    static GrepState current;
    return current;
}

qsizetype find(QStringView text, QStringView what, qsizetype from, bool matchCase, bool wholeWord,
               bool forward) {
    if (what.isEmpty() || what.size() > text.size())
        return -1;
    const Qt::CaseSensitivity cs = sensitivity(matchCase);
    if (forward) {
        qsizetype at = std::max<qsizetype>(0, from);
        while (at <= text.size() - what.size()) {
            const qsizetype hit = text.indexOf(what, at, cs);
            if (hit < 0)
                return -1;
            if (!wholeWord || isWholeWord(text, hit, what.size()))
                return hit;
            at = hit + 1;
        }
        return -1;
    }
    qsizetype at = std::min(from, text.size()) - what.size();
    while (at >= 0) {
        const qsizetype hit = text.lastIndexOf(what, at, cs);
        if (hit < 0)
            return -1;
        if (!wholeWord || isWholeWord(text, hit, what.size()))
            return hit;
        at = hit - 1;
    }
    return -1;
}

namespace {

constexpr char32_t Replacement = 0xFFFD;

// The character at byte position at and the position after it. Bytes that
// are no UTF-8 are one U+FFFD each, as QString::fromUtf8 reads them.
char32_t decodeAt(QByteArrayView text, qsizetype at, bool utf8, qsizetype *next) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    char32_t code = p[at];
    const int length = utf8 ? QpTextCmds::decodeUtf8(p + at, p + text.size(), code) : 1;
    *next = at + (length > 0 ? length : 1);
    return length > 0 ? code : Replacement;
}

// The start of the character that ends just before byte position at.
qsizetype previousStart(QByteArrayView text, qsizetype at, bool utf8) {
    if (!utf8)
        return at - 1;
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    for (qsizetype back = 1; back <= 4 && at - back >= 0; ++back) {
        if ((p[at - back] & 0xC0u) != 0x80u) {
            qsizetype next = 0;
            decodeAt(text, at - back, true, &next);
            if (next == at)
                return at - back;
            break;
        }
    }
    return at - 1; // a stray continuation byte: a character of its own
}

bool isWordCode(char32_t c) { return c == U'_' || QChar::isLetterOrNumber(c); }

char32_t folded(char32_t c, bool matchCase) { return matchCase ? c : QChar::toCaseFolded(c); }

// The code points of what, folded when the search ignores case.
std::vector<char32_t> needleCodes(QStringView what, bool matchCase) {
    std::vector<char32_t> codes;
    for (const char32_t c : what.toUcs4())
        codes.push_back(folded(c, matchCase));
    return codes;
}

} // namespace

bool wordCharBefore(QByteArrayView text, qsizetype at, bool utf8) {
    if (at <= 0 || at > text.size())
        return false;
    qsizetype next = 0;
    return isWordCode(decodeAt(text, previousStart(text, at, utf8), utf8, &next));
}

ByteSearch::ByteSearch(QStringView what, bool matchCase, bool wholeWord, bool utf8)
    : needle_(needleCodes(what, matchCase)), matchCase_(matchCase), wholeWord_(wholeWord),
      utf8_(utf8) {
    if (needle_.empty()) {
        impossible_ = true;
        return;
    }
    // Where a match can begin: bytes whose character can be the needle's
    // first. With Match Case the needle's own first byte; else every byte
    // whose character folds to it, and, for UTF-8, every lead byte when a
    // character beyond ASCII may fold to it.
    const char32_t first = needle_.front();
    if (matchCase) {
        if (!utf8 &&
            std::any_of(needle_.begin(), needle_.end(), [](char32_t c) { return c > 0xFF; })) {
            impossible_ = true;
            return;
        }
        const QString whole = QString::fromUcs4(needle_.data(), qsizetype(needle_.size()));
        bytes_ = utf8 ? whole.toUtf8() : whole.toLatin1();
        starts_[static_cast<unsigned char>(bytes_[0])] = true;
        if (utf8 && std::find(needle_.begin(), needle_.end(), Replacement) != needle_.end()) {
            // U+FFFD also stands for bytes that are no UTF-8: no byte search.
            bytes_.clear();
            starts_.fill(true);
        }
        return;
    }
    for (int b = 0; b < 256; ++b)
        starts_[static_cast<size_t>(b)] =
            (utf8 && b >= 0x80) ? true : folded(char32_t(b), false) == first;
    if (std::all_of(needle_.begin(), needle_.end(), [](char32_t c) { return c < 0x80; })) {
        std::array<bool, 128> foldedInto{};
        for (char32_t c = 0x80; c < (utf8 ? 0x10000u : 0x100u); ++c)
            if (const char32_t f = QChar::toCaseFolded(c); f < 0x80)
                foldedInto[f] = true;
        for (const char32_t c : needle_) {
            asciiFolded_ += static_cast<char>(c);
            foldsIn_ = foldsIn_ || foldedInto[c];
        }
        firstFoldsIn_ = foldedInto[first];
    }
    if (utf8 && first < 0x80) {
        // Only the few characters beyond ASCII that fold into it (the Kelvin
        // sign into k) make the lead bytes candidates.
        bool foldsIn = false;
        for (char32_t c = 0x80; c < 0x10000 && !foldsIn; ++c)
            foldsIn = QChar::toCaseFolded(c) == first;
        for (int b = 0x80; b < 256; ++b)
            starts_[static_cast<size_t>(b)] = foldsIn;
    }
}

// The end of a match starting at at, or -1.
qsizetype ByteSearch::matchEnd(QByteArrayView text, qsizetype at, qsizetype from,
                               int wordBeforeFrom) const {
    const qsizetype size = text.size();
    qsizetype pos = at;
    bool bytewise = !asciiFolded_.isEmpty();
    if (bytewise) {
        for (const char c : asciiFolded_) {
            if (pos >= size)
                return -1;
            const auto b = static_cast<unsigned char>(text[pos]);
            if (b >= 0x80 && foldsIn_) {
                bytewise = false; // perhaps a character that folds into the needle's
                pos = at;
                break;
            }
            const auto lower = static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
            if (b >= 0x80 || lower != c)
                return -1;
            ++pos;
        }
    }
    if (!bytewise) {
        for (const char32_t code : needle_) {
            if (pos >= size)
                return -1;
            qsizetype next = 0;
            if (folded(decodeAt(text, pos, utf8_, &next), matchCase_) != code)
                return -1;
            pos = next;
        }
    }
    if (wholeWord_) {
        const bool before = (at == from && wordBeforeFrom >= 0) ? wordBeforeFrom != 0
                                                                : wordCharBefore(text, at, utf8_);
        qsizetype next = 0;
        if (before || (pos < size && isWordCode(decodeAt(text, pos, utf8_, &next))))
            return -1;
    }
    return pos;
}

ByteMatch ByteSearch::find(QByteArrayView text, qsizetype from, bool forward,
                           int wordBeforeFrom) const {
    const ByteMatch none;
    if (impossible_)
        return none;
    const qsizetype size = text.size();
    from = std::clamp<qsizetype>(from, 0, size);
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    if (forward && !bytes_.isEmpty()) {
        // The needle's bytes, found by the C library's memmem.
        for (qsizetype at = from; at + bytes_.size() <= size;) {
            const void *hit = memmem(text.data() + at, static_cast<size_t>(size - at),
                                     bytes_.constData(), static_cast<size_t>(bytes_.size()));
            if (!hit)
                return none;
            at = static_cast<const char *>(hit) - text.data();
            if (const qsizetype end = matchEnd(text, at, from, wordBeforeFrom); end >= 0)
                return {at, end};
            ++at;
        }
        return none;
    }
    if (forward && !asciiFolded_.isEmpty() && !firstFoldsIn_) {
        // The next of the first character's two cases, each found by the C
        // library's memchr.
        const char lower = asciiFolded_[0];
        const char upper = static_cast<char>(QChar::toUpper(char32_t(lower)));
        const auto next = [&](char c, qsizetype at) -> qsizetype {
            const void *hit =
                at < size ? std::memchr(text.data() + at, c, size_t(size - at)) : nullptr;
            return hit ? static_cast<const char *>(hit) - text.data() : size;
        };
        qsizetype nextLower = next(lower, from);
        qsizetype nextUpper = upper == lower ? size : next(upper, from);
        while (std::min(nextLower, nextUpper) < size) {
            const qsizetype at = std::min(nextLower, nextUpper);
            if (const qsizetype end = matchEnd(text, at, from, wordBeforeFrom); end >= 0)
                return {at, end};
            if (at == nextLower)
                nextLower = next(lower, at + 1);
            else
                nextUpper = next(upper, at + 1);
        }
        return none;
    }
    if (forward) {
        for (qsizetype at = from; at < size; ++at) {
            if (!starts_[p[at]])
                continue;
            if (const qsizetype end = matchEnd(text, at, from, wordBeforeFrom); end >= 0)
                return {at, end};
        }
        return none;
    }
    for (qsizetype at = from - 1; at >= 0; --at) {
        if (!starts_[p[at]])
            continue;
        if (const qsizetype end = matchEnd(text, at, from, wordBeforeFrom); end >= 0 && end <= from)
            return {at, end};
    }
    return none;
}

ByteMatch findBytes(QByteArrayView text, QStringView what, qsizetype from, bool matchCase,
                    bool wholeWord, bool forward, bool utf8, int wordBeforeFrom) {
    return ByteSearch(what, matchCase, wholeWord, utf8).find(text, from, forward, wordBeforeFrom);
}

bool refusesReverse(QStringView what, QStringView with, bool matchCase, bool backwards) {
    return backwards && !what.isEmpty() && with.contains(what, sensitivity(matchCase));
}

Replaced replaceAll(QStringView text, QStringView what, QStringView with, bool matchCase,
                    bool wholeWord, qsizetype from, qsizetype to, const QpProgress &progress) {
    Replaced result;
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = to < 0 ? text.size() : std::clamp(to, from, text.size());
    if (what.isEmpty()) {
        result.text = text.sliced(from, to - from).toString();
        return result;
    }
    ProgressSteps steps(progress, to - from);
    result.text.reserve((to - from) + std::max<qsizetype>(0, with.size() - what.size()) * 16);
    qsizetype copied = from;
    for (qsizetype hit = find(text, what, from, matchCase, wholeWord, true);
         hit >= 0 && hit + what.size() <= to;
         hit = find(text, what, hit + what.size(), matchCase, wholeWord, true)) {
        result.text.append(text.sliced(copied, hit - copied));
        result.text.append(with);
        copied = hit + what.size();
        ++result.count;
        steps.at(hit - from);
    }
    result.text.append(text.sliced(copied, to - copied));
    steps.done();
    return result;
}

namespace {

// The lines of text holding every needle (orMode false) or at least one,
// joined by lineBreak. Works alike on UTF-16 text and on a document's raw
// bytes: find(needle, pos) is the next occurrence of needle at or after
// pos, or -1.
template <typename View, typename Out, typename Find>
Out grepLines(View text, const std::vector<View> &needles, bool orMode, View lineBreak, Find find,
              const QpProgress &progress) {
    constexpr qsizetype None = -1;
    Out out;
    if (needles.empty())
        return out;
    const qsizetype size = text.size();
    // next[i]: an occurrence of needle i at or after the position last asked
    // for, None when there is no further one.
    std::vector<qsizetype> next(needles.size(), 0);
    auto occurrenceFrom = [&](size_t i, qsizetype pos) {
        if (next[i] != None && next[i] < pos)
            next[i] = find(needles[i], pos);
        return next[i];
    };
    for (size_t i = 0; i < needles.size(); ++i)
        next[i] = find(needles[i], 0);

    ProgressSteps steps(progress, size);
    qsizetype pos = 0; // start of the first line not yet decided
    bool first = true;
    while (pos <= size) {
        // The earliest line that can match: the line of the nearest
        // occurrence (Or), or of the farthest of the terms' next ones (And).
        qsizetype target = orMode ? size + 1 : pos;
        for (size_t i = 0; i < needles.size(); ++i) {
            const qsizetype hit = occurrenceFrom(i, pos);
            if (hit == None) {
                if (!orMode)
                    target = None;
                continue;
            }
            target =
                orMode ? std::min(target, hit) : (target == None ? None : std::max(target, hit));
        }
        if (target == None || target > size)
            break;
        const qsizetype breakBefore = target == 0 ? -1 : text.lastIndexOf(lineBreak, target - 1);
        const qsizetype lineStart = std::max(pos, breakBefore < 0 ? 0 : breakBefore + 2);
        qsizetype lineEnd = text.indexOf(lineBreak, lineStart);
        if (lineEnd < 0)
            lineEnd = size;

        bool matches = !orMode;
        for (size_t i = 0; i < needles.size(); ++i) {
            const qsizetype hit = occurrenceFrom(i, lineStart);
            const bool inLine = hit != None && hit + needles[i].size() <= lineEnd;
            if (orMode && inLine) {
                matches = true;
                break;
            }
            if (!orMode && !inLine) {
                matches = false;
                break;
            }
        }
        if (matches) {
            if (!first)
                out.append(lineBreak);
            out.append(text.sliced(lineStart, lineEnd - lineStart));
            first = false;
        }
        pos = lineEnd + 2;
        steps.at(pos);
    }
    steps.done();
    return out;
}

} // namespace

QString grep(QStringView text, const QStringList &terms, bool orMode, bool matchCase,
             const QpProgress &progress) {
    std::vector<QStringView> needles;
    for (const QString &term : terms)
        if (!term.isEmpty())
            needles.emplace_back(term);
    const Qt::CaseSensitivity cs = sensitivity(matchCase);
    return grepLines<QStringView, QString>(
        text, needles, orMode, LineBreak,
        [&](QStringView needle, qsizetype pos) { return text.indexOf(needle, pos, cs); }, progress);
}

QByteArray grepBytes(QByteArrayView text, const QList<QByteArray> &terms, bool orMode,
                     const QpProgress &progress) {
    std::vector<QByteArrayView> needles;
    for (const QByteArray &term : terms)
        if (!term.isEmpty())
            needles.emplace_back(term);
    return grepLines<QByteArrayView, QByteArray>(
        text, needles, orMode, QByteArrayView("\r\n"),
        [&](QByteArrayView needle, qsizetype pos) -> qsizetype {
            // The C library's memmem is several times faster than
            // QByteArrayView::indexOf for short terms in a large text.
            if (pos > text.size())
                return -1;
            const void *hit = memmem(text.data() + pos, static_cast<size_t>(text.size() - pos),
                                     needle.data(), static_cast<size_t>(needle.size()));
            return hit ? static_cast<const char *>(hit) - text.data() : -1;
        },
        progress);
}

} // namespace QpSearch
