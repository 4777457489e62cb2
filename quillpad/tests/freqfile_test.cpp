// Frequent files: the stored list and the dialog's buttons and questions.
#include "edit.h"
#include "freqfile.h"
#include "msgbox.h"
#include "profile.h"
#include "qptest.h"
#include "settings.h"
#include "textchld.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using QpTest::reply;
using QpTest::writeBytes;

} // namespace

// Drives the frequent-files list and its dialog against a throwaway ini, with message boxes
// answered by a callback instead of a user. The tests write entries with store(), build a
// frmFrequentFiles on the same ini, click its buttons, and then compare the recorded boxes, the
// dialog's list and the stored keys. init() gives each test, and each data row, a fresh
// configuration and a default answer of Yes, which a test replaces before the click that needs
// another. store() has to come before the dialog is built, since the dialog shows the stored
// entries from the start.
class FrequentFilesTest : public QObject {
    Q_OBJECT
  private:
    QpTest::ConfigHome config_;
    // Unlike the configuration, this directory is not renewed between tests, so files made by one
    // test still exist in the next. A test that needs a missing file must use a name no other test
    // creates.
    QTemporaryDir files_;
    QpTest::Boxes boxes_;

    QString file(const QString &name) {
        const QString path = files_.filePath(name);
        writeBytes(path, "x");
        return path;
    }
    QString ini(const QString &key) {
        return config_.ini().read("Frequent Files", key).value_or("<none>");
    }
    // Saves straight to the ini without a dialog, replacing whatever list was there.
    void store(const QList<FrequentEntry> &entries) {
        FrequentFileList list;
        list.entries = entries;
        list.save(config_.ini());
    }

  private Q_SLOTS:
    void init() {
        config_.fresh();
        boxes_.start();
        // Also drops the previous test's callback, which may hold references to locals that are
        // gone by now.
        boxes_.answer = QpTest::always(reply(QpUi::Answer::Yes));
    }
    void cleanup() { QpTest::Boxes::stop(); }

    void lines_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("files");
        QTest::addColumn<QString>("line");
        // clang-format off
        QTest::newRow("no alias shows the files") << "" << "/a/b.txt" << "/a/b.txt";
        QTest::newRow("alias first") << "work" << "/a/b.txt /c.txt" << "work - /a/b.txt /c.txt";
        // clang-format on
    }
    void lines() {
        QFETCH(QString, alias);
        QFETCH(QString, files);
        QFETCH(QString, line);
        // The two directions are checked against the same row, so displayLine() and parseLine()
        // have to stay inverses. An empty alias leaves out the " - " separator as well.
        QCOMPARE(FrequentFileList::displayLine({alias, files}), line);
        QCOMPARE(FrequentFileList::parseLine(line), (FrequentEntry{alias, files}));
    }

    void filesWithBlanksAreQuoted() {
        // The second path holds blanks and also " - ", the text that separates an alias from its
        // files. Only the path with blanks gets quotes, and splitting takes them off again.
        const QStringList paths{"/a/plain.txt", "/my docs/x - y.txt"};
        const QString joined = FrequentFileList::joinFiles(paths);
        QCOMPARE(joined, QStringLiteral("/a/plain.txt \"/my docs/x - y.txt\""));
        QCOMPARE(FrequentFileList::splitFiles(joined), paths);
        // Leading, trailing and repeated blanks produce no empty paths.
        QCOMPARE(FrequentFileList::splitFiles("  /a   /b "), (QStringList{"/a", "/b"}));
    }

    void storageRewritesTheSection() {
        // The first list is longer on purpose: saving two entries over three shows whether the
        // third one's keys are removed and not just left behind a smaller Count.
        store({{"a", "/1"}, {"b", "/2"}, {"c", "/3"}});
        store({{"", "/only.txt"}, {"pair", "/x /y"}});
        QCOMPARE(ini("Count"), QStringLiteral("2"));
        // An empty alias is written as the word "none" and comes back from load() as an empty
        // string, as the last comparison shows.
        QCOMPARE(ini("File1Alias"), QStringLiteral("none"));
        QCOMPARE(ini("File1File"), QStringLiteral("/only.txt"));
        QCOMPARE(ini("File2Alias"), QStringLiteral("pair"));
        QCOMPARE(ini("File2File"), QStringLiteral("/x /y"));
        QCOMPARE(ini("File3File"), QStringLiteral("<none>")); // the old entries are gone
        FrequentFileList loaded;
        loaded.load(config_.ini());
        QCOMPARE(loaded.entries, (QList<FrequentEntry>{{"", "/only.txt"}, {"pair", "/x /y"}}));
    }

    // A damaged Count asks for no entry the section never held: the two
    // stored entries load, and nothing is asked.
    void countBeyondTheStoredEntriesAsksNothing() {
        store({{"", "/only.txt"}, {"pair", "/x /y"}});
        config_.ini().write("Frequent Files", "Count", "2147483647");
        // Started after store(), so the boxes counted here can only come from load().
        QpTest::Boxes boxes;
        boxes.start();
        FrequentFileList loaded;
        loaded.load(config_.ini());
        QCOMPARE(loaded.entries.size(), 2);
        QCOMPARE(boxes.shown.size(), 0);
    }

    void dialogShowsEntriesAndKeepsItsSize() {
        store({{"", "/only.txt"}, {"pair", "/x /y"}});
        // Sizes are stored in twips, 1440 to the inch. At 96 dpi a width of 9000 becomes 9000 * 96
        // / 1440 = 600 pixels.
        config_.ini().write("Window", "FrequentFilesWidth", "9000");
        config_.ini().write("Window", "FrequentFilesHeight", "6000");
        {
            frmFrequentFiles dialog(config_.ini(), {}, false, {});
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Frequent Files"));
            QCOMPARE(dialog.lstFrequentFiles->count(), 2);
            QCOMPARE(dialog.lstFrequentFiles->item(0)->text(), QStringLiteral("/only.txt"));
            QCOMPARE(dialog.lstFrequentFiles->item(1)->text(), QStringLiteral("pair - /x /y"));
            // The dialog was given no current files and false as its third argument; addCurrent()
            // covers the enabled case.
            QVERIFY(!dialog.cmdAddCurrent->isEnabled());
            QCOMPARE(dialog.width(), 9000 * dialog.logicalDpiX() / 1440);
            dialog.resize(dialog.width() + 30, dialog.height());
            // Cancel discards list changes but must still keep the new size. At 96 dpi the 30
            // extra pixels make 630, or 9450 twips, which is above the 9000 stored before.
            dialog.cmdCancel->click();
        }
        // Read after the dialog's scope has ended, so its destructor has run too.
        QVERIFY(QpSettings::readInt(config_.ini(), "Window", "FrequentFilesWidth", 0) > 9000);
    }

    void addAndAddGroup() {
        const QString one = file("one.txt");
        const QString two = file("two.txt");
        frmFrequentFiles dialog(config_.ini(), {}, false, {});
        // Each add raises two boxes in turn, first the file choice and then the alias question, so
        // the callback tells them apart by kind.
        boxes_.answer = [&](const QpUi::Shown &box) {
            return reply(QpUi::Answer::Ok, box.kind == "open" ? one : QString()); // empty alias
        };
        dialog.cmdAdd->click();
        QCOMPARE(boxes_.shown[0].title, QStringLiteral("New Frequent File"));
        QCOMPARE(boxes_.shown[1].text, "Enter an alias for " + one);
        // Several chosen files come back as one text with a newline between the paths.
        boxes_.answer = [&](const QpUi::Shown &box) {
            return reply(QpUi::Answer::Ok,
                         box.kind == "open" ? one + "\n" + two : QStringLiteral("both"));
        };
        // Emptied so that the indexes below count from the group's own boxes.
        boxes_.shown.clear();
        dialog.cmdAddGroup->click();
        QCOMPARE(boxes_.shown[0].title, QStringLiteral("New Frequent File "));
        QCOMPARE(boxes_.shown[1].text, QStringLiteral("Enter an alias for the 2 files"));
        // The expected text joins the paths with a plain blank, which holds only while the
        // temporary directory's path has no blanks; otherwise the files would be quoted.
        QCOMPARE(dialog.list().entries,
                 (QList<FrequentEntry>{{"", one}, {"both", one + " " + two}}));
        QVERIFY(dialog.isChanged());
        QCOMPARE(ini("Count"), QStringLiteral("0")); // nothing stored before OK
        dialog.cmdOK->click();
        QCOMPARE(ini("Count"), QStringLiteral("2"));
        QCOMPARE(ini("File1Alias"), QStringLiteral("none"));
    }

    void addCurrent_data() {
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("alias");
        // clang-format off
        QTest::newRow("preset kept: no alias") << QStringList{"/w/a.txt"} << "/w/a.txt"
                                              << "Enter an alias for /w/a.txt" << "";
        QTest::newRow("one file with alias") << QStringList{"/w/a.txt"} << "mine" << "Enter an alias for /w/a.txt"
                                             << "mine";
        QTest::newRow("all open files") << QStringList{"/w/a.txt", "/w/b.txt", "/w/c.txt"} << "three"
                                        << "Enter an alias for the 3 files" << "three";
        // clang-format on
    }
    // The files are already known, so the alias question is the only box. For a single file the
    // path is its preset, and returning that preset unchanged means no alias; for several files
    // the preset is empty.
    void addCurrent() {
        QFETCH(QStringList, current);
        QFETCH(QString, answer);
        QFETCH(QString, prompt);
        QFETCH(QString, alias);
        frmFrequentFiles dialog(config_.ini(), current, true, {});
        QVERIFY(dialog.cmdAddCurrent->isEnabled());
        boxes_.answer = [&](const QpUi::Shown &) { return reply(QpUi::Answer::Ok, answer); };
        dialog.cmdAddCurrent->click();
        QCOMPARE(boxes_.shown.size(), 1);
        QCOMPARE(boxes_.shown[0].text, prompt);
        QCOMPARE(boxes_.shown[0].preset, current.size() == 1 ? current[0] : QString());
        QCOMPARE(dialog.list().entries, (QList<FrequentEntry>{{alias, current.join(' ')}}));
    }

    void editAndDelete() {
        const QString one = file("e1.txt");
        store({{"old", "/x"}, {"", "/y"}, {"", "/z"}});
        frmFrequentFiles dialog(config_.ini(), {}, false, {});
        // Edit works on the current row, while Delete and Open below work on the selected rows.
        dialog.lstFrequentFiles->setCurrentRow(0);
        boxes_.answer = [&](const QpUi::Shown &box) {
            return reply(QpUi::Answer::Ok, box.kind == "open" ? one : QStringLiteral("new"));
        };
        dialog.cmdEdit->click();
        QCOMPARE(boxes_.shown[0].title, QStringLiteral("Edit Frequent File"));
        QCOMPARE(boxes_.shown[1].preset, QStringLiteral("old"));
        QCOMPARE(dialog.list().entries[0], (FrequentEntry{"new", one}));
        dialog.lstFrequentFiles->item(0)->setSelected(true);
        // Rows 0 and 2 go in one click. Removing row 0 first would shift "/z" to row 1, so the
        // deletion must allow for moving indexes; only "/y" may remain.
        dialog.lstFrequentFiles->item(2)->setSelected(true);
        dialog.cmdDelete->click();
        QCOMPARE(dialog.list().entries, (QList<FrequentEntry>{{"", "/y"}}));
    }

    void groupOpensThreeWindows() {
        const QStringList group{file("g1.txt"), file("g2.txt"), file("g3.txt")};
        store({{"", file("single.txt")}, {"three", group.join(' ')}});
        frmEdit frame;
        frame.show();
        // The dialog opens nothing itself: it calls this function once for each path, and here the
        // frame makes a window of it.
        frmFrequentFiles dialog(config_.ini(), {}, false,
                                [&](const QString &path) { frame.openFileInWindow(path, false); });
        dialog.lstFrequentFiles->item(1)->setSelected(true);
        dialog.cmdOpen->click();
        QStringList captions;
        for (frmTextChild *child : frame.documents())
            captions << child->caption();
        // One entry opens all its files in their stored order, and the unselected single.txt stays
        // closed.
        QCOMPARE(captions, group);
        // The list was not changed, so Open asks nothing about saving.
        QVERIFY(boxes_.shown.isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        frame.closeAllDocuments();
    }

    void missingFileOffersRemoval_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("count");
        // clang-format off
        QTest::newRow("Yes removes the entry") << int(QpUi::Answer::Yes) << "1";
        QTest::newRow("No keeps it") << int(QpUi::Answer::No) << "2";
        // clang-format on
    }
    void missingFileOffersRemoval() {
        QFETCH(int, answer);
        QFETCH(QString, count);
        const QString kept = file("kept.txt");
        // Only the name is built here; the file is never written, which is what makes the entry
        // stale.
        const QString gone = files_.filePath("gone.txt");
        store({{"", kept}, {"old", gone}});
        QStringList opened;
        frmFrequentFiles dialog(config_.ini(), {}, false,
                                [&](const QString &path) { opened << path; });
        // Both entries are selected, so the missing file must not keep the other one from opening.
        dialog.lstFrequentFiles->selectAll();
        boxes_.answer = [&](const QpUi::Shown &) { return reply(QpUi::Answer(answer)); };
        dialog.cmdOpen->click();
        QCOMPARE(opened, QStringList{kept});
        QCOMPARE(boxes_.shown.size(), 1);
        QCOMPARE(boxes_.shown[0].text, gone + " does not exist.  Delete from list?");
        QCOMPARE(boxes_.shown[0].buttons, QpUi::Buttons::YesNo);
        QCOMPARE(boxes_.shown[0].title, QStringLiteral("Quill Pad"));
        // The removal reaches the ini without a click on OK: Yes leaves 1 of the 2 entries, No
        // leaves both. The single box above also shows that no save question follows.
        QCOMPARE(ini("Count"), count);
    }

    void openAsksToSaveChanges_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("count"); // entries stored afterwards
        QTest::addColumn<bool>("opened");
        // clang-format off
        QTest::newRow("Yes saves, then opens") << int(QpUi::Answer::Yes) << "1" << true;
        QTest::newRow("No opens without saving") << int(QpUi::Answer::No) << "2" << true;
        QTest::newRow("Cancel stays") << int(QpUi::Answer::Cancel) << "2" << false;
        // clang-format on
    }
    void openAsksToSaveChanges() {
        QFETCH(int, answer);
        QFETCH(QString, count);
        QFETCH(bool, opened);
        const QString a = file("a.txt");
        const QString b = file("b.txt");
        store({{"", a}, {"", b}});
        QStringList paths;
        frmFrequentFiles dialog(config_.ini(), {}, false,
                                [&](const QString &path) { paths << path; });
        dialog.lstFrequentFiles->item(1)->setSelected(true);
        // Deleting b leaves one entry in the dialog while the ini still holds two, and this
        // difference is what makes Open ask. The first row is selected only afterwards, so that
        // the deletion takes b alone.
        dialog.cmdDelete->click();
        dialog.lstFrequentFiles->item(0)->setSelected(true);
        boxes_.answer = [&](const QpUi::Shown &) { return reply(QpUi::Answer(answer)); };
        dialog.cmdOpen->click();
        QCOMPARE(boxes_.shown.size(), 1);
        QCOMPARE(boxes_.shown[0].text, QStringLiteral("Save changes to file list before exiting?"));
        QCOMPARE(boxes_.shown[0].buttons, QpUi::Buttons::YesNoCancel);
        // Yes stores the shortened list, giving 1. No and Cancel both leave 2 and differ only in
        // whether a.txt is opened.
        QCOMPARE(ini("Count"), count);
        QCOMPARE(paths, opened ? QStringList{a} : QStringList{});
    }
};

// Supplies a main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(FrequentFilesTest)
#include "freqfile_test.moc"
