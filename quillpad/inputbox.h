// frmInputBox: the shared modal question box. The caller sets the caption,
// the prompt (lblCaption) and a preset answer; the answer is typed into a
// one-line box (txtInputBox on pnlText) or, when the caller offers choices,
// picked from an editable drop-down list (cboInputBox on pnlCombo). It is
// shown only by the dialog seam (QpUi::inputBox in msgbox.cpp), which asks a
// test responder first.
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class frmInputBox : public QDialog {
    Q_OBJECT
  public:
    explicit frmInputBox(QWidget *parent = nullptr);

    void setPrompt(const QString &prompt);
    void setPreset(const QString &preset);
    // Switches to the drop-down list with these entries.
    void setChoices(const QStringList &choices);
    QString answer() const;

  private:
    QLabel *lblCaption_;
    QWidget *pnlText_;
    QLineEdit *txtInputBox_;
    QWidget *pnlCombo_;
    QComboBox *cboInputBox_;
    QPushButton *cmdOK_;
    QPushButton *cmdCancel_;
};
