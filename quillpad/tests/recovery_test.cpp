// Recovery files: their format, the service of a running frame (written
// after a change, removed by a save or a close), and the offer at start of
// what ended copies left (recover, discard, leave a running copy's alone).
#include "edit.h"
#include "qpedit.h"
#include "qptest.h"
#include "recovery.h"
#include "textchld.h"

#include <QDirIterator>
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

QpRecovery::Document sampleDocument(const QString &path) {
    QpRecovery::Document document;
    document.path = path;
    document.slot = 7;
    document.utf8 = true;
    document.unixFlag = true;
    document.stamp = {true, 1, 2, 3, 4};
    document.text = QByteArray("line\r\n\0\xff\n\nend", 14);
    return document;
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
    // no UTF-8 too; anything else is refused.
    void formatRoundTrip() {
        const QpRecovery::Document document = sampleDocument("/tmp/a\nb \xe9.txt");
        QpRecovery::Document back;
        QVERIFY(QpRecovery::decode(QpRecovery::encode(document), back));
        QCOMPARE(back.path, document.path);
        QCOMPARE(back.slot, 7);
        QVERIFY(back.utf8 && back.unixFlag);
        QCOMPARE(back.stamp, document.stamp);
        QCOMPARE(back.text, document.text);
        const QByteArray good = QpRecovery::encode(document);
        for (const QByteArray &bad :
             {QByteArray("not a recovery file"), good.left(good.indexOf("\n\n")),
              QByteArray(good).replace("stamp=1 1 2 3 4", "stamp=1 x")})
            QVERIFY2(!QpRecovery::decode(bad, back), bad.constData());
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
        writeBytes(ended + "/1.qpr", QpRecovery::encode(sampleDocument(kept)));
        writeBytes(ended + "/2.qpr", QpRecovery::encode(sampleDocument({})));
        writeBytes(running + "/1.qpr", QpRecovery::encode(sampleDocument(kept)));
        const int held = ::open(QFile::encodeName(running + "/lock").constData(),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);

        boxes_.answer = [](const QpUi::Shown &box) {
            return QpTest::reply(box.text.contains("kept.txt") ? QpUi::Answer::Yes
                                                               : QpUi::Answer::No);
        };
        QpRecovery::start(frame_.get());
        QVERIFY(QTest::qWaitFor([&] { return boxes_.shown.size() == 2; }));
        QCOMPARE(boxes_.shown[0].title, QStringLiteral("Recover Document"));
        QCOMPARE(boxes_.shown[0].defaultButton, std::optional(QpUi::Answer::Yes));
        QVERIFY(boxes_.shown[1].text.contains("(Untitled7)"));
        QCOMPARE(frame_->documents().size(), 1);
        frmTextChild *recovered = frame_->activeChild();
        QCOMPARE(recovered->fileName(), kept);
        QVERIFY(recovered->isModified());
        QCOMPARE(recovered->txtEdit()->rawText(), sampleDocument({}).text);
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
        QpRecovery::Document written;
        QVERIFY(QpRecovery::decode(readAll(filesBelow(root(), "*.qpr").first()), written));
        QCOMPARE(written.path, path);
        QCOMPARE(written.text, QByteArray("new text\r\n"));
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
};

QTEST_MAIN(RecoveryTest)
#include "recovery_test.moc"
