// frmGrep: collects the terms of a Grep. txtGrep takes a term, cmdAdd puts
// it into lstGrep, cmdDelete and cmdClear take terms out again; And/Or and
// Match Case start from QpSearch::grepState() and are written back to it on
// OK, so the next Grep opens with them.
#pragma once

#include <QDialog>
#include <QStringList>

#include <array>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class frmGrep : public QDialog {
    Q_OBJECT
  public:
    explicit frmGrep(QWidget *parent = nullptr);

    // The terms: the items of lstGrep, or, when the list is empty, the text
    // of txtGrep alone; empty when neither holds anything.
    QStringList terms() const;

    // Shows the dialog modally and returns the terms, or an empty list for
    // Cancel. With a test responder installed it is asked instead (kind
    // "frmGrep"): its reply's text holds the terms, one per line, and
    // And/Or and Match Case stay as QpSearch::grepState() has them.
    static QStringList ask(QWidget *parent = nullptr);

    void addTerm();        // cmdAdd
    void deleteSelected(); // cmdDelete
    void clearTerms();     // cmdClear

  private:
    void keepChoices();
    void updateButtons();

    QLineEdit *txtGrep_;
    QListWidget *lstGrep_;
    QPushButton *cmdAdd_;
    QPushButton *cmdDelete_;
    QPushButton *cmdClear_;
    std::array<QRadioButton *, 2> optAndOr_{};
    QCheckBox *chkMatchCase_;
    QPushButton *cmdOK_;
    QPushButton *cmdCancel_;
};
