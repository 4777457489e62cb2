/*
 * Builds the tool bar from INI sections and drives the dialog that edits them, then checks the
 * layout, the message boxes and the bytes of the file. Before each test, init resets the
 * configuration and starts the box recorder, which collects the shown boxes and lets a test supply
 * the reply through answer, so no test waits for a user. Tests that need their own section write
 * it first, because a build without one fills in the defaults.
 */
#include "msgbox.h"
#include "qptest.h"
#include "settings.h"
#include "toolbar.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {

// A file that cannot be opened gives a marker text, so it is not mistaken for an empty one.
QByteArray fileBytes(const Profile &ini) {
    QFile file(ini.path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// When no item has the exact text, QVERIFY2 records the failure and returns before first() would
// read an empty list.
void selectRow(QListWidget *list, const QString &text) {
    const auto items = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(text));
    list->setCurrentItem(items.first());
}

const QString kSpace = QStringLiteral("---------Space---------");

} // namespace

class ToolBarTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init() {
        config_.fresh();
        QVERIFY(config_.isValid());
        boxes_.start();
    }

    // Runs after a failed test as well, so the recorder does not stay on for the next one.
    void cleanup() { QpTest::Boxes::stop(); }

    void missingSectionWritesTheDefaultBar() {
        Profile &ini = config_.ini();
        const QpToolBar::Layout layout = QpToolBar::buildToolBar(ini);
        QVERIFY(boxes_.shown.isEmpty());
        QCOMPARE(ini.read(QStringLiteral("Tool Bar"), QStringLiteral("NumButtons")),
                 QStringLiteral("30"));
        // The 30 Button keys and NumButtons itself make 31.
        QCOMPARE(ini.keys(QStringLiteral("Tool Bar")).size(), 31);
        QCOMPARE(ini.read(QStringLiteral("Tool Bar"), QStringLiteral("Button1")),
                 QStringLiteral("New"));
        QCOMPARE(ini.read(QStringLiteral("Tool Bar"), QStringLiteral("Button2")), kSpace);
        QCOMPARE(ini.read(QStringLiteral("Tool Bar"), QStringLiteral("Button16")),
                 QStringLiteral("Font Select"));
        QCOMPARE(ini.read(QStringLiteral("Tool Bar"), QStringLiteral("Button30")),
                 QStringLiteral("Tile Vertical"));
        QVERIFY(fileBytes(ini).startsWith("[Tool Bar]\nNumButtons=30\nButton1=New\n"));

        // 22 buttons in 9 groups: 8 gaps wider than the button spacing.
        QCOMPARE(layout.buttons.size(), 22);
        QCOMPARE(layout.buttons.first().index, 0);
        QCOMPARE(layout.buttons.first().left, QpToolBar::FirstLeft);
        int gaps = 0;
        for (qsizetype i = 1; i < layout.buttons.size(); ++i) {
            const int step = layout.buttons[i].left - layout.buttons[i - 1].left;
            QVERIFY(step == QpToolBar::ButtonSpacing ||
                    step == QpToolBar::ButtonSpacing + QpToolBar::SpaceGap);
            gaps += step > QpToolBar::ButtonSpacing;
        }
        QCOMPARE(gaps, 8);
        QCOMPARE(layout.buttons.last().index, QpToolBar::indexOf(QStringLiteral("Tile Vertical")));
    }

    void illegalNameIsReportedOnceAndTheRestBuilt() {
        Profile &ini = config_.ini();
        QpToolBar::buildToolBar(ini);
        // The count of 22 below still holds after this write, which shows that Button5 was a space
        // entry in the default bar: no button is lost to the illegal name.
        ini.write(QStringLiteral("Tool Bar"), QStringLiteral("Button5"), QStringLiteral("Bold"));
        const QpToolBar::Layout layout = QpToolBar::buildToolBar(ini);
        QCOMPARE(boxes_.shown.size(), 1);
        QCOMPARE(boxes_.shown[0].title, QStringLiteral("Tool Bar Setup"));
        QCOMPARE(boxes_.shown[0].text, QStringLiteral("Illegal button name in INI - Bold"));
        QCOMPARE(layout.illegalNames, QStringList{QStringLiteral("Bold")});
        QCOMPARE(layout.buttons.size(), 22);
    }

    void layoutRules() {
        // Exact spelling only; a repeated name moves its one button.
        const QpToolBar::Layout layout =
            QpToolBar::layoutEntries({QStringLiteral("Cut"), kSpace, QStringLiteral("copy"),
                                      QStringLiteral("Copy"), QStringLiteral("Cut")});
        QCOMPARE(layout.illegalNames, QStringList{QStringLiteral("copy")});
        QCOMPARE(layout.buttons.size(), 2);
        QCOMPARE(layout.buttons[0].index, QpToolBar::indexOf(QStringLiteral("Copy")));
        // The place the first Cut gave up stays empty, so one ButtonSpacing is still counted
        // before the gap.
        QCOMPARE(layout.buttons[0].left,
                 QpToolBar::FirstLeft + QpToolBar::ButtonSpacing + QpToolBar::SpaceGap);
        QCOMPARE(layout.buttons[1].index, 3);
        QCOMPARE(layout.buttons[1].left, layout.buttons[0].left + QpToolBar::ButtonSpacing);
    }

    void countsThatAreNotNumbersGiveAnEmptyBar() {
        Profile &ini = config_.ini();
        ini.write(QStringLiteral("Tool Bar"), QStringLiteral("NumButtons"), QStringLiteral("lots"));
        // The section exists, so the defaults are not written; the unreadable count is taken as no
        // entries and left in the file.
        QVERIFY(QpToolBar::readEntries(ini).isEmpty());
        QCOMPARE(ini.read(QStringLiteral("Tool Bar"), QStringLiteral("NumButtons")),
                 QStringLiteral("lots"));
    }

    void missingEntryBelowTheCountIsAskedFor() {
        Profile &ini = config_.ini();
        ini.write(QStringLiteral("Tool Bar"), QStringLiteral("NumButtons"), QStringLiteral("2"));
        ini.write(QStringLiteral("Tool Bar"), QStringLiteral("Button1"), QStringLiteral("Cut"));
        boxes_.answer = [](const QpUi::Shown &) {
            QpUi::Reply reply;
            reply.text = QStringLiteral("Paste");
            return reply;
        };
        QCOMPARE(QpToolBar::readEntries(ini), QStringList({"Cut", "Paste"}));
        QCOMPARE(boxes_.shown.size(), 1);
        QCOMPARE(boxes_.shown[0].text, QStringLiteral("Tool Bar Button2 Not Found - Please Enter"));
    }

    // No NumButtons makes the start ask for more entries than the bar holds.
    void countBeyondTheBarIsCut() {
        Profile &ini = config_.ini();
        QpToolBar::writeEntries(ini, QpToolBar::defaultEntries());
        // 2147483647 is the largest 32-bit int. Without the limit the read would ask for each
        // missing entry up to that number; with it the questions cover only entries 31 to
        // MaxEntries.
        ini.write(QStringLiteral("Tool Bar"), QStringLiteral("NumButtons"),
                  QStringLiteral("2147483647"));
        boxes_.answer = [](const QpUi::Shown &) {
            QpUi::Reply reply;
            reply.text = kSpace;
            return reply;
        };
        const QStringList entries = QpToolBar::readEntries(ini);
        QCOMPARE(entries.size(), QpToolBar::MaxEntries);
        QCOMPARE(entries.mid(0, 30), QpToolBar::defaultEntries());
        QCOMPARE(boxes_.shown.size(), QpToolBar::MaxEntries - 30);
    }

    void dialogListsInstalledAndAvailable() {
        Profile &ini = config_.ini();
        QpToolBar::writeEntries(
            ini, {QStringLiteral("New"), QStringLiteral("Bogus"), kSpace, QStringLiteral("Exit")});
        frmEditToolBar dialog(ini);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Customize Tool Bar"));
        QCOMPARE(boxes_.shown.size(), 1);
        QCOMPARE(boxes_.shown[0].title, QStringLiteral("Edit Tool Bar"));
        QCOMPARE(boxes_.shown[0].text, QStringLiteral("Bogus is not a valid button name."));
        QCOMPARE(dialog.installed(), QStringList({"New", kSpace, "Exit"}));
        const QStringList available = dialog.available();
        // The space entry plus 27 button names, less New and Exit, which are installed: 26.
        QCOMPARE(available.size(), 1 + 27 - 2);
        QCOMPARE(available.first(), kSpace);
        QVERIFY(!available.contains(QStringLiteral("New")));
        QVERIFY(available.contains(QStringLiteral("Open")));
    }

    void insertRemoveAndOk() {
        Profile &ini = config_.ini();
        QpToolBar::writeEntries(ini, {QStringLiteral("New"), QStringLiteral("Open")});
        frmEditToolBar dialog(ini);
        auto *available = dialog.findChild<QListWidget *>(QStringLiteral("lstAvailable"));
        auto *installed = dialog.findChild<QListWidget *>(QStringLiteral("lstInstalled"));
        QVERIFY(available && installed);
        // The insert point depends on the selection in Installed, so both the selection and the
        // current row are cleared to get the append case.
        installed->clearSelection();
        installed->setCurrentRow(-1);

        // Nothing selected in Installed: the name goes to the end.
        selectRow(available, QStringLiteral("Exit"));
        dialog.findChild<QPushButton *>(QStringLiteral("cmdInsert"))->click();
        QCOMPARE(dialog.installed(), QStringList({"New", "Open", "Exit"}));
        QVERIFY(!dialog.available().contains(QStringLiteral("Exit")));

        // Before the selected line; the space entry stays available.
        installed->setCurrentRow(1);
        selectRow(available, kSpace);
        dialog.insertSelected();
        QCOMPARE(dialog.installed(), QStringList({"New", kSpace, "Open", "Exit"}));
        QCOMPARE(dialog.available().count(kSpace), 1);

        // Remove every selected line; names go back in button order.
        installed->clearSelection();
        // The list is now New, space, Open, Exit, so rows 0 and 3 are New and Exit, which do not
        // lie next to each other.
        installed->item(0)->setSelected(true);
        installed->item(3)->setSelected(true);
        dialog.removeSelected();
        QCOMPARE(dialog.installed(), QStringList({kSpace, "Open"}));
        const QStringList back = dialog.available();
        QCOMPARE(back.mid(0, 2), QStringList({kSpace, "New"}));
        QCOMPARE(back.last(), QStringLiteral("Column Select"));
        // Exit returns to its fixed place behind Delete and is not added at the end.
        QVERIFY(back.indexOf(QStringLiteral("Exit")) == back.indexOf(QStringLiteral("Delete")) + 1);

        // Trailing spaces are dropped when OK writes the section.
        selectRow(available, kSpace);
        installed->clearSelection();
        installed->setCurrentRow(-1);
        // The space stays available after an insert, so it can be put in twice. The list then ends
        // in two spaces, and OK saves only the first two entries.
        dialog.insertSelected();
        dialog.insertSelected();
        dialog.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(QpToolBar::readEntries(ini), QStringList({kSpace, "Open"}));
        QCOMPARE(fileBytes(ini), QByteArray("[Tool Bar]\nNumButtons=2\nButton1=" +
                                            kSpace.toLatin1() + "\nButton2=Open\n"));
    }

    void cancelWritesNothing() {
        Profile &ini = config_.ini();
        QpToolBar::writeEntries(ini, {QStringLiteral("New")});
        const QByteArray before = fileBytes(ini);
        frmEditToolBar dialog(ini);
        dialog.findChild<QListWidget *>(QStringLiteral("lstInstalled"))->item(0)->setSelected(true);
        // Removing changes the lists in the dialog only; the section is written on OK.
        dialog.removeSelected();
        dialog.findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(fileBytes(ini), before);
    }

    void runIsScriptable() {
        Profile &ini = config_.ini();
        QpToolBar::writeEntries(ini, {QStringLiteral("New")});
        // The box text holds the installed names, so the first run, showing New, is accepted with
        // two names split at the line break. The second run shows other names and is therefore
        // refused, which leaves the section as it was.
        boxes_.answer = [](const QpUi::Shown &box) {
            QpUi::Reply reply;
            reply.accepted = box.text == QStringLiteral("New");
            reply.text = QStringLiteral("Cut\nCopy");
            return reply;
        };
        QVERIFY(frmEditToolBar::run(ini));
        QCOMPARE(boxes_.shown.last().kind, QStringLiteral("frmEditToolBar"));
        QCOMPARE(QpToolBar::readEntries(ini), QStringList({"Cut", "Copy"}));
        QVERIFY(!frmEditToolBar::run(ini)); // Cancel
        QCOMPARE(QpToolBar::readEntries(ini), QStringList({"Cut", "Copy"}));
    }

  private:
    // One test object serves all test functions, so these two carry over between them and init has
    // to reset both.
    QpTest::ConfigHome config_;
    QpTest::Boxes boxes_;
};

// The dialogs are widgets and need an application object, which QTEST_MAIN creates before the
// tests run.
QTEST_MAIN(ToolBarTest)
#include "toolbar_test.moc"
