// Recovery files: their format and journals (cut at every byte), the
// service of a running frame (written after a change, a journal for a large
// file, removed by a save or a close), and the offer at start of what ended
// copies left (recover, replay a journal, refuse one whose file changed,
// discard, leave a running copy's alone).
#include "edit.h"
#include "nativename.h"
#include "qpedit.h"
#include "qptest.h"
#include "recfile.h"
#include "recovery.h"
#include "textchld.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/file.h>
#include <sys/wait.h>

namespace {

using QpTest::readAll;
using QpTest::writeBytes;

QStringList filesBelow(const QString &dir, const QString &pattern) {
    QStringList found;
    QDirIterator it(dir, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// A process id that is no longer running.
pid_t endedPid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

QpRecFile::Document sampleDocument(const QByteArray &path) {
    QpRecFile::Document document;
    document.path = path;
    document.slot = 7;
    document.utf8 = true;
    document.unixFlag = true;
    document.stamp = {true, 1, 2, 3, 4};
    document.body = QByteArray("line\r\n\0\xff\n\nend", 14);
    return document;
}

// A text of about bytes bytes in numbered lines (CR LF), large enough for
// a journal.
QByteArray bigText(qsizetype bytes) {
    QByteArray text;
    for (int line = 0; text.size() < bytes; ++line)
        text += "line " + QByteArray::number(line) + " of the large document\r\n";
    return text;
}

} // namespace

class RecoveryTest : public QObject {
    Q_OBJECT
  private:
    QpTest::ConfigHome config_;
    QTemporaryDir state_;
    QTemporaryDir files_;
    QpTest::Boxes boxes_;
    std::unique_ptr<frmEdit> frame_;

    QString root() const { return QpRecovery::directory(); }

  private Q_SLOTS:
    void initTestCase() {
        config_.use();
        qputenv("XDG_STATE_HOME", QFile::encodeName(state_.path()));
        QCOMPARE(root(), state_.path() + "/quillpad/recovery");
    }
    void init() {
        boxes_.start();
        frame_ = std::make_unique<frmEdit>();
        frame_->show();
    }
    void cleanup() { QpTest::closeFrame(frame_, boxes_); }

    // Every field comes back, a name with a line break and bytes that are
    // no UTF-8 too, a journal's fingerprint, and a file of the earlier
    // layout; anything else is refused with a reason.
    void formatRoundTrip() {
        QpRecFile::Document document = sampleDocument("/tmp/a\nb \xe9.txt");
        for (const bool journal : {false, true}) {
            document.journal = journal;
            document.fingerprint = journal ? 0x0123456789abcdefULL : 0;
            QpRecFile::Document back;
            QVERIFY(QpRecFile::decode(QpRecFile::encode(document), back));
            QCOMPARE(back.path, document.path);
            QCOMPARE(back.slot, 7);
            QVERIFY(back.utf8 && back.unixFlag);
            QCOMPARE(back.stamp, document.stamp);
            QCOMPARE(back.journal, journal);
            QCOMPARE(back.fingerprint, document.fingerprint);
            QCOMPARE(back.body, document.body);
        }
        QpRecFile::Document back;
        const QByteArray v1 = "QPRECOVERY 1\npath=%2Fa\nslot=2\nutf8=1\nunix=0\n"
                              "stamp=1 1 2 3 4\n\ntext";
        QVERIFY(QpRecFile::decode(v1, back));
        QVERIFY(!back.journal);
        QCOMPARE(back.path, QByteArray("/a"));
        QCOMPARE(back.body, QByteArray("text"));
        const QByteArray good = QpRecFile::encode(document);
        for (const QByteArray &bad :
             {QByteArray("not a recovery file"), good.left(good.indexOf("\n\n")),
              QByteArray(good).replace("stamp=1 1 2 3 4", "stamp=1 x"),
              QByteArray(good).replace("utf8=1", "utf8=2"),
              QByteArray(good).replace("fingerprint=0123456789abcdef\n", ""),
              QByteArray(good).replace("slot=7", "slot=7\nslot=8")}) {
            QString why;
            QVERIFY2(!QpRecFile::decode(bad, back, &why), bad.constData());
            QVERIFY(!why.isEmpty());
        }
    }

    // A journal cut at every byte: a cut inside its header or a record is
    // refused with a reason, one at a record's end gives the text of that
    // moment; nothing reads past the bytes. Records that do not fit the
    // text are refused too.
    void journalCutAtEveryByte() {
        const QByteArray base = "one\r\ntwo\r\n";
        QpRecFile::Document document = sampleDocument("/tmp/doc.txt");
        document.journal = true;
        document.body = QpRecFile::encodeRecord(8, 0, "2") +
                        QpRecFile::encodeRecord(0, 3, QByteArray("ONE\n\0", 5)) +
                        QpRecFile::encodeRecord(3, 2, {});
        const QByteArray whole = QpRecFile::encode(document);
        const QList<QByteArray> moments = {base, "one\r\ntwo2\r\n",
                                           QByteArray("ONE\n\0\r\ntwo2\r\n", 13),
                                           QByteArray("ONE\r\ntwo2\r\n", 11)};
        const qsizetype bodyAt = whole.size() - document.body.size();
        int refused = 0;
        QList<QByteArray> reached;
        for (qsizetype cut = 0; cut <= whole.size(); ++cut) {
            // A copy of exactly the cut's bytes, so a read past them shows.
            const QByteArray bytes(whole.constData(), cut);
            QpRecFile::Document back;
            QString why;
            QByteArray text = base;
            if (!QpRecFile::decode(bytes, back, &why) ||
                !QpRecFile::replay(back.body, text, &why)) {
                QVERIFY2(!why.isEmpty(), QByteArray::number(cut).constData());
                ++refused;
                continue;
            }
            QVERIFY(cut >= bodyAt);
            QVERIFY2(moments.contains(text), QByteArray::number(cut).constData());
            if (!reached.contains(text))
                reached << text;
        }
        QCOMPARE(reached, moments);
        QCOMPARE(refused, int(whole.size() + 1 - moments.size()));

        for (const QByteArray &misfit :
             {QpRecFile::encodeRecord(13, 0, "x"), QpRecFile::encodeRecord(10, 3, {}),
              QByteArray("1 0 1\nxy")}) {
            QByteArray text = base;
            QString why;
            QVERIFY(!QpRecFile::replay(misfit, text, &why));
            QVERIFY(!why.isEmpty());
        }
    }

    // The service of a running frame: a modified document's file appears
    // after the pause and holds its text; a save removes it; a change
    // brings it back and closing without saving removes it again. Files of
    // ended copies are offered once the event loop runs: Yes opens the text
    // modified with its file name and stamp, No discards; a running copy's
    // files stay.
    void serviceAndOffer() {
        const QString ended = root() + QStringLiteral("/%1-aaaaaa").arg(endedPid());
        const QString running = root() + "/1-bbbbbb";
        QVERIFY(QDir().mkpath(ended));
        QVERIFY(QDir().mkpath(running));
        const QString kept = files_.filePath("kept.txt");
        writeBytes(ended + "/1.qpr", QpRecFile::encode(sampleDocument(QFile::encodeName(kept))));
        writeBytes(ended + "/2.qpr", QpRecFile::encode(sampleDocument({})));
        writeBytes(running + "/1.qpr", QpRecFile::encode(sampleDocument(QFile::encodeName(kept))));
        const int held = ::open(QFile::encodeName(running + "/lock").constData(),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);

        boxes_.answer = [](const QpUi::Shown &box) {
            return QpTest::reply(box.text.contains("kept.txt") ? QpUi::Answer::Yes
                                                               : QpUi::Answer::No);
        };
        frame_->startRecovery();
        QVERIFY(QTest::qWaitFor([&] { return boxes_.shown.size() == 2; }));
        QCOMPARE(boxes_.shown[0].title, QStringLiteral("Recover Document"));
        QCOMPARE(boxes_.shown[0].defaultButton, std::optional(QpUi::Answer::Yes));
        QVERIFY(boxes_.shown[1].text.contains("(Untitled7)"));
        QCOMPARE(frame_->documents().size(), 1);
        frmTextChild *recovered = frame_->activeChild();
        QCOMPARE(recovered->fileName(), kept);
        QVERIFY(recovered->isModified());
        QCOMPARE(recovered->txtEdit()->rawText(), sampleDocument({}).body);
        QCOMPARE(recovered->fileStamp(), sampleDocument({}).stamp);
        QVERIFY(!QFileInfo::exists(ended));
        QVERIFY(QFileInfo::exists(running + "/1.qpr"));
        ::close(held);
        QDir(running).removeRecursively();
        // The recovered text is this copy's to keep now.
        const QStringList own = filesBelow(root(), "*.qpr");
        QCOMPARE(own.size(), 1);
        frame_->closeAllDocuments(); // No: discarded
        QpTest::settle();
        QVERIFY(QTest::qWaitFor([&] { return filesBelow(root(), "*.qpr").isEmpty(); }));

        boxes_.answer = nullptr;
        const QString path = QpTest::makeFile(files_, "doc.txt", "text\r\n");
        frmTextChild *child = frame_->openFileInWindow(path, false);
        QVERIFY(child);
        child->txtEdit()->insertAtCaret("new ");
        QVERIFY(QTest::qWaitFor([&] { return filesBelow(root(), "*.qpr").size() == 1; }, 15000));
        QpRecFile::Document written;
        QVERIFY(QpRecFile::decode(readAll(filesBelow(root(), "*.qpr").first()), written));
        QCOMPARE(written.path, QFile::encodeName(path));
        QVERIFY(!written.journal); // a small document is written whole
        QCOMPARE(written.body, QByteArray("new text\r\n"));
        QCOMPARE(written.stamp, child->fileStamp());
        QVERIFY(child->save());
        // Removals go through the writer thread too: they come soon, not at once.
        const auto noneLeft = [&] { return filesBelow(root(), "*.qpr").isEmpty(); };
        QVERIFY(QTest::qWaitFor(noneLeft));

        child->txtEdit()->insertAtCaret("more ");
        QVERIFY(QTest::qWaitFor([&] { return filesBelow(root(), "*.qpr").size() == 1; }, 15000));
        boxes_.answer = QpTest::always(QpTest::reply(QpUi::Answer::No));
        frame_->fileClose();
        QpTest::settle();
        QVERIFY(QTest::qWaitFor(noneLeft));
        QCOMPARE(readAll(path), QByteArray("new text\r\n"));
    }

    // A large file keeps a journal of what was typed (a file the size of
    // the keys, not of the text). When the copy has ended, the next start
    // applies it to the file: the window holds exactly the typed text, is
    // modified, and Undo takes it back to the file's text. When the file
    // changed meanwhile the user is told which document and why, and the
    // journal is kept aside, not deleted. A name that is not UTF-8 is found
    // again by its bytes.
    void journalOfALargeFile_data() {
        QTest::addColumn<bool>("fileChanged");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("file unchanged") << false << QByteArray("large.txt");
        QTest::newRow("file changed") << true << QByteArray("large.txt");
        QTest::newRow("name not UTF-8") << false << QByteArray("caf\xe9.txt");
    }
    void journalOfALargeFile() {
        QFETCH(bool, fileChanged);
        QFETCH(QByteArray, name);
        frame_->startRecovery();
        QpTest::settle();
        const QByteArray original = bigText(3 << 20);
        const QString path = QpTest::makeFile(files_, QpNativeName::fromNative(name), original);
        // QTemporaryDir cannot remove a name that is not UTF-8.
        auto removeFile = qScopeGuard([&] { ::unlink(QpNativeName::toNative(path).constData()); });
        frmTextChild *child = frame_->openFileInWindow(path, false);
        QVERIFY(child);
        QpEdit *edit = child->txtEdit();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(edit, QStringLiteral("typed at the end"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Return);
        edit->setCaret(0, 0);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QStringLiteral("L"));
        const QByteArray expected = "L" + original.mid(1) + "typed at the en\r\n";
        QTRY_COMPARE(edit->rawText(), expected);
        QVERIFY(child->isModified());
        QString file;
        QVERIFY(QTest::qWaitFor([&] {
            const QStringList files = filesBelow(root(), "*.qpr");
            QpRecFile::Document document;
            if (files.size() != 1 || !QpRecFile::decode(readAll(files.first()), document))
                return false;
            QByteArray text = original;
            if (!document.journal || !QpRecFile::replay(document.body, text) || text != expected)
                return false;
            file = files.first();
            return true;
        }));
        QVERIFY(QFileInfo(file).size() < 1000);

        // As if the copy had ended: its file in an ended copy's directory,
        // the window closed without saving.
        const QString ended = root() + QStringLiteral("/%1-cccccc").arg(endedPid());
        QVERIFY(QDir().mkpath(ended));
        const QByteArray kept = readAll(file);
        writeBytes(ended + "/1.qpr", kept);
        boxes_.answer = QpTest::always(QpTest::reply(QpUi::Answer::No));
        frame_->fileClose();
        QpTest::settle();
        QVERIFY(frame_->documents().isEmpty());
        if (fileChanged) {
            QByteArray other = original;
            other[10] = 'X';
            writeBytes(path, other + "more");
        }

        boxes_.shown.clear();
        boxes_.answer = QpTest::always(QpTest::reply(QpUi::Answer::Yes));
        QCOMPARE(frame_->offerRecovery(), fileChanged ? 0 : 1);
        QVERIFY(!QFileInfo::exists(ended));
        if (fileChanged) {
            QVERIFY(frame_->documents().isEmpty());
            QCOMPARE(boxes_.shown.size(), 2);
            const QString told = boxes_.shown[1].text;
            QVERIFY2(told.contains(path) && told.contains("has been changed"), qPrintable(told));
            const QStringList aside = filesBelow(root() + "/unrecovered", "*.qpr");
            QCOMPARE(aside.size(), 1);
            QVERIFY(told.contains(aside.first()));
            QCOMPARE(readAll(aside.first()), kept);
            QFile::remove(aside.first());
            return;
        }
        frmTextChild *recovered = frame_->activeChild();
        QVERIFY(recovered);
        QCOMPARE(recovered->fileName(), path);
        QCOMPARE(recovered->txtEdit()->rawText(), expected);
        QVERIFY(recovered->isModified());
        recovered->txtEdit()->undo();
        QCOMPARE(recovered->txtEdit()->rawText(), original);
        QVERIFY(!recovered->isModified());
        recovered->txtEdit()->redo();
        QVERIFY(recovered->save());
        QCOMPARE(readAll(path), expected);
        QVERIFY(QTest::qWaitFor([&] { return filesBelow(root(), "*.qpr").isEmpty(); }));
    }

    // A recovery file that is damaged is refused with a message and kept.
    void damagedFileIsKept() {
        const QString ended = root() + QStringLiteral("/%1-dddddd").arg(endedPid());
        QVERIFY(QDir().mkpath(ended));
        QpRecFile::Document document = sampleDocument(QFile::encodeName(files_.filePath("x")));
        const QByteArray whole = QpRecFile::encode(document);
        writeBytes(ended + "/1.qpr", whole.left(whole.indexOf("stamp=")));
        boxes_.answer = QpTest::always(QpTest::reply(QpUi::Answer::Yes));
        QCOMPARE(frame_->offerRecovery(), 0);
        QCOMPARE(boxes_.shown.size(), 1);
        QVERIFY(boxes_.shown[0].text.contains("cannot be read"));
        const QStringList aside = filesBelow(root() + "/unrecovered", "*.qpr");
        QCOMPARE(aside.size(), 1);
        QVERIFY(boxes_.shown[0].text.contains(aside.first()));
        QFile::remove(aside.first());
    }
};

QTEST_MAIN(RecoveryTest)
#include "recovery_test.moc"
