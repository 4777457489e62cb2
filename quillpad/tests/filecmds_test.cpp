// The frame's File and Window commands on real files: slots, the recent
// list and its menu items, Open with wildcards, Delete, Insert File, Paste
// Into New File, Close All and Save All.
#include "cmdline.h"
#include "edit.h"
#include "files.h"
#include "msgbox.h"
#include "profile.h"
#include "qpedit.h"
#include "qptest.h"
#include "settings.h"
#include "textchld.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMdiArea>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace {

using QpTest::readAll;
using QpTest::settle;
using QpTest::writeBytes;

// The default answer says OK/Yes and cancels dialogs.
QpUi::Reply yesAndCancelDialogs(const QpUi::Shown &box) {
    QpUi::Reply reply;
    reply.answer = box.buttons == QpUi::Buttons::Ok ? QpUi::Answer::Ok : QpUi::Answer::Yes;
    // The file dialogs have kinds of their own, such as "open" and "save", and come back as not
    // accepted.
    reply.accepted = box.kind == QLatin1String("msgbox");
    return reply;
}

} // namespace

// Runs the frame's file and window commands against real files in a temporary directory and
// compares the bytes on disk, the windows, the recent list and the boxes shown. init() gives each
// test fresh settings and a new frame, whereas the directory is shared by the whole run. Dialogs
// are answered by boxes_, with a default that a test replaces through boxes_.answer. cleanup()
// checks that closing the frame gave back every window slot, since slots are counted across
// frames.
class FileCommandsTest : public QObject {
    Q_OBJECT
  private:
    QpTest::ConfigHome config_;
    std::unique_ptr<frmEdit> frame_;
    QTemporaryDir files_;
    // This responder applies while boxes_.answer is null, so a test can return to it by setting
    // answer to nullptr.
    QpTest::Boxes boxes_{yesAndCancelDialogs};

    // The directory is kept between tests, so a name used twice is written over, and leftovers of
    // other tests lie beside it.
    QString file(const QString &name, const QByteArray &content = "text\r\n") {
        const QString path = files_.filePath(name);
        writeBytes(path, content);
        return path;
    }
    QString ini(const QString &section, const QString &key) {
        // The fallback tells a key that is missing from one that is there but empty.
        return config_.ini().read(section, key).value_or("<none>");
    }

  private Q_SLOTS:
    void initTestCase() {
        // Deleted files go to a trash inside the test's own directory.
        qputenv("XDG_DATA_HOME", QFile::encodeName(files_.filePath("data")));
    }
    void init() {
        config_.fresh();
        boxes_.start();
        frame_ = std::make_unique<frmEdit>();
        // The recent list is read by a call of its own, which tests repeat after they have changed
        // the settings.
        frame_->loadRecentFiles();
        frame_->show();
    }
    void cleanup() {
        QpTest::closeFrame(frame_, boxes_);
        // A slot left taken here would leave the next test with fewer windows to open.
        QCOMPARE(frmTextChild::usedSlotCount(), 0);
    }

    void newWithEverySlotTaken() {
        for (int i = 0; i < frmTextChild::MaxSlots; ++i)
            frame_->fileNew();
        QCOMPARE(frame_->documents().size(), frmTextChild::MaxSlots);
        QVERIFY(boxes_.messages().isEmpty());
        frame_->fileNew();
        // Pasting into a new file needs a slot too, so it is refused with the same message as New.
        frame_->editPasteIntoNewFile();
        QCOMPARE(frame_->documents().size(), frmTextChild::MaxSlots);
        const QString full = QStringLiteral("%1 windows already open.").arg(frmTextChild::MaxSlots);
        QCOMPARE(boxes_.messages(), (QStringList{full, full}));
        // Opening a file has a message of its own and returns null when no slot is left.
        QVERIFY(!frame_->openFileInWindow(file("one.txt"), false));
        QCOMPARE(boxes_.messages().last(), QStringLiteral("Too many windows open already."));

        // A closed window's slot is the next one taken.
        QList<frmTextChild *> docs = frame_->documents();
        const int freed = docs[4]->slot();
        // Index 4 has to mean the same window in both lists, which holds because both are in the
        // order of creation.
        frame_->mdiArea()->setActiveSubWindow(frame_->mdiArea()->subWindowList()[4]);
        frame_->fileClose();
        frame_->fileNew(); // before the closed window is deleted
        // The number in the caption is the slot, so this shows that the freed one was taken again.
        QCOMPARE(frame_->activeChild()->caption(), QStringLiteral("(Untitled%1)").arg(freed));
        // The slot was given back on close and already belongs to the new window. When the old
        // window is deleted afterwards it must not free it a second time.
        settle();
        QCOMPARE(frmTextChild::usedSlotCount(),
                 frmTextChild::MaxSlots); // its deletion freed no slot
    }

    void recentListKeepsNineAndMovesToFront() {
        QStringList paths;
        // Eleven files for nine places: r1 and r2 drop out, and r11, opened last, is first.
        for (int i = 1; i <= 11; ++i) {
            paths << file(QStringLiteral("r%1.txt").arg(i));
            QVERIFY(frame_->openFileInWindow(paths.last(), false));
        }
        QCOMPARE(frame_->recentFiles().size(), 9);
        QCOMPARE(frame_->recentFiles().first(), paths[10]);
        // r6 is in the list and still open in a window. Opening it again moves its entry to the
        // front instead of adding another, so the size stays 9.
        QVERIFY(frame_->openFileInWindow(paths[5], false));
        QCOMPARE(frame_->recentFiles().size(), 9);
        QCOMPARE(frame_->recentFiles().mid(0, 2), (QStringList{paths[5], paths[10]}));
        QCOMPARE(frame_->recentFiles().count(paths[5]), 1);

        QCOMPARE(ini("RecentFiles", "NumFiles"), QStringLiteral("9"));
        QCOMPARE(ini("RecentFiles", "File1"), paths[5]);
        QCOMPARE(ini("RecentFiles", "File2"), paths[10]);
        QAction *first = frame_->action(QStringLiteral("mnuFileOld(1)"));
        QVERIFY(first->isVisible());
        // The "&" makes the digit the item's mnemonic key.
        QCOMPARE(first->text(), "&1 " + paths[5]);
        QCOMPARE(first->objectName(), QStringLiteral("mnuFileOld(1)"));
        QCOMPARE(frame_->action(QStringLiteral("mnuFileOld(9)"))->text(),
                 "&9 " + frame_->recentFiles()[8]);

        // A new frame reads the list back.
        frmEdit second;
        // The second frame has opened nothing itself, so its list can only come from the
        // configuration.
        second.loadRecentFiles();
        QCOMPARE(second.recentFiles(), frame_->recentFiles());
    }

    void recentFileListOffLeavesTheList() {
        config_.ini().write("RecentFiles", "NumFiles", "1");
        config_.ini().write("RecentFiles", "File1", "/kept/as/is.txt");
        config_.ini().write("Quill Pad", "RecentFileList", "0");
        // The frame from init() read its list before these settings were written, so it has to
        // read them again.
        frame_->loadRecentFiles();
        QVERIFY(frame_->openFileInWindow(file("off.txt"), false));
        QVERIFY(frame_->recentFiles().isEmpty());
        // With the list switched off the stored section is neither used nor rewritten, so an older
        // list survives.
        QCOMPARE(ini("RecentFiles", "NumFiles"), QStringLiteral("1"));
        QCOMPARE(ini("RecentFiles", "File1"), QStringLiteral("/kept/as/is.txt"));
        for (int n = 1; n <= 9; ++n)
            QVERIFY(!frame_->action(QStringLiteral("mnuFileOld(%1)").arg(n))->isVisible());
    }

    void tempFilesFollowKeepTempFiles() {
        QTemporaryDir temp; // lies in QDir::tempPath()
        const QString path = temp.filePath("t.txt");
        writeBytes(path, "x");
        // The setting is read when a file is opened; no reload is needed between the two halves of
        // this test.
        config_.ini().write("Quill Pad", "KeepTempFiles", "0");
        QVERIFY(frame_->openFileInWindow(path, false));
        QVERIFY(!frame_->recentFiles().contains(path));
        config_.ini().write("Quill Pad", "KeepTempFiles", "-1");
        // The file is open already, and opening it again still enters it in the recent list.
        QVERIFY(frame_->openFileInWindow(path, false));
        QCOMPARE(frame_->recentFiles().first(), path);
    }

    void recentFileThatIsGone() {
        const QString path = file("gone.txt");
        QVERIFY(frame_->openFileInWindow(path, false));
        // Closed first, so that the recent item has to load the file and cannot just show its
        // window.
        frame_->closeAllDocuments();
        QVERIFY(QFile::remove(path));
        // Recent entries count from 1, as in the menu items.
        frame_->fileOld(1);
        QCOMPARE(boxes_.messages(), QStringList{path + " doesn't exist any more."});
        QVERIFY(!frame_->recentFiles().contains(path));
        // The stored key is emptied, not left with the old path, or the entry would return with
        // the next frame.
        QCOMPARE(ini("RecentFiles", "File1"), QString());
        QVERIFY(!frame_->action(QStringLiteral("mnuFileOld(1)"))->isVisible());
        QVERIFY(frame_->documents().isEmpty());
    }

    void openSeveralAndWildcards() {
        // A directory of its own, so the pattern cannot pick up files of other tests.
        QTemporaryDir dir;
        for (const char *name : {"a.txt", "B.TXT", "c.doc"})
            writeBytes(dir.filePath(name), name);
        boxes_.answer = [&](const QpUi::Shown &box) {
            QpUi::Reply reply;
            // The reply lists three names, one per line, as if several had been chosen: a pattern,
            // an existing file and a missing one.
            reply.text = dir.filePath("*.TXT") + "\n" + dir.filePath("c.doc") + "\n" +
                         dir.filePath("none.txt");
            reply.answer = QpUi::Answer::Ok;
            reply.accepted =
                box.kind == QLatin1String("open") || box.kind == QLatin1String("msgbox");
            return reply;
        };
        frame_->fileOpen();
        QCOMPARE(boxes_.shown.first().title, QStringLiteral("Open File"));
        // The preset of the Open dialog is the file filter from the settings.
        QCOMPARE(boxes_.shown.first().preset,
                 QpSettings::readString(config_.ini(), "Quill Pad", "DialogFilter", "?"));
        QStringList captions;
        for (frmTextChild *child : frame_->documents())
            captions << child->caption();
        // "*.TXT" matches without regard to case and its files come sorted the same way: in plain
        // byte order "B.TXT" would stand before "a.txt".
        QCOMPARE(captions, (QStringList{dir.filePath("a.txt"), dir.filePath("B.TXT"),
                                        dir.filePath("c.doc")}));
        QCOMPARE(boxes_.messages(), QStringList{"Error opening " + dir.filePath("none.txt") + "."});
    }

    // A file that is open already is not opened again, whatever the path
    // (the same name, a link, -RO): its window becomes the active one.
    void openingAnOpenFileActivatesItsWindow() {
        const QString path = file("once.txt");
        frmTextChild *first = frame_->openFileInWindow(path, false);
        QVERIFY(first);
        QVERIFY(frame_->openFileInWindow(file("other.txt"), false));
        const QString link = files_.filePath("link.txt");
        QVERIFY(QFile::link(path, link));
        // The same path, a symbolic link to it and a path with "/./" in it all have to be
        // recognised as one file, so comparing the names alone is not enough.
        for (const auto &[name, readOnly] : {std::pair{path, false}, std::pair{link, false},
                                             std::pair{files_.path() + "/./once.txt", true}}) {
            // Activates the other window first, so that the change of the active window can be
            // seen.
            frame_->mdiArea()->setActiveSubWindow(frame_->mdiArea()->subWindowList().last());
            QCOMPARE(frame_->openFileInWindow(name, readOnly), first);
            QCOMPARE(frame_->activeChild(), first);
            QCOMPARE(frame_->documents().size(), 2);
            // Asking for read-only does not change a document that is already open for writing.
            QVERIFY(!first->isReadOnly());
        }
        QVERIFY(boxes_.messages().isEmpty());
        // Once closed, the file opens in a window of its own again.
        frame_->mdiArea()->setActiveSubWindow(frame_->mdiArea()->subWindowList().first());
        frame_->fileClose();
        // The closed window may not be deleted yet, but it must no longer count as the file's
        // window, and the new one takes the read-only request.
        frmTextChild *again = frame_->openFileInWindow(path, true);
        QVERIFY(again);
        QVERIFY(again->isReadOnly());
        settle();
        QCOMPARE(frame_->documents().size(), 2);
    }

    // A named pipe, a directory or a device is refused at once (a pipe
    // would wait for a writer for ever) with the usual message, from the
    // Open dialog, a drop, Insert File and the recent list.
    void specialFilesAreRefused() {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("pipe");
        // mkfifo() returns 0 on success; without the pipe the test would only check a missing
        // file.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        for (const QString &path : {fifo, dir.path(), QStringLiteral("/dev/zero")}) {
            // Each path starts with an empty record, so exactly one message is expected for it.
            boxes_.start();
            boxes_.answer = [&](const QpUi::Shown &) {
                QpUi::Reply reply;
                reply.text = path;
                reply.accepted = true;
                return reply;
            };
            frame_->fileOpen();
            QCOMPARE(boxes_.messages(), QStringList{"Error opening " + path + "."});
            QVERIFY(frame_->documents().isEmpty());
        }

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(fifo)});
        // The drop is sent to the viewport, the widget of a scroll area that receives it.
        QWidget *target = frame_->mdiArea()->viewport();
        // A drop is preceded by a drag enter, so both events are sent by hand.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        boxes_.start();
        QCoreApplication::sendEvent(target, &drop);
        // The files may be opened after the drop handler has returned, so the check keeps the
        // event loop running until the message comes.
        QTRY_COMPARE(boxes_.messages(), QStringList{"Error opening " + fifo + "."});

        QVERIFY(frame_->openFileInWindow(file("into.txt", "ab"), false));
        boxes_.start();
        boxes_.answer = [&](const QpUi::Shown &) {
            QpUi::Reply reply;
            reply.text = fifo;
            reply.accepted = true;
            return reply;
        };
        frame_->fileInsertFile();
        QCOMPARE(boxes_.messages(), QStringList{"Error inserting " + fifo + "."});
        // A refused insert leaves the document's text as it was.
        QCOMPARE(frame_->activeChild()->txtEdit()->rawText(), QByteArray("ab"));

        // A recent entry that is no file says what it is, and goes.
        boxes_.start();
        // The entries are written straight into the settings, since opening such a path is refused
        // and would not put it in the list.
        config_.ini().write("RecentFiles", "NumFiles", "2");
        config_.ini().write("RecentFiles", "File1", fifo);
        config_.ini().write("RecentFiles", "File2", dir.path());
        frame_->loadRecentFiles();
        frame_->fileOld(1);
        // The first call removed its entry, so the directory has moved up to place 1.
        frame_->fileOld(1);
        QCOMPARE(boxes_.messages(), (QStringList{fifo + " is a named pipe (FIFO), not a file.",
                                                 dir.path() + " is a directory, not a file."}));
        QVERIFY(frame_->recentFiles().isEmpty());
    }

    // The names of a command line or hand-over that do not load share one
    // message, however many there are.
    void missingNamesShareOneBox() {
        // One of the names exists, to show that the missing ones do not keep it from being opened.
        QStringList names{"here.txt"};
        file("here.txt");
        for (int i = 1; i <= 2000; ++i)
            names << QStringLiteral("missing%1.txt").arg(i);
        CommandLine cmd;
        cmd.files = names;
        // The names are relative to the directory passed in, and the result counts the files that
        // did load.
        QCOMPARE(frame_->applyCommandLine(cmd, files_.path()), 1);
        const QStringList messages = boxes_.messages();
        QCOMPARE(messages.size(), 1);
        const QStringList lines = messages.first().split('\n');
        QCOMPARE(lines.first(), QStringLiteral("Error loading 2000 files:"));
        QCOMPARE(lines.at(1), QStringLiteral("missing1.txt"));
        QCOMPARE(lines.last(), QStringLiteral("... and 1980 more."));
        // A heading, 20 names and the line for the rest make 22 lines, and 2000 - 20 leaves the
        // 1980 named there. The cap keeps the box a usable size.
        QCOMPARE(lines.size(), 22);
    }

    // Delete moves the file to the trash (here the one under XDG_DATA_HOME,
    // on the file's own file system); No is the default button.
    void deleteMovesToTrash() {
        const QString path = file("del.txt");
        // A trash keeps its files under Trash/files in the data home, which initTestCase() has
        // set.
        const QString trash = files_.filePath("data/Trash/files/del.txt");
        QVERIFY(frame_->openFileInWindow(path, false));
        // Unsaved text would bring up the save question on an ordinary close, so its absence below
        // means something.
        frame_->activeChild()->txtEdit()->insertAtCaret("unsaved ");
        boxes_.answer = QpTest::always(QpTest::reply(QpUi::Answer::No));
        frame_->fileDelete();
        QVERIFY(QFileInfo::exists(path));
        const QString question = "Are you sure you want to move " + path + " to the trash?";
        QCOMPARE(boxes_.shown.last().title, QStringLiteral("Delete File"));
        QCOMPARE(boxes_.shown.last().text, question);
        QCOMPARE(boxes_.shown.last().buttons, QpUi::Buttons::YesNo);
        QCOMPARE(boxes_.shown.last().defaultButton, std::optional(QpUi::Answer::No));
        boxes_.answer = nullptr; // Yes
        // Forgets the question answered with No, so that the one asked now is alone in the record.
        boxes_.shown.clear();
        frame_->fileDelete();
        settle();
        QVERIFY(!QFileInfo::exists(path));
        // The trash holds the file as it was on disk, without the unsaved text.
        QCOMPARE(readAll(trash), QByteArray("text\r\n"));
        QVERIFY(frame_->documents().isEmpty()); // closed without the save question
        QVERIFY(frame_->mdiArea()->subWindowList().isEmpty());
        QCOMPARE(boxes_.messages(), QStringList{question});
        QVERIFY(!frame_->recentFiles().contains(path));
    }

    // Where no trash can take the file, a second question with the words of
    // deleting decides.
    void deleteWithoutTrashAsksAgain() {
        const QString path = file("notrash.txt");
        // A data home that is a file: no trash can be made there.
        writeBytes(files_.filePath("nodata"), "");
        // Just for this one delete; the directory of initTestCase() is put back below.
        qputenv("XDG_DATA_HOME", QFile::encodeName(files_.filePath("nodata")));
        QVERIFY(frame_->openFileInWindow(path, false));
        frame_->fileDelete();
        settle();
        // Put back before the first check, because a failing check leaves the function at once and
        // later tests would then run without a trash.
        qputenv("XDG_DATA_HOME", QFile::encodeName(files_.filePath("data")));
        // Both questions are answered with Yes by the default responder; the second comes only
        // after the trash has failed.
        QCOMPARE(boxes_.messages(),
                 (QStringList{"Are you sure you want to move " + path + " to the trash?",
                              path +
                                  " cannot be moved to the trash.\n\nAre you sure you want to "
                                  "delete " +
                                  path + "?"}));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(frame_->documents().isEmpty());
    }

    void deleteOfMissingFile() {
        const QString path = file("vanish.txt");
        QVERIFY(frame_->openFileInWindow(path, false));
        // The file disappears behind the window's back, as if another program had removed it.
        QVERIFY(QFile::remove(path));
        frame_->fileDelete();
        QCOMPARE(boxes_.messages(), QStringList{path + " does not exist."});
        QCOMPARE(boxes_.shown.last().title, QStringLiteral("Delete File"));
        // The window stays open, because its text is now the only copy.
        QCOMPARE(frame_->documents().size(), 1);
    }

    void closeAllStopsAtCancel() {
        QVERIFY(frame_->openFileInWindow(file("c1.txt"), false));
        QVERIFY(frame_->openFileInWindow(file("c2.txt"), false));
        // Both documents are changed, so each would ask on its own if the first Cancel did not end
        // the whole run.
        for (frmTextChild *child : frame_->documents())
            child->txtEdit()->insertAtCaret("x");
        boxes_.answer = QpTest::always(QpTest::reply(QpUi::Answer::Cancel));
        QVERIFY(!frame_->closeAllDocuments());
        // One question and not two: the second document is not even asked about.
        QCOMPARE(boxes_.messages().size(), 1);
        QVERIFY(!frame_->close()); // the frame's close stops too
        settle();
        QCOMPARE(frame_->documents().size(), 2);

        // No throws the changes away, so the windows close and the files keep their old bytes.
        boxes_.answer = QpTest::always(QpTest::reply(QpUi::Answer::No));
        frame_->windowCloseAll();
        settle();
        QVERIFY(frame_->documents().isEmpty());
        QCOMPARE(readAll(files_.filePath("c1.txt")), QByteArray("text\r\n"));
    }

    // Save All writes the modified documents only: an unchanged one keeps
    // its bytes (CR LF in a binary file), its .BAK and what another program
    // wrote to it meanwhile.
    void saveAllSavesModifiedDocuments() {
        config_.ini().write("Quill Pad", "MakeBAKFile", "-1");
        const QString a = file("s1.txt");
        QVERIFY(frame_->openFileInWindow(a, false));
        frame_->activeChild()->txtEdit()->insertAtCaret("A");
        // The length is given because the data contains zero bytes, and a plain C string would end
        // at the first one. 8 + 4 + 4 bytes make 16.
        const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        const QString binary = file("unchanged.png", png);
        // Saving the picture would replace this backup, so its old content shows that no save took
        // place.
        const QString backup = file("unchanged.BAK", "older backup");
        QVERIFY(frame_->openFileInWindow(binary, false));
        const QString behind = file("behind.txt");
        QVERIFY(frame_->openFileInWindow(behind, false));
        // Written after the window has loaded the file, so a needless save would put the older
        // text back.
        writeBytes(behind, "written by another program\n");
        frame_->fileNew();
        frame_->activeChild()->txtEdit()->insertAtCaret("B");
        frame_->fileNew(); // untitled and empty: nothing to save
        const QString b = files_.filePath("s2.txt");
        boxes_.answer = [&](const QpUi::Shown &box) {
            QpUi::Reply reply;
            reply.text = b;
            // Only the Save As dialog is accepted; a box of another kind would count as cancelled.
            reply.accepted = box.kind == QLatin1String("save");
            return reply;
        };
        frame_->windowSaveAll();
        // The caret is at the start of a newly opened file, so the letter stands before the old
        // text.
        QCOMPARE(readAll(a), QByteArray("Atext\r\n"));
        // The backup holds the content from before the save.
        QCOMPARE(readAll(files_.filePath("s1.BAK")), QByteArray("text\r\n"));
        QCOMPARE(readAll(b), QByteArray("B"));
        QCOMPARE(readAll(binary), png);
        QCOMPARE(readAll(backup), QByteArray("older backup"));
        QCOMPARE(readAll(behind), QByteArray("written by another program\n"));
        QCOMPARE(boxes_.kinds(), QStringList{"save"}); // one Save As, for the untitled text
        for (frmTextChild *child : frame_->documents())
            QVERIFY(!child->isModified());
        // A document named through Save As enters the recent list like an opened one.
        QCOMPARE(frame_->recentFiles().first(), b);
    }

    void insertFileAtTheCaret() {
        // Without a document there is no place for the text, so the command stops at a message and
        // shows no file dialog.
        frame_->fileInsertFile();
        QCOMPARE(boxes_.messages(), QStringList{"No open window for insert."});
        const QString target = file("target.txt", "ab");
        const QString insert = file("insert.txt", "X\nY");
        QVERIFY(frame_->openFileInWindow(target, false));
        frmTextChild *child = frame_->activeChild();
        child->txtEdit()->setCaret(0, 1);
        boxes_.answer = [&](const QpUi::Shown &box) {
            QpUi::Reply reply;
            reply.text =
                box.kind == QLatin1String("open") ? insert : files_.filePath("missing.txt");
            return reply;
        };
        frame_->fileInsertFile();
        QCOMPARE(boxes_.shown.last().title, QStringLiteral("Insert File"));
        // The caret stood between "a" and "b", and the file's LF became the CR LF used in the
        // window.
        QCOMPARE(child->txtEdit()->rawText(), QByteArray("aX\r\nYb"));
        QVERIFY(child->isModified());

        boxes_.answer = [&](const QpUi::Shown &) {
            QpUi::Reply reply;
            reply.text = files_.filePath("missing.txt");
            return reply;
        };
        frame_->fileInsertFile();
        QCOMPARE(boxes_.messages().last(),
                 "Error inserting " + files_.filePath("missing.txt") + ".");
    }

    // The inserted text takes the document's encoding: UTF-8 into Latin-1
    // as Latin-1 when every character has a byte there; otherwise only when
    // the user lets the whole document become UTF-8 (Cancel inserts
    // nothing). The saved file holds one encoding either way.
    void insertedTextTakesTheDocumentsEncoding_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QByteArray>("inserted");
        // Used as the answer to the question about converting; in rows where asked is false it
        // plays no part.
        QTest::addColumn<bool>("convert"); // the answer to the question, when one is asked
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<bool>("asked");
        // clang-format off
        QTest::newRow("UTF-8 into Latin-1, fits") << QByteArray("\xe9t\xe9 ") << QByteArray("caf\xc3\xa9")
            << false << QByteArray("caf\xe9\xe9t\xe9 ") << false;
        // The euro sign has no byte in Latin-1, so the whole document becomes UTF-8: each E9 turns
        // into C3 A9 and the sign takes three bytes.
        QTest::newRow("UTF-8 into Latin-1, converted") << QByteArray("\xe9t\xe9 ") << QByteArray("\xe2\x82\xac")
            << true << QByteArray("\xe2\x82\xac\xc3\xa9t\xc3\xa9 ") << true;
        QTest::newRow("UTF-8 into Latin-1, cancelled") << QByteArray("\xe9t\xe9 ") << QByteArray("\xe2\x82\xac")
            << false << QByteArray("\xe9t\xe9 ") << true;
        // Every Latin-1 character exists in UTF-8, so E9 becomes C3 A9 without a question.
        QTest::newRow("Latin-1 into UTF-8") << QByteArray("\xc3\xa9") << QByteArray("\xe9")
            << false << QByteArray("\xc3\xa9\xc3\xa9") << false;
        // ASCII bytes are the same in both encodings, so nothing is converted and the document
        // stays Latin-1.
        QTest::newRow("ASCII into Latin-1") << QByteArray("\xe9") << QByteArray("ab")
            << false << QByteArray("ab\xe9") << false;
        // clang-format on
    }
    void insertedTextTakesTheDocumentsEncoding() {
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, inserted);
        QFETCH(bool, convert);
        QFETCH(QByteArray, result);
        QFETCH(bool, asked);
        const QString insert = file("insert.txt", inserted);
        // The encoding is worked out from the bytes when the file is opened: a lone E9 is not
        // valid UTF-8, so such a document counts as Latin-1.
        QVERIFY(frame_->openFileInWindow(file("doc.txt", document), false));
        frmTextChild *child = frame_->activeChild();
        boxes_.answer = [&](const QpUi::Shown &) {
            QpUi::Reply reply;
            // One reply serves both boxes: the Open dialog takes the text and the question takes
            // the answer. A Cancel here does not cancel the Open dialog, or the first row would
            // insert nothing.
            reply.text = insert;
            reply.answer = convert ? QpUi::Answer::Ok : QpUi::Answer::Cancel;
            return reply;
        };
        frame_->fileInsertFile();
        QCOMPARE(boxes_.messages().size(), asked ? 1 : 0);
        QCOMPARE(child->txtEdit()->rawText(), result);
        // The document's flag has to agree with its bytes, as saving in the wrong encoding would
        // garble the letters outside ASCII.
        QCOMPARE(child->isUtf8(), QpFiles::isValidUtf8(result.constData(), result.size()));
    }

    void pasteIntoNewFile() {
        // The paste reads the system clipboard, so the test fills it first.
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        frame_->editPasteIntoNewFile();
        frmTextChild *child = frame_->activeChild();
        QVERIFY(child);
        QVERIFY(child->isUntitled());
        QCOMPARE(child->txtEdit()->rawText(), QByteArray("pasted"));
        QVERIFY(child->isModified());
        child->txtEdit()->undo(); // back to the new window's save point; the text is still unsaved
        child->txtEdit()->insertAtCaret("x");
        child->txtEdit()->undo();
        // Undoing back to the save point must not clear the mark, or the window would close
        // without asking and the pasted text could be lost.
        QVERIFY(child->isModified());
    }

    void unixSaveToggle() {
        QVERIFY(frame_->openFileInWindow(file("dos.txt", "a\r\n"), false));
        // The flag follows the file: lines ending in CR LF leave it off.
        QVERIFY(!frame_->activeChild()->unixFlag());
        QVERIFY(!frame_->action(QStringLiteral("mnuOptionsUnixSave"))->isChecked());
        frame_->optionsUnixSave();
        QVERIFY(frame_->activeChild()->unixFlag());
        // The tick in the menu has to follow the active document's flag.
        QVERIFY(frame_->action(QStringLiteral("mnuOptionsUnixSave"))->isChecked());
        frame_->fileSave();
        // The flag takes effect on saving, where each CR LF is written as LF.
        QCOMPARE(readAll(files_.filePath("dos.txt")), QByteArray("a\n"));
    }
};

QTEST_MAIN(FileCommandsTest)
#include "filecmds_test.moc"
