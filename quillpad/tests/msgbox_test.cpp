/*
 * Checks the program's message, input and file boxes in two ways: with a responder that answers in
 * their place, and with the real input box driven by simulated keys and clicks. With a responder
 * set, a call returns at once with a result made from the reply, and the test can look at what
 * would have been shown. Without one the call blocks in a modal box, so the code that works the
 * box has to be queued beforehand with whenModalOpens(). The responder is shared by the whole
 * process, which is why cleanup() clears it after each test.
 */
#include "inputbox.h"
#include "msgbox.h"
#include "qptest.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Runs action on the modal box as soon as it is open.
void whenModalOpens(std::function<void(QWidget *)> action) {
    // The timer fires once an event loop runs, which here is the modal box's own. So this must be
    // called before the call that opens the box, and the action has to close the box or that call
    // doesn't return.
    QTimer::singleShot(0, [action]() {
        QWidget *box = QApplication::activeModalWidget();
        if (!box) {
            // The box may not be active on the first pass, so the check is queued again. The
            // lambda holds a copy of the action because the outer call has long returned by then.
            whenModalOpens(action);
            return;
        }
        action(box);
    });
}

} // namespace

class MsgBoxTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(configHome_.isValid());
        configHome_.use();
    }

    // Runs even when a check has ended the test early, so a responder can't leak into the tests
    // that need the real box.
    void cleanup() { QpUi::setResponder({}); }

    void responderSeesEveryBox() {
        QList<QpUi::Shown> shown;
        QpUi::setResponder([&shown](const QpUi::Shown &box) {
            shown << box;
            QpUi::Reply reply;
            reply.answer = QpUi::Answer::No;
            // One reply serves all four calls: msgBox() uses the answer, the others the text. The
            // open dialog splits its text at line breaks, so "/a\n/b" becomes two names.
            reply.text = box.kind == QStringLiteral("open") ? QStringLiteral("/a\n/b")
                                                            : QStringLiteral("notes");
            return reply;
        });
        QVERIFY(QpUi::hasResponder());
        QCOMPARE(QpUi::msgBox(QStringLiteral("Save?"), QpUi::Buttons::YesNoCancel),
                 QpUi::Answer::No);
        QCOMPARE(
            QpUi::inputBox(QStringLiteral("Goto"), QStringLiteral("Line:"), QStringLiteral("1")),
            QStringLiteral("notes"));
        QCOMPARE(QpUi::getOpenFileNames(QStringLiteral("Open"), QStringLiteral("All|*.*"),
                                        QStringLiteral("TXT")),
                 QStringList({"/a", "/b"}));
        // The reply "notes" has no extension, so the default one is added and gives "notes.TXT".
        QCOMPARE(QpUi::getSaveFileName(QStringLiteral("Save As"), QStringLiteral("All|*.*"),
                                       QStringLiteral("TXT")),
                 QStringLiteral("notes.TXT"));
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown[0].kind, QStringLiteral("msgbox"));
        QCOMPARE(shown[0].title, QStringLiteral("Quill Pad"));
        QCOMPARE(shown[0].text, QStringLiteral("Save?"));
        QCOMPARE(shown[0].buttons, QpUi::Buttons::YesNoCancel);
        QCOMPARE(shown[1].kind, QStringLiteral("inputbox"));
        QCOMPARE(shown[1].title, QStringLiteral("Goto"));
        QCOMPARE(shown[1].preset, QStringLiteral("1"));
        // A file dialog has no preset text of its own; its filter is reported in this field.
        QCOMPARE(shown[2].preset, QStringLiteral("All|*.*"));
    }

    void cancelledDialogsGiveNothing() {
        QpUi::setResponder([](const QpUi::Shown &) {
            QpUi::Reply reply;
            reply.accepted = false;
            // Text is supplied although the box is refused, to show that the callers go by
            // accepted and drop the text.
            reply.text = QStringLiteral("ignored");
            return reply;
        });
        QCOMPARE(QpUi::inputBox(QStringLiteral("t"), QStringLiteral("p")), QString());
        QVERIFY(QpUi::getOpenFileNames(QStringLiteral("Open"), {}, {}).isEmpty());
        QCOMPARE(QpUi::getSaveFileName(QStringLiteral("Save"), {}, {}), QString());
        // getFont() changes its argument in place, so a cancelled dialog must leave the font as it
        // was.
        QFont font(QStringLiteral("Courier New"), 10);
        QVERIFY(!QpUi::getFont(font, QStringLiteral("Font")));
        QCOMPARE(font.family(), QStringLiteral("Courier New"));
    }

    void realInputBoxReturnsTheTypedAnswer() {
        whenModalOpens([](QWidget *box) {
            QCOMPARE(box->objectName(), QStringLiteral("frmInputBox"));
            QCOMPARE(box->windowTitle(), QStringLiteral("File Error"));
            QCOMPARE(box->findChild<QLabel *>(QStringLiteral("lblCaption"))->text(),
                     QStringLiteral("Enter it"));
            auto *text = box->findChild<QLineEdit *>(QStringLiteral("txtInputBox"));
            QCOMPARE(text->text(), QStringLiteral("preset"));
            // The preset starts out selected, so typing replaces it: the result is "typed", not
            // "presettyped".
            QCOMPARE(text->selectedText(), QStringLiteral("preset"));
            QTest::keyClicks(text, QStringLiteral("typed"));
            QTest::keyClick(text, Qt::Key_Return); // OK is the default button
        });
        QCOMPARE(QpUi::inputBox(QStringLiteral("File Error"), QStringLiteral("Enter it"),
                                QStringLiteral("preset")),
                 QStringLiteral("typed"));
    }

    void realInputBoxCancelGivesEmpty() {
        whenModalOpens([](QWidget *box) {
            box->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
        });
        // Cancelling gives an empty string even though a preset was there, so callers can't tell
        // it from an empty answer.
        QCOMPARE(QpUi::inputBox(QStringLiteral("t"), QStringLiteral("p"), QStringLiteral("kept?")),
                 QString());
    }

    void realInputBoxWithChoices() {
        whenModalOpens([](QWidget *box) {
            auto *combo = box->findChild<QComboBox *>(QStringLiteral("cboInputBox"));
            QVERIFY(combo->isVisible());
            QCOMPARE(combo->count(), 2);
            // The index counts from zero, so 1 picks "two".
            combo->setCurrentIndex(1);
            box->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
        });
        QCOMPARE(QpUi::inputBoxChoice(QStringLiteral("t"), QStringLiteral("p"), {"one", "two"}),
                 QStringLiteral("two"));
    }

  private:
    QpTest::ConfigHome configHome_;
};

QTEST_MAIN(MsgBoxTest)
#include "msgbox_test.moc"
