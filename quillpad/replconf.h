// frmSearchReplaceConfirm: "Replace Selected Text?" with the buttons of the
// array cmdVerify; the index of the pressed button is the answer.
#pragma once

#include <QDialog>

#include <array>

class QPushButton;

class frmSearchReplaceConfirm : public QDialog {
    Q_OBJECT
  public:
    // Indexes of cmdVerify, returned by ask().
    enum Verify { Cancel = 0, Yes = 1, No = 2, YesToAll = 4 };

    explicit frmSearchReplaceConfirm(QWidget *parent = nullptr);

    // Shows the dialog modally and returns the pressed button's index;
    // closing the window counts as Cancel. With a test responder installed
    // it is asked instead (kind "frmSearchReplaceConfirm"); its reply's text
    // is the index ("1", "2", "4" or "0"), or, when empty, its answer (Yes,
    // No; anything else Cancel).
    static Verify ask(QWidget *parent = nullptr);

  private:
    std::array<QPushButton *, 5> cmdVerify_{}; // [3] unused
    Verify answer_ = Cancel;
};
