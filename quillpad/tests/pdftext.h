// Reads a printed PDF back the way its reader sees it: every word with its
// box in points (pdftotext -bbox), and each page's words in lines from top
// to bottom, each line from left to right. The order in which pdftotext
// extracts text blocks depends on the fonts installed, so nothing here
// relies on it: only the words' positions count.
#pragma once

#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace QpPdf {

struct Word {
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // points from the top left corner
};

struct Page {
    double width = 0, height = 0;
    QList<QList<Word>> lines; // top to bottom, each left to right

    // Every word of the page in reading order.
    QList<Word> words() const {
        QList<Word> all;
        for (const QList<Word> &line : lines)
            all << line;
        return all;
    }
    QStringList texts() const {
        QStringList all;
        for (const Word &w : words())
            all << w.text;
        return all;
    }
    // The page as text: the words of a line joined by a blank, lines by LF.
    QString text() const {
        QStringList out;
        for (const QList<Word> &line : lines) {
            QStringList texts;
            for (const Word &w : line)
                texts << w.text;
            out << texts.join(QLatin1Char(' '));
        }
        return out.join(QLatin1Char('\n'));
    }
};

// pdftotext -bbox writes the words as XHTML text.
inline QString unescape(QString text) {
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// Sorts the words of one page into lines: a word belongs to the line whose
// band (the top and bottom of its first word) holds the word's middle.
inline QList<QList<Word>> intoLines(QList<Word> words) {
    const auto middle = [](const Word &w) { return (w.yMin + w.yMax) / 2; };
    std::stable_sort(words.begin(), words.end(),
                     [&](const Word &a, const Word &b) { return middle(a) < middle(b); });
    QList<QList<Word>> lines;
    for (const Word &w : words) {
        if (lines.isEmpty() || middle(w) > lines.last().first().yMax)
            lines.append(QList<Word>());
        lines.last() << w;
    }
    for (QList<Word> &line : lines)
        std::stable_sort(line.begin(), line.end(),
                         [](const Word &a, const Word &b) { return a.xMin < b.xMin; });
    return lines;
}

// The pages of the PDF file at path; empty when pdftotext cannot read it.
inline QList<Page> read(const QString &path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression tagRe(QStringLiteral(
        R"re(<page width="([-\d.]+)" height="([-\d.]+)">|)re"
        R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re"));
    QList<Page> pages;
    QList<QList<Word>> words; // of each page, as extracted
    for (auto it = tagRe.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength(1) > 0) {
            Page page;
            page.width = m.captured(1).toDouble();
            page.height = m.captured(2).toDouble();
            pages << page;
            words << QList<Word>();
        } else if (!pages.isEmpty()) {
            words.last() << Word{unescape(m.captured(7)), m.captured(3).toDouble(),
                                 m.captured(4).toDouble(), m.captured(5).toDouble(),
                                 m.captured(6).toDouble()};
        }
    }
    for (qsizetype i = 0; i < pages.size(); ++i)
        pages[i].lines = intoLines(words[i]);
    return pages;
}

// The words of each page of the PDF file at path, in reading order.
inline QList<QStringList> pageTexts(const QString &path) {
    QList<QStringList> out;
    for (const Page &page : read(path))
        out << page.texts();
    return out;
}

} // namespace QpPdf
