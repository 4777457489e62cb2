// Find, Replace All and Grep over plain text, without an edit control.
#include "search.h"

#include <QtTest>

// The find rows also run through findBytes, and the match-case grep rows through grepBytes, so the
// search over text and the search over bytes are held to the same results. A new row is therefore
// checked against both, and its expected value is given once, in characters.
class SearchTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Offsets count UTF-16 units of the text, and -1 stands for no match. The order of the columns
    // has to follow the order in which the row lambda streams its values.
    void find_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("expected");
        auto row = [](const char *name, const char16_t *text, const char16_t *what, int from,
                      bool mc, bool ww, bool fw, int expected) {
            // clang-format off
            QTest::newRow(name) << QString::fromUtf16(text) << QString::fromUtf16(what) << from
                                << mc << ww << fw << expected;
            // clang-format on
        };
        row("case-blind finds abc in xABCx", u"xABCx", u"abc", 0, false, false, true, 1);
        row("match case misses abc in xABCx", u"xABCx", u"abc", 0, true, false, true, -1);
        // The match is at 3 in characters. É is two bytes in UTF-8 and one in Latin-1, so as bytes
        // it covers 3 to 5 in the first and 3 to 4 in the second.
        row("case-blind beyond ascii", u"caf\u00c9 au lait", u"\u00e9", 0, false, false, true, 3);
        // These letters lie above U+00FF, so find() checks this row in UTF-8 and leaves out
        // Latin-1.
        row("case-blind cyrillic", u"\u0428\u0410\u0420", u"\u0448\u0430\u0440", 0, false, false,
            true, 0);
        // The match at 0 begins before from, so although its b stands at 1 it does not count. The
        // next one begins at 3.
        row("forward starts at from", u"ab ab ab", u"ab", 1, true, false, true, 3);
        row("forward match at from", u"ab ab ab", u"ab", 3, true, false, true, 3);
        row("forward none after from", u"ab ab", u"ab", 4, true, false, true, -1);
        // Backwards, from bounds the end of a match and not its start: the ab at 6 ends at 8, past
        // 7, so the one covering 3 to 5 is taken.
        row("backward ends at or before from", u"ab ab ab", u"ab", 7, true, false, false, 3);
        // Here from is the length of the text, the highest place a backward search can start at,
        // and the last ab ends exactly there.
        row("backward match ending at from", u"ab ab ab", u"ab", 8, true, false, false, 6);
        row("backward none before", u"ab ab", u"ab", 1, true, false, false, -1);
        // The cat inside concat starts at 7, but the n before it is a word character, so the
        // search goes on to 11.
        row("whole word skips inner match", u"cat concat cat", u"cat", 1, true, true, true, 11);
        row("whole word underscore joins", u"a_cat cat", u"cat", 0, true, true, true, 6);
        // A backward search also has to go on after a refused candidate: the cat at 7 fails the
        // word check, and the one at 0 stands alone.
        row("whole word backwards", u"cat concat xx", u"cat", 13, true, true, false, 0);
        // An empty search text would fit at any position, so it is defined as not found.
        row("empty search text", u"abc", u"", 0, true, false, true, -1);
        row("longer than text", u"ab", u"abc", 0, true, false, true, -1);
    }
    void find() {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(int, from);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWord);
        QFETCH(bool, forward);
        QFETCH(int, expected);
        // QCOMPARE wants the same type on both sides, hence the cast from the int column.
        QCOMPARE(QpSearch::find(text, what, from, matchCase, wholeWord, forward),
                 qsizetype(expected));
        // The search over a document's bytes finds the same match, in UTF-8
        // and (where the text fits) in Latin-1.
        const bool latin1 =
            std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
        for (const bool utf8 : {true, false}) {
            // Latin-1 cannot hold characters above U+00FF, so converting such a text would change
            // it and the offsets would mean nothing.
            if (!utf8 && !latin1)
                continue;
            const auto bytes = [utf8](QStringView part) {
                return utf8 ? part.toUtf8() : part.toLatin1();
            };
            const QByteArray raw = bytes(text);
            // The byte offset of a character is the encoded size of the text before it. The
            // starting point is converted in this way, and so are the expected start and end
            // below.
            const QpSearch::ByteMatch match = QpSearch::findBytes(
                raw, what, bytes(text.left(from)).size(), matchCase, wholeWord, forward, utf8);
            // With -1, left() would return the whole text, so no byte offsets can be worked out
            // from it. The continue goes on to the next encoding.
            if (expected < 0) {
                QCOMPARE(match.start, qsizetype(-1));
                continue;
            }
            QCOMPARE(match.start, bytes(text.left(expected)).size());
            // The end is taken from the length of the search text, so a row fits here only if its
            // match has as many UTF-16 units as what was searched for. Matches of another length
            // in bytes are left to findBytesOddCases().
            QCOMPARE(match.end, bytes(text.left(expected + what.size())).size());
        }
    }

    // Bytes that are no UTF-8 neither match nor break a search, and the
    // few characters beyond ASCII that fold into ASCII still match.
    void findBytesOddCases() {
        // The literal is split because a b right after \xfe would be read as one more hex digit.
        // The offsets are a 0, stray bytes 1 and 2, b 3, space 4, Kelvin sign 5 to 7, space 8 and
        // K 9.
        const QByteArray text = "a\xff\xfe"
                                "b \xe2\x84\xaa K";
        // The stray bytes are no word characters.
        QCOMPARE(QpSearch::findBytes(text, u"b", 0, true, true, true, true).start, qsizetype(3));
        // A stray byte is read as one U+FFFD, so the search for that character followed by b
        // begins at the second stray byte, at 2.
        QCOMPARE(QpSearch::findBytes(text, u"\ufffdb", 0, true, false, true, true).start,
                 qsizetype(2));
        // U+212A KELVIN SIGN folds to k.
        const QpSearch::ByteMatch kelvin =
            QpSearch::findBytes(text, u"k", 0, false, true, true, true);
        // The spaces at 4 and 8 make the sign a whole word, and it comes before the plain K at 9.
        QCOMPARE(kelvin.start, qsizetype(5));
        // The end is 8 and not 6: it follows the three bytes found in the text, not the one byte
        // of the k searched for. A caller has to select by start and end, not by the length of the
        // search text.
        QCOMPARE(kelvin.end, qsizetype(8));
        // The K at 9 ends at 10, past the starting point, so the backward search falls back to the
        // sign.
        QCOMPARE(QpSearch::findBytes(text, u"k", 9, false, true, false, true).start, qsizetype(5));
        // The o takes one byte and the sign three, so the first match ends at 4. The plain ok
        // after the space comes later.
        QCOMPARE(QpSearch::findBytes("o\xe2\x84\xaa ok", u"OK", 0, false, false, true, true).end,
                 qsizetype(4));
        // Read as Latin-1, no byte can stand for U+0100, so the search has to fail and not match
        // some substitute character.
        QCOMPARE(QpSearch::findBytes(text, u"\u0100", 0, true, false, true, false).start,
                 qsizetype(-1));
    }

    // A replacement is refused if it contains the search text and the last argument is true. With
    // that argument false, the same a by aa passes.
    void refusesReverse() {
        QVERIFY(QpSearch::refusesReverse(u"a", u"aa", true, true));
        QVERIFY(!QpSearch::refusesReverse(u"a", u"aa", true, false));
        QVERIFY(!QpSearch::refusesReverse(u"a", u"b", true, true));
        // Without match case "A" contains "a" too.
        QVERIFY(QpSearch::refusesReverse(u"a", u"xA", false, true));
        QVERIFY(!QpSearch::refusesReverse(u"a", u"xA", true, true));
    }

    void replaceAll_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("with");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("count");
        // clang-format off
        QTest::newRow("a by aa is not searched again") << "banana"
                                                       << "a"
                                                       << "aa" << true << false << "baanaanaa" << 3;
        QTest::newRow("case-blind") << "The the THE"
                                    << "the"
                                    << "x" << false << false << "x x x" << 3;
        QTest::newRow("match case") << "The the THE"
                                    << "the"
                                    << "x" << true << false << "The x THE" << 1;
        // The word other contains the at its second letter, and whole-word matching leaves it
        // alone.
        QTest::newRow("whole words") << "the other the"
                                     << "the"
                                     << "a" << true << true << "a other a" << 2;
        // The search goes on after the end of a match: the matches are at 0 and 2, and the one
        // that would begin at 1 is passed over.
        QTest::newRow("no overlap") << "aaaa"
                                    << "aa"
                                    << "b" << true << false << "bb" << 2;
        QTest::newRow("delete matches") << "a-b-c"
                                        << "-"
                                        << "" << true << false << "abc" << 2;
        QTest::newRow("none") << "abc"
                              << "x"
                              << "y" << true << false << "abc" << 0;
        // The text comes back unchanged with a count of 0. An empty match would not move the
        // search forward.
        QTest::newRow("empty search text") << "abc"
                                           << ""
                                           << "y" << true << false << "abc" << 0;
        // clang-format on
    }
    void replaceAll() {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(QString, with);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWord);
        QFETCH(QString, expected);
        QFETCH(int, count);
        const QpSearch::Replaced result =
            QpSearch::replaceAll(text, what, with, matchCase, wholeWord);
        QCOMPARE(result.text, expected);
        QCOMPARE(result.count, qsizetype(count));
    }

    // Replace All in a part of the text (the caret onwards, or up to it).
    void replaceAllInRegion() {
        const QpSearch::Replaced middle =
            QpSearch::replaceAll(u"a a a", u"a", u"b", true, false, 1, 4);
        // The result holds the region alone, not the whole text. Characters 1 up to but not
        // including 4 are a space, an a and a space, so one a is replaced.
        QCOMPARE(middle.text, QStringLiteral(" b "));
        QCOMPARE(middle.count, qsizetype(1));
        // A match running past the end of the region is not replaced.
        QCOMPARE(QpSearch::replaceAll(u"abab", u"ab", u"x", true, false, 0, 3).text,
                 QStringLiteral("xa"));
        // Whole words look at the characters outside the region.
        QCOMPARE(QpSearch::replaceAll(u"xa a", u"a", u"b", true, true, 1, 4).text,
                 QStringLiteral("a b"));
    }

    void grep_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<bool>("orMode");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QString>("expected");
        // The text ends in CR LF, yet the expected results do not: the lines found are joined by
        // CR LF with none after the last.
        const QString text = QStringLiteral("foo bar\r\nfoo\r\nbar\r\nnone\r\nbar and FOO\r\n");
        const QStringList foobar{QStringLiteral("foo"), QStringLiteral("bar")};
        // clang-format off
        QTest::newRow("and, case-blind")
            << text << foobar << false << false << "foo bar\r\nbar and FOO";
        QTest::newRow("and, match case") << text << foobar << false << true << "foo bar";
        QTest::newRow("or, case-blind")
            << text << foobar << true << false << "foo bar\r\nfoo\r\nbar\r\nbar and FOO";
        // The last line is a hit through bar, although its FOO no longer counts.
        QTest::newRow("or, match case")
            << text << foobar << true << true << "foo bar\r\nfoo\r\nbar\r\nbar and FOO";
        QTest::newRow("one term") << text << QStringList{"none"} << false << true << "none";
        QTest::newRow("term across a line break never matches")
            << text << QStringList{"foo\r\nbar"} << true << true << "";
        QTest::newRow("and needs both in one line")
            << "foo\r\nbar" << foobar << false << true << "";
        QTest::newRow("first and last line")
            << "bar1\r\nx\r\nbar2" << QStringList{"bar"} << true << true << "bar1\r\nbar2";
        // Both terms match in the same line, and bar does so three times. The line must still come
        // out once.
        QTest::newRow("one hit per line even if repeated")
            << "bar bar bar\r\nbar" << QStringList{"bar", "ar"} << true << true
            << "bar bar bar\r\nbar";
        // Lines end at CR LF, so the text up to it is one line and is returned with its LF inside.
        QTest::newRow("lone lf stays inside its line")
            << "a\nfoo\r\nb" << QStringList{"foo"} << true << true << "a\nfoo";
        // An empty term is contained in any line. It is dropped, and with no term left nothing is
        // found, even in or mode.
        QTest::newRow("empty terms ignored") << text << QStringList{""} << true << true << "";
        QTest::newRow("case-blind beyond ascii")
            << QString::fromUtf16(u"\u00c9t\u00e9\r\nhiver")
            << QStringList{QString::fromUtf16(u"\u00e9T\u00c9")} << false << false
            << QString::fromUtf16(u"\u00c9t\u00e9");
        // clang-format on
    }
    void grep() {
        QFETCH(QString, text);
        QFETCH(QStringList, terms);
        QFETCH(bool, orMode);
        QFETCH(bool, matchCase);
        QFETCH(QString, expected);
        QCOMPARE(QpSearch::grep(text, terms, orMode, matchCase), expected);
        // With Match Case the same lines come from the document's bytes.
        if (matchCase) {
            // grepBytes takes no case argument, so the case-blind rows are checked on the text
            // alone.
            QList<QByteArray> utf8Terms;
            for (const QString &term : terms)
                utf8Terms << term.toUtf8();
            QCOMPARE(QpSearch::grepBytes(text.toUtf8(), utf8Terms, orMode), expected.toUtf8());
        }
    }

    // Grep over many lines must agree with a plain line-by-line check.
    void grepAgreesWithLineByLine() {
        QString text;
        QStringList lines;
        for (int i = 0; i < 5000; ++i) {
            QString line = QStringLiteral("line %1").arg(i);
            if (i % 3 == 0)
                line += QStringLiteral(" alpha");
            if (i % 5 == 0)
                line += QStringLiteral(" beta");
            lines << line;
        }
        text = lines.join(QStringLiteral("\r\n"));
        const QStringList terms{QStringLiteral("alpha"), QStringLiteral("beta")};
        // Of the 5000 lines, 1667 have alpha, 1000 have beta and 334 have both, so the and pass
        // expects 334 lines and the or pass 2333.
        for (bool orMode : {false, true}) {
            QStringList expected;
            for (const QString &line : lines) {
                const bool a = line.contains(terms[0]);
                const bool b = line.contains(terms[1]);
                if (orMode ? (a || b) : (a && b))
                    expected << line;
            }
            QCOMPARE(QpSearch::grep(text, terms, orMode, true),
                     expected.join(QStringLiteral("\r\n")));
            // The generated text is plain ASCII, so its Latin-1 bytes have the same line and term
            // positions as the text.
            QCOMPARE(QpSearch::grepBytes(text.toLatin1(), {"alpha", "beta"}, orMode),
                     expected.join(QStringLiteral("\r\n")).toLatin1());
        }
    }
};

QTEST_MAIN(SearchTest)
#include "search_test.moc"
