// Find, Replace All and Grep over a document's text. Grep does not walk
// the text line by line: it keeps, per term, the position of its next
// occurrence and only looks at lines where occurrences are, so a pass costs
// about one substring search per term over the whole text.
#include "search.h"

#include <cstring>

#include <QChar>

#include <algorithm>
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
