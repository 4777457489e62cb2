// The frame's print and font commands and the Printing Margins dialog:
// File Print to a PDF file through the print dialog seam, the two font
// dialogs and their settings, and the margin boxes' rules.
#include "edit.h"
#include "msgbox.h"
#include "pdftext.h"
#include "printopt.h"
#include "qpedit.h"
#include "qptest.h"
#include "settings.h"
#include "textchld.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Unless a test says otherwise: No to questions, dialogs cancelled.
QpUi::Reply noAndCancelDialogs(const QpUi::Shown &box) {
    // The answer covers two kinds of box: answer serves a question, accepted serves a dialog. Only
    // a "msgbox" is accepted, so a "print" or "font" dialog comes back cancelled until a test sets
    // its own boxes_.answer.
    QpUi::Reply reply;
    reply.answer = QpUi::Answer::No;
    reply.accepted = box.kind == QLatin1String("msgbox");
    return reply;
}

// The family drawn and printed for a stored one.
QString standIn(const QString &family) {
    // An installed family stands for itself. Otherwise the system's fixed font is used, and
    // QFontInfo turns its name into the family really drawn, since the system may name an alias
    // such as "monospace" that no drawn font reports.
    if (QFontDatabase::hasFamily(family))
        return family;
    return QFontInfo(QFont(QFontDatabase::systemFont(QFontDatabase::FixedFont).family())).family();
}

} // namespace

// Each test drives a real frame through its menu commands and checks three things: the boxes
// recorded in boxes_.shown, the settings written to the ini file, and the words of the PDF
// produced. A test scripts its dialogs by setting boxes_.answer before it calls the command. Tests
// of the real Qt dialogs switch that seam off and work the dialog from a timer instead.
class PrintCommandsTest : public QObject {
    Q_OBJECT
  private:
    // Declared before frame_, so it is destroyed after it and the settings outlast the frame that
    // uses them.
    QpTest::ConfigHome config_;
    std::unique_ptr<frmEdit> frame_;
    QTemporaryDir out_;
    QpTest::Boxes boxes_{noAndCancelDialogs};

    QString ini(const QString &section, const QString &key) {
        return config_.ini().read(section, key).value_or(QStringLiteral("<none>"));
    }
    // Returns null when the frame gives no window. The callers check this themselves with QVERIFY,
    // because QVERIFY leaves only the function it stands in and would not end the test from here.
    frmTextChild *document(const QByteArray &text) {
        frmTextChild *child = frame_->newUntitledWindow();
        if (child)
            child->txtEdit()->setRawText(text, false);
        return child;
    }

  private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so no setting or
    // window carries over from one to the next. The settings and the box seam come before the
    // frame, which then starts with both in place.
    void init() {
        config_.fresh();
        // The header without the clock, so pages compare exactly.
        config_.ini().write(QStringLiteral("PrintOptions"), QStringLiteral("PrintCurrentDate"),
                            QStringLiteral("0"));
        boxes_.start();
        frame_ = std::make_unique<frmEdit>();
        frame_->show();
    }
    // Qt Test calls this after a failed test too, so an early return from a QVERIFY still gets its
    // frame closed.
    void cleanup() { QpTest::closeFrame(frame_, boxes_); }

    void printToPdfWithCopies() {
        frmTextChild *child = document("alpha beta\r\ngamma\r\n");
        QVERIFY(child);
        const QString pdf = out_.filePath(QStringLiteral("copies.pdf"));
        // The reply's text holds one key=value pair per line, here the output file and the number
        // of copies. The lambda refers to pdf by reference, so it may run only while this test
        // function is active.
        boxes_.answer = [&](const QpUi::Shown &box) {
            QpUi::Reply reply;
            if (box.kind == QLatin1String("print"))
                reply.text = QStringLiteral("file=") + pdf + QStringLiteral("\ncopies=2");
            return reply;
        };
        frame_->filePrint();
        QCOMPARE(boxes_.shown.size(), 1); // the dialog, no failure box
        QCOMPARE(boxes_.shown[0].kind, QStringLiteral("print"));
        QCOMPARE(boxes_.shown[0].title, QStringLiteral("Print ") + child->caption());
        QCOMPARE(boxes_.shown[0].text, QString()); // nothing selected: no selection offered
        // The expected page is a list of words: the header line with the caption, then the text
        // without its line ends. The caption counts as one word, so it must hold no blank. Two
        // copies give the same four words on each of two pages.
        const QStringList page = {child->caption(), "alpha", "beta", "gamma"};
        QCOMPARE(QpPdf::pageTexts(pdf), (QList<QStringList>{page, page}));
        // The job is named after the document (a PDF file keeps it as its title).
        QProcess info;
        // pdfinfo is a separate program that must be installed; when it cannot start,
        // waitForFinished returns false and the test stops here.
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished(30000));
        QString title;
        for (const QString &line : QString::fromUtf8(info.readAllStandardOutput()).split(u'\n'))
            if (line.startsWith(QStringLiteral("Title:")))
                title = line.mid(6).trimmed();
        // mid(6) above drops the six characters of "Title:" and trimmed() the padding after it.
        // With no such line the title stays empty and this comparison fails.
        QCOMPARE(title, child->caption());
    }

    void printSelection() {
        frmTextChild *child = document("one\r\ntwo\r\nthree\r\nfour\r\n");
        QVERIFY(child);
        // Positions count CR and LF as one character each and the end is exclusive: "one\r\n"
        // fills 0 to 4, "two\r\n" 5 to 9, and "three" 10 to 14, so the selection ends at 15.
        child->txtEdit()->setSelectionPos(5, 15); // "two\r\nthree"
        const QString pdf = out_.filePath(QStringLiteral("selection.pdf"));
        boxes_.answer = [&](const QpUi::Shown &box) {
            QpUi::Reply reply;
            if (box.kind == QLatin1String("print"))
                reply.text = QStringLiteral("file=") + pdf + QStringLiteral("\nselection=1");
            return reply;
        };
        // Without the caption header the page holds the selected words alone. The frame already
        // exists at this point, so the test also relies on the setting being read when the command
        // runs.
        config_.ini().write(QStringLiteral("PrintOptions"), QStringLiteral("PrintFileName"),
                            QStringLiteral("0"));
        frame_->filePrint();
        // With a selection the dialog's record says "selection"; without one it is empty, as
        // printToPdfWithCopies checks. value(0) gives an empty record when no box was shown, so
        // the comparison fails instead of reading past the end of the list.
        QCOMPARE(boxes_.shown.value(0).text, QStringLiteral("selection"));
        QCOMPARE(QpPdf::pageTexts(pdf), (QList<QStringList>{{"two", "three"}}));
    }

    void printCancelled() {
        QVERIFY(document("text\r\n"));
        frame_->filePrint(); // the default answer cancels the dialog
        QCOMPARE(boxes_.shown.size(), 1);
        frame_->closeAllDocuments();
        // Cleared after the documents are closed, so a box raised by the closing is not taken for
        // one raised by the print command.
        boxes_.shown.clear();
        frame_->filePrint(); // no document: no dialog
        QVERIFY(boxes_.shown.isEmpty());
    }

    void realPrintDialog() {
        frmTextChild *child = document("text\r\n");
        QVERIFY(child);
        // With the seam off, filePrint opens the real modal dialog and does not return until it
        // closes. The timer must therefore be set before the call; it fires inside the dialog's
        // own event loop, while the locals it refers to are still alive.
        QpTest::Boxes::stop();
        QString title;
        bool closed = false;
        QTimer::singleShot(200, this, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            title = dialog->windowTitle();
            // The active modal widget is known here only as a QWidget, so the dialog's reject slot
            // is called by name.
            QMetaObject::invokeMethod(dialog, "reject");
            closed = true;
        });
        frame_->filePrint();
        // The seam goes back in before the first check, because a failing check returns at once
        // and cleanup() would then close the frame with real boxes.
        boxes_.install();
        QVERIFY(closed);
        QCOMPARE(title, QStringLiteral("Print ") + child->caption());
    }

    // Pages From/To of the real dialog print only those pages of each copy
    // (a form feed ends a page here); the dialog offers no Collate, as
    // copies always come whole.
    void realPrintDialogPrintsThePageRange() {
        config_.ini().write(QStringLiteral("PrintOptions"), QStringLiteral("PrintFileName"),
                            QStringLiteral("0"));
        // A line holding only a form feed ends its page, so this text makes three pages of one
        // word each.
        QVERIFY(document("first\r\n\f\r\nsecond\r\n\f\r\nthird\r\n"));
        const QString pdf = out_.filePath(QStringLiteral("range.pdf"));
        QpTest::Boxes::stop();
        bool chosen = false;
        // Starts as true, the failing value, so the last check can pass only if the timer really
        // looked at the dialog.
        bool collateOffered = true;
        QTimer::singleShot(200, this, [&] {
            auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // The fields are found by the object names that Qt gives them inside its own print
            // dialog. findChild returns null for a name that is absent, and the condition below
            // then leaves chosen false.
            auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
            auto *range = dialog->findChild<QRadioButton *>(QStringLiteral("printRange"));
            auto *from = dialog->findChild<QSpinBox *>(QStringLiteral("from"));
            auto *to = dialog->findChild<QSpinBox *>(QStringLiteral("to"));
            auto *copies = dialog->findChild<QSpinBox *>(QStringLiteral("copies"));
            auto *collate = dialog->findChild<QCheckBox *>(QStringLiteral("collate"));
            // isHidden() tells whether the box itself was hidden. isVisible() would not do, as it
            // is also false for a box whose parent is not shown at the moment.
            collateOffered = collate && !collate->isHidden();
            if (file && range && range->isEnabled() && from && to && copies) {
                file->setText(pdf);
                range->setChecked(true);
                // From and To are both 2, so one page of the three is printed; with two copies the
                // file holds "second" twice.
                to->setValue(2);
                from->setValue(2);
                copies->setValue(2);
                chosen = true;
            }
            // Accepted even when a field was missing, because filePrint waits until the dialog
            // closes. The test then fails on chosen instead of hanging.
            dialog->accept();
        });
        frame_->filePrint();
        boxes_.install();
        QVERIFY(chosen);
        QCOMPARE(QpPdf::pageTexts(pdf), (QList<QStringList>{{"second"}, {"second"}}));
        QVERIFY(!collateOffered);
    }

    // The same through the seam, with an open end: pages 2 to the last.
    void pageRangeWithAnOpenEnd() {
        config_.ini().write(QStringLiteral("PrintOptions"), QStringLiteral("PrintFileName"),
                            QStringLiteral("0"));
        QVERIFY(document("first\r\n\f\r\nsecond\r\n\f\r\nthird\r\n"));
        const QString pdf = out_.filePath(QStringLiteral("open.pdf"));
        boxes_.answer = [&](const QpUi::Shown &box) {
            QpUi::Reply reply;
            if (box.kind == QLatin1String("print"))
                reply.text = QStringLiteral("file=") + pdf + QStringLiteral("\npages=2-0");
            return reply;
        };
        frame_->filePrint();
        QCOMPARE(QpPdf::pageTexts(pdf), (QList<QStringList>{{"second"}, {"third"}}));
    }

    void screenFontAppliesToEveryWindow() {
        frmTextChild *a = document("a");
        frmTextChild *b = document("b");
        QVERIFY(a && b);
        QFont chosen(QStringLiteral("DejaVu Sans Mono"));
        chosen.setPointSizeF(14);
        chosen.setBold(true);
        chosen.setUnderline(true);
        // The font is handed over in the reply, but only a "font" box is accepted; a message box
        // would be recorded and not accepted.
        boxes_.answer = [&](const QpUi::Shown &box) {
            QpUi::Reply reply;
            reply.font = chosen;
            reply.accepted = box.kind == QLatin1String("font");
            return reply;
        };
        frame_->viewFont();
        QCOMPARE(boxes_.shown.value(0).title, QStringLiteral("Select Font"));
        // Preset from the default, as it is drawn here.
        QCOMPARE(boxes_.shown.value(0).text, standIn(QStringLiteral("Fixedsys")));
        const QStringList keys = {"Name", "Size", "Bold", "Italic", "StrikeThru", "Underline"};
        QStringList values;
        for (const QString &key : keys)
            values << ini(QStringLiteral("Font"), key);
        // Switches are stored as "-1" for on and "0" for off, and a whole size is written without
        // decimals.
        QCOMPARE(values, QStringList({"DejaVu Sans Mono", "14", "-1", "0", "0", "-1"}));
        // Both windows are checked, since the command must change the inactive window as well as
        // the active one.
        for (frmTextChild *child : {a, b}) {
            QCOMPARE(child->txtEdit()->editFont().family(), QStringLiteral("DejaVu Sans Mono"));
            QCOMPARE(child->txtEdit()->editFont().pointSizeF(), 14.0);
        }

        // Cancel changes nothing.
        boxes_.answer = nullptr;
        boxes_.shown.clear();
        // The stored size is changed behind the frame's back to tell two mistakes apart. If Cancel
        // wrote the font, 11 would become 14 again; if it applied the stored font anew, the
        // windows would go from 14 to 11.
        config_.ini().write(QStringLiteral("Font"), QStringLiteral("Size"), QStringLiteral("11"));
        frame_->viewFont();
        QCOMPARE(boxes_.shown.size(), 1);
        QCOMPARE(ini(QStringLiteral("Font"), QStringLiteral("Size")), QStringLiteral("11"));
        QCOMPARE(a->txtEdit()->editFont().pointSizeF(), 14.0);
    }

    // The first round chooses a family that does not exist, which must be refused with a message
    // and leave the stored font alone. The second chooses a real one, which must be stored without
    // a message.
    void printingFont() {
        QFont chosen(QStringLiteral("No Such Face 42"));
        chosen.setPointSizeF(12);
        // chosen is captured by reference, so the assignment further down changes what the same
        // lambda answers in the second round. It accepts whatever box appears, the refusal message
        // included.
        boxes_.answer = [&](const QpUi::Shown &) {
            QpUi::Reply reply;
            reply.font = chosen;
            reply.accepted = true;
            return reply;
        };
        frame_->viewPrintingFont();
        QCOMPARE(boxes_.shown.value(0).title, QStringLiteral("Select Printing Font"));
        QCOMPARE(boxes_.shown.value(0).text, standIn(QStringLiteral("Courier New")));
        QCOMPARE(boxes_.messages(), QStringList({"Can't set printer font to No Such Face 42."}));
        // The size is still 10 and not the chosen 12, so a refused family takes the rest of the
        // choice down with it.
        QCOMPARE(ini(QStringLiteral("PrintingFont"), QStringLiteral("Size")), QStringLiteral("10"));

        boxes_.shown.clear();
        chosen = QFont(QStringLiteral("DejaVu Serif"));
        // A half point shows that the size is stored as a fraction and not rounded to a whole
        // number.
        chosen.setPointSizeF(12.5);
        chosen.setItalic(true);
        frame_->viewPrintingFont();
        QVERIFY(boxes_.messages().isEmpty());
        QCOMPARE(ini(QStringLiteral("PrintingFont"), QStringLiteral("Name")),
                 QStringLiteral("DejaVu Serif"));
        QCOMPARE(ini(QStringLiteral("PrintingFont"), QStringLiteral("Size")),
                 QStringLiteral("12.5"));
        QCOMPARE(ini(QStringLiteral("PrintingFont"), QStringLiteral("Italic")),
                 QStringLiteral("-1"));
        QCOMPARE(ini(QStringLiteral("PrintingFont"), QStringLiteral("Bold")), QStringLiteral("0"));
    }

    // The real font dialogs open on the font in use: the stored one, or for
    // a stored family this machine lacks the one that stands in for it.
    void realFontDialogsOpenOnTheCurrentFont_data() {
        QTest::addColumn<bool>("printing");
        QTest::addColumn<QString>("stored");
        QTest::newRow("screen") << false << QStringLiteral("DejaVu Serif");
        // On a machine that does have this family, standIn() returns it unchanged and the row
        // checks the same as the first one.
        QTest::newRow("screen, missing family") << false << QStringLiteral("Fixedsys");
        QTest::newRow("printing") << true << QStringLiteral("DejaVu Sans Mono");
    }
    void realFontDialogsOpenOnTheCurrentFont() {
        QFETCH(bool, printing);
        QFETCH(QString, stored);
        const QString section = printing ? QStringLiteral("PrintingFont") : QStringLiteral("Font");
        config_.ini().write(section, QStringLiteral("Name"), stored);
        config_.ini().write(section, QStringLiteral("Size"), QStringLiteral("13"));
        QVERIFY(document("text"));
        // Worked out by the same rule for each row, so the expected family follows the fonts
        // installed on the machine running the test.
        const QString expected = standIn(stored);
        QpTest::Boxes::stop();
        QFont shown;
        QTimer::singleShot(200, this, [&] {
            // The cast makes sure that it is a font dialog that opened. Its font has to be read
            // before reject(), while the dialog is still open; if none is found, shown keeps its
            // default and the comparisons below fail.
            if (auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget())) {
                shown = dialog->currentFont();
                dialog->reject();
            }
        });
        if (printing)
            frame_->viewPrintingFont();
        else
            frame_->viewFont();
        boxes_.install();
        QCOMPARE(shown.family(), expected);
        QCOMPARE(shown.pointSizeF(), 13.0);
    }

    // Works on the dialog directly, without the frame. The boxes are numbered 0 left, 1 right, 2
    // top and 3 bottom, as the values stored at the end show.
    void marginBoxes() {
        config_.ini().write(QStringLiteral("PrintOptions"), QStringLiteral("TopMargin"),
                            QStringLiteral("0.5"));
        frmPrintOptions dialog(config_.ini());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Printing Margins"));
        QCOMPARE(dialog.txtMargin(0)->text(), QStringLiteral("1"));
        QCOMPARE(dialog.txtMargin(2)->text(), QStringLiteral("0.5"));
        QVERIFY(dialog.chkPrintFileName->isChecked());
        QVERIFY(!dialog.chkPrintCurrentDate->isChecked());
        dialog.show();
        // Keyboard focus reaches a box only in an active window, and the rules tested below hang
        // on focus coming and going.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));

        QLineEdit *left = dialog.txtMargin(0);
        left->setFocus();
        QTRY_COMPARE(left->selectedText(), QStringLiteral("1")); // entering selects the whole text
        // The whole text is selected, so the 7 replaces the 1; without the selection the box would
        // hold two digits.
        QTest::keyClicks(left, QStringLiteral("7"));
        QCOMPARE(left->text(), QStringLiteral("7"));
        // Moving the focus away is what applies the limit: the 7 stood unchanged while it was
        // being typed.
        dialog.txtMargin(1)->setFocus();
        QTRY_COMPARE(left->text(), QStringLiteral("4")); // left above 4

        // Only digits and "." reach a box; Backspace works.
        QLineEdit *right = dialog.txtMargin(1);
        right->clear();
        QTest::keyClicks(right, QStringLiteral("a1-b.x5"));
        QCOMPARE(right->text(), QStringLiteral("1.5"));
        QTest::keyClick(right, Qt::Key_Backspace);
        QCOMPARE(right->text(), QStringLiteral("1."));
        // "1." leaves room for two more characters, so 2 and 5 are taken and 6, 7 and 8 are
        // dropped.
        QTest::keyClicks(right, QStringLiteral("25678"));
        QCOMPARE(right->text(), QStringLiteral("1.25")); // at most 4 characters

        dialog.txtMargin(3)->setText(QStringLiteral("3."));
        dialog.chkPrintFileName->setChecked(false);
        dialog.chkPrintCurrentDate->setChecked(true);
        QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QStringList values;
        for (const char *key : {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin",
                                "PrintFileName", "PrintCurrentDate"})
            values << ini(QStringLiteral("PrintOptions"), QString::fromLatin1(key));
        // Stored as the numbers they are read as: "3." is 3.
        QCOMPARE(values, QStringList({"4", "1.25", "0.5", "3", "0", "-1"}));
    }

    // The expected values are the defaults, an inch and "on", and not the changed 2 and "off".
    // They are found in the file although this test never wrote them.
    void marginCancelWritesNothing() {
        frmPrintOptions dialog(config_.ini());
        dialog.txtMargin(0)->setText(QStringLiteral("2"));
        dialog.chkPrintFileName->setChecked(false);
        QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
        QCOMPARE(ini(QStringLiteral("PrintOptions"), QStringLiteral("LeftMargin")),
                 QStringLiteral("1"));
        QCOMPARE(ini(QStringLiteral("PrintOptions"), QStringLiteral("PrintFileName")),
                 QStringLiteral("-1"));
    }

    // Each row gives a margin text and the text left after limiting. A value within 0 to 4 keeps
    // its spelling, so ".75" gains no leading zero; one outside is replaced by the nearer bound.
    void limitMargin_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("left");
        // clang-format off
        QTest::newRow("above 4") << "7" << "4";
        QTest::newRow("just above 4") << "4.01" << "4";
        QTest::newRow("4 stays") << "4" << "4";
        QTest::newRow("fraction stays") << ".75" << ".75";
        QTest::newRow("below 0 (from the file)") << "-1" << "0";
        QTest::newRow("empty stays") << "" << "";
        // Reading stops at the second dot, which gives 5.1; that is above 4, so the result is "4".
        QTest::newRow("two dots read as far as they make a number") << "5.1." << "4";
        // clang-format on
    }

    void limitMargin() {
        QFETCH(QString, typed);
        QFETCH(QString, left);
        QCOMPARE(frmPrintOptions::limitMargin(typed), left);
    }
};

QTEST_MAIN(PrintCommandsTest)
#include "printcmds_test.moc"
