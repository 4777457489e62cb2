/*
 * Builds a modal question box that holds a text line and an editable drop-down list, each on its
 * own panel, with one panel in use at a time. It starts with the text line; offering choices swaps
 * the panels, and nothing swaps them back. The preset goes into both inputs, so it may be set
 * before or after the choices. The buttons only end the dialog as accepted or rejected, so the
 * caller has to look at that result before using the answer.
 */
#include "inputbox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmInputBox::frmInputBox(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmInputBox"));
    setModal(true);

    lblCaption_ = new QLabel(this);
    lblCaption_->setObjectName(QStringLiteral("lblCaption"));
    lblCaption_->setWordWrap(true);

    pnlText_ = new QWidget(this);
    pnlText_->setObjectName(QStringLiteral("pnlText"));
    txtInputBox_ = new QLineEdit(pnlText_);
    txtInputBox_->setObjectName(QStringLiteral("txtInputBox"));
    auto *textLayout = new QHBoxLayout(pnlText_);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->addWidget(txtInputBox_);

    pnlCombo_ = new QWidget(this);
    pnlCombo_->setObjectName(QStringLiteral("pnlCombo"));
    cboInputBox_ = new QComboBox(pnlCombo_);
    cboInputBox_->setObjectName(QStringLiteral("cboInputBox"));
    cboInputBox_->setEditable(true);
    auto *comboLayout = new QHBoxLayout(pnlCombo_);
    comboLayout->setContentsMargins(0, 0, 0, 0);
    comboLayout->addWidget(cboInputBox_);
    // An explicit hide keeps this panel out of sight when the dialog is shown.
    pnlCombo_->hide();

    cmdOK_ = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdOK_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblCaption_);
    layout->addWidget(pnlText_);
    layout->addWidget(pnlCombo_);
    layout->addLayout(buttons);
    setMinimumWidth(360);
}

void frmInputBox::setPrompt(const QString &prompt) { lblCaption_->setText(prompt); }

void frmInputBox::setPreset(const QString &preset) {
    txtInputBox_->setText(preset);
    // Selected text is replaced by the first key typed.
    txtInputBox_->selectAll();
    cboInputBox_->setEditText(preset);
}

void frmInputBox::setChoices(const QStringList &choices) {
    // The text is saved first because clear() empties the box and addItems() then selects the
    // first entry. With preset "b" and choices "a" and "b" the box would otherwise show "a";
    // without a preset it stays empty.
    const QString current = cboInputBox_->currentText();
    cboInputBox_->clear();
    cboInputBox_->addItems(choices);
    cboInputBox_->setEditText(current.isEmpty() ? txtInputBox_->text() : current);
    pnlText_->hide();
    pnlCombo_->show();
}

QString frmInputBox::answer() const {
    // Once the dialog has closed, neither panel counts as visible. isHidden() is true only for a
    // panel hidden on its own account, so it still tells that the list was in use.
    return pnlCombo_->isVisible() || pnlText_->isHidden() ? cboInputBox_->currentText()
                                                          : txtInputBox_->text();
}
