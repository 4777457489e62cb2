// The frame's text commands on real document windows, offscreen: the
// engine through the menu commands, Find, Find Next, Replace with its
// confirmation, Replace All, Grep, Goto Line, Paste ASCII Value, the
// bookmark and the permanent word wrap. Dialogs are answered by the
// responder of the dialog seam.
#include "edit.h"
#include "msgbox.h"
#include "qpedit.h"
#include "qptest.h"
#include "replace.h"
#include "search.h"
#include "settings.h"
#include "textchld.h"
#include "textcmds.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QtTest>

#include <functional>
#include <memory>

using QpTest::reply;
using QpTest::settle;

// Runs the frame's text commands by calling them directly and compares the document's bytes, the
// selection and the boxes shown. init() builds a new frame for each test and document() puts text
// into a new window. A test sets boxes_.answer before it calls a command, because the command asks
// its dialog while it runs. The search and grep settings live outside the frame, so init() resets
// them and tests change them directly, without a dialog.
class EditCommandsTest : public QObject {
    Q_OBJECT
  private:
    // Members are destroyed in reverse order, so the configuration is still there while a frame is
    // being destroyed.
    QpTest::ConfigHome config_;
    std::unique_ptr<frmEdit> frame_;
    QpTest::Boxes boxes_;

    // A new untitled document holding text (CR LF lines, UTF-8 unless said).
    frmTextChild *document(const QByteArray &text, bool utf8 = true) {
        // Text set with setRawText() is no edit: the document stays unmodified, which the tests of
        // isModified() build on.
        frame_->fileNew();
        frmTextChild *child = frame_->activeChild();
        if (child)
            child->txtEdit()->setRawText(text, utf8);
        return child;
    }

  private Q_SLOTS:
    void init() {
        // The settings and the search state are reset before the frame is built, so nothing of the
        // previous test reaches it. The boxes are started before it too, so one shown during
        // construction is recorded.
        config_.fresh();
        QpSearch::state() = QpSearch::State{};
        QpSearch::grepState() = QpSearch::GrepState{};
        boxes_.start();
        frame_ = std::make_unique<frmEdit>();
        frame_->show();
    }
    void cleanup() { QpTest::closeFrame(frame_, boxes_); }

    // The engine acts on whole lines touched by the selection, leaves the
    // others alone, marks the document modified, and one undo restores it.
    void engineOnSelectedLines() {
        frmTextChild *child = document("one\r\ntwo\r\nthree\r\nfour");
        QpEdit *edit = child->txtEdit();
        // From inside "two" to inside "three", given end first.
        edit->setSelectionPos(12, 6);
        // Bytes 6 and 12 lie inside "two" (5 to 7) and "three" (10 to 14), so both lines are
        // changed whole and the first and last stay as they are.
        frame_->editCaseUpper();
        QCOMPARE(edit->rawText(), QByteArray("one\r\nTWO\r\nTHREE\r\nfour"));
        QVERIFY(child->isModified());
        // The selection has grown to the whole lines, without the line end after THREE, so the
        // shifts that follow work on the same two lines.
        QCOMPARE(edit->selectedText(), QStringLiteral("TWO\r\nTHREE"));
        // Each shift puts one space before the line, so two calls give two.
        frame_->editShiftRight();
        frame_->editShiftRight();
        QCOMPARE(edit->rawText(), QByteArray("one\r\n  TWO\r\n  THREE\r\nfour"));
        // Three commands have run, the case change and two shifts, and each is one undo step.
        edit->undo();
        edit->undo();
        edit->undo();
        QCOMPARE(edit->rawText(), QByteArray("one\r\ntwo\r\nthree\r\nfour"));
        // A finished command leaves the gauge at 0 and the frame enabled; a frame left disabled
        // would take no more input.
        QCOMPARE(QpTest::part<QProgressBar>(*frame_, "pnlGauge")->value(), 0);
        QVERIFY(frame_->isEnabled());
        QVERIFY(boxes_.messages().isEmpty());
    }

    void engineCommandsFromTheFrame_data() {
        // The command column holds a key of the hash in the test below, so a new row needs an
        // entry there as well.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        // clang-format off
        QTest::newRow("lower") << "lower" << QByteArray("AbC") << QByteArray("abc");
        // Letters change to the other case and the digit is left alone.
        QTest::newRow("switch") << "switch" << QByteArray("aB1") << QByteArray("Ab1");
        // One space goes per shift, and a line without a leading space, like "b", is not an error.
        QTest::newRow("shift left") << "left" << QByteArray("  a\r\nb") << QByteArray(" a\r\nb");
        QTest::newRow("trim left") << "trim0" << QByteArray("  a  ") << QByteArray("a  ");
        QTest::newRow("trim right") << "trim1" << QByteArray("  a  ") << QByteArray("  a");
        QTest::newRow("trim both") << "trim2" << QByteArray("  a  ") << QByteArray("a");
        // Each byte becomes two hex digits and a space, the last one included, so the text grows
        // to three times its size: 2 bytes give 6.
        QTest::newRow("hex") << "hex" << QByteArray("AB") << QByteArray("41 42 ");
        // Each letter moves 13 places within its own case: H to U, e to r, l to y, o to b.
        QTest::newRow("rot13") << "rot13" << QByteArray("Hello") << QByteArray("Uryyb");
        // The code is taken from 255: "A" is 65, and 255 - 65 = 190. In a UTF-8 document character
        // 190 takes two bytes, hence toUtf8() for the expected value.
        QTest::newRow("invert") << "invert" << QByteArray("A") << QString(QChar(190)).toUtf8();
        // A lone LF ends up as CR LF, the line end used in the window's text.
        QTest::newRow("unix") << "unix" << QByteArray("a\nb") << QByteArray("a\r\nb");
        // clang-format on
    }
    void engineCommandsFromTheFrame() {
        QFETCH(QString, command);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        frmTextChild *child = document(input);
        // These commands work on the selection; without one they would leave the text alone and
        // each row would fail.
        child->txtEdit()->selectAll();
        const QHash<QString, std::function<void()>> commands{
            {"lower", [&] { frame_->editCaseLower(); }},
            {"switch", [&] { frame_->editCaseSwitch(); }},
            {"left", [&] { frame_->editShiftLeft(); }},
            {"trim0", [&] { frame_->editTrimType(0); }},
            {"trim1", [&] { frame_->editTrimType(1); }},
            {"trim2", [&] { frame_->editTrimType(2); }},
            {"hex", [&] { frame_->editConvertTextMakeHex(); }},
            {"rot13", [&] { frame_->editConvertTextROT13Encode(); }},
            {"invert", [&] { frame_->editConvertTextInvert(); }},
            {"unix", [&] { frame_->editConvertTextUnix(); }},
        };
        // For a key that is not in the hash, value() gives an empty std::function, and calling
        // that throws std::bad_function_call.
        commands.value(command)();
        QCOMPARE(child->txtEdit()->rawText(), expected);
    }

    // The two conditions are tried apart: first a writable document without a selection, then a
    // read-only one with everything selected.
    void engineNeedsSelectionAndWritableDocument() {
        frmTextChild *child = document("abc");
        frame_->editCaseUpper(); // nothing selected
        QCOMPARE(child->txtEdit()->rawText(), QByteArray("abc"));
        QVERIFY(!child->isModified());
        child->txtEdit()->selectAll();
        child->setReadOnly(true);
        frame_->editCaseUpper();
        QCOMPARE(child->txtEdit()->rawText(), QByteArray("abc"));
    }

    void findWithoutMatchCase() {
        frmTextChild *child = document("xABCx");
        // The reply's text is what the user typed: here the search string, and for Replace the
        // search string and the replacement on two lines.
        boxes_.answer = QpTest::onlyFor("frmReplace", reply(QpUi::Answer::Ok, "abc"));
        frame_->editFind();
        // Find and Replace use the same dialog kind, so the title is what tells them apart.
        QCOMPARE(boxes_.kinds(), QStringList{"frmReplace"});
        QCOMPARE(boxes_.shown[0].title, QStringLiteral("Find"));
        QCOMPARE(child->txtEdit()->selectedText(), QStringLiteral("ABC"));
        // "ABC" starts at byte 1, after the "x".
        QCOMPARE(child->txtEdit()->selectionStartPos(), 1);
        QCOMPARE(QpSearch::state().findText, QStringLiteral("abc"));

        // Match case on: the same search fails with the dialog's message.
        QpSearch::state().matchCase = true;
        // Back to the start, because with the match still selected the search could fail just for
        // having passed "ABC", whatever the case setting.
        child->txtEdit()->setSelectionPos(0, 0);
        frame_->editFind();
        QCOMPARE(boxes_.messages(), QStringList{"Cannot find \"abc\""});
    }

    void findPresetAndUnicodeCase() {
        // Both words differ in case only, and in letters outside ASCII, so the second is found
        // only if É and é are matched by Unicode rules.
        frmTextChild *child = document(QString::fromUtf16(u"\u00e9t\u00e9 \u00c9T\u00c9").toUtf8());
        child->txtEdit()->setSelectionPos(0, 5); // the first word (5 bytes)
        boxes_.answer = [](const QpUi::Shown &box) {
            return reply(QpUi::Answer::Ok, box.preset); // search for the preset
        };
        frame_->editFind();
        QCOMPARE(boxes_.shown[0].preset, QString::fromUtf16(u"\u00e9t\u00e9"));
        // The search goes on from the selected word instead of finding it again, so the second
        // word is the one selected.
        QCOMPARE(child->txtEdit()->selectedText(), QString::fromUtf16(u"\u00c9T\u00c9"));
    }

    // A selection within one line becomes the preset of Find, but one that spans lines is passed
    // over for the last search string.
    void findPresetIgnoresSelectedLines() {
        frmTextChild *child = document("one\r\ntwo");
        QpSearch::state().findText = QStringLiteral("last");
        child->txtEdit()->selectAll();
        // Cancel is enough here, as the preset is already recorded when the dialog is shown.
        boxes_.answer = [](const QpUi::Shown &) { return reply(QpUi::Answer::Cancel); };
        frame_->editFind();
        QCOMPARE(boxes_.shown[0].preset, QStringLiteral("last"));
    }

    void findNextBeforeAnyFindOpensFind() {
        document("abc abc");
        boxes_.answer = [](const QpUi::Shown &) { return reply(QpUi::Answer::Cancel); };
        // init() has cleared the search state, so there is nothing to repeat and Find Next turns
        // into Find.
        frame_->editFindNext();
        QCOMPARE(boxes_.kinds(), QStringList{"frmReplace"});
        QCOMPARE(boxes_.shown[0].title, QStringLiteral("Find"));
    }

    void findNextRepeatsAndReportsTheEnd() {
        frmTextChild *child = document("abc abc");
        // Setting the search string directly stands in for an earlier Find, so the calls below
        // open no dialog.
        QpSearch::state().findText = QStringLiteral("abc");
        // In "abc abc" the matches start at 0 and 4. The second call has to begin behind the first
        // match, and the third finds nothing and leaves the selection where it was.
        frame_->editFindNext();
        QCOMPARE(child->txtEdit()->selectionStartPos(), 0);
        frame_->editFindNext();
        QCOMPARE(child->txtEdit()->selectionStartPos(), 4);
        frame_->editFindNext();
        QCOMPARE(boxes_.messages(), QStringList{"Text not found."});
        QCOMPARE(child->txtEdit()->selectionStartPos(), 4);
        // Backwards from there finds the first one.
        QpSearch::state().backwards = true;
        // Backwards the search looks before the selected match at 4, so it gives the one at 0 and
        // not the same one again.
        frame_->editFindNext();
        QCOMPARE(child->txtEdit()->selectionStartPos(), 0);
    }

    void replaceAllBackwardsRefusedForwardsCounted() {
        frmTextChild *child = document("banana");
        QpEdit *edit = child->txtEdit();
        // The answer Yes means Replace All, while Ok replaces one by one with a question for each.
        boxes_.answer = QpTest::onlyFor("frmReplace", reply(QpUi::Answer::Yes, "a\naa"));
        QpSearch::state().backwards = true;
        // The caret goes to the end of the six bytes, so that a backward search has the whole word
        // before it and the refusal cannot come from a lack of matches.
        edit->setSelectionPos(6, 6);
        frame_->editReplace();
        QCOMPARE(boxes_.shown[0].title, QStringLiteral("Replace"));
        // The replacement "aa" contains the search string "a", and that is what the command
        // refuses when going backwards.
        QCOMPARE(boxes_.messages(),
                 QStringList{"Cannot replace a string with a like string in reverse direction."});
        QCOMPARE(edit->rawText(), QByteArray("banana"));
        QVERIFY(!child->isModified());

        // Earlier boxes are dropped so that messages() holds only those of the next run.
        boxes_.shown.clear();
        QpSearch::state().backwards = false;
        edit->setSelectionPos(0, 0);
        frame_->editReplace();
        QCOMPARE(boxes_.messages(), QStringList{"3 replacements made."});
        // Each of the three a's is doubled once, giving 9 bytes from 6. The inserted letters are
        // not searched again, or the run would not end.
        QCOMPARE(edit->rawText(), QByteArray("baanaanaa"));
        QVERIFY(child->isModified());
        // All three replacements are a single undo step.
        edit->undo();
        QCOMPARE(edit->rawText(), QByteArray("banana"));

        // Nothing to replace.
        boxes_.shown.clear();
        boxes_.answer = QpTest::onlyFor("frmReplace", reply(QpUi::Answer::Yes, "q\nr"));
        frame_->editReplace();
        QCOMPARE(boxes_.messages(), QStringList{"Cannot find \"q\""});
    }

    // A text of several megabytes is changed piece by piece: the result is
    // the engine's over the whole text, for a command that keeps the size,
    // one that makes it three times as long and the hard wrap, each one
    // undo step.
    void textCommandsInPiecesOfALargeText() {
        QByteArray text;
        // 9 << 20 is 9,437,184 bytes. Runs of 3000 letters without a blank alternate with short
        // lines holding two-byte letters, so a piece may end inside a line or next to such a
        // letter.
        for (int i = 0; text.size() < (9 << 20); ++i)
            text +=
                (i % 5 == 0) ? QByteArray(3000, 'w') + "\r\n" : "  a line, \xc3\xa9t\xc3\xa9 \r\n";
        frmTextChild *child = document(text + "end");
        QpEdit *edit = child->txtEdit();
        // The starting text is kept, both as input for the expected results and to compare with
        // after undo.
        const QByteArray all = text + "end";
        // The list is built before the loop starts, so each expected result comes from the
        // untouched text, handed to the engine in one go.
        for (const auto &[run, expected] :
             {std::pair{std::function<void()>([&] { frame_->editCaseUpper(); }),
                        QpTextCmds::transform(QpTextCmds::Command::Upper, all, true)},
              std::pair{std::function<void()>([&] { frame_->editConvertTextMakeHex(); }),
                        QpTextCmds::transform(QpTextCmds::Command::Hex, all, true)},
              std::pair{std::function<void()>([&] {
                            boxes_.answer = [](const QpUi::Shown &) {
                                return reply(QpUi::Answer::Ok, "7");
                            };
                            // Drops the selection made by the loop; with nothing selected the hard
                            // wrap takes every line.
                            edit->setSelectionPos(0, 0);
                            frame_->optionsPermanentWordWrap();
                        }),
                        QpTextCmds::hardWrap(all, true, 7)}}) {
            edit->selectAll();
            run();
            QVERIFY(edit->rawText() == expected);
            QVERIFY(child->isModified());
            edit->undo();
            QVERIFY(edit->rawText() == all);
        }
    }

    // A text of several megabytes is replaced piece by piece: the result is
    // the plain-text Replace All's, whole words judged on the old text at
    // every piece's edge too ("thethe" never counts), as one undo step.
    void replaceAllInPiecesOfALargeText_data() {
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWord");
        QTest::newRow("case, whole word") << true << true;
        QTest::newRow("case-blind, inside words") << false << false;
        QTest::newRow("case-blind, whole word") << false << true;
    }
    void replaceAllInPiecesOfALargeText() {
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWord);
        QByteArray text;
        // Each line has "the" alone, doubled, before an underscore, after a letter outside ASCII
        // and in other cases, so the three rows of settings each replace a different set.
        for (int i = 0; text.size() < (9 << 20); ++i)
            text += (i % 3 == 0) ? "thethe The the_ the\r\n" : "the \xc3\xa9the THE. ";
        frmTextChild *child = document(text);
        QpEdit *edit = child->txtEdit();
        // Byte 5 lies inside the second "the" of the first "thethe" (bytes 3 to 5), so neither
        // half of that word is a match from here on.
        edit->setSelectionPos(5, 5);
        QpSearch::state().matchCase = matchCase;
        QpSearch::state().wholeWord = wholeWord;
        QpSearch::state().backwards = false;
        boxes_.answer = QpTest::onlyFor("frmReplace", reply(QpUi::Answer::Yes, "the\nA"));
        frame_->editReplace();
        const QString decoded = QString::fromUtf8(text);
        // The same start works for both because the text begins with ASCII, where byte 5 is also
        // character 5 of the decoded string.
        const QpSearch::Replaced expected =
            QpSearch::replaceAll(decoded, u"the", u"A", matchCase, wholeWord, 5);
        QCOMPARE(boxes_.messages(),
                 QStringList{QStringLiteral("%1 replacements made.").arg(expected.count)});
        // The expected text covers just the part from the start position on, so the first five
        // bytes are put before it unchanged.
        QVERIFY(edit->rawText() == text.left(5) + expected.text.toUtf8());
        // After a forward Replace All the caret is where it started, not behind the last
        // replacement.
        QCOMPARE(edit->selectionStartPos(), 5);
        edit->undo();
        QVERIFY(edit->rawText() == text);
    }

    void replaceAllBackwardsFromTheCaret() {
        frmTextChild *child = document("a-a-a");
        // Position 3 is right after the second "a". Backwards from there two a's are in reach, and
        // the one at 4 stays.
        child->txtEdit()->setSelectionPos(3, 3);
        QpSearch::state().backwards = true;
        boxes_.answer = QpTest::onlyFor("frmReplace", reply(QpUi::Answer::Yes, "a\nb"));
        frame_->editReplace();
        QCOMPARE(child->txtEdit()->rawText(), QByteArray("b-b-a"));
        QCOMPARE(boxes_.messages(), QStringList{"2 replacements made."});
    }

    void replaceWithConfirmation_data() {
        // The answers are the codes of the question box: 1 replaces, 2 skips, 4 replaces this one
        // and all the rest without asking, 0 stops.
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("asked");
        // clang-format off
        QTest::newRow("yes, no, yes to all")
            << QStringList{"1", "2", "4"} << QByteArray("b1 a2 b3 b4 b5") << 3;
        // The skipped a1 stays, a2 is replaced, and the cancel at a3 leaves the rest but keeps
        // what was already done.
        QTest::newRow("no, yes, cancel")
            << QStringList{"2", "1", "0"} << QByteArray("a1 b2 a3 a4 a5") << 3;
        QTest::newRow("yes to every one")
            << QStringList{"1", "1", "1", "1", "1"} << QByteArray("b1 b2 b3 b4 b5") << 5;
        // clang-format on
    }
    void replaceWithConfirmation() {
        QFETCH(QStringList, answers);
        QFETCH(QByteArray, expected);
        QFETCH(int, asked);
        frmTextChild *child = document("a1 a2 a3 a4 a5");
        // Counts the questions answered so far. When the list runs out the answer is 0, so a
        // command that asks too often stops instead of looping.
        int next = 0;
        boxes_.answer = [&](const QpUi::Shown &box) {
            if (box.kind == QLatin1String("frmReplace"))
                return reply(QpUi::Answer::Ok, "a\nb");
            if (box.kind == QLatin1String("frmSearchReplaceConfirm"))
                return reply(QpUi::Answer::Ok, answers.value(next++, "0"));
            return reply(QpUi::Answer::Ok);
        };
        frame_->editReplace();
        QCOMPARE(child->txtEdit()->rawText(), expected);
        // In the first row the third question gets "yes to all", which covers a3 to a5, so five
        // matches need three questions.
        QCOMPARE(boxes_.kinds().count("frmSearchReplaceConfirm"), asked);
        // The first box is the Replace dialog itself, so the first question is at index 1.
        QCOMPARE(boxes_.shown[1].title, QStringLiteral("Replace Selected Text?"));
        // Replacing one by one ends without a count, unlike Replace All.
        QVERIFY(boxes_.messages().isEmpty());
    }

    void replaceBackwardsWithLikeString() {
        // One by one, backwards, replacing a by aa must not find its own
        // replacement again.
        frmTextChild *child = document("xaxa");
        child->txtEdit()->setSelectionPos(4, 4);
        QpSearch::state().backwards = true;
        boxes_.answer = [](const QpUi::Shown &box) {
            if (box.kind == QLatin1String("frmReplace"))
                return reply(QpUi::Answer::Ok, "a\naa");
            return reply(QpUi::Answer::Ok, "1");
        };
        // From position 4 the search meets the "a" at 3, then the one at 1. As each question is
        // answered with yes, a search that met its own "aa" would go on replacing it.
        frame_->editReplace();
        QCOMPARE(child->txtEdit()->rawText(), QByteArray("xaaxaa"));
        QCOMPARE(boxes_.kinds().count("frmSearchReplaceConfirm"), 2);
    }

    void replaceFindsNothing() {
        document("abc");
        boxes_.answer = QpTest::onlyFor("frmReplace", reply(QpUi::Answer::Ok, "zz\ny"));
        frame_->editReplace();
        // With no match there is no question to ask, just the message.
        QCOMPARE(boxes_.messages(), QStringList{"Cannot find \"zz\""});
    }

    void grepAndOr() {
        frmTextChild *source = document("foo bar\r\nfoo\r\nbar\r\nnone\r\nBAR FOO");
        // Each line of the reply is one search string. By default a line has to contain them all,
        // in any order and case.
        boxes_.answer = QpTest::onlyFor("frmGrep", reply(QpUi::Answer::Ok, "foo\nbar"));
        frame_->viewGrep();
        frmTextChild *andResult = frame_->activeChild();
        QVERIFY(andResult != source);
        QCOMPARE(andResult->caption(), QStringLiteral("(Untitled%1)").arg(andResult->slot()));
        // "foo" and "bar" alone miss one of the strings. The lines found are joined with CR LF,
        // and none follows the last.
        QCOMPARE(andResult->txtEdit()->rawText(), QByteArray("foo bar\r\nBAR FOO"));
        QVERIFY(andResult->isModified()); // unsaved until saved: closing asks

        // Grep searches the active window, which is now its own result, so the source has to be
        // activated first.
        frame_->mdiArea()->setActiveSubWindow(frame_->mdiArea()->subWindowList().first());
        QCOMPARE(frame_->activeChild(), source);
        QpSearch::grepState().orMode = true;
        QpSearch::grepState().matchCase = true;
        frame_->viewGrep();
        // Either string is now enough, but "BAR FOO" drops out because case counts.
        QCOMPARE(frame_->activeChild()->txtEdit()->rawText(), QByteArray("foo bar\r\nfoo\r\nbar"));
        QCOMPARE(frame_->documents().size(), 3);
        QVERIFY(boxes_.messages().isEmpty());
    }

    void grepCancelledOrWithoutSlot() {
        document("foo");
        boxes_.answer = [](const QpUi::Shown &) { return reply(QpUi::Answer::Cancel); };
        frame_->viewGrep();
        QCOMPARE(frame_->documents().size(), 1);

        // Starts at 1 because the document above already holds a slot.
        for (int i = 1; i < frmTextChild::MaxSlots; ++i)
            frame_->fileNew();
        // Returns to the document with "foo", so the search has a hit and only the missing slot
        // stands in the way.
        frame_->mdiArea()->setActiveSubWindow(frame_->mdiArea()->subWindowList().first());
        boxes_.answer = QpTest::onlyFor("frmGrep", reply(QpUi::Answer::Ok, "foo"));
        frame_->viewGrep();
        QCOMPARE(boxes_.messages(),
                 QStringList{QStringLiteral("Unable to Grep.  %1 windows already open.")
                                 .arg(frmTextChild::MaxSlots)});
        QCOMPARE(frame_->documents().size(), frmTextChild::MaxSlots);
    }

    void gotoLine() {
        frmTextChild *child = document("one\r\ntwo\r\nthree");
        QpEdit *edit = child->txtEdit();
        edit->setCaret(1, 2);
        QString typed = QStringLiteral("10");
        // typed is captured by reference, so the test changes the answer just by assigning to it.
        boxes_.answer = [&](const QpUi::Shown &) { return reply(QpUi::Answer::Ok, typed); };
        frame_->editGotoLine();
        QCOMPARE(boxes_.shown[0].kind, QStringLiteral("inputbox"));
        QCOMPARE(boxes_.shown[0].title, QStringLiteral("Goto Line"));
        QCOMPARE(boxes_.shown[0].text, QStringLiteral("Line number (1-3):"));
        QCOMPARE(boxes_.shown[0].preset, QStringLiteral("2"));
        // 10 is beyond the three lines and is ignored, not cut down to the last line.
        QCOMPARE(edit->caretLine(), 1);
        QCOMPARE(edit->caretColumn(), 2);
        for (const char *bad : {"0", "x", ""}) {
            typed = QString::fromLatin1(bad);
            frame_->editGotoLine();
            QCOMPARE(edit->caretLine(), 1);
            QCOMPARE(edit->caretColumn(), 2);
        }
        typed = QStringLiteral("3");
        frame_->editGotoLine();
        QCOMPARE(edit->caretLine(), 2);
        QCOMPARE(edit->caretColumn(), 0);
    }

    void pasteAsciiValue_data() {
        QTest::addColumn<bool>("isUtf8");
        QTest::addColumn<QString>("typed");
        // The number is held within 1 to 255 and then written in the document's encoding: 255 is
        // the two bytes C3 BF in UTF-8 but the single byte FF in Latin-1.
        QTest::addColumn<QByteArray>("expected");
        // clang-format off
        QTest::newRow("300 clamps to 255, utf8") << true << "300" << QByteArray("x\xc3\xbf");
        QTest::newRow("300 clamps to 255, latin1") << false << "300" << QByteArray("x\xff");
        QTest::newRow("0 becomes 1") << true << "0" << QByteArray("x\x01");
        QTest::newRow("65") << true << "65" << QByteArray("xA");
        // clang-format on
    }
    void pasteAsciiValue() {
        QFETCH(bool, isUtf8);
        QFETCH(QString, typed);
        QFETCH(QByteArray, expected);
        frmTextChild *child = document("xy", isUtf8);
        child->txtEdit()->setSelectionPos(1, 2); // "y" is replaced
        boxes_.answer = [&](const QpUi::Shown &) { return reply(QpUi::Answer::Ok, typed); };
        frame_->editPasteASCIIValue();
        QCOMPARE(boxes_.shown[0].kind, QStringLiteral("frmPasteASCIIValue"));
        QCOMPARE(boxes_.shown[0].title, QStringLiteral("Paste ASCII Value"));
        QCOMPARE(boxes_.shown[0].preset, QStringLiteral("121")); // the code of "y"
        QCOMPARE(child->txtEdit()->rawText(), expected);
    }

    void pasteAsciiValueCancelled() {
        frmTextChild *child = document("xy");
        // The cancelled reply still carries "65", so the command has to look at the answer before
        // it uses the text.
        boxes_.answer = [](const QpUi::Shown &) { return reply(QpUi::Answer::Cancel, "65"); };
        frame_->editPasteASCIIValue();
        QCOMPARE(child->txtEdit()->rawText(), QByteArray("xy"));
    }

    void bookmarkBringsItsWindowBack() {
        frmTextChild *first = document("aaa\r\nbbb\r\nccc");
        first->txtEdit()->setCaret(2, 1);
        frame_->viewBookmarkSet();
        frmTextChild *second = document("other");
        QCOMPARE(frame_->activeChild(), second);
        // Moves the caret off the bookmark, so going back has to restore the position as well as
        // the window.
        first->txtEdit()->setCaret(0, 0);
        frame_->viewBookmarkGoto();
        QCOMPARE(frame_->activeChild(), first);
        QCOMPARE(first->txtEdit()->caretLine(), 2);
        QCOMPARE(first->txtEdit()->caretColumn(), 1);

        // Its window gone, going to the bookmark does nothing.
        first->closeWithoutSaving();
        settle();
        // The first window is gone, so the list now starts with the second document.
        frame_->mdiArea()->setActiveSubWindow(frame_->mdiArea()->subWindowList().first());
        frame_->viewBookmarkGoto();
        QCOMPARE(frame_->activeChild(), second);
    }

    void softWordWrapToggles() {
        frmTextChild *child = document("text");
        // The starting state comes from the settings, so the test checks the change and not a
        // fixed value.
        const bool before = child->txtEdit()->softWrap();
        frame_->optionsWordWrap();
        QCOMPARE(child->txtEdit()->softWrap(), !before);
        QCOMPARE(frame_->action(QStringLiteral("mnuOptionsWordWrap"))->isChecked(), !before);
        frame_->optionsWordWrap();
        QCOMPARE(child->txtEdit()->softWrap(), before);
        // Soft wrap changes the display only and puts no line ends into the text.
        QCOMPARE(child->txtEdit()->rawText(), QByteArray("text"));
    }

    void permanentWordWrap() {
        frmTextChild *child = document("aaa bbb ccc\r\nkeep");
        QString typed;
        boxes_.answer = [&](const QpUi::Shown &) { return reply(QpUi::Answer::Ok, typed); };
        // One below the range, one above it and one that is no number: each gives the same
        // message.
        for (const char *bad : {"0", "10000", "abc"}) {
            typed = QString::fromLatin1(bad);
            frame_->optionsPermanentWordWrap();
        }
        QCOMPARE(boxes_.messages(),
                 QStringList(3, "Number of characters must be between 1 and 9999"));
        QCOMPARE(boxes_.shown[0].title, QStringLiteral("Word Wrap"));
        QCOMPARE(boxes_.shown[0].text, QStringLiteral("Number of characters to wrap after:"));
        // An empty entry ends the command quietly, so the count stays at three messages.
        typed.clear();
        frame_->optionsPermanentWordWrap();
        QCOMPARE(boxes_.messages().size(), 3);
        QCOMPARE(child->txtEdit()->rawText(), QByteArray("aaa bbb ccc\r\nkeep"));
        QVERIFY(!child->isModified());

        // Nothing selected: every line.
        typed = QStringLiteral("4");
        frame_->optionsPermanentWordWrap();
        // At width 4 the line breaks after "aaa " and "bbb ", and each blank stays at the end of
        // its line. "keep" is exactly 4 long and is not broken.
        QCOMPARE(child->txtEdit()->rawText(), QByteArray("aaa \r\nbbb \r\nccc\r\nkeep"));
        QVERIFY(child->isModified());
        child->txtEdit()->undo();
        // Only the selected line.
        child->txtEdit()->setSelectionPos(13, 14);
        // The line "keep" starts at byte 13 (11 letters and blanks, then CR LF), and selecting its
        // first letter takes the whole line. A word longer than the width is cut, here into "ke"
        // and "ep".
        typed = QStringLiteral("2");
        frame_->optionsPermanentWordWrap();
        QCOMPARE(child->txtEdit()->rawText(), QByteArray("aaa bbb ccc\r\nke\r\nep"));
    }

    // A long command must not put back its result when the text changed or
    // the control went away while it processed events.
    void changeWatch() {
        // The control has no parent, so the test owns it and deletes it by hand below.
        auto *edit = new QpEdit;
        const QpChangeWatch edited(edit);
        QVERIFY(edited.intact());
        edit->insertAtCaret(QStringLiteral("x"));
        QVERIFY(!edited.intact());
        // A second watch is needed because the first one has already seen the change.
        const QpChangeWatch deleted(edit);
        QVERIFY(deleted.intact());
        delete edit;
        // The watch is asked after the control is deleted, so intact() must not reach through a
        // dangling pointer.
        QVERIFY(!deleted.intact());
    }

    void timeDateReplacesSelection() {
        frmTextChild *child = document("[x]");
        child->txtEdit()->setSelectionPos(1, 2);
        frame_->editTimeDate();
        const QString text = QString::fromUtf8(child->txtEdit()->rawText());
        QVERIFY2(text.startsWith(u'[') && text.endsWith(u']') && !text.contains(u'x'),
                 qPrintable(text));
        // The last two digits of the year are found whether the date is written with a short or a
        // full year.
        QVERIFY(text.contains(QString::number(QDate::currentDate().year() % 100)));
        QVERIFY(child->isModified());
    }
};

QTEST_MAIN(EditCommandsTest)
#include "editcmds_test.moc"
