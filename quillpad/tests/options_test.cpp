/*
 * Checks the options from the settings file through the dialog and back, along with the desktop
 * association that the default editor option controls. Each test starts in init() with a new
 * temporary directory for both settings and application data, so it sees no stored values unless
 * it writes them itself. Some tests call load() and save() directly, others work the dialog's
 * controls and then read the file to see what was stored. Message and input boxes are answered
 * from a list prepared with answerWith(), which has to be filled before the action that opens
 * them.
 */
#include "assoc.h"
#include "inioptions.h"
#include "msgbox.h"
#include "options.h"
#include "qptest.h"
#include "settings.h"

#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Answers input boxes with answers, in order ("<cancel>" cancels, also once
// they run out; "<preset>" takes the box's preset); other boxes get OK.
QpTest::Boxes::Answerer inputAnswers(QStringList answers) {
    // The lambda owns its copy of the list and is mutable because each input box takes the next
    // answer off the front.
    return [answers](const QpUi::Shown &box) mutable {
        QpUi::Reply reply;
        if (box.kind == QStringLiteral("inputbox")) {
            // An input box the test didn't expect is cancelled, so it can't hang the run or take
            // an answer by chance.
            const QString answer =
                answers.isEmpty() ? QStringLiteral("<cancel>") : answers.takeFirst();
            reply.accepted = answer != QStringLiteral("<cancel>");
            reply.text = answer == QStringLiteral("<preset>") ? box.preset : answer;
        }
        return reply;
    };
}

QString readFile(const QString &path) { return QString::fromUtf8(QpTest::readAll(path)); }

void writeFile(const QString &path, const QByteArray &bytes) {
    // The folders may not exist yet in a new temporary directory, and opening a file for writing
    // doesn't create them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QpTest::writeBytes(path, bytes);
}

const QString kSection = QStringLiteral("Quill Pad");

} // namespace

// Holds the settings under test and the record of boxes shown, both renewed for each test.
class OptionsTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init() {
        // Comes first because both paths below are built from it. Replacing the old directory
        // object also deletes that directory from disk.
        dir_.reset(new QTemporaryDir);
        QVERIFY(dir_->isValid());
        // The association tests write a desktop entry and a list of default applications, which
        // must land here and not in the user's own data.
        qputenv("XDG_DATA_HOME", (dir_->path() + QStringLiteral("/data")).toUtf8());
        profiles_ = std::make_unique<QpSettings::Profiles>(
            QpTest::useConfigHome(dir_->path() + QStringLiteral("/config")));
        answerWith({});
    }

    void cleanup() { QpTest::Boxes::stop(); }

    // On an empty settings file load() both returns the defaults and writes them out, so the
    // values are checked in the result and the keys in the file.
    void loadGivesTheDefaultsAndStoresThem() {
        const QpOptions::Values v = QpOptions::load(ini());
        QVERIFY(!v.makeBAKFile && v.keepTempFiles && v.recentFileList && !v.wordWrap);
        QVERIFY(v.keepUnixFormat && v.toolBarTips && !v.maximizedChild && !v.defaultEditor);
        QCOMPARE(v.tabWidth, QStringLiteral("4"));
        QCOMPARE(v.selectType, 1);
        // A filter line is the mask padded to five characters, then " - " and the description, so
        // "*.*" is followed by three spaces and "*.TXT" by one.
        QCOMPARE(v.filterLines,
                 QStringList({"*.*   - All Files (*.*)", "*.TXT - Text Files (*.TXT)",
                              "*.BAT - Batch Files (*.BAT)", "*.INI - INI Files (*.INI)"}));
        QCOMPARE(ini().read(kSection, QStringLiteral("DialogFilter")),
                 QpIniOptions::defaultDialogFilter());
        QCOMPARE(ini().keys(kSection).size(), 12);
        // Turning the lines back into a filter must give the stored text again, with the padding
        // gone.
        QCOMPARE(QpOptions::dialogFilter(v.filterLines), QpIniOptions::defaultDialogFilter());
    }

    void selectTypeOutsideTheRangeIsNormal() {
        // 7 is not a known selection type and is read as 1, while 3 below comes through unchanged.
        ini().write(kSection, QStringLiteral("SelectType"), QStringLiteral("7"));
        QCOMPARE(QpOptions::load(ini()).selectType, 1);
        ini().write(kSection, QStringLiteral("SelectType"), QStringLiteral("3"));
        QCOMPARE(QpOptions::load(ini()).selectType, 3);
    }

    void widthsOnOk_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // clang-format off
        QTest::newRow("digit kept") << "7" << "7";
        // Only a single digit from 1 to 9 is kept; whatever else was typed is stored as 4.
        QTest::newRow("zero") << "0" << "4";
        QTest::newRow("two digits") << "12" << "4";
        QTest::newRow("empty") << "" << "4";
        QTest::newRow("letter") << "x" << "4";
        // clang-format on
    }

    void widthsOnOk() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QpOptions::Values v = QpOptions::load(ini());
        // Both widths get the same text because they follow the same rule.
        v.tabWidth = typed;
        v.marginWidth = typed;
        // save() returns the values as corrected, so the result and the file are compared with the
        // same expected text.
        const QpOptions::Values saved = QpOptions::save(ini(), v, false, {});
        QCOMPARE(saved.tabWidth, stored);
        QCOMPARE(ini().read(kSection, QStringLiteral("TabWidth")), stored);
        QCOMPARE(ini().read(kSection, QStringLiteral("MarginWidth")), stored);
    }

    void filterLinesKeepLongMasks() {
        // Covers masks longer and shorter than the padding, and a description that itself contains
        // " - ".
        const QString filter = QStringLiteral("Web Pages (*.HTML)|*.HTML|C (*.C)|*.C|x - y|*.XY");
        const QStringList lines = QpOptions::filterLines(filter);
        // "*.HTML" is already over five characters and gets no padding, nor is it cut. "*.C" gets
        // two spaces of padding.
        QCOMPARE(lines,
                 QStringList({"*.HTML - Web Pages (*.HTML)", "*.C   - C (*.C)", "*.XY  - x - y"}));
        // The line "*.XY  - x - y" must be split at its first " - " only, or the description would
        // lose its second half.
        QCOMPARE(QpOptions::dialogFilter(lines), filter);
        // The mask comes back without its padding, ready to be compared or edited.
        QCOMPARE(QpOptions::lineMask(lines[1]), QStringLiteral("*.C"));
    }

    void askFilterLine_data() {
        QTest::addColumn<QStringList>("answers");
        // The answers go to the mask box first and then to the description box. A row with one
        // answer expects the questions to stop after the mask.
        QTest::addColumn<QString>("line"); // "" when nothing is added
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("suggested description") << QStringList{"*.LOG", "<preset>"} << "*.LOG - LOG Files (*.LOG)" << "";
        QTest::newRow("own description") << QStringList{"*.c", "C sources"} << "*.c   - C sources" << "";
        QTest::newRow("mask cancelled") << QStringList{"<cancel>"} << "" << "";
        // A mask that is too long is dropped without a message, unlike one that lacks the leading
        // "*.".
        QTest::newRow("mask too long") << QStringList{"*.TEXT"} << "" << "";
        QTest::newRow("mask without *.") << QStringList{"TXT"} << "" << "You must enter the mask in the format *.XXX";
        QTest::newRow("description empty") << QStringList{"*.c", ""} << "" << "";
        // The bar separates the parts of the stored filter, so it may not appear in a mask or
        // description: "*.|c" becomes "*.c" and "a|b" becomes "ab".
        QTest::newRow("bars left out") << QStringList{"*.|c", "a|b"} << "*.c   - ab" << "";
        // clang-format on
    }

    void askFilterLine() {
        QFETCH(QStringList, answers);
        QFETCH(QString, line);
        QFETCH(QString, message);
        answerWith(answers);
        const std::optional<QString> result = QpOptions::askFilterLine(QStringLiteral("*."));
        // No result is compared as an empty string, which is how the table marks a row that adds
        // nothing.
        QCOMPARE(result.value_or(QString()), line);
        QCOMPARE(boxes_.shown.first().title, QStringLiteral("Add File Dialog Filter"));
        QCOMPARE(boxes_.shown.first().text, QStringLiteral("Enter the file mask:\nEx. - *.TXT"));
        QCOMPARE(boxes_.shown.first().preset, QStringLiteral("*."));
        // Counts only the message boxes, since the input boxes are recorded in the same list.
        const auto boxes =
            std::count_if(boxes_.shown.begin(), boxes_.shown.end(),
                          [](const QpUi::Shown &s) { return s.kind == QStringLiteral("msgbox"); });
        QCOMPARE(boxes, message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            // The message comes after the mask was entered and ends the questions, so it is the
            // last box in the record.
            QCOMPARE(boxes_.shown.last().text, message);
            QCOMPARE(boxes_.shown.last().title, QStringLiteral("Add Dialog Filter"));
        }
        if (answers.size() > 1) {
            QCOMPARE(boxes_.shown[1].text, QStringLiteral("Enter the description:"));
            // The suggested description is built from the mask: "*.LOG" gives "LOG Files (*.LOG)".
            if (answers[0] == QStringLiteral("*.LOG"))
                QCOMPARE(boxes_.shown[1].preset, QStringLiteral("LOG Files (*.LOG)"));
        }
    }

    void digitBoxesHoldOneDigit() {
        frmOptions dialog(ini());
        auto *tab = dialog.findChild<QpDigitBox *>(QStringLiteral("txtTabWidth"));
        auto *margin = dialog.findChild<QpDigitBox *>(QStringLiteral("txtMarginWidth"));
        QVERIFY(tab && margin);
        // Each accepted digit replaces the one before and is left selected, so typing "12" ends
        // with "2".
        QTest::keyClicks(tab, QStringLiteral("12"));
        QCOMPARE(tab->text(), QStringLiteral("2"));
        QCOMPARE(tab->selectedText(), QStringLiteral("2"));
        // The tab width box ignores zero, letters and the deleting keys, so it can't be emptied or
        // set to 0 from the keyboard.
        QTest::keyClicks(tab, QStringLiteral("0a"));
        QTest::keyClick(tab, Qt::Key_Backspace);
        QTest::keyClick(tab, Qt::Key_Delete);
        QCOMPARE(tab->text(), QStringLiteral("2"));
        // The margin box does accept a zero, which is only corrected to 4 when the dialog is
        // saved.
        QTest::keyClicks(margin, QStringLiteral("0"));
        QCOMPARE(margin->text(), QStringLiteral("0"));
        dialog.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
        // The dialog object outlives its closing, so its box can still be read and must show the
        // corrected value, not the typed one.
        QCOMPARE(margin->text(), QStringLiteral("4"));
        QCOMPARE(ini().read(kSection, QStringLiteral("MarginWidth")), QStringLiteral("4"));
        QCOMPARE(ini().read(kSection, QStringLiteral("TabWidth")), QStringLiteral("2"));
    }

    void dialogControlsAndOk() {
        frmOptions dialog(ini());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Options"));
        // Pairs each control's object name with its caption; the ampersand marks the shortcut
        // letter and is part of the text.
        const QList<QPair<QString, QString>> checks = {
            {"chkBAKFile", "Ma&ke .BAK File"},
            {"chkKeepTempFiles", "Keep Temp &Files"},
            {"chkRecentFileList", "&Recent File List"},
            {"chkWordWrap", "&Word Wrap"},
            {"chkKeepUnixFormat", "Keep File in &Unix Format"},
            {"chkToolBarTips", "Tool &Bar Tips"},
            {"chkMaximizedChild", "Maximized Child on &Startup"},
            {"chkDefaultEditor", "Make Default &Editor"}};
        for (const auto &[name, caption] : checks) {
            auto *box = dialog.findChild<QCheckBox *>(name);
            QVERIFY2(box, qPrintable(name));
            QCOMPARE(box->text(), caption);
        }
        auto *recent = dialog.findChild<QCheckBox *>(QStringLiteral("chkRecentFileList"));
        auto *keepTemp = dialog.findChild<QCheckBox *>(QStringLiteral("chkKeepTempFiles"));
        QVERIFY(keepTemp->isChecked() && keepTemp->isEnabled());
        // Temporary files depend on the recent file list: switching the list off also clears and
        // disables their box.
        recent->setChecked(false);
        QVERIFY(!keepTemp->isChecked() && !keepTemp->isEnabled());
        // Switching the list on again enables the box but doesn't tick it, which is why
        // KeepTempFiles is stored as 0 further down.
        recent->setChecked(true);
        QVERIFY(keepTemp->isEnabled());

        dialog.findChild<QCheckBox *>(QStringLiteral("chkBAKFile"))->setChecked(true);
        dialog.findChild<QRadioButton *>(QStringLiteral("optSelectMode(3)"))->setChecked(true);
        auto *filters = dialog.findChild<QListWidget *>(QStringLiteral("lstDialogFilter"));
        // The rows start as *.*, *.TXT, *.BAT and *.INI, so row 2 is the batch files and deleting
        // it leaves three.
        filters->setCurrentRow(2);
        dialog.findChild<QPushButton *>(QStringLiteral("cmdDelete"))->click();
        // Must be set before the click, because the click itself opens both input boxes and
        // returns only when they are answered.
        answerWith({"*.LOG", "<preset>"});
        dialog.findChild<QPushButton *>(QStringLiteral("cmdAdd"))->click();
        answerWith({"*.cfg", "Config"});
        // Editing replaces the line where it stands, so the *.* entry in row 0 becomes "Config"
        // and stays first, while the added *.LOG comes last.
        dialog.editFilter(filters->item(0));
        dialog.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();

        // A ticked box is stored as -1 and a cleared one as 0.
        QCOMPARE(ini().read(kSection, QStringLiteral("MakeBAKFile")), QStringLiteral("-1"));
        QCOMPARE(ini().read(kSection, QStringLiteral("KeepTempFiles")), QStringLiteral("0"));
        QCOMPARE(ini().read(kSection, QStringLiteral("SelectType")), QStringLiteral("3"));
        QCOMPARE(ini().read(kSection, QStringLiteral("DialogFilter")),
                 QStringLiteral("Config|*.cfg|Text Files (*.TXT)|*.TXT|INI Files (*.INI)|*.INI|"
                                "LOG Files (*.LOG)|*.LOG"));
        // The association is touched only when its option changes, so saving other options must
        // not create a desktop entry.
        QVERIFY(!QFile::exists(QpAssoc::desktopEntryPath())); // DefaultEditor did not change
    }

    void cancelWritesNothing() {
        // Puts the defaults in the file first, so that storing them can't be mistaken for a change
        // made by the dialog.
        QpOptions::load(ini());
        const QString before = readFile(ini().path());
        frmOptions dialog(ini());
        dialog.findChild<QCheckBox *>(QStringLiteral("chkWordWrap"))->setChecked(true);
        dialog.findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
        QCOMPARE(readFile(ini().path()), before);
    }

    void defaultEditorOnAndOff() {
        // Starts with another program as the default for text and an unrelated entry for HTML;
        // both must come through the switch on and off.
        writeFile(QpAssoc::mimeAppsPath(), "[Default Applications]\ntext/html=browser.desktop\n"
                                           "text/plain=other.desktop;\n");
        {
            // Each dialog lives in its own block, so the second one starts from what the first one
            // stored.
            frmOptions dialog(ini());
            dialog.findChild<QCheckBox *>(QStringLiteral("chkDefaultEditor"))->setChecked(true);
            dialog.accept();
        }
        QCOMPARE(ini().read(kSection, QStringLiteral("DefaultEditor")), QStringLiteral("-1"));
        QVERIFY(QpAssoc::isDefaultEditor());
        QVERIFY(
            readFile(QpAssoc::desktopEntryPath()).contains(QStringLiteral("MimeType=text/plain;")));
        // The program is put in front of the existing entry and doesn't replace it, so the earlier
        // choice is still there when the option is switched off.
        QCOMPARE(Profile(QpAssoc::mimeAppsPath())
                     .read(QStringLiteral("Default Applications"), QStringLiteral("text/plain")),
                 QStringLiteral("quillpad.desktop;other.desktop;"));
        {
            frmOptions dialog(ini());
            dialog.findChild<QCheckBox *>(QStringLiteral("chkDefaultEditor"))->setChecked(false);
            dialog.accept();
        }
        QVERIFY(!QpAssoc::isDefaultEditor());
        // Compares the whole file, so a leftover entry, a lost line or a changed order would all
        // show.
        QCOMPARE(
            readFile(QpAssoc::mimeAppsPath()),
            QStringLiteral(
                "[Default Applications]\ntext/html=browser.desktop\ntext/plain=other.desktop;\n"));
    }

    void failedAssociationKeepsTheOldValue() {
        // A file where the applications folder should be makes the write fail.
        writeFile(dir_->path() + QStringLiteral("/data/applications"), "blocker");
        answerWith({});
        frmOptions dialog(ini());
        dialog.findChild<QCheckBox *>(QStringLiteral("chkDefaultEditor"))->setChecked(true);
        dialog.accept();
        // The failure is reported in exactly one box, and saving goes on.
        QCOMPARE(boxes_.shown.size(), 1);
        QCOMPARE(boxes_.shown[0].title, QStringLiteral("Make Default Editor"));
        // The stored option has to match what really happened, so it stays 0 although the box was
        // ticked.
        QCOMPARE(ini().read(kSection, QStringLiteral("DefaultEditor")), QStringLiteral("0"));
    }

    // The path goes through two layers of escaping. Inside the quotes a quote, dollar or backslash
    // gets a backslash in front, and then each backslash is doubled for the file's own string
    // format. So a quote ends up behind two backslashes, and a single backslash becomes four. A
    // percent sign is doubled, as it would otherwise start a field code such as %F.
    void desktopEntryQuotesTheProgramPath() {
        const QString entry = QpAssoc::desktopEntry(QStringLiteral("/opt/my apps/q\"p$%\\x"));
        QVERIFY2(
            entry.contains(QStringLiteral("\nExec=\"/opt/my apps/q\\\\\"p\\\\$%%\\\\\\\\x\" %F\n")),
            qPrintable(entry));
        // A line break in the path must not start a new line in the entry, where the rest would be
        // read as a key of its own.
        QVERIFY(!QpAssoc::desktopEntry(QStringLiteral("/a\nExec=evil"))
                     .contains(QStringLiteral("\nExec=evil")));
    }

  private:
    // Records the boxes afresh and answers them with inputAnswers(answers).
    void answerWith(const QStringList &answers) {
        // Starts a new record, so the first box in the list is the first one shown after this
        // call.
        boxes_.start();
        boxes_.answer = inputAnswers(answers);
    }

    // Declared before profiles_, so that at the end the settings are destroyed while their
    // directory still exists.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QpSettings::Profiles> profiles_; // the settings files in dir_

    // Refers to the current test's settings. init() replaces the object behind it, so the
    // reference must not be kept from one test to the next.
    Profile &ini() { return profiles_->ini; }
    QpTest::Boxes boxes_;
};

QTEST_MAIN(OptionsTest)
#include "options_test.moc"
