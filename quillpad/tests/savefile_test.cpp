// Writing files safely: through a temporary renamed over the old file, in
// place where that cannot be (a locked directory, hard links), keeping
// permissions and symbolic links, never half a file on a failure; and the
// stamps that tell a file changed since.
#include "qptest.h"
#include "savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace QpSaveFile;
using QpTest::readAll;
using QpTest::writeBytes;

class SaveFileTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void largeUnixWriteAcrossBlocks() {
        // Larger than the writer's 4 MB blocks, with a CR LF pair on each
        // block boundary and a lone CR at the very end.
        QByteArray text(3 * (1 << 22) + 100, 'a');
        for (qsizetype at = 99; at < text.size(); at += 100) {
            text[at - 1] = '\r';
            text[at] = '\n';
        }
        for (const qsizetype boundary : {qsizetype(1) << 22, qsizetype(2) << 22}) {
            text[boundary - 1] = '\r';
            text[boundary] = '\n';
        }
        text[text.size() - 1] = '\r';
        QTemporaryDir dir;
        const QString path = dir.filePath("large.txt");
        QVERIFY(writeTextSafely(path, text.constData(), text.size(), true));
        const QByteArray expected = QByteArray(text).replace("\r\n", "\n");
        QCOMPARE(readAll(path).size(), expected.size());
        QVERIFY(readAll(path) == expected);
    }

    void writeKeepsPermissionsAndLeavesNoTemp() {
        QTemporaryDir dir;
        const QString path = dir.filePath("perm.txt");
        writeBytes(path, "old");
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        QVERIFY(writeFileSafely(path, "new"));
        QCOMPARE(readAll(path), QByteArray("new"));
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"perm.txt"});
    }

    void writeGoesThroughSymlink() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("real"));
        const QString target = dir.filePath("real/target.txt");
        writeBytes(target, "old");
        const QString link = dir.filePath("link.txt");
        QVERIFY(QFile::link(target, link));
        QVERIFY(writeFileSafely(link, "new"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readAll(target), QByteArray("new"));
    }

    void failedWriteKeepsOldFile() {
        if (::geteuid() == 0)
            QSKIP("root writes into read-only directories");
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("ro"));
        const QString path = dir.filePath("ro/keep.txt");
        writeBytes(path, "precious");
        QVERIFY(::chmod(QFile::encodeName(dir.filePath("ro")).constData(), 0555) == 0);
        QString error;
        QVERIFY(!writeFileSafely(path, "new text", &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(path), QByteArray("precious"));
        QVERIFY(!writeFileSafely(dir.filePath("gone/x.txt"), "x", &error));
        ::chmod(QFile::encodeName(dir.filePath("ro")).constData(), 0755);
    }

    void fullDiskKeepsOldFile() {
        // A file size limit makes writes fail as a full disk does, for root too.
        QTemporaryDir dir;
        const QString path = dir.filePath("full.txt");
        writeBytes(path, "precious");
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit old {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        struct rlimit small = old;
        small.rlim_cur = 1000;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        QString error;
        const bool written = writeFileSafely(path, QByteArray(5000, 'x'), &error);
        ::setrlimit(RLIMIT_FSIZE, &old);
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(path), QByteArray("precious"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"full.txt"});
    }

    // Temporaries left by ended processes of this user are removed by the
    // next write to their directory; those of running processes and files
    // that only look alike stay.
    void writeRemovesStaleTemporaries() {
        QTemporaryDir dir;
        // A process that has ended, and one that runs (this test's parent).
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        QVERIFY(child > 0);
        QCOMPARE(::waitpid(child, nullptr, 0), child);
        const QString tag = QString::fromLatin1(TemporaryTag);
        const QString gone = ".big.txt" + tag + QString::number(child) + "-a1B2c3";
        const QString alive = ".big.txt" + tag + QString::number(::getppid()) + "-a1B2c3";
        const QString dead = QString::number(child);
        const QStringList kept{alive, "notes" + tag + dead + "-abcdef", ".x" + tag + dead + "-abc",
                               ".x" + tag + dead + "-abc*ef"};
        for (const QString &name : kept + QStringList{gone})
            writeBytes(dir.filePath(name), "half a save");
        QVERIFY(writeFileSafely(dir.filePath("other.txt"), "new"));
        QStringList expected = kept + QStringList{"other.txt"};
        expected.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    }

    // A writable file in a directory that takes no new entries is written
    // in place: the same file (hard links see it), shorter or longer.
    void writeInPlaceWhereNoTemporaryFits() {
        QTemporaryDir dir;
        const QString path = dir.filePath("shared.txt");
        writeBytes(path, "a longer old text\r\n");
        const QString link = dir.filePath("link.txt");
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) ==
                0);
        if (!QpTest::lockDirectory(dir.path()))
            QSKIP("cannot lock a directory here");
        FileStamp stamp;
        const QByteArray text("new\r\n");
        const bool shorter =
            writeTextSafely(path, text.constData(), text.size(), true, nullptr, &stamp);
        const bool longer = writeFileSafely(path, QByteArray(100000, 'y'));
        QString error;
        const bool created = writeFileSafely(dir.filePath("new.txt"), "x", &error);
        QpTest::unlockDirectory(dir.path());
        QVERIFY(shorter);
        QVERIFY(longer);
        QVERIFY(!created);
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(link), QByteArray(100000, 'y'));
        QCOMPARE(stamp.size, qint64(4));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"link.txt", "shared.txt"}));
    }

    // The stamp tells a rewrite by another program from the file as it was.
    void stampsTellChanges() {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.txt");
        QVERIFY(!fileStamp(path).exists);
        FileStamp written;
        QVERIFY(writeTextSafely(path, "abc", 3, false, nullptr, &written));
        QCOMPARE(fileStamp(path), written);
        writeBytes(path, "abd"); // same size, same inode
        const FileStamp rewritten = fileStamp(path);
        QVERIFY(rewritten.exists);
        QCOMPARE(rewritten.inode, written.inode);
        QVERIFY(writeFileSafely(path, "abd"));
        QVERIFY(fileStamp(path) != rewritten); // replaced: another inode
    }

    void writeRefusesWriteProtectedFile() {
        if (::geteuid() == 0)
            QSKIP("root writes protected files");
        QTemporaryDir dir;
        const QString path = dir.filePath("protected.txt");
        writeBytes(path, "keep");
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
        QVERIFY(!writeFileSafely(path, "new"));
        QCOMPARE(readAll(path), QByteArray("keep"));
    }

    // A file with other names (hard links) is rewritten in place, so every
    // name sees the new text; the .BAK rule is the caller's and unchanged.
    void hardLinkedFileIsRewrittenInPlace() {
        QTemporaryDir dir;
        const QString path = dir.filePath("h1.txt");
        const QString link = dir.filePath("h2.txt");
        writeBytes(path, "old text\n");
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) ==
                0);
        const FileStamp before = fileStamp(path);
        QVERIFY(writeTextSafely(path, "new\r\n", 5, true));
        QCOMPARE(readAll(link), QByteArray("new\n"));
        QCOMPARE(fileStamp(path).inode, before.inode);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"h1.txt", "h2.txt"}));
    }
};

QTEST_MAIN(SaveFileTest)
#include "savefile_test.moc"
