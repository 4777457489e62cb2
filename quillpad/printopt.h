// frmPrintOptions ("Printing Margins"): the four page margins in inches and
// the two header options of section PrintOptions. A margin box takes only
// digits and "."; entering a box selects its whole text, and leaving it
// brings a value above 4 down to 4 and one below 0 up to 0. OK writes the
// six keys; Cancel writes nothing.
#pragma once

#include "iniprint.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

class frmPrintOptions : public QDialog {
    Q_OBJECT
  public:
    // 0 left, 1 right, 2 top, 3 bottom, as QpIniPrint::Margin.
    static constexpr int MarginBoxes = QpIniPrint::Margins;
    static constexpr double MaxMarginInches = 4;

    // Fills the boxes and check boxes from section PrintOptions of ini,
    // which OK writes.
    explicit frmPrintOptions(Profile &ini, QWidget *parent = nullptr);

    QLineEdit *txtMargin(int i) const; // null outside 0..3
    QCheckBox *chkPrintFileName = nullptr;
    QCheckBox *chkPrintCurrentDate = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    // The text a margin box holds after it is left: "4" for a value above
    // 4, "0" for one below 0, else text unchanged.
    static QString limitMargin(const QString &text);

    // Writes LeftMargin, RightMargin, TopMargin, BottomMargin and
    // PrintFileName, PrintCurrentDate, then closes the dialog.
    void accept() override;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    Profile &ini_;
    std::array<QLineEdit *, MarginBoxes> txtMargin_{};
};
