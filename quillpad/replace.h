// frmReplace: the Find and Replace dialog (two modes of one form) and the
// searching it does in a document's edit control. The dialog opens with
// the program-wide search state (QpSearch::state()) and writes every change
// of its check boxes and option buttons back to it at once, so Find Next
// repeats the last search with the same choices.
#pragma once

#include "search.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class QpEdit;

// Searching in an edit control: the document's text is decoded once per
// call, searched with the functions of QpSearch, and the result mapped back
// to the control's byte positions.
namespace QpEditSearch {

// Searches what forwards (from the end of the selection) or backwards (from
// its start), or from the byte position from when it is not negative.
// Selects the match and returns true; false (selection unchanged) when
// there is none.
bool find(QpEdit *edit, const QString &what, bool matchCase, bool wholeWord, bool forward,
          int from = -1);

// Replaces every match from the caret to the end (forwards) or from the
// start of the document to the caret (backwards) as one undo step and
// returns the count. The caret stays where the replaced part began
// (forwards) or goes to its new end (backwards).
qsizetype replaceAll(QpEdit *edit, const QString &what, const QString &with, bool matchCase,
                     bool wholeWord, bool backwards, const QpProgress &progress = {});

// The character map program found on PATH, or empty when there is none.
QString charMapProgram();

} // namespace QpEditSearch

class frmReplace : public QDialog {
    Q_OBJECT
  public:
    enum Mode { FindMode, ReplaceMode };

    // How a long Replace All shows that it runs (the frame's busy pointer and
    // gauge): busy(true) before, gauge(0..100) as it goes, gauge(0) and
    // busy(false) after. Either may be empty.
    struct Feedback {
        std::function<void(bool)> busy;
        std::function<void(int)> gauge;
    };

    // edit: the control searched; it must outlive the dialog.
    frmReplace(Mode mode, QpEdit *edit, QWidget *parent = nullptr, Feedback feedback = {});

    // Opens the dialog modally with txtFind preset and all of it selected.
    // With a test responder installed it is asked instead (kind
    // "frmReplace", title the caption, preset the preset text): its reply's
    // text is the search text, followed after a line feed by the replacement;
    // answer Ok presses cmdReplace, Yes presses cmdReplaceAll, Cancel (or
    // accepted = false) closes. The choices are those of QpSearch::state().
    static void run(Mode mode, QpEdit *edit, const QString &preset, QWidget *parent = nullptr,
                    Feedback feedback = {});

    // The default button: "&Find" searches once and closes on a match;
    // "&Replace" replaces match by match with confirmation.
    void pressReplace();
    // Replace All (replace mode only).
    void pressReplaceAll();

  private:
    void updateButtons();
    void takeTexts(); // txtFind / txtReplace into the search state
    void doFind();
    void doReplace();
    void startCharMap();

    Mode mode_;
    QpEdit *edit_;
    Feedback feedback_;
    QWidget *pnlFind_;
    QWidget *pnlReplace_;
    QLineEdit *txtFind_;
    QLineEdit *txtReplace_;
    QCheckBox *chkMatchCase_;
    QCheckBox *chkWholeWordsOnly_;
    std::array<QRadioButton *, 2> optSearchDir_{};
    QPushButton *cmdReplace_;
    QPushButton *cmdReplaceAll_;
    QPushButton *cmdCancel_;
    QPushButton *cmdCharMap_;
};
