// The real program in a real X window on a large document, with real keys:
// typing at its end marks it modified and File Save writes it; Undo back to the
// saved text clears the mark (closing asks nothing), more typing sets it
// again (closing asks); and a copy killed after typing at the end gives
// back exactly the typed text at the next start, from a recovery file the
// size of the keys.
//
// Skipped when Xvfb or xdotool is not installed. Every wait is bounded.
#include "xsession.h"

#include <csignal>

using namespace QpX;

namespace {

// About 24 MB of numbered lines with LF line ends.
QByteArray largeText() {
    QByteArray text;
    text.reserve(25 << 20);
    for (int line = 0; text.size() < (24 << 20); ++line)
        text +=
            "line " + QByteArray::number(line) + " of a large document, for typing at its end\n";
    return text;
}

} // namespace

class XBigFileTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() {
        if (const QString missing = missingTools(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void typeSaveUndoAtTheEnd() {
        XSession x;
        QVERIFY(x.start());
        writeIni(x);
        const QString path = x.dir() + QStringLiteral("/large.txt");
        const QByteArray original = largeText();
        writeFile(path, original);
        x.startProgram({path});
        const QString caption = QStringLiteral("Quill Pad - [%1]").arg(path);
        const QString frame = frameTitled(x, caption);
        QVERIFY(!frame.isEmpty());
        QVERIFY(x.focus(frame));
        QVERIFY(x.keys({QStringLiteral("ctrl+End")}));
        QVERIFY(x.type(QStringLiteral("typed at the end")));
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("s")}));
        const QByteArray saved = original + "typed at the end";
        QVERIFY(waitFor([&] { return rawBytes(path) == saved; }));

        // Typed, then undone to the saved text: not modified, so closing
        // the document asks nothing.
        QVERIFY(x.type(QStringLiteral(" and more")));
        QVERIFY(x.keys({QStringLiteral("ctrl+z")}));
        QVERIFY(x.keys({QStringLiteral("ctrl+F4")}));
        QCOMPARE(x.waitForTitle(frame, QStringLiteral("Quill Pad")), QStringLiteral("Quill Pad"));
        QCOMPARE(rawBytes(path), saved);

        // Typed again: closing asks to save; No keeps the file.
        QVERIFY(x.keys({QStringLiteral("ctrl+o")}));
        const QStringList open = x.windows(QStringLiteral("^Open File$"));
        QCOMPARE(open.size(), 1);
        QVERIFY(x.focus(open.first()));
        QVERIFY(x.type(path));
        QVERIFY(x.keys({QStringLiteral("Return")}));
        QCOMPARE(x.waitForTitle(frame, caption), caption);
        QVERIFY(x.focus(frame));
        QVERIFY(x.type(QStringLiteral("x")));
        QVERIFY(x.keys({QStringLiteral("ctrl+F4")}));
        const QStringList boxes = x.windows(QStringLiteral("^Quill Pad$"));
        QCOMPARE(boxes.size(), 1);
        QVERIFY(x.focus(boxes.first()));
        QVERIFY(x.keys({QStringLiteral("alt+n")}));
        QCOMPARE(x.waitForTitle(frame, QStringLiteral("Quill Pad")), QStringLiteral("Quill Pad"));
        QCOMPARE(rawBytes(path), saved);
    }

    void recoverTypingAfterSigkill() {
        XSession x;
        QVERIFY(x.start());
        writeIni(x);
        const QString path = x.dir() + QStringLiteral("/large.txt");
        const QByteArray original = largeText();
        writeFile(path, original);
        QProcess *first = x.startProgram({path});
        const QString caption = QStringLiteral("Quill Pad - [%1]").arg(path);
        QString frame = frameTitled(x, caption);
        QVERIFY(!frame.isEmpty());
        QVERIFY(x.focus(frame));
        QVERIFY(x.keys({QStringLiteral("ctrl+End")}));
        QVERIFY(x.type(QStringLiteral("kept through a crash")));
        // The journal holds the keys, not the text.
        QVERIFY2(waitFor([&] {
                     const QStringList files = recoveryFiles(x);
                     return files.size() == 1 && rawBytes(files.first()).endsWith("h\n");
                 }),
                 "no recovery file");
        QVERIFY(QFileInfo(recoveryFiles(x).first()).size() < 4096);
        ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(kWaitMs));
        QCOMPARE(rawBytes(path), original);

        x.startProgram({});
        const QStringList boxes = x.windows(QStringLiteral("^Recover Document$"));
        QCOMPARE(boxes.size(), 1);
        QVERIFY(x.focus(boxes.first()));
        QVERIFY(x.keys({QStringLiteral("Return")}));
        frame = frameTitled(x, caption);
        QVERIFY(!frame.isEmpty());
        QVERIFY(x.focus(frame));
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("s")}));
        const QByteArray expected = original + "kept through a crash";
        waitFor([&] { return rawBytes(path) == expected; });
        QVERIFY(rawBytes(path) == expected);
        QVERIFY(waitFor([&] { return recoveryFiles(x).isEmpty(); }));
    }
};

QTEST_MAIN(XBigFileTest)
#include "xbigfile_test.moc"
