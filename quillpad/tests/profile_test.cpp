/*
 * Runs Profile against real INI files and compares the bytes left on disk as well as the values
 * read back. init() gives each test a new temporary directory and a path_ inside a "sub" directory
 * that does not exist yet. A test that needs a file beforehand therefore creates "sub" first and
 * then puts exact bytes there with writeBytes(), while the others leave the file to Profile or
 * expect that none appears. Because whole files are compared, blank lines, comment lines and the
 * spelling of keys are part of what is checked.
 */
#include "profile.h"
#include "qptest_logic.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

using QpTest::readAll;
using QpTest::writeBytes;

// The comment line, the blanks around SelectType and its value, and the blank line between the
// sections are deliberate: the tests below check which of them survive a write or a deletion.
const QByteArray kSample = "; settings\n"
                           "[Quill Pad]\n"
                           "TabWidth=4\n"
                           "  SelectType =  1  \n"
                           "\n"
                           "[Window]\n"
                           "Left=1000\n";

} // namespace

class ProfileTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Qt Test calls this once before the first test, and runs no test if it fails.
    void initTestCase() {
        QVERIFY(configHome_.isValid());
        configHome_.use();
    }

    // Qt Test calls this before each test. Replacing the pointer destroys the previous
    // QTemporaryDir, which removes its files, so nothing carries over from one test to the next.
    void init() {
        dir_.reset(new QTemporaryDir);
        QVERIFY(dir_->isValid());
        path_ = dir_->filePath(QStringLiteral("sub/QUILLPAD.INI"));
    }

    void missingFileReadsNothingAndFirstWriteCreatesIt() {
        Profile ini(path_);
        QVERIFY(!ini.read(QStringLiteral("Quill Pad"), QStringLiteral("TabWidth")));
        QVERIFY(ini.keys(QStringLiteral("Quill Pad")).isEmpty());
        // Deleting a section from a file that does not exist counts as success, and must not
        // create the file as a side effect.
        QVERIFY(ini.deleteSection(QStringLiteral("Tool Bar")));
        QVERIFY(!QFile::exists(path_));
        // Neither the file nor its directory "sub" exists here, so write() has to create both. A
        // first section gets no blank line in front of it.
        QVERIFY(ini.write(QStringLiteral("Quill Pad"), QStringLiteral("TabWidth"),
                          QStringLiteral("4")));
        QCOMPARE(readAll(path_), QByteArray("[Quill Pad]\nTabWidth=4\n"));
    }

    void sectionsAndKeysIgnoreCaseAndBlanks() {
        QDir().mkpath(dir_->filePath(QStringLiteral("sub")));
        writeBytes(path_, kSample);
        Profile ini(path_);
        QCOMPARE(ini.read(QStringLiteral("QUILL PAD"), QStringLiteral("tabwidth")),
                 QStringLiteral("4"));
        QCOMPARE(ini.read(QStringLiteral("quill pad"), QStringLiteral("SELECTTYPE")),
                 QStringLiteral("1"));
        // TabWidth exists, but in the other section; a lookup must not run on past the section it
        // was asked for.
        QVERIFY(!ini.read(QStringLiteral("Window"), QStringLiteral("TabWidth")));
        // keys() gives the names in file order and in the file's own spelling, with the blanks
        // around them removed.
        QCOMPARE(ini.keys(QStringLiteral("quill pad")), QStringList({"TabWidth", "SelectType"}));
    }

    void writesReplaceInPlaceAppendAndKeepOtherLines() {
        QDir().mkpath(dir_->filePath(QStringLiteral("sub")));
        writeBytes(path_, kSample);
        Profile ini(path_);
        // The stored key is "SelectType" with blanks around it. The match ignores case, and the
        // new line takes the caller's spelling without the blanks, while the section header keeps
        // the spelling it has in the file.
        QVERIFY(ini.write(QStringLiteral("quill pad"), QStringLiteral("selecttype"),
                          QStringLiteral("3")));
        // A new key goes after the last entry of its section and before the blank line that ends
        // it, so the gap in front of [Window] stays.
        QVERIFY(ini.write(QStringLiteral("Quill Pad"), QStringLiteral("WordWrap"),
                          QStringLiteral("0")));
        // An unknown section is added at the end of the file, set off by a blank line.
        QVERIFY(ini.write(QStringLiteral("Tool Bar"), QStringLiteral("NumButtons"),
                          QStringLiteral("30")));
        QVERIFY(ini.write(QStringLiteral("Window"), QStringLiteral("Left"), QString()));
        QCOMPARE(readAll(path_), QByteArray("; settings\n"
                                            "[Quill Pad]\n"
                                            "TabWidth=4\n"
                                            "selecttype=3\n"
                                            "WordWrap=0\n"
                                            "\n"
                                            "[Window]\n"
                                            "Left=\n"
                                            "\n"
                                            "[Tool Bar]\n"
                                            "NumButtons=30\n"));
        // An empty value is a value, not a missing key.
        QCOMPARE(ini.read(QStringLiteral("Window"), QStringLiteral("Left")), QString());
    }

    // A section reaches from its header up to the next header, so the blank line before [Window]
    // goes with it. The comment above the first header belongs to no section and stays, even when
    // no section is left.
    void deleteSectionRemovesItsLinesOnly() {
        QDir().mkpath(dir_->filePath(QStringLiteral("sub")));
        writeBytes(path_, kSample);
        Profile ini(path_);
        QVERIFY(ini.deleteSection(QStringLiteral("QUILL PAD")));
        QCOMPARE(readAll(path_), QByteArray("; settings\n[Window]\nLeft=1000\n"));
        QVERIFY(ini.deleteSection(QStringLiteral("Window")));
        QCOMPARE(readAll(path_), QByteArray("; settings\n"));
    }

    void valuesKeepEqualsSignsAndStopAtNul() {
        QDir().mkpath(dir_->filePath(QStringLiteral("sub")));
        // The array holds a NUL in the middle, so the length is passed explicitly: sizeof raw - 1
        // keeps that NUL and drops only the terminator. The lines end in CR LF, and the CR must
        // not show up in a value.
        const char raw[] = "[S]\r\na=b=c\r\nn=one\0two\r\nnoequals\r\nu=gr\xc3\xbc\xc3\x9f\r\n";
        writeBytes(path_, QByteArray(raw, sizeof raw - 1));
        Profile ini(path_);
        // Only the first equals sign separates key and value: "a=b=c" is key "a" with value "b=c".
        QCOMPARE(ini.read(QStringLiteral("S"), QStringLiteral("a")), QStringLiteral("b=c"));
        QCOMPARE(ini.read(QStringLiteral("S"), QStringLiteral("n")), QStringLiteral("one"));
        // The four bytes after "gr" are two characters in UTF-8.
        QCOMPARE(ini.read(QStringLiteral("S"), QStringLiteral("u")),
                 QStringLiteral("gr\u00fc\u00df"));
        // A line without an equals sign is no entry, so it is neither readable nor listed by
        // keys().
        QVERIFY(!ini.read(QStringLiteral("S"), QStringLiteral("noequals")));
        QCOMPARE(ini.keys(QStringLiteral("S")), QStringList({"a", "n", "u"}));
    }

    // Written unchanged, this value would become three lines: an entry, a header [Evil] and an
    // entry in it. The write succeeds, but the file may only gain the key "k" in [S]. What the
    // stored value looks like is not fixed here.
    void valueLineBreaksCannotForgeEntries() {
        Profile ini(path_);
        QVERIFY(
            ini.write(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("x\n[Evil]\nk=1")));
        QCOMPARE(ini.keys(QStringLiteral("S")), QStringList({"k"}));
        QVERIFY(!ini.read(QStringLiteral("Evil"), QStringLiteral("k")));
    }

    // Each of these names would come back as something else. Key "a=b" with value "v" would give
    // the line "a=b=v", which reads as key "a" with value "b=v"; a blank key is trimmed to
    // nothing; a line break or a "]" ends the name early. The refusal comes before any file is
    // created.
    void namesThatCannotBeReadBackAreRefused() {
        Profile ini(path_);
        QVERIFY(!ini.write(QStringLiteral("S"), QStringLiteral("a=b"), QStringLiteral("v")));
        QVERIFY(!ini.write(QStringLiteral("S"), QStringLiteral(" "), QStringLiteral("v")));
        QVERIFY(!ini.write(QStringLiteral("S"), QStringLiteral("k\nx"), QStringLiteral("v")));
        QVERIFY(!ini.write(QStringLiteral("S]x"), QStringLiteral("k"), QStringLiteral("v")));
        QVERIFY(!ini.write(QString(), QStringLiteral("k"), QStringLiteral("v")));
        QVERIFY(!QFile::exists(path_));
    }

    // Both objects exist before the file does, so b must look at the disk when it reads rather
    // than rely on what it found when constructed.
    void twoObjectsOnOnePathSeeEachOther() {
        Profile a(path_);
        Profile b(path_);
        QVERIFY(a.write(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("1")));
        QCOMPARE(b.read(QStringLiteral("s"), QStringLiteral("K")), QStringLiteral("1"));
    }

    void binaryJunkSurvivesAWrite() {
        QDir().mkpath(dir_->filePath(QStringLiteral("sub")));
        QByteArray junk;
        // 131 is odd, so each run of 256 steps yields every byte value once (7, 138, 13, ...). The
        // 4096 bytes thus contain NUL, line breaks, brackets and invalid UTF-8.
        for (int i = 0; i < 4096; ++i)
            junk.append(static_cast<char>((i * 131 + 7) % 256));
        writeBytes(path_, junk);
        Profile ini(path_);
        (void)ini.read(QStringLiteral("Quill Pad"), QStringLiteral("TabWidth"));
        (void)ini.keys(QStringLiteral("Quill Pad"));
        // The last junk byte is 132, not a line feed, so a header appended directly would not
        // start a line. Reading the key back shows that it does, and startsWith() that the junk
        // itself is unchanged.
        QVERIFY(ini.write(QStringLiteral("New Section"), QStringLiteral("k"), QStringLiteral("v")));
        QVERIFY(readAll(path_).startsWith(junk));
        QCOMPARE(ini.read(QStringLiteral("New Section"), QStringLiteral("k")), QStringLiteral("v"));
    }

    void hugeFileIsNeitherReadNorRewritten() {
        QDir().mkpath(dir_->filePath(QStringLiteral("sub")));
        QByteArray big = "[S]\nk=1\n";
        // The entry stands at the very start, so reading only the first part of the file would
        // find it. A file of this size must be refused as a whole: writing back a partly read file
        // would lose the rest.
        big.append(QByteArray(17 * 1024 * 1024, 'x'));
        writeBytes(path_, big);
        Profile ini(path_);
        QVERIFY(!ini.read(QStringLiteral("S"), QStringLiteral("k")));
        QVERIFY(!ini.write(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2")));
        QVERIFY(!ini.deleteSection(QStringLiteral("S")));
        QCOMPARE(QFileInfo(path_).size(), qint64(big.size()));
    }

    // A regular file stands where a directory is needed. Unlike missing permissions, this also
    // fails for a privileged user.
    void unwritableLocationReportsFailure() {
        const QString blocker = dir_->filePath(QStringLiteral("file"));
        writeBytes(blocker, "not a directory");
        Profile ini(blocker + QStringLiteral("/QUILLPAD.INI"));
        QVERIFY(!ini.write(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
    }

    // Of a section or key that appears twice the first one counts, for
    // reading and for writing, and many sections are all found.
    void firstOfDuplicatesWins() {
        QDir().mkpath(dir_->filePath(QStringLiteral("sub")));
        QByteArray text = "[A]\nk=1\nk=2\n[B]\nk=3\n[a]\nk=4\nj=5\n";
        for (int i = 0; i < 200; ++i)
            text += "[S" + QByteArray::number(i) + "]\nv=" + QByteArray::number(i) + "\n";
        writeBytes(path_, text);
        Profile ini(path_);
        QCOMPARE(ini.read(QStringLiteral("a"), QStringLiteral("K")), QStringLiteral("1"));
        // [A] and [a] are the same section to Profile, and j stands only in the second, which does
        // not count.
        QVERIFY(!ini.read(QStringLiteral("A"), QStringLiteral("j")));
        QCOMPARE(ini.read(QStringLiteral("B"), QStringLiteral("k")), QStringLiteral("3"));
        // Steps of 37 sample six of the 200 sections, from S0 to S185, with lower-case names
        // against upper-case headers.
        for (int i = 0; i < 200; i += 37)
            QCOMPARE(ini.read(QStringLiteral("s%1").arg(i), QStringLiteral("V")),
                     QString::number(i));
        // The second [a] already holds j=5, yet the new key goes into the first section, since
        // that is the one read() looks at.
        QVERIFY(ini.write(QStringLiteral("A"), QStringLiteral("j"), QStringLiteral("6")));
        QVERIFY(readAll(path_).startsWith("[A]\nk=1\nk=2\nj=6\n[B]\n"));
        QCOMPARE(ini.read(QStringLiteral("A"), QStringLiteral("j")), QStringLiteral("6"));
    }

    // Several keys at once: stored ones replaced in place, new ones added at
    // the section's end in order; a name that cannot be stored writes nothing.
    void severalKeysInOneWrite() {
        QDir().mkpath(dir_->filePath(QStringLiteral("sub")));
        writeBytes(path_, kSample);
        Profile ini(path_);
        // tabwidth is replaced where it stands although it comes between two new keys; New1 and
        // New2 follow SelectType, whose line keeps its blanks because it was not written.
        QVERIFY(ini.write(QStringLiteral("quill pad"),
                          {{"New1", "a"}, {"tabwidth", "8"}, {"New2", "b"}}));
        QCOMPARE(readAll(path_), QByteArray("; settings\n[Quill Pad]\ntabwidth=8\n"
                                            "  SelectType =  1  \nNew1=a\nNew2=b\n\n"
                                            "[Window]\nLeft=1000\n"));
        // "Top" alone would be valid, but the bad second name rejects the whole call. The
        // comparison below proves it: [Window] still ends with Left=1000.
        QVERIFY(!ini.write(QStringLiteral("Window"), {{"Top", "1"}, {"bad=key", "2"}}));
        QVERIFY(ini.write(QStringLiteral("Fresh"), {{"A", "1"}, {"B", "2"}}));
        QVERIFY(readAll(path_).endsWith("[Window]\nLeft=1000\n\n[Fresh]\nA=1\nB=2\n"));
    }

    // A file is parsed once, but every change by another program is seen on
    // the next read: rewritten in place at the same size (within one tick of
    // the clock), replaced through a rename, removed.
    void changesByOthersAreSeen() {
        QDir().mkpath(dir_->filePath(QStringLiteral("sub")));
        writeBytes(path_, kSample);
        Profile ini(path_);
        const QString section = QStringLiteral("Quill Pad");
        const QString key = QStringLiteral("TabWidth");
        QCOMPARE(ini.read(section, key), QStringLiteral("4"));
        QCOMPARE(ini.read(section, key), QStringLiteral("4"));

        QByteArray same = kSample;
        // One digit for another keeps the size equal, so a check of the file size alone would miss
        // this change.
        same.replace("TabWidth=4", "TabWidth=8");
        {
            // QFile buffers its writes; the inner block closes the file, so the new bytes are on
            // disk before the next read.
            QFile inPlace(path_);
            QVERIFY(inPlace.open(QIODevice::ReadWrite)); // no truncation, same inode
            QCOMPARE(inPlace.write(same), same.size());
        }
        QCOMPARE(ini.read(section, key), QStringLiteral("8"));

        const QString other = dir_->filePath(QStringLiteral("sub/other.ini"));
        writeBytes(other, "[Quill Pad]\nTabWidth=2\n");
        // QFile::rename() does not replace an existing file, so the C function is used. Both names
        // are in one directory and so on one file system, which rename() needs.
        QVERIFY(::rename(QFile::encodeName(other).constData(),
                         QFile::encodeName(path_).constData()) == 0);
        QCOMPARE(ini.read(section, key), QStringLiteral("2"));
        // Our own write is read back without parsing again, and correctly.
        QVERIFY(ini.write(section, QStringLiteral("SelectType"), QStringLiteral("3")));
        QCOMPARE(ini.read(section, QStringLiteral("selecttype")), QStringLiteral("3"));
        // A new object has parsed nothing yet, so this checks the file itself and not what the
        // first object remembers.
        QCOMPARE(Profile(path_).keys(section), QStringList({"TabWidth", "SelectType"}));

        QVERIFY(QFile::remove(path_));
        QVERIFY(!ini.read(section, key));
    }

  private:
    QpTest::ConfigHome configHome_;
    // Held by pointer so that init() can swap in a new directory for each test.
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

QTEST_MAIN(ProfileTest)
#include "profile_test.moc"
