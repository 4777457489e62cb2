/*
 * Checks how settings are read from and written to QUILLPAD.INI and WIN.INI, down to the bytes in
 * the file. Before each test init() makes the configuration directory anew, so a test sees just
 * the keys it wrote itself. Most tests store a value, read it back through QpSettings and compare
 * the result, the stored value or the whole file. Where a read has to ask the user, a responder
 * set by the test answers in place of the dialog. The last test starts the real program on the
 * same directory and judges it by its exit code, error output and message log.
 */
#include "msgbox.h"
#include "qptest.h"
#include "settings.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reads the file itself and not through Profile, so that section order, blank lines and line ends
// are compared too. A file that cannot be opened gives a marker, which keeps it apart from an
// empty one.
QByteArray iniBytes(const Profile &ini) {
    QFile file(ini.path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init() {
        config_.fresh();
        QVERIFY(config_.isValid());
        QpTest::Boxes::stop();
    }

    // The responders set below refer to local variables of their test, so none of them may be
    // called after that test has returned.
    void cleanup() { QpTest::Boxes::stop(); }

    void filesLiveInTheConfigurationDirectory() {
        QCOMPARE(QpSettings::configDir(), config_.path() + QStringLiteral("/quillpad"));
        QCOMPARE(ini().path(), config_.path() + QStringLiteral("/quillpad/QUILLPAD.INI"));
        QCOMPARE(config_.profiles().winIni.path(),
                 config_.path() + QStringLiteral("/quillpad/WIN.INI"));
    }

    void missingKeysGetTheirDefaultWrittenBack() {
        QCOMPARE(QpSettings::readString(ini(), QStringLiteral("Quill Pad"),
                                        QStringLiteral("TabWidth"), QStringLiteral("4")),
                 QStringLiteral("4"));
        // Yes is stored as -1, which is why the file below holds ToolBar=-1 and not 1.
        QCOMPARE(QpSettings::readYes(ini(), QStringLiteral("Quill Pad"), QStringLiteral("ToolBar"),
                                     true),
                 true);
        QCOMPARE(QpSettings::readInt(ini(), QStringLiteral("Window"), QStringLiteral("Left"), 1000),
                 1000);
        // Each of the three reads added its key. Sections and keys stand in the order they were
        // first asked for, with one blank line between sections.
        QCOMPARE(iniBytes(ini()),
                 QByteArray("[Quill Pad]\nTabWidth=4\nToolBar=-1\n\n[Window]\nLeft=1000\n"));
        // Stored now: a different default no longer matters.
        QCOMPARE(QpSettings::readString(ini(), QStringLiteral("Quill Pad"),
                                        QStringLiteral("TabWidth"), QStringLiteral("8")),
                 QStringLiteral("4"));
        // WIN.INI follows the same rule in its own file.
        Profile &win = config_.profiles().winIni;
        QCOMPARE(QpSettings::readString(win, QStringLiteral("colors"), QStringLiteral("Hilight"),
                                        QStringLiteral("0 128 128")),
                 QStringLiteral("0 128 128"));
        // This reads the key directly, without a default, so the value can come from nowhere but
        // the file.
        QCOMPARE(win.read(QStringLiteral("colors"), QStringLiteral("Hilight")),
                 QStringLiteral("0 128 128"));
    }

    void keyWithoutDefaultIsAskedForUntilAnswered() {
        ini().write(QStringLiteral("RecentFiles"), QStringLiteral("NumFiles"), QStringLiteral("2"));
        QList<QpUi::Shown> shown;
        QpUi::setResponder([&shown](const QpUi::Shown &box) {
            shown << box;
            QpUi::Reply reply;
            // The three replies differ: the first is cancelled, the second is left as constructed,
            // the third has a text. The first two do not end the question.
            if (shown.size() == 1)
                reply.accepted = false; // Cancel is no answer
            else if (shown.size() == 3)
                reply.text = QStringLiteral("/home/user/notes.txt");
            return reply;
        });
        QCOMPARE(QpSettings::readString(ini(), QStringLiteral("RecentFiles"),
                                        QStringLiteral("File2"), QString()),
                 QStringLiteral("/home/user/notes.txt"));
        // One box for each reply: the read returns as soon as it has a text and does not ask a
        // fourth time.
        QCOMPARE(shown.size(), 3);
        for (const QpUi::Shown &box : shown) {
            QCOMPARE(box.kind, QStringLiteral("inputbox"));
            QCOMPARE(box.title, QStringLiteral("File Error"));
            QCOMPARE(box.text, QStringLiteral("RecentFiles File2 Not Found - Please Enter"));
        }
        // The answer is stored under the key, so a later read finds it and has no need to ask.
        QCOMPARE(ini().read(QStringLiteral("RecentFiles"), QStringLiteral("File2")),
                 QStringLiteral("/home/user/notes.txt"));
    }

    void storedEmptyValueIsNotAskedFor() {
        // This writes the key with nothing after it. A key that exists counts as answered, even if
        // its value is empty.
        ini().write(QStringLiteral("RecentFiles"), QStringLiteral("File1"), QString());
        bool asked = false;
        QpUi::setResponder([&asked](const QpUi::Shown &) {
            asked = true;
            return QpUi::Reply{};
        });
        QCOMPARE(QpSettings::readString(ini(), QStringLiteral("RecentFiles"),
                                        QStringLiteral("File1"), QString()),
                 QString());
        QVERIFY(!asked);
    }

    // The default also picks the rule for reading a stored value. With default yes, 0 is no and
    // the other values here are yes; with default no, -1 is yes and the others are no. A stored 1
    // therefore depends on the default.
    void yesNoReaders_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("defaultYes");
        QTest::addColumn<bool>("yes");
        // clang-format off
        QTest::newRow("default yes: 0 is no") << "0" << true << false;
        QTest::newRow("default yes: -1 is yes") << "-1" << true << true;
        QTest::newRow("default yes: 1 is yes") << "1" << true << true;
        QTest::newRow("default yes: empty is yes") << "" << true << true;
        QTest::newRow("default yes: text is yes") << "False" << true << true;
        QTest::newRow("default no: -1 is yes") << "-1" << false << true;
        QTest::newRow("default no: 1 is no") << "1" << false << false;
        QTest::newRow("default no: 0 is no") << "0" << false << false;
        QTest::newRow("default no: empty is no") << "" << false << false;
        QTest::newRow("default no: text is no") << "True" << false << false;
        // clang-format on
    }

    void yesNoReaders() {
        QFETCH(QString, stored);
        QFETCH(bool, defaultYes);
        QFETCH(bool, yes);
        // The key is written first, so the default is not used as a missing value here and works
        // through the reading rule alone.
        ini().write(QStringLiteral("Quill Pad"), QStringLiteral("Flag"), stored);
        QCOMPARE(QpSettings::readYes(ini(), QStringLiteral("Quill Pad"), QStringLiteral("Flag"),
                                     defaultYes),
                 yes);
    }

    void yesNoWriterAndNumbers() {
        QpSettings::writeYes(ini(), QStringLiteral("S"), QStringLiteral("On"), true);
        QpSettings::writeYes(ini(), QStringLiteral("S"), QStringLiteral("Off"), false);
        ini().write(QStringLiteral("S"), QStringLiteral("Bad"), QStringLiteral("4x"));
        ini().write(QStringLiteral("S"), QStringLiteral("Neg"), QStringLiteral("-44"));
        // write() stores the text as given, without checking that it is a number, and keys keep
        // the order in which they were written.
        QCOMPARE(iniBytes(ini()), QByteArray("[S]\nOn=-1\nOff=0\nBad=4x\nNeg=-44\n"));
        QCOMPARE(QpSettings::readInt(ini(), QStringLiteral("S"), QStringLiteral("Bad"), 4), 4);
        QCOMPARE(QpSettings::readInt(ini(), QStringLiteral("S"), QStringLiteral("Neg"), 0), -44);
    }

    // The files stay where they were made; files made later follow the
    // environment.
    void profilesFollowTheEnvironmentWhenMade() {
        ini().write(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("first"));
        QTemporaryDir other;
        qputenv("XDG_CONFIG_HOME", other.path().toUtf8());
        // The path is fixed when Profiles is constructed, so this object has to be made after the
        // variable is changed.
        const QpSettings::Profiles moved;
        QVERIFY(!moved.ini.read(QStringLiteral("S"), QStringLiteral("k")));
        QVERIFY(moved.ini.path().startsWith(other.path()));
        QCOMPARE(ini().read(QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("first"));
    }

    // An unattended run (QUILLPAD_MESSAGE_LOG) cannot answer the question a
    // missing key without a default repeats: it stops after a few with a
    // line on standard error and its own exit status.
    void unattendedRunGivesUpOnARepeatedQuestion() {
        // Two recent files are announced but just File1 is stored, so the program has to ask for
        // File2 when it reads the list.
        ini().write(QStringLiteral("RecentFiles"), QStringLiteral("NumFiles"), QStringLiteral("2"));
        ini().write(QStringLiteral("RecentFiles"), QStringLiteral("File1"),
                    QStringLiteral("/tmp/a.txt"));
        QTemporaryDir work;
        const QString log = work.filePath(QStringLiteral("messages.log"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The started program must use this test's directory, where the incomplete list was
        // written.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
        QProcess program;
        QpTest::startProgram(program, {}, work.path(), log, env);
        // A program that repeated its question without end would fail here after 30 seconds.
        QVERIFY(program.waitForFinished(30000));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 3);
        const QByteArray error = program.readAllStandardError();
        QVERIFY2(error.contains("quillpad: giving up: \"File Error: RecentFiles File2 Not Found"),
                 error.constData());
        const QList<QByteArray> lines = QpTest::readAll(log).split('\n');
        QCOMPARE(lines.size(), 6); // five questions and the end of the last line
        // The fifth entry is the same question as before, logged as kind, title and text with bars
        // between them.
        QCOMPARE(lines[4],
                 QByteArray("inputbox|File Error|RecentFiles File2 Not Found - Please Enter"));
    }

  private:
    // Shared by all tests and renewed in init(), so nothing stored by one test reaches the next.
    QpTest::ConfigHome config_;

    Profile &ini() { return config_.ini(); }
};

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
