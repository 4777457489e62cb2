// The document window on real files: line ends kept, .BAK backups, byte
// exact round trips, failed saves, read-only files, captions, the save
// question, slots and Auto Indent.
#include "msgbox.h"
#include "qpedit.h"
#include "qptest.h"
#include "settings.h"
#include "textchld.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using QpTest::readAll;
using QpTest::writeBytes;

} // namespace

// The tests drive real windows on files in temporary directories. config_ holds the options the
// windows read, and boxes_ records the dialogs and supplies the answers. Both outlive a single
// test, so whatever init() does not reset has to be put back by the test that changed it.
class TextChildTest : public QObject {
    Q_OBJECT
  private:
    QpTest::ConfigHome config_;
    QpTest::Boxes boxes_;

    void setOption(const QString &key, const QString &value) {
        config_.ini().write("Quill Pad", key, value);
    }

    // Takes a slot for the window first, as the program must. slotsRunOut() needs slot 1 to be
    // free again, so no window of an earlier test may still hold it by then.
    std::unique_ptr<frmTextChild> newChild() {
        const int slot = frmTextChild::takeFreeSlot();
        return std::make_unique<frmTextChild>(slot, config_.profiles());
    }

    // A new document window on the file at path, written with bytes first;
    // null when the file does not load.
    std::unique_ptr<frmTextChild> childOn(const QString &path, const QByteArray &bytes) {
        writeBytes(path, bytes);
        auto child = newChild();
        // QVERIFY returns without a value and so cannot be used in a function that returns a
        // pointer. Callers check for null themselves before they use the window.
        if (!child->loadFile(path, false))
            return nullptr;
        return child;
    }

  private Q_SLOTS:
    void initTestCase() { config_.use(); }
    // Runs before each test and each data row. start() also drops the boxes recorded so far, and
    // the two options go back to the values most tests expect: Unix line ends kept, no backup.
    void init() {
        boxes_.start();
        setOption("KeepUnixFormat", "-1");
        setOption("MakeBAKFile", "0");
    }
    void cleanup() { QpTest::Boxes::stop(); }

    void unixFileKeepsItsLineEnds_data() {
        QTest::addColumn<QString>("keepUnix");
        QTest::addColumn<QByteArray>("saved");
        // clang-format off
        QTest::newRow("KeepUnixFormat on") << "-1" << QByteArray("one\ntwo\nthree!\n");
        // With the option off the file is turned into CR LF on the first save, including the lines
        // that were not edited.
        QTest::newRow("KeepUnixFormat off") << "0" << QByteArray("one\r\ntwo\r\nthree!\r\n");
        // clang-format on
    }
    void unixFileKeepsItsLineEnds() {
        QFETCH(QString, keepUnix);
        QFETCH(QByteArray, saved);
        setOption("KeepUnixFormat", keepUnix);
        QTemporaryDir dir;
        const QString path = dir.filePath("unix.txt");
        auto child = childOn(path, "one\ntwo\nthree\n");
        QVERIFY(child);
        QpEdit *edit = child->txtEdit();
        // The line end after three opens a fourth, empty line.
        QCOMPARE(edit->lineCount(), 4);
        QCOMPARE(edit->lineText(1), QStringLiteral("two"));
        // The edit control holds CR LF whatever the file had. What is written back is decided by
        // unixFlag() at the time of the save, so both rows see the same text here.
        QCOMPARE(edit->rawText(), QByteArray("one\r\ntwo\r\nthree\r\n"));
        QCOMPARE(child->unixFlag(), keepUnix == "-1");
        QVERIFY(!child->isModified());
        QCOMPARE(child->caption(), path);

        // Lines and columns count from 0, so this is the place right after three.
        edit->setCaret(2, 5);
        edit->insertAtCaret("!");
        QVERIFY(child->isModified());
        QVERIFY(child->save());
        QCOMPARE(readAll(path), saved);
        QVERIFY(!child->isModified());
        QVERIFY(boxes_.shown.isEmpty());
    }

    void backupFollowsTheFileName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("backup"); // empty: none is made
        // clang-format off
        QTest::newRow("README") << "README" << "README.BAK";
        // The backup name replaces the extension, while README above has none and gets .BAK added.
        QTest::newRow("NOTES.TXT") << "NOTES.TXT" << "NOTES.BAK";
        // The backup of this file would have the name of the file itself, so none is made.
        QTest::newRow("OLD.BAK") << "OLD.BAK" << "";
        // clang-format on
    }
    void backupFollowsTheFileName() {
        QFETCH(QString, name);
        QFETCH(QString, backup);
        setOption("MakeBAKFile", "-1");
        QTemporaryDir dir;
        // The directory name has a dot on purpose. For README, a search for the last dot of the
        // whole path would stop in v1.0 and put the backup at v1.BAK, outside the directory.
        QVERIFY(QDir(dir.path()).mkdir("v1.0"));
        const QString path = dir.filePath("v1.0/" + name);
        auto child = childOn(path, "old\r\n");
        QVERIFY(child);
        child->txtEdit()->insertAtCaret("new ");
        QVERIFY(child->save());
        QCOMPARE(readAll(path), QByteArray("new old\r\n"));
        // The listing must match exactly, so a temporary left behind or a second backup would fail
        // the test as well.
        QStringList expected{name};
        if (!backup.isEmpty()) {
            QCOMPARE(readAll(dir.filePath("v1.0/" + backup)), QByteArray("old\r\n"));
            expected << backup;
        }
        expected.sort();
        QCOMPARE(QDir(dir.filePath("v1.0")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 expected);
    }

    void noBackupWhenSwitchedOff() {
        QTemporaryDir dir;
        const QString path = dir.filePath("NOTES.TXT");
        auto child = childOn(path, "old");
        QVERIFY(child);
        // The document is unmodified, and the save still has to succeed. The option was set to 0
        // in init().
        QVERIFY(child->save());
        QVERIFY(!QFileInfo::exists(dir.filePath("NOTES.BAK")));
    }

    void allByteValuesRoundTrip() {
        QTemporaryDir dir;
        QByteArray bytes;
        // The values include a zero byte, and LF (10) and CR (13) apart from each other, so
        // neither may be completed to a pair or dropped on the way through the window.
        for (int i = 0; i < 256; ++i)
            bytes.append(static_cast<char>(i));
        const QString path = dir.filePath("bytes.bin");
        auto child = childOn(path, bytes);
        QVERIFY(child);
        // Byte 0x80 follows 0x7F here and cannot begin a UTF-8 character, so the file has to be
        // taken as single bytes.
        QVERIFY(!child->isUtf8());
        QVERIFY(child->saveTo(dir.filePath("copy.bin")));
        QCOMPARE(readAll(dir.filePath("copy.bin")), bytes);
    }

    void utf8FileRoundTrip() {
        QTemporaryDir dir;
        // The length is given because the text contains a zero byte, where a plain C string would
        // end. The 17 bytes include two letters of two bytes and a euro sign of three.
        const QByteArray bytes("gr\xC3\xBC\xC3\x9F \xE2\x82\xAC\n\0tail\n", 17);
        const QString path = dir.filePath("utf8.txt");
        auto child = childOn(path, bytes);
        QVERIFY(child);
        QVERIFY(child->isUtf8());
        QCOMPARE(child->txtEdit()->lineText(0), QString::fromUtf8("grüß €"));
        QVERIFY(child->saveTo(dir.filePath("copy.txt")));
        QCOMPARE(readAll(dir.filePath("copy.txt")), bytes);
    }

    // A writable file in a directory that takes no new entries (no
    // temporary beside it) is rewritten in place, after the .BAK rule: the
    // backup cannot be made there and says why, the save goes on.
    void writableFileInLockedDirectoryIsWrittenInPlace_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("saved");
        // clang-format off
        QTest::newRow("dos file") << QByteArray("precious\r\n") << QByteArray("changed precious\r\n");
        QTest::newRow("unix file") << QByteArray("precious\n") << QByteArray("changed precious\n");
        // clang-format on
    }
    void writableFileInLockedDirectoryIsWrittenInPlace() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, saved);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("ro"));
        const QString locked = dir.filePath("ro");
        const QString path = locked + "/keep.txt";
        // The file has to be created and loaded before the directory is locked, since nothing new
        // can be made there afterwards.
        auto child = childOn(path, content);
        QVERIFY(child);
        struct stat before {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
        if (!QpTest::lockDirectory(locked))
            QSKIP("cannot lock a directory here");
        // The option is set with the window already open, so the save has to look it up at that
        // moment.
        setOption("MakeBAKFile", "-1");
        child->txtEdit()->insertAtCaret("changed ");
        // The result is checked only after the directory is unlocked. A failing QVERIFY returns at
        // once and would leave a locked directory that QTemporaryDir cannot remove.
        const bool ok = child->save();
        QpTest::unlockDirectory(locked);
        QVERIFY(ok);
        QVERIFY(!child->isModified());
        QCOMPARE(readAll(path), saved);
        struct stat after {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &after) == 0);
        // The same inode shows that the old file was written into. A temporary renamed over it
        // would have brought a new one.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(QDir(locked).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.txt"});
        // The one box is about the backup. The save itself succeeded and has nothing to report.
        QCOMPARE(boxes_.shown.size(), 1);
        QCOMPARE(boxes_.shown[0].title, QStringLiteral("Save Backup File"));
        QVERIFY2(!boxes_.shown[0].text.isEmpty(), "the backup's failure gives its reason");
    }

    void saveOnFullDiskKeepsOldFileAndModifiedFlag() {
        QTemporaryDir dir;
        const QString path = dir.filePath("full.txt");
        auto child = childOn(path, "precious\r\n");
        QVERIFY(child);
        child->txtEdit()->insertAtCaret(QString(5000, 'x'));
        // A file size limit makes writes fail as a full disk does, for root too.
        std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG; by default the signal
        // would end the test program.
        struct rlimit old {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        struct rlimit small = old;
        // Lowering the soft limit alone leaves the hard limit in place, so the old value can be
        // set again without privileges.
        small.rlim_cur = 1000;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        // The limit holds for the whole process, so it is lifted before any check that might write
        // output of its own.
        const bool saved = child->save();
        ::setrlimit(RLIMIT_FSIZE, &old);
        QVERIFY(!saved);
        // The message has to give the system's reason, which under this limit is EFBIG.
        QCOMPARE(boxes_.messages(),
                 QStringList{"Error saving " + path + ".\n" + QpTest::systemError(EFBIG)});
        QVERIFY(child->isModified());
        QCOMPARE(readAll(path), QByteArray("precious\r\n"));
    }

    void saveIntoVanishedDirectoryKeepsModifiedFlag() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("before"));
        const QString path = dir.filePath("before/v.txt");
        auto child = childOn(path, "precious\n");
        QVERIFY(child);
        // The window keeps the old path, whose directory no longer exists, so the save cannot
        // create anything there and fails with ENOENT.
        QVERIFY(QDir(dir.path()).rename("before", "after"));
        child->txtEdit()->insertAtCaret("changed ");
        QVERIFY(!child->save());
        // The file was loaded with LF line ends and the option to keep them is on, hence the words
        // about the UNIX format, which the message for a CR LF file does not have.
        QCOMPARE(boxes_.messages(), QStringList{"Error saving " + path + " in UNIX format.\n" +
                                                QpTest::systemError(ENOENT)});
        QVERIFY(child->isModified());
        QCOMPARE(readAll(dir.filePath("after/v.txt")), QByteArray("precious\n"));
    }

    void writeProtectedFileOpensReadOnly() {
        if (::geteuid() == 0)
            QSKIP("root may write every file");
        QTemporaryDir dir;
        const QString path = dir.filePath("ro.txt");
        writeBytes(path, "text");
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
        auto child = newChild();
        // The second argument does not ask for read-only, so that state can come only from the
        // file's permissions.
        QVERIFY(child->loadFile(path, false));
        QVERIFY(child->isReadOnly());
        QVERIFY(child->txtEdit()->isReadOnly());
        QCOMPARE(child->caption(), path + " (Read-only)");
        QCOMPARE(child->windowTitle(), child->caption());
    }

    void tooLargeFileIsCutAndReadOnly() {
        QTemporaryDir dir;
        const QString path = dir.filePath("big.txt");
        writeBytes(path, "ab\ncdefgh");
        auto child = newChild();
        // The limit counts the text as the window holds it, with CR LF: a, b, CR, LF, c and d make
        // 6. Counted in bytes of the file, the e would still fit.
        QVERIFY(child->loadFile(path, false, nullptr, 6));
        QCOMPARE(child->txtEdit()->rawText(), QByteArray("ab\r\ncd"));
        QVERIFY(child->isReadOnly());
        QCOMPARE(child->caption(), path + " (Read-only)");
        // Cutting the text is not an edit. Were it marked modified, closing the window would offer
        // to save the shortened text.
        QVERIFY(!child->isModified());
        QCOMPARE(
            boxes_.messages(),
            QStringList{"File too large.  The first 6 characters will be displayed read-only."});
    }

    // A line longer than LongLineLimit: the file is shown with its lines
    // broken, read-only, cannot be saved, and the message names the line and
    // how to edit it anyway; with LongLineLimit=0 it opens as it is.
    void tooLongLineIsBrokenAndReadOnly() {
        QTemporaryDir dir;
        const QString path = dir.filePath("long.txt");
        // The line has 2500 bytes against a limit of 2000 and is shown in pieces of 1000, 1000 and
        // 500. The pieces are thus shorter than the limit itself.
        const QByteArray line(2500, 'a');
        writeBytes(path, "short\n" + line + "\nend");
        setOption("LongLineLimit", "2000");
        auto child = newChild();
        QVERIFY(child->loadFile(path, false));
        QVERIFY(child->longLinesBroken());
        QVERIFY(child->isReadOnly());
        QVERIFY(!child->isModified());
        QCOMPARE(child->txtEdit()->rawText(), "short\r\n" + line.left(1000) + "\r\n" +
                                                  line.left(1000) + "\r\n" + line.left(500) +
                                                  "\r\nend");
        QCOMPARE(boxes_.messages().size(), 1);
        QVERIFY2(boxes_.messages().first().startsWith("Line 2 of " + path +
                                                      " is 2,500 bytes long, too long to edit"),
                 qPrintable(boxes_.messages().first()));
        QVERIFY(boxes_.messages().first().contains("LongLineLimit=0"));
        // Drops the message from loading, so that the next check sees just the box from the save.
        boxes_.start();
        // Other read-only documents are offered a new name when saved. This one is refused
        // outright, because the line breaks put in for display would end up in the file.
        QVERIFY(!child->save());
        QCOMPARE(boxes_.kinds(), QStringList{"msgbox"}); // no Save dialog
        QCOMPARE(readAll(path), "short\n" + line + "\nend");

        setOption("LongLineLimit", "0");
        boxes_.start();
        auto asIs = newChild();
        QVERIFY(asIs->loadFile(path, false));
        QVERIFY(!asIs->longLinesBroken());
        QVERIFY(!asIs->isReadOnly());
        QCOMPARE(asIs->txtEdit()->lineCount(), 3);
        QVERIFY(boxes_.messages().isEmpty());
        // init() does not reset this option, so it is set back here for the tests that follow.
        setOption("LongLineLimit", "300000");
    }

    void saveOfReadOnlyOffersItsName() {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.txt");
        writeBytes(path, "text");
        auto child = newChild();
        // The file itself is writable; true opens it read-only at the caller's wish.
        QVERIFY(child->loadFile(path, true));
        QCOMPARE(child->caption(), path + " (Read-only)");
        const QString other = dir.filePath("b.txt");
        boxes_.answer = QpTest::always(QpTest::reply(QpUi::Answer::Ok, other));
        QVERIFY(child->save());
        QCOMPARE(boxes_.shown.size(), 1);
        QCOMPARE(boxes_.shown[0].kind, QStringLiteral("save"));
        QCOMPARE(boxes_.shown[0].title, QStringLiteral("Save File"));
        QCOMPARE(boxes_.shown[0].text, path);
        // After the save the window belongs to the new file and can be edited, so the read-only
        // state does not follow it to the new name.
        QCOMPARE(child->fileName(), other);
        QCOMPARE(child->caption(), other);
        QVERIFY(!child->isReadOnly());
        QCOMPARE(readAll(other), QByteArray("text"));
    }

    void untitledWindow() {
        auto child = newChild();
        QVERIFY(child->isUntitled());
        QCOMPARE(child->caption(), QStringLiteral("(Untitled%1)").arg(child->slot()));
        // Line feed is this system's line end: a new document is saved with it.
        QVERIFY(child->unixFlag());
        // The text has CR LF, as the edit control holds it, and is expected in the file with a
        // lone LF.
        child->txtEdit()->insertAtCaret("a\r\nb");
        QTemporaryDir dir;
        boxes_.answer = QpTest::always(QpTest::reply(QpUi::Answer::Ok, dir.filePath("new.txt")));
        QVERIFY(child->save());
        QCOMPARE(readAll(dir.filePath("new.txt")), QByteArray("a\nb"));
        QCOMPARE(child->caption(), dir.filePath("new.txt"));
    }

    void saveQuestion_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("mayClose");
        // clang-format off
        QTest::newRow("Cancel keeps the window") << int(QpUi::Answer::Cancel) << false;
        QTest::newRow("No discards") << int(QpUi::Answer::No) << true;
        QTest::newRow("Yes saves") << int(QpUi::Answer::Yes) << true;
        // clang-format on
    }
    void saveQuestion() {
        QFETCH(int, answer);
        QFETCH(bool, mayClose);
        QTemporaryDir dir;
        const QString path = dir.filePath("q.txt");
        auto child = childOn(path, "old");
        QVERIFY(child);
        // An unmodified document may close at once, so maybeSave() returns true without a box.
        QVERIFY(child->maybeSave()); // unmodified: no question
        QVERIFY(boxes_.shown.isEmpty());
        child->txtEdit()->insertAtCaret("x");
        boxes_.answer = QpTest::always(QpTest::reply(QpUi::Answer(answer)));
        // True means the window may close: after No without writing, after Yes because the save
        // succeeded. Cancel gives false.
        QCOMPARE(child->maybeSave(), mayClose);
        QCOMPARE(boxes_.messages(), QStringList{"Save changes to " + path + "?"});
        QCOMPARE(boxes_.shown[0].buttons, QpUi::Buttons::YesNoCancel);
        // The x was inserted at the start, so a saved file reads xold. After No and after Cancel
        // the file on disk must be untouched.
        QCOMPARE(readAll(path), QByteArray(answer == int(QpUi::Answer::Yes) ? "xold" : "old"));
    }

    // A save over a file that another program changed since it was read
    // asks first (No is the default); a save of the document's own last
    // write asks nothing.
    void saveOverFileChangedOnDiskAsks() {
        QTemporaryDir dir;
        const QString path = dir.filePath("shared.txt");
        auto child = childOn(path, "mine\r\n");
        QVERIFY(child);
        child->txtEdit()->insertAtCaret("edited ");
        // The other program's text is longer too, so the file differs from the loaded one in size
        // as well as in content.
        writeBytes(path, "theirs, longer\r\n");
        // Replies with the box's own default button, as pressing Enter would. A box without a
        // default would make the dereference invalid.
        boxes_.answer = [](const QpUi::Shown &box) { return QpTest::reply(*box.defaultButton); };
        QVERIFY(!child->save());
        QCOMPARE(boxes_.messages(),
                 QStringList{path + " has been changed by another program.  Overwrite it?"});
        QCOMPARE(boxes_.shown[0].defaultButton, std::optional(QpUi::Answer::No));
        QCOMPARE(readAll(path), QByteArray("theirs, longer\r\n"));
        // The refused save must leave the edit marked as unsaved, or it could be lost on closing.
        QVERIFY(child->isModified());

        boxes_.answer = QpTest::always(QpTest::reply(QpUi::Answer::Yes));
        QVERIFY(child->save());
        QCOMPARE(readAll(path), QByteArray("edited mine\r\n"));
        boxes_.shown.clear();
        // The caret still stands after the first insertion, so the new word lands between edited
        // and mine.
        child->txtEdit()->insertAtCaret("again ");
        // The previous save has to renew what the window remembers of the file. Otherwise it would
        // take its own write for a change by another program and ask.
        QVERIFY(child->save());
        QVERIFY(boxes_.shown.isEmpty());
        QCOMPARE(readAll(path), QByteArray("edited again mine\r\n"));
    }

    // On activation: an unmodified document takes the new text silently; a
    // modified one asks (No keeps the text, and asks no more for that
    // change; Yes reads the file); a deleted file marks the text modified.
    void fileChangedOnDiskWhileOpen() {
        QTemporaryDir dir;
        const QString path = dir.filePath("watched.txt");
        auto child = childOn(path, "one\r\n");
        QVERIFY(child);
        child->checkFileOnDisk();
        QVERIFY(boxes_.shown.isEmpty());

        // The new text has the same length as the old one, so a comparison of sizes alone would
        // miss this change.
        writeBytes(path, "two\r\n");
        child->checkFileOnDisk();
        QVERIFY(boxes_.shown.isEmpty());
        QCOMPARE(child->txtEdit()->rawText(), QByteArray("two\r\n"));
        QVERIFY(!child->isModified());

        child->txtEdit()->insertAtCaret("my ");
        writeBytes(path, "three\r\n");
        boxes_.answer = QpTest::always(QpTest::reply(QpUi::Answer::No));
        child->checkFileOnDisk();
        // The second check finds the same change again. A single message below shows that the
        // answer No was remembered for it.
        child->checkFileOnDisk();
        QCOMPARE(boxes_.messages(),
                 QStringList{path + " has been changed by another program.  Reload it and lose "
                                    "your changes?"});
        QCOMPARE(child->txtEdit()->rawText(), QByteArray("my two\r\n"));
        QVERIFY(child->isModified());

        // This is another change after the one that was declined, so the question has to come
        // again.
        writeBytes(path, "four\r\n");
        boxes_.answer = QpTest::always(QpTest::reply(QpUi::Answer::Yes));
        child->checkFileOnDisk();
        QCOMPARE(child->txtEdit()->rawText(), QByteArray("four\r\n"));
        QVERIFY(!child->isModified());

        QVERIFY(QFile::remove(path));
        child->checkFileOnDisk();
        QVERIFY(child->isModified());
        // The count covers the whole test: one question for three and one for four. The silent
        // reload and the deletion added none.
        QCOMPARE(boxes_.messages().size(), 2);
    }

    // A mark set by a command holds until the document is saved, though the
    // text is at its save point.
    void modifiedMarkHoldsUntilSaved() {
        QTemporaryDir dir;
        auto child = newChild();
        // Text set this way starts at its save point, so the window counts as unmodified until the
        // mark is set by hand.
        child->txtEdit()->setRawText("made by a command", false);
        QVERIFY(!child->isModified());
        child->setModified(true);
        QVERIFY(child->isModified());
        // The window is untitled, so a Yes to the question leads on to the Save dialog. The two
        // need different replies and are told apart by kind.
        boxes_.answer = [&](const QpUi::Shown &box) {
            return box.kind == "save" ? QpTest::reply(QpUi::Answer::Ok, dir.filePath("made.txt"))
                                      : QpTest::reply(QpUi::Answer::Yes);
        };
        // The caption is kept from before the save, because saving changes it to the file's name
        // and the question was asked with the old one.
        const QString caption = child->caption();
        QVERIFY(child->maybeSave());
        QCOMPARE(boxes_.messages(), QStringList{"Save changes to " + caption + "?"});
        QVERIFY(!child->isModified());
        QCOMPARE(readAll(dir.filePath("made.txt")), QByteArray("made by a command"));
    }

    void slotsRunOut() {
        QList<int> taken;
        // takeFreeSlot() returns 0 when none is left, which ends the loop; real slots count from
        // 1.
        for (int slot; (slot = frmTextChild::takeFreeSlot()) != 0;)
            taken << slot;
        QCOMPARE(frmTextChild::usedSlotCount(), frmTextChild::MaxSlots);
        // With all others in use, 3 is the one free slot and must be handed out again.
        frmTextChild::releaseSlot(3);
        QCOMPARE(frmTextChild::takeFreeSlot(), 3); // the lowest free slot
        // The list still contains 3, so this also gives back the slot that was taken a second
        // time.
        for (const int slot : taken)
            frmTextChild::releaseSlot(slot);
        QCOMPARE(frmTextChild::takeFreeSlot(), 1);
        frmTextChild::releaseSlot(1);
    }

    void autoIndentCopiesLeadingBlanks() {
        auto child = newChild();
        QpEdit *edit = child->txtEdit();
        edit->insertAtCaret("  \tabc");
        // Two blanks, a tab and three letters put the end of the line at column 6.
        edit->setCaret(0, 6);
        child->setAutoIndent(true);
        // The key goes through the edit control as if typed, since Auto Indent acts on the Return
        // key. The new line starts with the two blanks and the tab before d is typed.
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, "d");
        child->setAutoIndent(false);
        QCOMPARE(edit->rawText(), QByteArray("  \tabc\r\n  \td"));
        // The line with the d has leading blanks too, so the bare line end shows that switching
        // the option off takes effect at once.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->rawText(), QByteArray("  \tabc\r\n  \td\r\n"));
    }
};

QTEST_MAIN(TextChildTest)
#include "textchld_test.moc"
