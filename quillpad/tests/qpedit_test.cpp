/*
 * Tests the QpEdit editor widget, which is built on QScintilla, partly by direct calls and partly
 * by sending key, mouse and drag events to a shown window. Two units run through the tests: raw
 * text, selection ends and reported changes count bytes, while caret columns and line lengths
 * count characters, and the two differ as soon as UTF-8 text holds a character outside ASCII.
 * setRawText() sets the starting state and the encoding, with its second argument choosing UTF-8
 * or Latin-1. Tests that send input wait until the window is exposed before the first event.
 */
#include "qpedit.h"
#include "qptest.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

class QpEditTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(configHome_.isValid());
        configHome_.use();
    }

    // In Latin-1 mode each byte value is one character, so arbitrary data must come back
    // unchanged, including NUL and bare CR.
    void latin1RoundTripsEveryByte() {
        QByteArray bytes;
        for (int i = 0; i < 256; ++i)
            bytes.append(static_cast<char>(i));
        bytes += bytes; // twice, so NUL is also in the middle
        QpEdit edit;
        edit.setRawText(bytes, false);
        QVERIFY(!edit.isUtf8());
        QCOMPARE(edit.rawText(), bytes);
        QCOMPARE(edit.rawRange(0, 3), bytes.left(3));
        // The end is exclusive: 250 to 260 gives ten bytes, the last six of the first copy and the
        // first four of the second.
        QCOMPARE(edit.rawRange(250, 260), bytes.mid(250, 10));
        // Loading a text is not an edit: the control starts unmodified and with nothing to undo.
        QVERIFY(!edit.isModified());
        QVERIFY(!edit.isUndoAvailable());
    }

    void utf8RoundTripAndCharacterColumns() {
        const QByteArray bytes = QStringLiteral("gr\u00fc\u00dfe\n\u20ac 1\n").toUtf8();
        QpEdit edit;
        edit.setRawText(bytes, true);
        QVERIFY(edit.isUtf8());
        QCOMPARE(edit.rawText(), bytes);
        // The final line break opens an empty third line, which is counted.
        QCOMPARE(edit.lineCount(), 3);
        QCOMPARE(edit.lineText(0), QStringLiteral("gr\u00fc\u00dfe"));
        // Lengths are in characters and leave out the line break: the first line has 5 characters
        // in 7 bytes. A line that does not exist has length 0.
        QCOMPARE(edit.lineLength(0), 5);
        QCOMPARE(edit.lineLength(1), 3);
        QCOMPARE(edit.lineLength(2), 0);
        QCOMPARE(edit.lineLength(7), 0);
        edit.setCaret(0, 4);
        QCOMPARE(edit.caretLine(), 0);
        QCOMPARE(edit.caretColumn(), 4);
        QCOMPARE(edit.selectionStartPos(), 6); // bytes: g r ü(2) ß(2)
        edit.setCaret(1, 99);
        QCOMPARE(edit.caretColumn(), 3);
        edit.setCaret(99, 0);
        QCOMPARE(edit.caretLine(), 2);
    }

    void latin1TextIsOneBytePerCharacter() {
        QpEdit edit;
        edit.setRawText(QByteArray("caf\xe9\n"), false);
        QCOMPARE(edit.lineText(0), QStringLiteral("caf\u00e9"));
        edit.setCaret(0, 4);
        // The new character must be stored as the single byte E8. Inserted as UTF-8 it would be
        // two bytes, and the file would no longer be Latin-1.
        edit.insertAtCaret(QStringLiteral("\u00e8"));
        QCOMPARE(edit.rawText(), QByteArray("caf\xe9\xe8\n"));
    }

    void setRawTextLeavesNoUndoEvenAfterEdits() {
        QpEdit edit;
        edit.setRawText("one", false);
        edit.insertAtCaret(QStringLiteral("x"));
        QVERIFY(edit.isModified());
        QVERIFY(edit.isUndoAvailable());
        // Scintilla refuses changes to a read-only document. Loading must work all the same, and
        // the control must still be read-only afterwards.
        edit.setReadOnly(true);
        edit.setRawText("two", false);
        QCOMPARE(edit.rawText(), QByteArray("two"));
        QVERIFY(edit.isReadOnly());
        QVERIFY(!edit.isModified());
        // The undo history of "one" must be gone, or an undo would bring the old document's text
        // into the new one.
        QVERIFY(!edit.isUndoAvailable());
    }

    void replaceRawRangeIsOneUndoStep() {
        QpEdit edit;
        edit.setRawText("abcdef", false);
        // Replaces bytes 1 up to but not including 4, "bcd". The length 3 is given because the new
        // bytes contain a NUL, which would otherwise end them after "X".
        edit.replaceRawRange(1, 4, QByteArray("X\0Y", 3));
        QCOMPARE(edit.rawText(), QByteArray("aX\0Yef", 6));
        // Removing and inserting are grouped, so a single undo restores the old text rather than
        // stopping halfway.
        edit.undo();
        QCOMPARE(edit.rawText(), QByteArray("abcdef"));
        edit.replaceRawRange(4, 100, "!"); // the end is clamped
        QCOMPARE(edit.rawText(), QByteArray("abcd!"));
    }

    // Each row gives a text, a caret column, the search options and the byte position where the
    // match should begin.
    void findText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("start"); // -1: not found

        // clang-format off
        QTest::newRow("forward ignoring case") << "a Cat cat" << 0 << "cat" << false << false << true << 2;
        QTest::newRow("forward with case") << "a Cat cat" << 0 << "cat" << true << false << true << 6;
        // The first "cat", at 3, is the tail of "concat"; the next one, at 7, stands alone.
        QTest::newRow("whole word skips part") << "concat cat" << 0 << "cat" << false << true << true << 7;
        QTest::newRow("part found without whole word") << "concat cat" << 0 << "cat" << false << false << true << 3;
        // The caret stands right before the third "cat", which begins at 8. Searching backward,
        // that one does not count, so the match is the second, at 4.
        QTest::newRow("backward finds nearest before") << "cat cat cat" << 8 << "cat" << false << false << false << 4;
        QTest::newRow("backward nothing before") << "xx cat" << 2 << "cat" << false << false << false << -1;
        QTest::newRow("forward does not wrap") << "cat xx" << 3 << "cat" << false << false << true << -1;
        // An empty search text finds nothing rather than matching at the caret.
        QTest::newRow("empty text") << "cat" << 0 << "" << false << false << true << -1;
        // clang-format on
    }

    void findText() {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, what);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWord);
        QFETCH(bool, forward);
        QFETCH(int, start);
        QpEdit edit;
        edit.setRawText(text.toUtf8(), true);
        edit.setCaret(0, caret);
        // findText() returns whether it found something and leaves the match selected, so the
        // selection ends tell where it was.
        QCOMPARE(edit.findText(what, matchCase, wholeWord, forward), start >= 0);
        if (start >= 0) {
            QCOMPARE(edit.selectionStartPos(), start);
            // what.size() counts characters and the selection end counts bytes; adding them works
            // because the rows hold only ASCII.
            QCOMPARE(edit.selectionEndPos(), start + int(what.size()));
        }
    }

    void findNextContinuesAfterTheSelectedMatch() {
        QpEdit edit;
        edit.setRawText("ab ab ab", false);
        QVERIFY(edit.findText(QStringLiteral("ab"), true, false, true));
        QCOMPARE(edit.selectionStartPos(), 0);
        // A forward search goes on from the end of the selection; from its start it would find the
        // match at 0 again. The backward search below goes on from the start, and so gets from 3
        // to 0.
        QVERIFY(edit.findText(QStringLiteral("ab"), true, false, true));
        QCOMPARE(edit.selectionStartPos(), 3);
        QVERIFY(edit.findText(QStringLiteral("ab"), true, false, false));
        QCOMPARE(edit.selectionStartPos(), 0);
        edit.replaceSelectionText(QStringLiteral("XY"));
        QCOMPARE(edit.rawText(), QByteArray("XY ab ab"));
    }

    void replaceAllCountsFromCaretAsOneStep() {
        QpEdit edit;
        edit.setRawText("cat Cat cat concat", false);
        // With the caret at 1, the first "cat" begins before it and stays. "Cat" at 4 and "cat" at
        // 8 are replaced, since case is ignored, and "concat" is not a whole word: two
        // replacements.
        edit.setCaret(0, 1);
        QCOMPARE(edit.replaceAll(QStringLiteral("cat"), QStringLiteral("dog"), false, true), 2);
        QCOMPARE(edit.rawText(), QByteArray("cat dog dog concat"));
        // One undo takes back both replacements.
        edit.undo();
        QCOMPARE(edit.rawText(), QByteArray("cat Cat cat concat"));
        // Now the search starts at 0, respects case and accepts parts of words: "cat" at 0 and at
        // 8 and the tail of "concat" are replaced, "Cat" is not.
        edit.setCaret(0, 0);
        // A replacement that contains the searched text is not searched again.
        QCOMPARE(edit.replaceAll(QStringLiteral("cat"), QStringLiteral("cats"), true, false), 3);
        QCOMPARE(edit.rawText(), QByteArray("cats Cat cats concats"));
        QCOMPARE(edit.replaceAll(QStringLiteral("zzz"), QStringLiteral("y"), true, false), 0);
    }

    void latin1SearchForUnencodableTextFindsNothing() {
        QpEdit edit;
        // The question mark is the trap: converting the euro sign to Latin-1 commonly yields "?",
        // and a search for the converted text would then match here.
        edit.setRawText("price ? 5", false);
        QVERIFY(!edit.findText(QStringLiteral("\u20ac"), true, false, true));
        QCOMPARE(edit.replaceAll(QStringLiteral("\u20ac"), QStringLiteral("E"), true, false), 0);
    }

    void signalsForEditsCaretAndOverwrite() {
        QpEdit edit;
        edit.setRawText("abc\ndef", false);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        // The spies are attached after the text is loaded, so the signals of loading are not
        // counted.
        QSignalSpy edited(&edit, &QpEdit::textEdited);
        QSignalSpy moved(&edit, &QpEdit::caretMoved);
        QSignalSpy overwrite(&edit, &QpEdit::overwriteChanged);
        edit.setCaret(1, 2);
        // The signal may come only when events are processed, so this waits for it. Its arguments
        // are the line and the column, both from 0.
        QTRY_VERIFY(!moved.isEmpty());
        QCOMPARE(moved.last().at(0).toInt(), 1);
        QCOMPARE(moved.last().at(1).toInt(), 2);
        QStringList changes; // "position removed inserted", as told
        // The inserted bytes arrive as a view, so they are copied into a string at once rather
        // than kept.
        connect(&edit, &QpEdit::textChange,
                [&](qsizetype position, qsizetype removed, QByteArrayView inserted) {
                    changes << QStringLiteral("%1 %2 %3")
                                   .arg(position)
                                   .arg(removed)
                                   .arg(QString::fromLatin1(inserted));
                });
        QTest::keyClicks(&edit, QStringLiteral("x"));
        // The edit is told once events run again, the inserted bytes by then.
        QCOMPARE(edited.size(), 0);
        QTRY_COMPARE(edited.size(), 1);
        QCOMPARE(changes, QStringList{QStringLiteral("6 0 x")});
        QCOMPARE(edit.rawText(), QByteArray("abc\ndexf"));
        // The Insert key switches to overwriting, so "y" replaces the "f" after the caret instead
        // of pushing it on. toggleOverwrite() must send the same signal as the key, hence a count
        // of 2 below.
        QTest::keyClick(&edit, Qt::Key_Insert);
        QCOMPARE(overwrite.size(), 1);
        QVERIFY(edit.isOverwrite());
        QTest::keyClicks(&edit, QStringLiteral("y"));
        QCOMPARE(edit.rawText(), QByteArray("abc\ndexy"));
        edit.toggleOverwrite();
        QVERIFY(!edit.isOverwrite());
        QCOMPARE(overwrite.size(), 2);
        // A whole new text is one change.
        edited.clear();
        edit.setRawText(QByteArray(3 << 20, 'a'), false);
        // Checked without running events first: setRawText() reports at once, and only once even
        // for 3 MiB.
        QCOMPARE(edited.size(), 1);
        QVERIFY(!edit.isModified());
        QCOMPARE(edit.rawText().size(), 3 << 20);
    }

    void menuShortcutsAreLeftToTheMenus() {
        QpEdit edit;
        edit.setRawText("abc\ndef\n", false);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        // Ctrl+L would cut the line and Ctrl+U change case if the control kept them.
        QTest::keyClick(&edit, Qt::Key_L, Qt::ControlModifier);
        QTest::keyClick(&edit, Qt::Key_U, Qt::ControlModifier);
        // Ctrl+D duplicates the line in Scintilla's default key map.
        QTest::keyClick(&edit, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(edit.rawText(), QByteArray("abc\ndef\n"));
    }

    void selectModes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selEnd");
        // Shift+Down from line 0 column 1 in "abcd\nefgh\nijkl".
        // clang-format off
        QTest::newRow("none") << int(QpEdit::SelectNone) << 6 << 6;
        QTest::newRow("normal") << int(QpEdit::SelectNormal) << 1 << 6;
        QTest::newRow("line") << int(QpEdit::SelectLine) << 0 << 9;
        QTest::newRow("unknown acts as normal") << 7 << 1 << 6;
        // clang-format on
    }

    void selectModes() {
        QFETCH(int, mode);
        QFETCH(int, selStart);
        QFETCH(int, selEnd);
        QpEdit edit;
        edit.setRawText("abcd\nefgh\nijkl", false);
        edit.setSelectMode(mode);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setCaret(0, 1);
        QTest::keyClick(&edit, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(edit.selectionStartPos(), selStart);
        QCOMPARE(edit.selectionEndPos(), selEnd);
        edit.selectAll();
        // The ban on selecting in SelectNone covers selectAll() too, not only the keyboard.
        QCOMPARE(edit.hasSelectedText(), mode != QpEdit::SelectNone);
    }

    void columnModeSelectsARectangle() {
        QpEdit edit;
        edit.setRawText("abcd\nefgh\nijkl", false);
        edit.setSelectMode(QpEdit::SelectColumn);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setCaret(0, 1);
        QTest::keyClick(&edit, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(&edit, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(&edit, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(edit.selectedText(), QStringLiteral("bc\nfg\n"));
    }

    void columnModeMouseDragSelectsARectangle() {
        QpEdit edit;
        edit.setRawText("abcd\nefgh\nijkl", false);
        edit.setSelectMode(QpEdit::SelectColumn);
        edit.setEditFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)); // rectangles go by x
        edit.resize(300, 200);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        // Turns a byte position into a point in the viewport, moved a little right and down so
        // that it falls inside the character cell and not on its edge.
        auto pointAt = [&edit](int pos) {
            return QPoint(
                int(edit.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, long(pos))) +
                    1,
                int(edit.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, long(pos))) +
                    2);
        };
        QTest::mousePress(edit.viewport(), Qt::LeftButton, {}, pointAt(1));
        QTest::mouseMove(edit.viewport(), pointAt(13));
        QTest::mouseRelease(edit.viewport(), Qt::LeftButton, {}, pointAt(13));
        QCOMPARE(edit.selectedText(), QStringLiteral("bc\nfg\njk\n"));
    }

    void lineModeGrowsAndShrinksByLines() {
        QpEdit edit;
        edit.setRawText("abcd\nefgh\nijkl\nmnop", false);
        edit.setSelectMode(QpEdit::SelectLine);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setCaret(1, 2);
        // Moving by one character is enough to select the whole line the caret is in.
        QTest::keyClick(&edit, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(edit.selectedText(), QStringLiteral("efgh"));
        QTest::keyClick(&edit, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(edit.selectedText(), QStringLiteral("efgh\nijkl"));
        QTest::keyClick(&edit, Qt::Key_Up, Qt::ShiftModifier);
        QTest::keyClick(&edit, Qt::Key_Up, Qt::ShiftModifier);
        QTest::keyClick(&edit, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(edit.selectedText(), QStringLiteral("abcd\nefgh"));
        // Moving without Shift drops the selection in line mode as well.
        QTest::keyClick(&edit, Qt::Key_Right);
        QVERIFY(!edit.hasSelectedText());
    }

    void softWrapTabsAndMargins() {
        QpEdit edit;
        edit.setSoftWrap(true);
        QVERIFY(edit.softWrap());
        edit.setSoftWrap(false);
        QVERIFY(!edit.softWrap());
        edit.setTabWidthChars(7);
        QCOMPARE(edit.tabWidth(), 7);
        // editFont() must give back the font that was set, with its family name and strike-out.
        QFont font(QStringLiteral("Fixedsys"), 9);
        font.setStrikeOut(true);
        edit.setEditFont(font);
        QCOMPARE(edit.editFont().family(), QStringLiteral("Fixedsys"));
        QVERIFY(edit.editFont().strikeOut());
        edit.setMarginWidthChars(3);
        // Margins are set in characters but Scintilla keeps them in pixels. The expected value is
        // therefore measured, as the width of "a" in the default style, after the font has been
        // set.
        const long charWidth =
            edit.SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH,
                               static_cast<uintptr_t>(QsciScintillaBase::STYLE_DEFAULT), "a");
        QVERIFY(charWidth > 0);
        QCOMPARE(edit.SendScintilla(QsciScintillaBase::SCI_GETMARGINLEFT), 3 * charWidth);
        QCOMPARE(edit.SendScintilla(QsciScintillaBase::SCI_GETMARGINRIGHT), 3 * charWidth);
    }

    void droppedFilesAreLeftToTheFrame() {
        QpEdit edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
        // File drags often carry text as well. A control that looked only for text would accept
        // the drag and insert the address instead of leaving the file to be opened.
        files.setText(QStringLiteral("file:///tmp/a.txt"));
        QDragEnterEvent fileDrag(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton,
                                 Qt::NoModifier);
        QApplication::sendEvent(edit.viewport(), &fileDrag);
        // A drag that is not accepted can go on to a parent widget, which is how the frame gets
        // it.
        QVERIFY(!fileDrag.isAccepted());
        QMimeData text;
        text.setText(QStringLiteral("abc"));
        QDragEnterEvent textDrag(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton,
                                 Qt::NoModifier);
        QApplication::sendEvent(edit.viewport(), &textDrag);
        // Plain text without URLs must still be accepted, so the refusal depends on the URLs and
        // does not turn off dropping altogether.
        QVERIFY(textDrag.isAccepted());
    }

  private:
    QpTest::ConfigHome configHome_;
};

// In a build with Qt Widgets this macro creates a QApplication, which the widgets above need
// before they can be constructed.
QTEST_MAIN(QpEditTest)
#include "qpedit_test.moc"
