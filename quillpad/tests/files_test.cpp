// Reading and converting text files, backup names, wildcards and
// the recent-file list, on real files in a temporary directory.
#include "files.h"
#include "nativename.h"
#include "profile.h"
#include "qptest_logic.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace QpFiles;
using namespace QpSaveFile;

namespace {

using QpTest::makeFile;
using QpTest::readAll;
using QpTest::writeBytes;

// The values ascend, so byte 10 follows 9 and byte 13 precedes 14. The content therefore holds one
// lone LF, one lone CR and no CR LF pair, which allByteValuesRoundTrip relies on.
QByteArray allByteValues() {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    return bytes;
}

} // namespace

// Qt Test runs each private slot as a test. Where a slot with the same name plus _data exists, it
// fills a table first and the test then runs once per row. QFETCH finds a column by its name and
// needs exactly the type given to addColumn, so a renamed or retyped column must be changed in
// both slots.
class FilesTest : public QObject {
    Q_OBJECT
  private:
    // Shared by the whole run: initTestCase puts it to use and recentListStorage keeps its ini
    // file under its path.
    QpTest::ConfigHome config_;

  private Q_SLOTS:
    // Qt Test calls this slot once, before the first test function.
    void initTestCase() { config_.use(); }

    void lineEndsToCrLf_data() {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        // True if the input has at least one LF without a CR right before it. A lone CR does not
        // count.
        QTest::addColumn<bool>("hadLone");
        // clang-format off
        QTest::newRow("empty") << QByteArray() << QByteArray() << false;
        QTest::newRow("unix lines") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n") << true;
        QTest::newRow("dos lines untouched") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n") << false;
        QTest::newRow("LF first") << QByteArray("\nx") << QByteArray("\r\nx") << true;
        QTest::newRow("mixed") << QByteArray("a\r\nb\nc") << QByteArray("a\r\nb\r\nc") << true;
        // The second CR pairs with the first LF. The second LF follows an LF, so it alone gains a
        // CR and four bytes become five.
        QTest::newRow("CR CR LF LF") << QByteArray("\r\r\n\n") << QByteArray("\r\r\n\r\n") << true;
        QTest::newRow("lone CR kept") << QByteArray("a\rb") << QByteArray("a\rb") << false;
        // The lengths are given because a QByteArray made from a bare literal would end at the
        // NUL.
        QTest::newRow("NUL before LF") << QByteArray("a\0\n", 3) << QByteArray("a\0\r\n", 4) << true;
        // clang-format on
    }
    void lineEndsToCrLf() {
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        QFETCH(bool, hadLone);
        // Starts as the opposite of the expected value, so the comparison fails if lfToCrLf leaves
        // the flag unwritten in either case.
        bool lone = !hadLone;
        QCOMPARE(lfToCrLf(in, &lone), out);
        QCOMPARE(lone, hadLone);
    }

    void lineEndsToLf_data() {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        // clang-format off
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("pairs") << QByteArray("a\r\nb\r\n") << QByteArray("a\nb\n");
        // One pass only: the CR LF that results from dropping the second CR is not converted
        // again.
        QTest::newRow("CR CR LF") << QByteArray("\r\r\n") << QByteArray("\r\n");
        QTest::newRow("lone CR at end") << QByteArray("a\r") << QByteArray("a\r");
        // The order matters: an LF followed by a CR stays as two separate bytes.
        QTest::newRow("LF CR is no pair") << QByteArray("\n\r") << QByteArray("\n\r");
        QTest::newRow("no line ends") << QByteArray("abc") << QByteArray("abc");
        // clang-format on
    }
    void lineEndsToLf() {
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        QCOMPARE(crLfToLf(in), out);
    }

    void utf8Validity_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        // The expected result with the third argument set to true, where a sequence that the end
        // of the data cuts short is accepted. Other errors still count.
        QTest::addColumn<bool>("validWhenCut");
        // clang-format off
        QTest::newRow("ascii, long enough for the 8-byte path") << QByteArray("plain ascii text here") << true << true;
        QTest::newRow("e acute") << QByteArray("caf\xC3\xA9") << true << true;
        QTest::newRow("euro sign") << QByteArray("\xE2\x82\xAC") << true << true;
        QTest::newRow("emoji") << QByteArray("\xF0\x9F\x98\x80") << true << true;
        // E9 announces a sequence of three bytes, but a space follows. The data goes on after the
        // error, so the allowance for a cut end does not help.
        QTest::newRow("latin-1 e acute") << QByteArray("caf\xE9 au lait") << false << false;
        // Decodes to 2F, a slash, which has to be written as one byte. Longer forms of a character
        // are not valid UTF-8.
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false << false;
        QTest::newRow("overlong 3-byte") << QByteArray("\xE0\x80\x80") << false << false;
        // These bytes spell U+D800. Surrogates belong to UTF-16 and have no valid UTF-8 form.
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false << false;
        // Spells U+110000, the first value past the end of Unicode.
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false << false;
        QTest::newRow("lone continuation") << QByteArray("a\x80") << false << false;
        QTest::newRow("cut euro sign") << QByteArray("ab\xE2\x82") << false << true;
        // The escape ends at the x, which is no hex digit, so the third byte is a plain letter.
        // The sequence is broken in the middle here, not cut at the end.
        QTest::newRow("cut sequence then ascii") << QByteArray("\xE2\x82x") << false << false;
        // clang-format on
    }
    void utf8Validity() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QFETCH(bool, validWhenCut);
        QCOMPARE(isValidUtf8(bytes.constData(), bytes.size()), valid);
        QCOMPARE(isValidUtf8(bytes.constData(), bytes.size(), true), validWhenCut);
    }

    void readsUnixFileForEditing() {
        QTemporaryDir dir;
        const QString path = dir.filePath("unix.txt");
        writeBytes(path, "one\ntwo\n\nthree");
        LoadedText loaded;
        QVERIFY(readTextFile(path, loaded));
        QCOMPARE(loaded.text, QByteArray("one\r\ntwo\r\n\r\nthree"));
        QVERIFY(loaded.hadUnixLineEnds);
        QVERIFY(loaded.utf8);
        QVERIFY(!loaded.truncated);
        // The file has 14 bytes and three lone LFs, each of which gains a CR: 14 + 3 = 17. CR and
        // LF are counted as a character each.
        QCOMPARE(loaded.characters, qsizetype(17));
    }

    void readsLatin1AndCountsCharacters() {
        QTemporaryDir dir;
        const QString latin = dir.filePath("latin.txt");
        writeBytes(latin, "caf\xE9\r\n");
        const QString utf8 = dir.filePath("utf8.txt");
        writeBytes(utf8, "caf\xC3\xA9\r\n");
        LoadedText loaded;
        QVERIFY(readTextFile(latin, loaded));
        QVERIFY(!loaded.utf8);
        QVERIFY(!loaded.hadUnixLineEnds);
        // Four letters plus CR and LF. Text that is not UTF-8 counts one character per byte.
        QCOMPARE(loaded.characters, qsizetype(6));
        // Reads into the object that still holds the Latin-1 result, so the flag and the count
        // must be set anew, not added to.
        QVERIFY(readTextFile(utf8, loaded));
        QVERIFY(loaded.utf8);
        QCOMPARE(loaded.characters, qsizetype(6)); // é is one character of two bytes
    }

    void cutsLargeFileAtCapacity_data() {
        QTest::addColumn<QByteArray>("content");
        // The limit applies to the converted text, not to the file size. The rows write
        // qsizetype(4) because a plain 4 would be an int and would not match the column type.
        QTest::addColumn<qsizetype>("capacity");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("truncated");
        // clang-format off
        QTest::newRow("fits exactly") << QByteArray("abcd") << qsizetype(4) << QByteArray("abcd") << false;
        QTest::newRow("one byte over") << QByteArray("abcde") << qsizetype(4) << QByteArray("abcd") << true;
        // clang-format on
        // The conversion makes the text longer than the file.
        // clang-format off
        QTest::newRow("grown by conversion") << QByteArray("ab\ncd") << qsizetype(5) << QByteArray("ab\r\ncd").left(5)
                                             << true;
        // Converted, the text is "abc", CR, LF, "d". Four bytes would end on the CR, so the cut
        // moves back to three.
        QTest::newRow("never splits CR LF") << QByteArray("abc\nd") << qsizetype(4) << QByteArray("abc") << true;
        // Four bytes would keep two of the three bytes of the euro sign, so the whole character is
        // dropped.
        QTest::newRow("never splits UTF-8") << QByteArray("ab\xE2\x82\xAC") << qsizetype(4) << QByteArray("ab")
                                            << true;
        // clang-format on
    }
    void cutsLargeFileAtCapacity() {
        QFETCH(QByteArray, content);
        QFETCH(qsizetype, capacity);
        QFETCH(QByteArray, text);
        QFETCH(bool, truncated);
        QTemporaryDir dir;
        const QString path = dir.filePath("big.txt");
        writeBytes(path, content);
        LoadedText loaded;
        QVERIFY(readTextFile(path, loaded, nullptr, capacity));
        QCOMPARE(loaded.text, text);
        QCOMPARE(loaded.truncated, truncated);
    }

    void cutUtf8FileStaysUtf8() {
        QTemporaryDir dir;
        const QString path = dir.filePath("cut.txt");
        writeBytes(path, "abc\xE2\x82\xAC\xE2\x82\xAC");
        LoadedText loaded;
        QVERIFY(readTextFile(path, loaded, nullptr, 5)); // read stops inside the first euro sign
        // The incomplete bytes at the cut must not turn the verdict to Latin-1. They are missing
        // from the text and from the count below.
        QVERIFY(loaded.utf8);
        QCOMPARE(loaded.text, QByteArray("abc"));
        QCOMPARE(loaded.characters, qsizetype(3));
    }

    void missingFileIsAnError() {
        QTemporaryDir dir;
        LoadedText loaded;
        QString error;
        QVERIFY(!readTextFile(dir.filePath("nothere.txt"), loaded, &error));
        QVERIFY(!error.isEmpty());
    }

    void allByteValuesRoundTrip() {
        QTemporaryDir dir;
        const QString path = dir.filePath("bytes.bin");
        writeBytes(path, allByteValues());
        LoadedText loaded;
        QVERIFY(readTextFile(path, loaded));
        // Byte 80 comes after 7F, a continuation byte with no lead byte before it.
        QVERIFY(!loaded.utf8);
        QVERIFY(loaded.hadUnixLineEnds); // byte 10 follows byte 9
        // 256 bytes and the one CR added before byte 10, at one character per byte.
        QCOMPARE(loaded.characters, qsizetype(257));
        const QString copy = dir.filePath("copy.bin");
        // Converting back restores the file exactly because it had no CR LF pair to begin with. A
        // file with both kinds of line end would come back with LF only.
        QVERIFY(writeFileSafely(copy, crLfToLf(loaded.text)));
        QCOMPARE(readAll(copy), allByteValues());
    }

    // A text larger than one read block, with what must be handled across a
    // block boundary placed on each: a CR LF pair, a lone LF, a UTF-8
    // sequence, and a cut in the middle of a sequence at the capacity.
    void readsAcrossBlocks_data() {
        // The first byte given here is the last byte of the first block, and the bytes after it
        // open the second block.
        QTest::addColumn<QByteArray>("atBoundary"); // bytes from ReadBlock - 1 on
        QTest::addColumn<QByteArray>("expected");
        // clang-format off
        QTest::newRow("CR LF split") << QByteArray("\r\n") << QByteArray("\r\n");
        // The LF is the first byte of the second block. Whether it needs a CR depends on the last
        // byte of the block before.
        QTest::newRow("lone LF first") << QByteArray("a\n") << QByteArray("a\r\n");
        QTest::newRow("euro split") << QByteArray("\xE2\x82\xAC") << QByteArray("\xE2\x82\xAC");
        // clang-format on
    }
    void readsAcrossBlocks() {
        QFETCH(QByteArray, atBoundary);
        QFETCH(QByteArray, expected);
        QByteArray content(ReadBlock - 1, 'x');
        content += atBoundary + "tail\n";
        QTemporaryDir dir;
        const QString path = dir.filePath("blocks.txt");
        writeBytes(path, content);
        LoadedText loaded;
        QVERIFY(readTextFile(path, loaded));
        QVERIFY(loaded.text == QByteArray(ReadBlock - 1, 'x') + expected + "tail\r\n");
        QVERIFY(loaded.utf8);
        // Only the euro row has three bytes at the boundary. They make one character, so the count
        // is two below the byte size.
        QCOMPARE(loaded.characters, loaded.text.size() - (atBoundary.size() == 3 ? 2 : 0));
        // The first line is the longest in every row, and its length in bytes leaves out the line
        // end. Conversion adds nothing before that line end, so its offset in the file is also the
        // length in the text: ReadBlock - 1 for the CR LF row, ReadBlock for the lone LF,
        // ReadBlock + 6 for the euro.
        QCOMPARE(loaded.longestLine, content.indexOf(atBoundary == "\r\n" ? '\r' : '\n'));

        // Cut at the capacity inside the sequence on the boundary: the text
        // ends before it and stays UTF-8.
        if (atBoundary.size() == 3) {
            // This capacity has room for just the first byte of the euro sign, which is dropped
            // again, leaving ReadBlock - 1 bytes.
            QVERIFY(readTextFile(path, loaded, nullptr, ReadBlock));
            QVERIFY(loaded.truncated);
            QVERIFY(loaded.utf8);
            QCOMPARE(loaded.text.size(), ReadBlock - 1);
        }
    }

    // The block reader gives what converting the whole file at once gives,
    // over texts of line ends, CRs and UTF-8 pieces that straddle the block
    // boundaries in every way.
    void blockReaderMatchesWholeConversion() {
        const QByteArray pieces[] = {"a", "\r", "\n", "\r\n", "\xE2\x82\xAC", "\xC3\xA9", "\xC3"};
        QTemporaryDir dir;
        const QString path = dir.filePath("mixed.txt");
        for (const std::uint32_t seed : {1u, 2u, 3u}) {
            // The unsigned arithmetic below wraps around in a defined way, so a seed gives the
            // same text on every run.
            std::uint32_t state = seed;
            QByteArray content;
            // At least three full blocks and a short rest, so the text crosses three block
            // boundaries.
            while (content.size() < 3 * ReadBlock + 17) {
                state = state * 1664525u + 1013904223u;
                // Mostly plain text; the last piece (a cut sequence) only in one text.
                const std::uint32_t pick = (state >> 16) % (seed == 3 ? 40 : 39);
                content += pick < 6 ? pieces[pick + 1] : pick == 39 ? pieces[6] : pieces[0];
            }
            writeBytes(path, content);
            LoadedText loaded;
            QVERIFY(readTextFile(path, loaded));
            bool lone = false;
            // The conversion in one piece serves as the reference for the text and for the flag.
            const QByteArray whole = lfToCrLf(content, &lone);
            // A failure prints the seed, which is enough to build the same text again.
            QVERIFY2(loaded.text == whole, qPrintable(QString::number(seed)));
            QCOMPARE(loaded.hadUnixLineEnds, lone);
            QCOMPARE(loaded.utf8, isValidUtf8(whole.constData(), whole.size()));
            // The flag was compared just before, so a difference here lies in the counting alone.
            QCOMPARE(loaded.characters, countCharacters(whole, loaded.utf8));
        }
    }

    // Of a file larger than the capacity only what is kept is read (the
    // system's count of bytes this process read tells).
    void readsOnlyWhatIsKept() {
        QTemporaryDir dir;
        const QString path = dir.filePath("huge.txt");
        writeBytes(path, QByteArray(3 * ReadBlock, 'a'));
        // Returns the number after "rchar: ", whose label is 7 bytes long. With "rchar: 4096" at
        // offset 0 the newline is at 11, so 11 - 0 - 7 = 4 digits are taken. Gives -1 if the field
        // is not found, and the test is then skipped.
        const auto bytesRead = [] {
            const QByteArray io = readAll(QStringLiteral("/proc/self/io"));
            const qsizetype at = io.indexOf("rchar: ");
            return at < 0 ? -1 : io.mid(at + 7, io.indexOf('\n', at) - at - 7).toLongLong();
        };
        const qint64 before = bytesRead();
        if (before < 0)
            QSKIP("no /proc/self/io");
        LoadedText loaded;
        QVERIFY(readTextFile(path, loaded, nullptr, 1000));
        const qint64 read = bytesRead() - before;
        QVERIFY(loaded.truncated);
        QCOMPARE(loaded.text, QByteArray(1000, 'a'));
        // The counter covers the whole process, including the reads of /proc/self/io itself, so
        // the check allows a range instead of exactly 1000 bytes.
        QVERIFY2(read >= 1000 && read < 64 * 1024, qPrintable(QString::number(read)));
    }

    // Anything but a regular file is refused, a named pipe without waiting
    // for a writer (the test would hang otherwise), with what it is.
    void readsOnlyRegularFiles() {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The kind is what nonFileKind reports and the error what readTextFile gives. They differ
        // for a directory, whose error is the system's text for EISDIR.
        struct Case {
            QString path;
            QString kind;
            QString error;
        };
        const QList<Case> cases = {
            {fifo, "a named pipe (FIFO)", "Not a regular file (a named pipe (FIFO))"},
            {dir.path(), "a directory", QpTest::systemError(EISDIR)},
            {"/dev/null", "a character device", "Not a regular file (a character device)"},
        };
        for (const Case &c : cases) {
            LoadedText loaded;
            QString error;
            QVERIFY2(!readTextFile(c.path, loaded, &error), qPrintable(c.path));
            QCOMPARE(error, c.error);
            QCOMPARE(nonFileKind(c.path), c.kind);
            QVERIFY(loaded.text.isEmpty());
        }
        // A link to the pipe is the pipe.
        const QString link = dir.filePath("link");
        // QFile::link takes the target first and the name of the new link second.
        QVERIFY(QFile::link(fifo, link));
        LoadedText loaded;
        QVERIFY(!readTextFile(link, loaded));
        // An empty kind stands for a missing path as well as for a regular file, so it does not
        // prove that the file exists.
        QCOMPARE(nonFileKind(dir.filePath("missing")), QString());
        QCOMPARE(nonFileKind(makeFile(dir, "file.txt", "x")), QString());
    }

    // Long lines broken on the way in: after breakAt bytes, before the next
    // whole character, never in front of a CR; the longest line is the
    // longest of the text handed on.
    void breaksLongLines_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("text");
        // Length in bytes without the line end, measured after the breaks were put in.
        QTest::addColumn<qsizetype>("longest");
        // Line number in the text handed on, counted from 0. Among lines of equal length the first
        // one is named.
        QTest::addColumn<qsizetype>("longestAt");
        // clang-format off
        QTest::newRow("short lines stay") << QByteArray("abc\nde\n") << QByteArray("abc\r\nde\r\n") << qsizetype(3) << qsizetype(0);
        QTest::newRow("every 4 bytes") << QByteArray("ab\nabcdefghij") << QByteArray("ab\r\nabcd\r\nefgh\r\nij") << qsizetype(4) << qsizetype(1);
        QTest::newRow("exactly 4") << QByteArray("abcd\nx") << QByteArray("abcd\r\nx") << qsizetype(4) << qsizetype(0);
        // The limit of 4 falls inside the euro sign, so the break waits for its last byte and the
        // line reaches 6 bytes. A line can thus be longer than the limit. The literal is in two
        // parts because the d, e and f after \xAC would be read as more hex digits.
        QTest::newRow("after a whole character") << QByteArray("abc\xE2\x82\xAC" "def") << QByteArray("abc\xE2\x82\xAC\r\ndef") << qsizetype(6) << qsizetype(0);
        // A break after the fourth byte would add an empty line in front of the existing CR LF.
        QTest::newRow("not before CR LF") << QByteArray("abcd\r\nx") << QByteArray("abcd\r\nx") << qsizetype(4) << qsizetype(0);
        // clang-format on
    }
    void breaksLongLines() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, text);
        QFETCH(qsizetype, longest);
        QFETCH(qsizetype, longestAt);
        QTemporaryDir dir;
        const QString path = makeFile(dir, "long.txt", content);
        // Collects the text that readTextFile hands on. The announced size is ignored, as the byte
        // array grows by itself.
        struct Sink : TextSink {
            QByteArray text;
            void expect(qsizetype) override {}
            void append(const char *data, qsizetype size) override { text.append(data, size); }
        } sink;
        TextInfo info;
        QVERIFY(readTextFile(path, sink, info, nullptr, EditCapacity, 4));
        QCOMPARE(sink.text, text);
        QCOMPARE(info.longestLine, longest);
        QCOMPARE(info.longestLineAt, longestAt);
        // The count includes added CRs and breaks. In the row "every 4 bytes", 13 bytes in the
        // file become 18.
        QCOMPARE(info.bytes, text.size());
    }

    void backupNames_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("backup");
        // clang-format off
        QTest::newRow("no extension") << "/d/README" << "/d/README.BAK";
        QTest::newRow("extension replaced") << "/d/NOTES.TXT" << "/d/NOTES.BAK";
        QTest::newRow("last dot counts") << "/d/archive.tar.gz" << "/d/archive.tar.BAK";
        QTest::newRow("BAK gets none") << "/d/OLD.BAK" << "";
        QTest::newRow("bak in any case") << "/d/old.Bak" << "";
        // Only a dot after the last slash can start an extension.
        QTest::newRow("dot in directory only") << "/d/my.dir/README" << "/d/my.dir/README.BAK";
        // The dot that opens a hidden file's name starts no extension, so the suffix is appended.
        QTest::newRow("hidden file") << "/home/u/.profile" << "/home/u/.profile.BAK";
        // The empty extension is replaced, so the name does not end up with two dots.
        QTest::newRow("trailing dot") << "/d/name." << "/d/name.BAK";
        // clang-format on
    }
    void backupNames() {
        QFETCH(QString, path);
        QFETCH(QString, backup);
        QCOMPARE(backupName(path), backup);
    }

    // The one wildcard rule (command line, hand-over, open dialog): names
    // compared in any case, regular files only (a link to one counts),
    // hidden files only for a pattern with a leading dot, sorted in any
    // case, and names that are not UTF-8 kept byte for byte.
    void wildcardRule_data() {
        QTest::addColumn<QByteArray>("pattern");
        // Names relative to the temporary directory, in the order expandWildcard must return them.
        QTest::addColumn<QByteArrayList>("matches");
        // clang-format off
        QTest::newRow("any case, sorted so") << QByteArray("*.TXT") << QByteArrayList{"a.txt", "B.TXT", "link.txt"};
        QTest::newRow("question mark") << QByteArray("?.txt") << QByteArrayList{"a.txt", "B.TXT"};
        QTest::newRow("hidden with a dot") << QByteArray(".*") << QByteArrayList{".hidden.txt"};
        QTest::newRow("no directories") << QByteArray("*") << QByteArrayList{"a.txt", "B.TXT", "c.doc", "caf\xe9.doc", "link.txt"};
        QTest::newRow("not UTF-8") << QByteArray("caf*") << QByteArrayList{"caf\xe9.doc"};
        QTest::newRow("plain name") << QByteArray("c.doc") << QByteArrayList{"c.doc"};
        QTest::newRow("nothing") << QByteArray("*.none") << QByteArrayList{};
        // clang-format on
    }
    void wildcardRule() {
        QFETCH(QByteArray, pattern);
        QFETCH(QByteArrayList, matches);
        QTemporaryDir dir;
        const QByteArray base = QFile::encodeName(dir.path()) + '/';
        // The files are made through the C library with raw bytes, so that the byte E9 reaches the
        // file system unchanged.
        for (const char *name : {"a.txt", "B.TXT", "c.doc", ".hidden.txt", "caf\xe9.doc"}) {
            FILE *f = std::fopen((base + name).constData(), "wb");
            QVERIFY(f);
            std::fclose(f);
        }
        QVERIFY(::symlink((base + "a.txt").constData(), (base + "link.txt").constData()) == 0);
        QVERIFY(::mkdir((base + "dir.txt").constData(), 0700) == 0);
        const QStringList found = expandWildcard(QpNativeName::fromNative(base + pattern));
        // Removed before the comparison, since a failing QCOMPARE returns from the test at once
        // and would leave the file behind.
        std::remove((base + "caf\xe9.doc").constData()); // QTemporaryDir cannot name it
        QStringList expected;
        for (const QByteArray &match : matches)
            expected << QpNativeName::fromNative(base + match);
        QCOMPARE(found, expected);
    }

    // Names keep every byte through their string form; only what is shown
    // replaces what is not UTF-8.
    void nativeNamesRoundTrip_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("ASCII") << QByteArray("/a/b.txt") << QStringLiteral("/a/b.txt");
        QTest::newRow("UTF-8") << QByteArray("/caf\xc3\xa9") << QStringLiteral("/caf\u00e9");
        QTest::newRow("Latin-1") << QByteArray("/caf\xe9.txt") << QStringLiteral("/caf\uFFFD.txt");
        // Each byte that cannot be decoded is shown as its own replacement character, so the cut
        // sequence gives two.
        QTest::newRow("cut sequence") << QByteArray("a\xe2\x82") << QStringLiteral("a\uFFFD\uFFFD");
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << QStringLiteral("\uFFFD\uFFFD");
        // The bytes spell U+DCE9, a surrogate, so all three are shown as replacements, yet
        // toNative must still return them unchanged.
        QTest::newRow("surrogate bytes") << QByteArray("\xed\xb3\xa9") << QStringLiteral("\uFFFD\uFFFD\uFFFD");
        QTest::newRow("emoji") << QByteArray("\xf0\x9f\x98\x80") << QStringLiteral("\U0001F600");
        // clang-format on
    }
    void nativeNamesRoundTrip() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString name = QpNativeName::fromNative(bytes);
        QCOMPARE(QpNativeName::toNative(name), bytes);
        QCOMPARE(QpNativeName::shown(name), shown);
        // The string form must also survive Qt's path functions: cleanPath drops the "./" and the
        // undecodable bytes before it stay as they were.
        QCOMPARE(QpNativeName::toNative(QDir::cleanPath(name + QStringLiteral("/./x"))),
                 bytes + "/x");
    }

    void liesInDirectory() {
        QVERIFY(liesIn("/tmp/x.txt", "/tmp"));
        QVERIFY(liesIn("/tmp/sub/x.txt", "/tmp/"));
        // A common prefix is not enough. The directory name has to end at a slash in the path.
        QVERIFY(!liesIn("/tmpfoo/x.txt", "/tmp"));
        QVERIFY(!liesIn("/home/x.txt", "/tmp"));
    }

    void recentListKeepsNineNewestFirst() {
        RecentFileList list;
        for (int i = 1; i <= 12; ++i)
            list.add(QStringLiteral("/f/%1").arg(i));
        QCOMPARE(list.files().size(), 9);
        QCOMPARE(list.files().first(), QStringLiteral("/f/12"));
        QCOMPARE(list.files().last(), QStringLiteral("/f/4"));
        // The file is already fifth in the list. Adding it again moves it to the front instead of
        // listing it twice, so the size stays nine.
        list.add("/f/8");
        QCOMPARE(list.files().size(), 9);
        QCOMPARE(list.files().mid(0, 3), (QStringList{"/f/8", "/f/12", "/f/11"}));
        list.add("/F/8"); // a different file on this system
        QCOMPARE(list.files().mid(0, 2), (QStringList{"/F/8", "/f/8"}));
        QVERIFY(list.remove("/f/8"));
        // The return value tells whether the file was in the list, so a second removal gives
        // false.
        QVERIFY(!list.remove("/f/8"));
    }

    void recentListStorage() {
        Profile ini(QDir(config_.path()).filePath("recent.ini"));
        RecentFileList list;
        for (int i = 1; i <= 3; ++i)
            list.add(QStringLiteral("/f/%1").arg(i));
        list.save(ini);
        QCOMPARE(ini.read("RecentFiles", "NumFiles"), std::optional<QString>("3"));
        QCOMPARE(ini.read("RecentFiles", "File1"), std::optional<QString>("/f/3"));
        // An optional with an empty string differs from one with no value, so this shows that
        // unused positions are written too.
        QCOMPARE(ini.read("RecentFiles", "File9"), std::optional<QString>(""));
        list.remove("/f/3");
        list.save(ini); // the freed position is written empty, not left behind
        // Two files are left and move up to File1 and File2. Without the empty write, File3 would
        // still name /f/1.
        QCOMPARE(ini.read("RecentFiles", "File3"), std::optional<QString>(""));
        RecentFileList loaded;
        loaded.load(ini);
        // The order survives loading: File1 is the newest and must come first again.
        QCOMPARE(loaded.files(), (QStringList{"/f/2", "/f/1"}));
    }
};

// Defines main, which runs the slots of FilesTest. The moc file is included below because a
// Q_OBJECT class defined in a source file needs its generated code in the same translation unit.
QTEST_MAIN(FilesTest)
#include "files_test.moc"
