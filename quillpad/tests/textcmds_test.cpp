// The text-change engine and the hard wrap as functions over document
// bytes: one table of cases per function, expectations written out by hand.
#include "textcmds.h"

#include <QtTest>

using QpTextCmds::Command;

// Runs the text commands and the hard wrap on byte strings and compares the results byte for byte.
// A data slot fills a table, and the slot of the same name without _data runs once per row and
// fetches the columns by name. Round trips, moved-in buffers and texts of over a million bytes are
// checked by code instead of rows. Command has to be a known metatype before it can be a column.
Q_DECLARE_METATYPE(QpTextCmds::Command)

namespace {

// Stops at the first zero byte, so rows with a NUL inside build their QByteArray with an explicit
// length.
QByteArray latin1(const char *s) { return QByteArray(s); }
QByteArray utf8(const char16_t *s) { return QString::fromUtf16(s).toUtf8(); }

} // namespace

class TextCmdsTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void names() {
        const char *const names[] = {"UPPER",     "LOWER",    "SWITCH", "LEFT", "RIGHT", "TRIMLEFT",
                                     "TRIMRIGHT", "TRIMBOTH", "HEX",    "UNIX", "ROT13", "INVERT"};
        for (const char *name : names)
            QVERIFY2(QpTextCmds::commandFromName(QString::fromLatin1(name)).has_value(), name);
        QVERIFY(!QpTextCmds::commandFromName(QStringLiteral("upper")).has_value());
        QVERIFY(!QpTextCmds::commandFromName(QStringLiteral("CENTER")).has_value());
        QVERIFY(!QpTextCmds::commandFromName(QString()).has_value());
    }

    void transform_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<bool>("isUtf8");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        auto row = [](const char *name, Command c, bool u, const QByteArray &in,
                      const QByteArray &out) { QTest::newRow(name) << c << u << in << out; };

        row("upper ascii", Command::Upper, true, "Hello, World 42", "HELLO, WORLD 42");
        row("upper keeps line ends", Command::Upper, true, "ab\r\ncd", "AB\r\nCD");
        // The sharp s becomes two letters, so upper case cannot be worked out as one character for
        // one.
        row("upper utf8 accents", Command::Upper, true, utf8(u"stra\u00dfe \u00e9t\u00e9 \u0448"),
            utf8(u"STRASSE \u00c9T\u00c9 \u0428"));
        row("upper latin1 accents", Command::Upper, false, latin1("\xe9t\xe9"),
            latin1("\xc9T\xc9"));
        // The capital of 0xFF is U+0178, which has no Latin-1 byte, so the byte is kept.
        row("upper latin1 y-diaeresis stays", Command::Upper, false, latin1("\xff"),
            latin1("\xff"));
        // 0xFF never occurs in UTF-8 and 0xC3 needs a continuation byte, which z is not. Both
        // bytes pass through while the letters around them change.
        row("upper invalid utf8 bytes stay", Command::Upper, true, latin1("a\xff\xc3z"),
            latin1("A\xff\xc3Z"));
        row("lower", Command::Lower, true, utf8(u"ABC \u00c9\u0428"), utf8(u"abc \u00e9\u0448"));
        row("lower latin1", Command::Lower, false, latin1("AB\xc9"), latin1("ab\xe9"));
        row("switch aB1", Command::Switch, true, "aB1", "Ab1");
        row("switch utf8", Command::Switch, true, utf8(u"\u00e9\u00c9x"), utf8(u"\u00c9\u00e9X"));
        row("switch latin1", Command::Switch, false, latin1("\xe9\xc9"), latin1("\xc9\xe9"));

        row("left two blanks", Command::Left, true, "  x", " x");
        row("left tab", Command::Left, true, "\tx", "x");
        row("left letter", Command::Left, true, "x ", "x ");
        row("left every line", Command::Left, true, " a\r\n\tb\r\nc\r\n", "a\r\nb\r\nc\r\n");
        row("right every line, empty ones too", Command::Right, true, "a\r\n\r\nb",
            " a\r\n \r\n b");
        // The empty rest after the last CR LF counts as a line and gets its blank too.
        row("right after a final separator", Command::Right, true, "a\r\n", " a\r\n ");
        row("lone lf is part of its line", Command::Right, true, "a\nb", " a\nb");
        row("trimleft", Command::TrimLeft, true, "   a b  \r\n\t c", "a b  \r\n\t c");
        row("trimright", Command::TrimRight, true, "  a b   \r\nc \t", "  a b\r\nc \t");
        row("trimboth", Command::TrimBoth, true, "  a b   \r\n   ", "a b\r\n");

        row("hex AB", Command::Hex, true, "AB", "41 42 ");
        row("hex tab and blank", Command::Hex, true, "\t ", "9 20 ");
        // A pair is dumped as D A and then written once more as a real line end, which replaces
        // the blank that normally follows a code.
        row("hex keeps lines", Command::Hex, true, "A\r\n\r\nB", "41 D A\r\nD A\r\n42 ");
        // The pair is taken first; the LF and CR left over are in the wrong order for a pair, so
        // they become plain codes.
        row("hex lone cr and lf", Command::Hex, true, "\r\n\n\r", "D A\r\nA D ");
        row("hex utf8 code points", Command::Hex, true, utf8(u"\u00e9\u20ac"), "E9 20AC ");
        row("hex utf8 invalid byte", Command::Hex, true, latin1("\xff"), "FF ");
        row("hex latin1 bytes", Command::Hex, false, latin1("\xe9\x01"), "E9 1 ");

        row("unix lone lf", Command::Unix, true, "a\nb\r\nc\n\n", "a\r\nb\r\nc\r\n\r\n");
        row("unix leading lf", Command::Unix, true, "\nx", "\r\nx");

        row("rot13 Hello", Command::Rot13, true, "Hello", "Uryyb");
        // Tests the range edges: @ and [ stand next to A and Z, the backquote and { next to a and
        // z, and none of them may move.
        row("rot13 alphabet", Command::Rot13, true, "AMNZamnz09[`{@", "NZAMnzam09[`{@");
        row("rot13 leaves accents", Command::Rot13, true, utf8(u"\u00e9a"), utf8(u"\u00e9n"));

        // Invert maps a code c to 255 - c, here 255 - 65 = 190 = 0xBE.
        row("invert 65 to 190 latin1", Command::Invert, false, latin1("A"), latin1("\xbe"));
        row("invert 65 to 190 utf8", Command::Invert, true, "A", utf8(u"\u00be"));
        // The length 4 keeps the leading zero byte, at which a plain C string would end. 0 and 255
        // swap while the pair stays.
        row("invert keeps cr lf", Command::Invert, false, QByteArray("\x00\r\n\xff", 4),
            QByteArray("\xff\r\n\x00", 4));
        row("invert lone lf", Command::Invert, false, "\n", latin1("\xf5"));
        row("invert above 255 stays", Command::Invert, true, utf8(u"\u20ac\u00ff"),
            utf8(u"\u20ac") + QByteArray(1, '\0'));
    }

    void transform() {
        QFETCH(Command, command);
        QFETCH(bool, isUtf8);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(QpTextCmds::transform(command, input, isUtf8), expected);
    }

    // Running ROT13 or INVERT twice gives the text back, for every code.
    void selfInverse_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<bool>("isUtf8");
        // clang-format off
        QTest::newRow("rot13 latin1") << Command::Rot13 << false;
        QTest::newRow("rot13 utf8") << Command::Rot13 << true;
        QTest::newRow("invert latin1") << Command::Invert << false;
        QTest::newRow("invert utf8") << Command::Invert << true;
        // clang-format on
    }
    void selfInverse() {
        QFETCH(Command, command);
        QFETCH(bool, isUtf8);
        QString all;
        for (char16_t c = 0; c < 256; ++c)
            if (c != 0xF2 && c != 0xF5) // these two invert into a CR LF pair
                all.append(QChar(c));
        all += QStringLiteral("\r\nline two \u20ac");
        // Latin-1 cannot hold the euro sign, so the last two characters, a blank and the sign, are
        // cut off before converting.
        const QByteArray text = isUtf8 ? all.toUtf8() : all.left(all.size() - 2).toLatin1();
        const QByteArray once = QpTextCmds::transform(command, text, isUtf8);
        // A command that did nothing would also pass the round trip, so the first run must change
        // the text.
        QVERIFY(once != text);
        QCOMPARE(QpTextCmds::transform(command, once, isUtf8), text);
    }

    // The form that reuses its input's buffer gives the same results.
    void reusedBufferGivesSameResult() {
        QString mixed;
        for (char16_t c = 1; c < 256; ++c)
            mixed.append(QChar(c));
        mixed += QStringLiteral("\r\nabc\r\n");
        // Every text runs under both flags below, so Latin-1 bytes are also read as UTF-8, where
        // many are invalid.
        const QList<QByteArray> texts{mixed.toLatin1(), QByteArray("Plain ASCII\r\nlines\r"),
                                      mixed.toUtf8()};
        for (Command command : {Command::Upper, Command::Lower, Command::Switch, Command::Rot13,
                                Command::Invert, Command::Hex}) {
            for (const QByteArray &text : texts) {
                for (bool isUtf8 : {false, true}) {
                    QByteArray copy = text;
                    QCOMPARE(QpTextCmds::transform(command, std::move(copy), isUtf8),
                             QpTextCmds::transform(command, QByteArrayView(text), isUtf8));
                }
            }
        }
        // A CR LF pair on the border of two pieces stays whole.
        QByteArray big(qsizetype{1} << 20, 'a');
        // The CR becomes byte 1048575 and the LF appended next byte 1048576, one on each side of
        // the 1 MiB mark.
        big[big.size() - 1] = '\r';
        big += "\nz";
        const QByteArray inverted = QpTextCmds::transform(Command::Invert, QByteArray(big), false);
        // z is 122 and 255 - 122 = 133 = 0x85. A pair torn apart would come out as 0xF2 0xF5
        // instead.
        QCOMPARE(inverted.right(3), QByteArray("\r\n\x85"));
        QCOMPARE(QpTextCmds::transform(Command::Invert, QByteArray(inverted), false), big);
    }

    // Large input crosses the engine's pieces: lines must not be split and
    // progress must reach 100.
    void largeTextInPieces() {
        QByteArray text;
        for (int i = 0; i < 200000; ++i)
            text += "  line " + QByteArray::number(i) + "\r\n";
        text += "  end";
        QList<int> seen;
        const QByteArray out =
            QpTextCmds::transform(Command::Left, text, true, [&](int percent) { seen << percent; });
        // Left takes one of the two blanks: the replace covers the lines after a separator, the
        // remove the first line, which has none before it.
        QByteArray expected = text;
        expected.replace("\r\n  ", "\r\n ");
        expected.remove(0, 1);
        QCOMPARE(out, expected);
        QVERIFY(seen.size() > 1);
        QCOMPARE(seen.last(), 100);
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    }

    void hardWrap_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("isUtf8");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        // clang-format off
        QTest::newRow("short line unchanged")
            << 10 << true << QByteArray("abc def") << QByteArray("abc def");
        QTest::newRow("exactly width")
            << 7 << true << QByteArray("abc def") << QByteArray("abc def");
        // The first ten characters are "aaa bbb cc". The last blank in them is the eighth, so the
        // line is cut behind it and the seven characters left fit.
        QTest::newRow("after last blank, blank kept")
            << 10 << true << QByteArray("aaa bbb ccc ddd") << QByteArray("aaa bbb \r\nccc ddd");
        QTest::newRow("blank at the limit")
            << 4 << true << QByteArray("aaa bbbb") << QByteArray("aaa \r\nbbbb");
        QTest::newRow("no blank: cut at the limit")
            << 4 << true << QByteArray("abcdefghij") << QByteArray("abcd\r\nefgh\r\nij");
        // "ab cd" fills width 5, but the cut goes back to the blank after ab; "cd ef" then fits
        // exactly. Wrapping starts anew after each CR LF.
        QTest::newRow("several lines, separators kept")
            << 5 << true << QByteArray("ab cd ef\r\n\r\nxyz")
            << QByteArray("ab \r\ncd ef\r\n\r\nxyz");
        QTest::newRow("width 1") << 1 << true << QByteArray("a b") << QByteArray("a\r\n \r\nb");
        // Each letter is two bytes in UTF-8, so counting bytes would cut inside the second one.
        QTest::newRow("utf8 counts characters") << 3 << true << utf8(u"\u00e9\u00e9\u00e9\u00e9")
                                                << utf8(u"\u00e9\u00e9\u00e9\r\n\u00e9");
        QTest::newRow("latin1 counts bytes")
            << 3 << false << latin1("\xe9\xe9\xe9\xe9") << latin1("\xe9\xe9\xe9\r\n\xe9");
        // clang-format on
    }
    void hardWrap() {
        QFETCH(int, width);
        QFETCH(bool, isUtf8);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(QpTextCmds::hardWrap(input, isUtf8, width), expected);
    }
};

QTEST_MAIN(TextCmdsTest)
#include "textcmds_test.moc"
