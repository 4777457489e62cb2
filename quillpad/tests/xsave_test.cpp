// The real program in a real X window, where saving can lose data: Save All
// leaves unchanged documents alone, a file changed on disk is read again or
// not overwritten without a question, and the text of a copy ended by
// SIGTERM or SIGKILL comes back at the next start.
//
// Skipped when Xvfb or xdotool is not installed. Every wait is bounded.
#include "xsession.h"

#include <csignal>

using namespace QpX;

namespace {

// Whether one of the session's recovery files holds text.
bool someRecoveryFileHolds(const XSession &x, const QByteArray &text) {
    const QStringList files = recoveryFiles(x);
    return std::any_of(files.begin(), files.end(),
                       [&](const QString &file) { return rawBytes(file).contains(text); });
}

} // namespace

class XSaveTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() {
        if (const QString missing = missingTools(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    // Window > Save All writes the edited document and leaves the unedited
    // binary file alone, though another program rewrote it meanwhile.
    void saveAllLeavesUnchangedDocuments() {
        XSession x;
        QVERIFY(x.start());
        writeIni(x);
        const QString binary = x.dir() + QStringLiteral("/image.png");
        const QString text = x.dir() + QStringLiteral("/text.txt");
        writeFile(binary, QByteArray("\x89PNG\r\n\x1a\n", 8));
        writeFile(text, "alpha\n");
        x.startProgram({binary, text});
        const QString frame = frameTitled(x, QStringLiteral("Quill Pad - [%1]").arg(text));
        QVERIFY(!frame.isEmpty());
        writeFile(binary, "written by another program\n");
        QVERIFY(x.focus(frame));
        QVERIFY(x.type(QStringLiteral("typed ")));
        QVERIFY(x.keys({QStringLiteral("alt+w"), QStringLiteral("s")}));
        waitFor([&] { return rawBytes(text) == "typed alpha\n"; });
        QCOMPARE(rawBytes(text), QByteArray("typed alpha\n"));
        QCOMPARE(rawBytes(binary), QByteArray("written by another program\n"));
    }

    // An unmodified document whose file changed is read again when its
    // window is activated; a save over a file changed since it was read
    // asks, No (the default, Enter) keeps the other program's text, Yes
    // overwrites it.
    void fileChangedOnDisk() {
        XSession x;
        QVERIFY(x.start());
        writeIni(x);
        const QString one = x.dir() + QStringLiteral("/one.txt");
        const QString two = x.dir() + QStringLiteral("/two.txt");
        writeFile(one, "first\n");
        writeFile(two, "second\n");
        x.startProgram({one, two});
        const QString frame = frameTitled(x, QStringLiteral("Quill Pad - [%1]").arg(two));
        QVERIFY(!frame.isEmpty());
        writeFile(one, "changed behind the editor\n");
        QVERIFY(x.focus(frame));
        QVERIFY(x.keys({QStringLiteral("alt+w"), QStringLiteral("1")}));
        QCOMPARE(x.waitForTitle(frame, QStringLiteral("Quill Pad - [%1]").arg(one)),
                 QStringLiteral("Quill Pad - [%1]").arg(one));
        QVERIFY(x.type(QStringLiteral("mine ")));
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("s")}));
        waitFor([&] { return rawBytes(one) == "mine changed behind the editor\n"; });
        QCOMPARE(rawBytes(one), QByteArray("mine changed behind the editor\n"));

        QVERIFY(x.type(QStringLiteral("again ")));
        writeFile(one, "theirs\n");
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("s")}));
        QStringList boxes = x.windows(QStringLiteral("^Quill Pad$"));
        QCOMPARE(boxes.size(), 1);
        QVERIFY(x.focus(boxes.first()));
        QVERIFY(x.keys({QStringLiteral("Return")}));
        QVERIFY(waitFor([&] { return x.windows(QStringLiteral("^Quill Pad$"), 200).isEmpty(); }));
        QCOMPARE(rawBytes(one), QByteArray("theirs\n"));

        QVERIFY(x.focus(frame));
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("s")}));
        boxes = x.windows(QStringLiteral("^Quill Pad$"));
        QCOMPARE(boxes.size(), 1);
        QVERIFY(x.focus(boxes.first()));
        QVERIFY(x.keys({QStringLiteral("alt+y")}));
        waitFor([&] { return rawBytes(one) == "mine again changed behind the editor\n"; });
        QCOMPARE(rawBytes(one), QByteArray("mine again changed behind the editor\n"));
    }

    // kill -9 a few seconds after typing: the recovery file written after
    // the pause brings the text back at the next start (Enter recovers),
    // with its file name, and saving writes it there and removes it.
    void recoverAfterSigkill() {
        XSession x;
        QVERIFY(x.start());
        writeIni(x);
        const QString note = x.dir() + QStringLiteral("/note.txt");
        writeFile(note, "original\n");
        QProcess *first = x.startProgram({note});
        QString frame = frameTitled(x, QStringLiteral("Quill Pad - [%1]").arg(note));
        QVERIFY(!frame.isEmpty());
        QVERIFY(x.focus(frame));
        QVERIFY(x.type(QStringLiteral("unsaved ")));
        QVERIFY2(waitFor([&] { return someRecoveryFileHolds(x, "unsaved original"); }),
                 "no recovery file");
        ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(kWaitMs));
        QCOMPARE(rawBytes(note), QByteArray("original\n"));

        x.startProgram({});
        const QStringList boxes = x.windows(QStringLiteral("^Recover Document$"));
        QCOMPARE(boxes.size(), 1);
        QVERIFY(x.focus(boxes.first()));
        QVERIFY(x.keys({QStringLiteral("Return")}));
        frame = frameTitled(x, QStringLiteral("Quill Pad - [%1]").arg(note));
        QVERIFY(!frame.isEmpty());
        QVERIFY(x.focus(frame));
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("s")}));
        waitFor([&] { return rawBytes(note) == "unsaved original\n"; });
        QCOMPARE(rawBytes(note), QByteArray("unsaved original\n"));
        QVERIFY(waitFor([&] { return recoveryFiles(x).isEmpty(); }));
    }

    // SIGTERM or SIGHUP while the Save File dialog is open: the program
    // writes the untitled text at once and ends by itself (status 128 + the
    // signal); the next start recovers it, and Save As stores it.
    void recoverAfterSignal_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void recoverAfterSignal() {
        QFETCH(int, signal);
        XSession x;
        QVERIFY(x.start());
        writeIni(x);
        QProcess *first = x.startProgram({});
        QString frame = frameTitled(x, QStringLiteral("Quill Pad"));
        QVERIFY(!frame.isEmpty());
        QVERIFY(x.focus(frame));
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("n")}));
        QCOMPARE(x.waitForTitle(frame, QStringLiteral("Quill Pad - [(Untitled1)]")),
                 QStringLiteral("Quill Pad - [(Untitled1)]"));
        QVERIFY(x.type(QStringLiteral("never saved")));
        // The dialog shows once every key before it has been handled.
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("a")}));
        QCOMPARE(x.windows(QStringLiteral("^Save File$")).size(), 1);
        ::kill(static_cast<pid_t>(first->processId()), signal);
        QVERIFY(first->waitForFinished(kWaitMs));
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first->exitCode(), 128 + signal);
        QVERIFY(someRecoveryFileHolds(x, "never saved"));

        x.startProgram({});
        const QStringList boxes = x.windows(QStringLiteral("^Recover Document$"));
        QCOMPARE(boxes.size(), 1);
        QVERIFY(x.focus(boxes.first()));
        QVERIFY(x.keys({QStringLiteral("Return")}));
        frame = frameTitled(x, QStringLiteral("Quill Pad - [(Untitled1)]"));
        QVERIFY(!frame.isEmpty());
        QVERIFY(x.focus(frame));
        const QString saved = x.dir() + QStringLiteral("/recovered.txt");
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("s")}));
        const QStringList dialogs = x.windows(QStringLiteral("^Save File$"));
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(x.focus(dialogs.first()));
        QVERIFY(x.type(saved));
        QVERIFY(x.keys({QStringLiteral("Return")}));
        waitFor([&] { return fileText(saved) == "never saved"; });
        QCOMPARE(fileText(saved), QByteArray("never saved"));
        QVERIFY(waitFor([&] { return recoveryFiles(x).isEmpty(); }));
    }
};

QTEST_MAIN(XSaveTest)
#include "xsave_test.moc"
