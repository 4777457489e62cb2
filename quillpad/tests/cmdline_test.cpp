// The command-line parser and the file-name expansion of start-up.
#include "cmdline.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Checks how start-up words become switches, illegal parameters and file names, and how file names
// become full paths. Parsing runs from a table, one row per command line, and touches no files.
// Wildcard expansion is tested against real files in a temporary directory, because its result
// depends on what the directory holds.
class CmdlineTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void parse_data();
    void parse();
    void splitAndJoin();
    void expandPlainNames();
    void expandWildcards();
};

// Each row streams its values in the order of the addColumn calls: words, minimized, readOnly,
// illegal, files.
void CmdlineTest::parse_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QStringList>("illegal");
    QTest::addColumn<QStringList>("files");

    const QStringList none;
    // clang-format off
    QTest::newRow("empty") << none << false << false << none << none;
    QTest::newRow("-RO before two names makes both read-only")
        << QStringList{"-RO", "a.txt", "b.txt"} << false << true << none
        << QStringList{"a.txt", "b.txt"};
    // The first name ends the switches: after "a.txt" even "-RO" is taken as a file and readOnly
    // stays false.
    QTest::newRow("-RO after a name is a name")
        << QStringList{"a.txt", "-RO"} << false << false << none << QStringList{"a.txt", "-RO"};
    // Shorter and longer spellings count too: "-min" and "-M" both minimize, "-r" and "-Ro" both
    // set read-only.
    QTest::newRow("switches without regard to case")
        << QStringList{"-min", "-r"} << true << true << none << none;
    QTest::newRow("-M and -Ro") << QStringList{"-M", "-Ro", "x"} << true << true << none
                                << QStringList{"x"};
    // An illegal switch does not end the switches, so the "-RO" behind it still takes effect.
    QTest::newRow("unknown switch kept as typed, later files still read")
        << QStringList{"-x", "-RO", "Notes.TXT"} << false << true << QStringList{"-x"}
        << QStringList{"Notes.TXT"};
    QTest::newRow("-ROX is not -RO")
        << QStringList{"-ROX"} << false << false << QStringList{"-ROX"} << none;
    QTest::newRow("lone dash is illegal")
        << QStringList{"-", "f"} << false << false << QStringList{"-"} << QStringList{"f"};
    QTest::newRow("names keep their case") << QStringList{"ReadMe", "*.Txt"} << false << false
                                           << none << QStringList{"ReadMe", "*.Txt"};
    // clang-format on
}

void CmdlineTest::parse() {
    QFETCH(QStringList, words);
    const CommandLine cmd = parseCommandLine(words);
    QTEST(cmd.minimized, "minimized");
    QTEST(cmd.readOnly, "readOnly");
    QTEST(cmd.illegal, "illegal");
    QTEST(cmd.files, "files");
}

void CmdlineTest::splitAndJoin() {
    // The parentheses around a braced list keep the QCOMPARE macro from splitting its arguments at
    // the commas inside the braces.
    QCOMPARE(splitCommandWords(QStringLiteral("  a  b\tc ")), (QStringList{"a", "b", "c"}));
    QCOMPARE(splitCommandWords(QStringLiteral("\"my notes.txt\" x")),
             (QStringList{"my notes.txt", "x"}));
    // A round trip: joining must protect the space in "my notes.txt" so that splitting gives three
    // words again, whatever the joined text looks like.
    QCOMPARE(splitCommandWords(joinCommandWords({"-RO", "my notes.txt", "plain"})),
             (QStringList{"-RO", "my notes.txt", "plain"}));
    QCOMPARE(illegalParameterMessage(QStringLiteral("-x")),
             QStringLiteral("Illegal command line parameter - '-x'"));
}

// The test creates none of these files: a name without wildcards must give exactly one absolute
// path without relying on the file being there. Relative names start from the given directory,
// ".." is resolved, and an absolute name ignores that directory.
void CmdlineTest::expandPlainNames() {
    QCOMPARE(expandFileName(QStringLiteral("a.txt"), QStringLiteral("/home/u/docs")),
             QStringList{QStringLiteral("/home/u/docs/a.txt")});
    QCOMPARE(expandFileName(QStringLiteral("../b"), QStringLiteral("/home/u/docs")),
             QStringList{QStringLiteral("/home/u/b")});
    QCOMPARE(expandFileName(QStringLiteral("/etc/X"), QStringLiteral("/home/u")),
             QStringList{QStringLiteral("/etc/X")});
}

void CmdlineTest::expandWildcards() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QDir dir(tmp.path());
    // Must come before the loop, since opening "sub/four.txt" for writing does not create its
    // directory.
    QVERIFY(dir.mkdir(QStringLiteral("sub")));
    for (const char *name :
         {"one.TXT", "two.txt", "three.doc", "sub/four.txt", ".hidden.txt", "t1.c", "t22.c"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The temporary directory's name differs on each run, so results are compared relative to it.
    const auto names = [&](const QStringList &paths) {
        QStringList out;
        for (const QString &p : paths)
            out.append(QDir(tmp.path()).relativeFilePath(p));
        return out;
    };
    // Matching ignores case, so "two.txt" is found as well; the hidden file and the one in "sub"
    // must stay out.
    QCOMPARE(names(expandFileName(QStringLiteral("*.TXT"), tmp.path())),
             (QStringList{"one.TXT", "two.txt"}));
    QCOMPARE(names(expandFileName(QStringLiteral("sub/*.txt"), tmp.path())),
             QStringList{"sub/four.txt"});
    // "?" stands for exactly one character, which leaves out "t22.c".
    QCOMPARE(names(expandFileName(QStringLiteral("t?.c"), tmp.path())), QStringList{"t1.c"});
    // Hidden files appear when the pattern itself starts with a dot, but the entries "." and ".."
    // must not.
    QCOMPARE(names(expandFileName(QStringLiteral(".*"), tmp.path())), QStringList{".hidden.txt"});
    QVERIFY(expandFileName(QStringLiteral("*.none"), tmp.path()).isEmpty());
    // A directory that does not exist gives an empty list, just like a pattern without matches.
    QVERIFY(expandFileName(tmp.path() + QStringLiteral("/missing/*.txt"), QStringLiteral("/"))
                .isEmpty());
}

QTEST_MAIN(CmdlineTest)
#include "cmdline_test.moc"
