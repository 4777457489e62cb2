// The real program in a real X window: an Xvfb server of its own, the
// quillpad binary on the xcb platform, and real key presses from xdotool.
// Typing into a new document and saving it through the File menu's access
// keys and the real save dialog; a second start handing its file to the
// running copy, also to one that is stopped; the menu shortcuts pressed in a
// document; the frame's title and the document's caption.
//
// Document windows are not X windows, so their captions are read from the
// frame's title: with MaximizedChild on, the maximized document's caption
// shows there as "Quill Pad - [caption]".
//
// Skipped when Xvfb or xdotool is not installed. Every wait is bounded.
#include "xsession.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace QpX;

class XWindowTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() {
        if (const QString missing = missingTools(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    // A new document typed into and saved through Alt+F, S (an untitled
    // document goes to the real "Save File" dialog), then changed and saved
    // under another name through Alt+F, A; each file on disk holds what was
    // typed, and the caption follows the file.
    void typeAndSaveThroughTheFileMenu() {
        XSession x;
        QVERIFY(x.start());
        writeIni(x);
        x.startProgram({});
        const QStringList frames = x.windows(QStringLiteral("^Quill Pad$"));
        QCOMPARE(frames.size(), 1);
        const QString frame = frames.first();
        QVERIFY(x.focus(frame));

        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("n")}));
        QCOMPARE(x.waitForTitle(frame, QStringLiteral("Quill Pad - [(Untitled1)]")),
                 QStringLiteral("Quill Pad - [(Untitled1)]"));
        QVERIFY(x.type(QStringLiteral("Typed in a real window")));
        QVERIFY(x.keys({QStringLiteral("Return")}));
        QVERIFY(x.type(QStringLiteral("second line")));

        const QString first = x.dir() + QStringLiteral("/typed.txt");
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("s")}));
        QStringList dialogs = x.windows(QStringLiteral("^Save File$"));
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(x.focus(dialogs.first()));
        QVERIFY(x.type(first));
        QVERIFY(x.keys({QStringLiteral("Return")}));
        QVERIFY2(waitFor([&] { return QFile::exists(first); }), qPrintable(first));
        waitFor([&] { return fileText(first) == "Typed in a real window\nsecond line"; });
        QCOMPARE(fileText(first), QByteArray("Typed in a real window\nsecond line"));
        QCOMPARE(x.waitForTitle(frame, QStringLiteral("Quill Pad - [%1]").arg(first)),
                 QStringLiteral("Quill Pad - [%1]").arg(first));

        // Save As offers the current name; it is replaced by the new one.
        QVERIFY(x.focus(frame));
        QVERIFY(x.keys({QStringLiteral("ctrl+End"), QStringLiteral("Return")}));
        QVERIFY(x.type(QStringLiteral("third")));
        const QString second = x.dir() + QStringLiteral("/renamed.txt");
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("a")}));
        dialogs = x.windows(QStringLiteral("^Save File$"));
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(x.focus(dialogs.first()));
        QVERIFY(x.keys({QStringLiteral("ctrl+a")}));
        QVERIFY(x.type(second));
        QVERIFY(x.keys({QStringLiteral("Return")}));
        waitFor([&] { return fileText(second) == "Typed in a real window\nsecond line\nthird"; });
        QCOMPARE(fileText(second), QByteArray("Typed in a real window\nsecond line\nthird"));
        QCOMPARE(fileText(first), QByteArray("Typed in a real window\nsecond line"));
        QCOMPARE(x.waitForTitle(frame, QStringLiteral("Quill Pad - [%1]").arg(second)),
                 QStringLiteral("Quill Pad - [%1]").arg(second));

        // The menu's Ctrl+U (not the edit control's own binding of it) turns
        // the selection to upper case; Save of a named document asks nothing.
        QVERIFY(x.focus(frame));
        QVERIFY(x.keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+u"), QStringLiteral("alt+f"),
                        QStringLiteral("s")}));
        waitFor([&] { return fileText(second) == "TYPED IN A REAL WINDOW\nSECOND LINE\nTHIRD"; });
        QCOMPARE(fileText(second), QByteArray("TYPED IN A REAL WINDOW\nSECOND LINE\nTHIRD"));
        QCOMPARE(x.windows(QStringLiteral("^Save File$"), 500), QStringList());
    }

    // A second start with a file name (relative to where it was started)
    // hands it to the running copy, which opens it; the second copy ends
    // without a window of its own.
    void secondCopyHandsItsFileOver() {
        XSession x;
        QVERIFY(x.start());
        writeIni(x);
        QFile note(x.dir() + QStringLiteral("/note.txt"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("handed over\n");
        note.close();

        x.startProgram({});
        const QStringList frames = x.windows(QStringLiteral("^Quill Pad$"));
        QCOMPARE(frames.size(), 1);

        QProcess *second = x.startProgram({QStringLiteral("note.txt")});
        QVERIFY(second->waitForFinished(kWaitMs));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        const QString expected =
            QStringLiteral("Quill Pad - [%1]").arg(QFileInfo(note).absoluteFilePath());
        QCOMPARE(x.waitForTitle(frames.first(), expected), expected);
        QCOMPARE(x.windows(QStringLiteral("^Quill Pad")).size(), 1);
    }

    // A start on another display (the same user and runtime directory, as
    // over ssh -X) leaves the copy on the first display alone and opens its
    // own frame there.
    void aStartOnAnotherDisplayOpensItsOwnFrame() {
        XSession x;
        QVERIFY(x.start());
        XSession other;
        QVERIFY(other.start());
        writeIni(x);
        QFile note(x.dir() + QStringLiteral("/n3.txt"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("elsewhere\n");
        note.close();
        x.startProgram({});
        const QStringList frames = x.windows(QStringLiteral("^Quill Pad$"));
        QCOMPARE(frames.size(), 1);

        QProcess second;
        QProcessEnvironment env = x.env();
        env.insert(QStringLiteral("DISPLAY"), other.env().value(QStringLiteral("DISPLAY")));
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(x.dir());
        second.start(QStringLiteral(QUILLPAD_BIN), {QStringLiteral("n3.txt")});
        const auto stopSecond = qScopeGuard([&] {
            second.terminate();
            second.waitForFinished(kWaitMs);
        });
        const QString title = QStringLiteral("Quill Pad - [%1]").arg(note.fileName());
        const QStringList there = other.windows(QStringLiteral("^Quill Pad"));
        QCOMPARE(there.size(), 1);
        QCOMPARE(other.waitForTitle(there.first(), title), title);
        QCOMPARE(second.state(), QProcess::Running);
        QCOMPARE(x.title(frames.first()), QStringLiteral("Quill Pad"));
    }

    // A file that is open already is not opened again, not by a hand-over
    // nor by a read-only one: its window comes to the front. Closing the
    // documents one by one shows each of them once.
    void openFileIsActivatedNotOpenedTwice() {
        XSession x;
        QVERIFY(x.start());
        writeIni(x);
        for (const char *name : {"a.txt", "b.txt"}) {
            QFile file(x.dir() + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("text\n");
        }
        const QString a = QFileInfo(x.dir() + QStringLiteral("/a.txt")).absoluteFilePath();
        const QString b = QFileInfo(x.dir() + QStringLiteral("/b.txt")).absoluteFilePath();
        x.startProgram({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        const QStringList frames = x.windows(QStringLiteral("^Quill Pad"));
        QCOMPARE(frames.size(), 1);
        const QString frame = frames.first();
        const auto caption = [](const QString &path) {
            return QStringLiteral("Quill Pad - [%1]").arg(path);
        };
        QCOMPARE(x.waitForTitle(frame, caption(b)), caption(b));

        for (const QStringList &args :
             {QStringList{QStringLiteral("a.txt")},
              QStringList{QStringLiteral("-RO"), QStringLiteral("b.txt")},
              QStringList{QStringLiteral("-RO"), QStringLiteral("a.txt")}}) {
            QProcess *second = x.startProgram(args);
            QVERIFY(second->waitForFinished(kWaitMs));
            const QString expected = caption(args.last() == QLatin1String("a.txt") ? a : b);
            QCOMPARE(x.waitForTitle(frame, expected), expected);
        }

        QVERIFY(x.focus(frame));
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("c")}));
        QCOMPARE(x.waitForTitle(frame, caption(b)), caption(b));
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("c")}));
        QCOMPARE(x.waitForTitle(frame, QStringLiteral("Quill Pad")), QStringLiteral("Quill Pad"));
    }

    // A named pipe handed to the running copy is refused with "Error
    // loading ..." at once (opening it for reading would wait for a writer
    // for ever), and the frame goes on answering keys. (Qt's own Open
    // dialog does not offer pipes; drops are tested in the frame's tests.)
    void namedPipeIsRefused() {
        XSession x;
        QVERIFY(x.start());
        writeIni(x);
        QCOMPARE(::mkfifo(QFile::encodeName(x.dir() + QStringLiteral("/pipe")).constData(), 0600),
                 0);
        x.startProgram({});
        const QStringList frames = x.windows(QStringLiteral("^Quill Pad$"));
        QCOMPARE(frames.size(), 1);
        const QString frame = frames.first();

        QProcess *second = x.startProgram({QStringLiteral("pipe")});
        QVERIFY(second->waitForFinished(kWaitMs));
        // The message box, titled as the frame is.
        QStringList boxes;
        waitFor([&] {
            boxes = x.windows(QStringLiteral("^Quill Pad$"), 200);
            boxes.removeAll(frame);
            return !boxes.isEmpty();
        });
        QCOMPARE(boxes.size(), 1);
        QVERIFY(x.focus(boxes.first()));
        QVERIFY(x.keys({QStringLiteral("Return")}));

        QVERIFY(x.focus(frame));
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("n")}));
        QCOMPARE(x.waitForTitle(frame, QStringLiteral("Quill Pad - [(Untitled1)]")),
                 QStringLiteral("Quill Pad - [(Untitled1)]"));
    }

    // A running copy that is stopped (or busy) still holds the hand-over: a
    // second start never opens a frame of its own. It waits, and when the
    // copy does not answer it says so and ends; the copy opens the file when
    // it goes on. A copy that recovers while the second start waits answers
    // it as usual.
    void stoppedCopyKeepsTheHandOver() {
        XSession x;
        QVERIFY(x.start());
        writeIni(x);
        for (const char *name : {"late.txt", "soon.txt"}) {
            QFile file(x.dir() + u'/' + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("text\n");
        }
        const QString log = x.dir() + QStringLiteral("/second.log");
        QProcess *first = x.startProgram({});
        const QStringList frames = x.windows(QStringLiteral("^Quill Pad$"));
        QCOMPARE(frames.size(), 1);
        const auto pid = static_cast<pid_t>(first->processId());

        QCOMPARE(::kill(pid, SIGSTOP), 0);
        QProcess *second = x.startProgram({QStringLiteral("late.txt")}, log);
        QVERIFY(second->waitForFinished(40000));
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(fileText(log).contains("Quill Pad is already running but busy.\\nThe files "
                                        "will open there when it is ready."),
                 fileText(log).constData());
        QCOMPARE(x.windows(QStringLiteral("^Quill Pad"), 500).size(), 1);
        // With nobody to answer (no message log) the notice closes by
        // itself and says the same on standard error.
        const QString errors = x.dir() + QStringLiteral("/unattended.err");
        QProcess *unattended = x.startProgram({}, {}, errors);
        QVERIFY(unattended->waitForFinished(40000));
        QCOMPARE(unattended->exitCode(), 0);
        QVERIFY2(fileText(errors).contains("quillpad: Quill Pad is already running but busy."),
                 fileText(errors).constData());
        QCOMPARE(::kill(pid, SIGCONT), 0);
        const QString late = QStringLiteral("Quill Pad - [%1/late.txt]").arg(x.dir());
        QCOMPARE(x.waitForTitle(frames.first(), late), late);

        QCOMPARE(::kill(pid, SIGSTOP), 0);
        QProcess *third = x.startProgram({QStringLiteral("soon.txt")}, log);
        QTest::qWait(1000); // the third start is waiting for its answer by now
        QCOMPARE(::kill(pid, SIGCONT), 0);
        QVERIFY(third->waitForFinished(40000));
        QCOMPARE(third->exitCode(), 0);
        const QString soon = QStringLiteral("Quill Pad - [%1/soon.txt]").arg(x.dir());
        QCOMPARE(x.waitForTitle(frames.first(), soon), soon);
        QCOMPARE(fileText(log).count('\n'), 1); // only the first wait was reported
        QCOMPARE(x.windows(QStringLiteral("^Quill Pad")).size(), 1);
    }

    // Real keys in a document with the focus reach the menu commands: Ctrl+W
    // turns word wrap on (the caret's Down then stays in the long first line),
    // and each shortcut that opens a box opens its own. No key is claimed by
    // two actions at once (Qt would say so on standard error and run neither).
    void menuShortcutsInADocument() {
        XSession x;
        QVERIFY(x.start());
        writeIni(x);
        const QString path = x.dir() + QStringLiteral("/keys.txt");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(300, 'a') + "\nsecond\n");
        }
        const QString log = x.dir() + QStringLiteral("/boxes.log");
        const QString errors = x.dir() + QStringLiteral("/stderr.txt");
        x.startProgram({QStringLiteral("keys.txt")}, log, errors);
        const QString caption = QStringLiteral("Quill Pad - [%1]").arg(path);
        const QStringList frames = x.windows(QStringLiteral("^Quill Pad"));
        QCOMPARE(frames.size(), 1);
        QCOMPARE(x.waitForTitle(frames.first(), caption), caption);
        QVERIFY(x.focus(frames.first()));

        QVERIFY(x.keys(
            {QStringLiteral("ctrl+w"), QStringLiteral("ctrl+Home"), QStringLiteral("Down")}));
        QVERIFY(x.type(QStringLiteral("X")));
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("s")}));
        waitFor([&] { return fileText(path).startsWith("a"); });
        const QByteArray saved = fileText(path);
        QVERIFY2(saved.indexOf('X') > 0 && saved.indexOf('X') < saved.indexOf('\n'),
                 saved.constData());
        QVERIFY(x.keys({QStringLiteral("ctrl+w")}));

        // clang-format off
        const QList<std::pair<QString, QByteArray>> boxes = {
            {QStringLiteral("ctrl+o"),  "open|"},
            {QStringLiteral("ctrl+e"),  "open|"},
            {QStringLiteral("ctrl+d"),  "msgbox|Delete File|"},
            {QStringLiteral("ctrl+p"),  "print|Print "},
            {QStringLiteral("ctrl+F1"), "frmPasteASCIIValue|"},
            {QStringLiteral("ctrl+f"),  "frmReplace|Find|"},
            {QStringLiteral("ctrl+r"),  "frmReplace|Replace|"},
            {QStringLiteral("ctrl+g"),  "inputbox|Goto Line|"},
            {QStringLiteral("F8"),      "frmOptions|"},
            {QStringLiteral("F9"),      "frmEditToolBar|"},
        };
        // clang-format on
        for (const auto &[key, line] : boxes) {
            const qsizetype before = fileText(log).count('\n');
            QVERIFY(x.keys({key}));
            waitFor([&] { return fileText(log).count('\n') > before; });
            const QByteArray shown = fileText(log).split('\n').value(before);
            QVERIFY2(shown.startsWith(line), qPrintable(key + u' ' + QString::fromUtf8(shown)));
        }
        QVERIFY2(!fileText(errors).contains("Ambiguous shortcut"), fileText(errors).constData());
    }

    // Captions set by the command line: the full path of the file, with
    // " (Read-only)" after -RO; without a document the frame reads
    // "Quill Pad" alone.
    // After any dialog of the frame closes (Escape, or its own buttons), the
    // document that was active before it is active again with the keyboard
    // in its text: what is typed next lands there. Replace All and its count
    // box once handed the keys to the other document.
    void dialogsGiveTheDocumentBack() {
        XSession x;
        QVERIFY(x.start());
        writeIni(x);
        for (const char *name : {"r1.txt", "r2.txt"}) {
            QFile file(x.dir() + u'/' + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("xx xx\n");
        }
        const QString r1 = x.dir() + QStringLiteral("/r1.txt");
        const QString r2 = x.dir() + QStringLiteral("/r2.txt");
        x.startProgram({QStringLiteral("r1.txt"), QStringLiteral("r2.txt")});
        const QStringList frames = x.windows(QStringLiteral("^Quill Pad"));
        QCOMPARE(frames.size(), 1);
        const QString frame = frames.first();
        const QString onR2 = QStringLiteral("Quill Pad - [%1]").arg(r2);
        QCOMPARE(x.waitForTitle(frame, onR2), onR2);
        QVERIFY(x.focus(frame));

        struct Row {
            const char *name;
            QStringList open;   // keys that open the dialog
            const char *title;  // its title (a regular expression)
            QStringList inside; // keys in it, until it has closed
        };
        const QStringList escape{QStringLiteral("Escape")};
        // clang-format off
        const Row rows[] = {
            {"Replace All", {"ctrl+r"}, "^Replace$", {"x", "x", "Tab", "y", "y", "alt+a"}},
            {"Replace, Cancel", {"ctrl+r"}, "^Replace$", escape},
            {"Find", {"ctrl+f"}, "^Find$", escape},
            {"Goto Line", {"ctrl+g"}, "^Goto Line$", escape},
            {"Options", {"F8"}, "^Options$", escape},
            {"Customize Tool Bar", {"F9"}, "^Customize Tool Bar$", escape},
            {"Frequent Files", {"ctrl+q"}, "^Frequent Files$", escape},
            {"Open", {"ctrl+o"}, "^Open File$", escape},
            {"Insert File", {"ctrl+e"}, "^Insert File$", escape},
            {"Save As", {"alt+f", "a"}, "^Save File$", escape},
            {"Delete, No", {"ctrl+d"}, "^Delete File$", escape},
            {"Font", {"alt+v", "f"}, "^Select Font$", escape},
            {"Printing Font", {"alt+v", "p"}, "^Select Printing Font$", escape},
            {"Print", {"ctrl+p"}, "^Print ", escape},
            {"Print Options", {"alt+o", "r"}, "^Printing Margins$", escape},
            {"Permanent Word Wrap", {"alt+o", "p"}, "^Word Wrap$", escape},
            {"Paste ASCII Value", {"ctrl+F1"}, "^Paste ASCII Value$", escape},
            {"Grep", {"alt+v", "g"}, "^Grep$", escape},
            {"About", {"alt+h", "a"}, "^About Quill Pad$", escape},
        };
        // clang-format on
        QByteArray typed;
        char marker = 'A';
        for (const Row &row : rows) {
            const QString name = QLatin1String(row.name);
            QVERIFY2(x.keys(row.open), row.name);
            const QStringList dialogs = x.windows(QLatin1String(row.title));
            QVERIFY2(dialogs.size() == 1, row.name);
            QVERIFY2(x.focus(dialogs.first()), row.name);
            QVERIFY2(x.keys(row.inside), row.name);
            if (name == QLatin1String("Replace All")) {
                // "2 replacements made." in a box of the program's name; its
                // OK closes the Replace dialog too.
                const QStringList count = x.windows(QStringLiteral("^Quill Pad$"));
                QVERIFY2(count.size() == 1, row.name);
                QVERIFY(x.focus(count.first()));
                QVERIFY(x.keys({QStringLiteral("Return")}));
            }
            QVERIFY2(waitFor([&] { return x.windows(QLatin1String(row.title), 200).isEmpty(); }),
                     row.name);
            QCOMPARE(x.waitForTitle(frame, onR2), onR2);
            // No focus given by the test: the keys go where the program put them.
            QVERIFY(x.type(QString(QLatin1Char(marker))));
            typed += marker++;
        }
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("s")}));
        const QByteArray expected = typed + "yy yy\n";
        waitFor([&] { return fileText(r2) == expected; });
        QCOMPARE(fileText(r2), expected);
        QCOMPARE(fileText(r1), QByteArray("xx xx\n"));
    }

    // The bytes of a saved file after a little typing at its start: a file
    // whose line ends are mixed keeps each line's own end, a typed line gets
    // the most frequent one, and only Unix Save (asked for) converts.
    void lineEndsSurviveASave_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QStringList>("keys"); // typed at the start of the text
        QTest::addColumn<QByteArray>("after");
        const QStringList touch{QStringLiteral("X"), QStringLiteral("BackSpace")};
        const QStringList line{QStringLiteral("n"), QStringLiteral("Return")};
        // clang-format off
        QTest::newRow("mixed, touched") << QByteArray("one\r\ntwo\nthree\r\nfour\n") << touch
                                        << QByteArray("one\r\ntwo\nthree\r\nfour\n");
        QTest::newRow("mixed, mostly CR LF") << QByteArray("a\r\nb\r\nc\n") << line
                                             << QByteArray("n\r\na\r\nb\r\nc\n");
        QTest::newRow("mixed, mostly LF") << QByteArray("a\nb\nc\r\n") << line
                                          << QByteArray("n\na\nb\nc\r\n");
        QTest::newRow("mixed, no end at the end") << QByteArray("a\r\nb\nc") << touch
                                                  << QByteArray("a\r\nb\nc");
        QTest::newRow("LF") << QByteArray("a\nb\n") << line << QByteArray("n\na\nb\n");
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << line
                               << QByteArray("n\r\na\r\nb\r\n");
        QTest::newRow("mixed, Unix Save asked") << QByteArray("a\r\nb\n")
                                                << QStringList{QStringLiteral("alt+o"), QStringLiteral("u")}
                                                << QByteArray("a\nb\n");
        // clang-format on
    }
    void lineEndsSurviveASave() {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, keys);
        QFETCH(QByteArray, after);
        XSession x;
        QVERIFY(x.start());
        writeIni(x);
        const QString path = x.dir() + QStringLiteral("/ends.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
        file.close();
        x.startProgram({QStringLiteral("ends.txt")});
        const QStringList frames = x.windows(QStringLiteral("^Quill Pad"));
        QCOMPARE(frames.size(), 1);
        const QString title = QStringLiteral("Quill Pad - [%1]").arg(path);
        QCOMPARE(x.waitForTitle(frames.first(), title), title);
        QVERIFY(x.focus(frames.first()));
        QVERIFY(x.keys(keys));
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("s")}));
        const auto bytes = [&] {
            QFile saved(path);
            return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
        };
        waitFor([&] { return bytes() == after; });
        QCOMPARE(bytes(), after);
    }

    // A typed name that exists opens as typed (README, Makefile); only one
    // that does not is tried with the default extension ("notes" opens
    // notes.TXT). Insert File takes the same rule.
    void typedNamesOpenAsTyped() {
        XSession x;
        QVERIFY(x.start());
        writeIni(x);
        const QString dir = x.dir() + QStringLiteral("/src");
        QVERIFY(QDir().mkpath(dir));
        for (const char *name : {"README", "Makefile", "notes.TXT", "part"}) {
            QFile file(dir + u'/' + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(name) + "\n");
        }
        x.startProgram({});
        const QStringList frames = x.windows(QStringLiteral("^Quill Pad"));
        QCOMPARE(frames.size(), 1);
        const QString frame = frames.first();
        // clang-format off
        const struct { const char *typed; const char *opened; } rows[] = {
            {"README", "README"}, {"Makefile", "Makefile"}, {"notes", "notes.TXT"},
        };
        // clang-format on
        for (const auto &row : rows) {
            QVERIFY(x.focus(frame));
            QVERIFY(x.keys({QStringLiteral("ctrl+o")}));
            const QStringList dialogs = x.windows(QStringLiteral("^Open File$"));
            QVERIFY2(dialogs.size() == 1, row.typed);
            QVERIFY(x.focus(dialogs.first()));
            QVERIFY(x.type(dir + u'/' + QLatin1String(row.typed)));
            QVERIFY(x.keys({QStringLiteral("Return")}));
            const QString title =
                QStringLiteral("Quill Pad - [%1/%2]").arg(dir, QLatin1String(row.opened));
            QCOMPARE(x.waitForTitle(frame, title), title);
        }
        // Insert File puts "part" (no extension) at the start of notes.TXT.
        QVERIFY(x.focus(frame));
        QVERIFY(x.keys({QStringLiteral("ctrl+e")}));
        const QStringList dialogs = x.windows(QStringLiteral("^Insert File$"));
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(x.focus(dialogs.first()));
        QVERIFY(x.type(dir + QStringLiteral("/part")));
        QVERIFY(x.keys({QStringLiteral("Return")}));
        QVERIFY(x.focus(frame));
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("s")}));
        const QString notes = dir + QStringLiteral("/notes.TXT");
        waitFor([&] { return fileText(notes) == "part\nnotes.TXT\n"; });
        QCOMPARE(fileText(notes), QByteArray("part\nnotes.TXT\n"));
    }

    // A file name that is not UTF-8 (Latin-1 "caf\xe9.txt") keeps its bytes
    // everywhere: it opens from the command line and from a hand-over, its
    // caption shows U+FFFD for the byte, and Save writes that very file, its
    // backup and its entry in the recent list.
    void namesThatAreNotUtf8KeepTheirBytes() {
        XSession x;
        QVERIFY(x.start());
        writeIni(x, "MakeBAKFile=-1\n");
        const QByteArray dir = QFile::encodeName(x.dir());
        const QByteArray cafe = dir + "/caf\xe9.txt";
        const QByteArray naive = dir + "/na\xefve.txt";
        const auto bytesOf = [](const QByteArray &name) {
            QByteArray data;
            if (FILE *f = std::fopen(name.constData(), "rb")) {
                char buffer[256];
                for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                    data.append(buffer, qsizetype(n));
                std::fclose(f);
            }
            return data;
        };
        for (const QByteArray &name : {cafe, naive}) {
            FILE *f = std::fopen(name.constData(), "wb");
            QVERIFY(f);
            std::fputs("old\n", f);
            std::fclose(f);
        }
        // The names go to the program as bytes, through the shell.
        const auto start = [&](const char *name) {
            auto *process = new QProcess(this);
            process->setProcessEnvironment(x.env());
            process->setWorkingDirectory(x.dir());
            process->start(
                QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("exec \"$0\" \"$(printf '%1')\"").arg(QLatin1String(name)),
                 QStringLiteral(QUILLPAD_BIN)});
            return process;
        };
        QProcess *first = start("caf\\351.txt");
        const QStringList frames = x.windows(QStringLiteral("^Quill Pad"));
        QCOMPARE(frames.size(), 1);
        const QString shown = x.dir() + QStringLiteral("/caf\uFFFD.txt");
        const QString title = QStringLiteral("Quill Pad - [%1]").arg(shown);
        QCOMPARE(x.waitForTitle(frames.first(), title), title);
        QVERIFY(x.focus(frames.first()));
        QVERIFY(x.type(QStringLiteral("new ")));
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("s")}));
        waitFor([&] { return bytesOf(cafe) == "new old\n"; });
        QCOMPARE(bytesOf(cafe), QByteArray("new old\n"));
        QCOMPARE(bytesOf(dir + "/caf\xe9.BAK"), QByteArray("old\n"));
        waitFor([&] { return bytesOf(QFile::encodeName(x.ini())).contains("File1=" + cafe); });
        QVERIFY2(bytesOf(QFile::encodeName(x.ini())).contains("File1=" + cafe),
                 bytesOf(QFile::encodeName(x.ini())).constData());

        QProcess *second = start("na\\357ve.txt");
        QVERIFY(second->waitForFinished(kWaitMs));
        QCOMPARE(second->exitCode(), 0);
        const QString handed =
            QStringLiteral("Quill Pad - [%1]").arg(x.dir() + QStringLiteral("/na\uFFFDve.txt"));
        QCOMPARE(x.waitForTitle(frames.first(), handed), handed);
        first->terminate();
        first->waitForFinished(kWaitMs);
        // QTemporaryDir cannot name these to remove them.
        for (const QByteArray &name : {cafe, naive, dir + "/caf\xe9.BAK"})
            std::remove(name.constData());
    }

    // A stored frame larger than the screen is fitted with its window
    // frame (title bar, borders), so the status bar stays on the screen.
    // Needs a window manager to draw that frame: one of our own on this
    // display.
    void storedFrameFitsWithItsDecorations() {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            QSKIP("openbox is not installed");
        XSession x;
        QVERIFY(x.start());
        writeIni(x, "[Window]\nLeft=0\nTop=0\nWidth=60000\nHeight=60000\n");
        QProcess wm;
        wm.setProcessEnvironment(x.env());
        wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY(wm.waitForStarted(kWaitMs));
        const auto stopWm = qScopeGuard([&] {
            wm.terminate();
            wm.waitForFinished(kWaitMs);
        });
        const auto tool = [&](const QString &program, const QStringList &args) {
            return run(program, args, x.env());
        };
        QVERIFY(waitFor([&] {
            return tool(QStringLiteral("xprop"),
                        {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QLatin1String("window id"));
        }));
        x.startProgram({});
        const QStringList frames = x.windows(QStringLiteral("^Quill Pad$"));
        QCOMPARE(frames.size(), 1);
        // The outer rectangle: the window's place and size and the frame's
        // extents (left, right, top, bottom).
        QString seen;
        const auto fits = [&] {
            const QString info =
                tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), frames.first()});
            const QString extents =
                tool(QStringLiteral("xprop"),
                     {QStringLiteral("-id"), frames.first(), QStringLiteral("_NET_FRAME_EXTENTS")});
            const auto field = [&](const char *name) {
                const QRegularExpression re(QLatin1String(name) + QStringLiteral(":\\s*(-?\\d+)"));
                return re.match(info).captured(1).toInt();
            };
            const QRegularExpression numbers(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"));
            const QRegularExpressionMatch e = numbers.match(extents);
            if (!e.hasMatch())
                return false;
            const int left = field("Absolute upper-left X") - e.captured(1).toInt();
            const int top = field("Absolute upper-left Y") - e.captured(3).toInt();
            const int right =
                field("Absolute upper-left X") + field("Width") + e.captured(2).toInt();
            const int bottom =
                field("Absolute upper-left Y") + field("Height") + e.captured(4).toInt();
            seen = QStringLiteral("%1,%2 - %3,%4").arg(left).arg(top).arg(right).arg(bottom);
            return left >= 0 && top >= 0 && right <= 1280 && bottom <= 1024;
        };
        QVERIFY2(waitFor(fits, 5000), qPrintable(seen));
    }

    // A damaged tool bar count and font size in the settings: the start asks
    // once for the first missing button (the message log answers Cancel,
    // which takes the default bar), and the frame comes up. Saving a file
    // with a second hard link rewrites the one file both names show.
    void damagedSettingsAndHardLinks() {
        XSession x;
        QVERIFY(x.start());
        writeIni(x, "[Tool Bar]\nNumButtons=2147483647\n[Font]\nSize=2147483647\n");
        const QString h1 = x.dir() + QStringLiteral("/h1.txt");
        const QString h2 = x.dir() + QStringLiteral("/h2.txt");
        QFile file(h1);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old\n");
        file.close();
        QCOMPARE(::link(QFile::encodeName(h1).constData(), QFile::encodeName(h2).constData()), 0);
        const QString log = x.dir() + QStringLiteral("/messages.log");
        x.startProgram({QStringLiteral("h1.txt")}, log);
        const QStringList frames = x.windows(QStringLiteral("^Quill Pad"));
        QCOMPARE(frames.size(), 1);
        const QString title = QStringLiteral("Quill Pad - [%1]").arg(h1);
        QCOMPARE(x.waitForTitle(frames.first(), title), title);
        QCOMPARE(fileText(log),
                 QByteArray("inputbox|File Error|Tool Bar Button1 Not Found - Please Enter\n"));
        QVERIFY(x.focus(frames.first()));
        QVERIFY(x.type(QStringLiteral("new ")));
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("s")}));
        waitFor([&] { return fileText(h2) == "new old\n"; });
        QCOMPARE(fileText(h2), QByteArray("new old\n"));
        QCOMPARE(fileText(h1), QByteArray("new old\n"));
    }

    void captionsFromTheCommandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("caption"); // after "Quill Pad - [", %1 = the file's full path
        // clang-format off
        QTest::newRow("file") << QStringList{QStringLiteral("caption.txt")} << QStringLiteral("%1");
        QTest::newRow("-RO file") << QStringList{QStringLiteral("-RO"), QStringLiteral("caption.txt")}
                                  << QStringLiteral("%1 (Read-only)");
        // clang-format on
    }
    void captionsFromTheCommandLine() {
        QFETCH(QStringList, args);
        QFETCH(QString, caption);
        XSession x;
        QVERIFY(x.start());
        writeIni(x);
        QFile file(x.dir() + QStringLiteral("/caption.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("text\n");
        file.close();

        x.startProgram(args);
        const QString expected =
            QStringLiteral("Quill Pad - [%1]").arg(caption.arg(QFileInfo(file).absoluteFilePath()));
        const QStringList frames = x.windows(QStringLiteral("^Quill Pad"));
        QCOMPARE(frames.size(), 1);
        QCOMPARE(x.waitForTitle(frames.first(), expected), expected);

        // Closing the document (Alt+F, C) leaves the frame's own caption.
        QVERIFY(x.focus(frames.first()));
        QVERIFY(x.keys({QStringLiteral("alt+f"), QStringLiteral("c")}));
        QCOMPARE(x.waitForTitle(frames.first(), QStringLiteral("Quill Pad")),
                 QStringLiteral("Quill Pad"));
    }
};

QTEST_MAIN(XWindowTest)
#include "xwindow_test.moc"
