/*
 * Gathers search terms in a modal dialog and hands them back as a list of strings. ask() is the
 * way in: it runs the dialog or, with a responder installed, feeds the reply through the same
 * addTerm() and terms() that a user's input takes. The And/Or and Match Case choices are shared
 * through QpSearch::grepState(), which the constructor reads and only keepChoices() writes, so a
 * cancelled dialog leaves them alone.
 */
#include "grep.h"

#include "msgbox.h"
#include "search.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

frmGrep::frmGrep(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmGrep"));
    setWindowTitle(QStringLiteral("Grep"));
    const QpSearch::GrepState &state = QpSearch::grepState();

    txtGrep_ = new QLineEdit(this);
    txtGrep_->setObjectName(QStringLiteral("txtGrep"));
    lstGrep_ = new QListWidget(this);
    lstGrep_->setObjectName(QStringLiteral("lstGrep"));
    lstGrep_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cmdAdd_ = new QPushButton(QStringLiteral("&Add"), this);
    cmdAdd_->setObjectName(QStringLiteral("cmdAdd"));
    cmdDelete_ = new QPushButton(QStringLiteral("&Delete"), this);
    cmdDelete_->setObjectName(QStringLiteral("cmdDelete"));
    cmdClear_ = new QPushButton(QStringLiteral("C&lear"), this);
    cmdClear_->setObjectName(QStringLiteral("cmdClear"));
    optAndOr_[0] = new QRadioButton(QStringLiteral("A&nd"), this);
    optAndOr_[1] = new QRadioButton(QStringLiteral("O&r"), this);
    for (int i = 0; i < 2; ++i)
        optAndOr_[static_cast<size_t>(i)]->setObjectName(QStringLiteral("optAndOr(%1)").arg(i));
    // Index 0 is And and 1 is Or. Radio buttons with the same parent exclude each other, so
    // checking one is enough, and keepChoices() needs to look at Or alone.
    optAndOr_[state.orMode ? 1 : 0]->setChecked(true);
    chkMatchCase_ = new QCheckBox(QStringLiteral("&Match Case"), this);
    chkMatchCase_->setObjectName(QStringLiteral("chkMatchCase"));
    chkMatchCase_->setChecked(state.matchCase);
    cmdOK_ = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    // Push buttons in a dialog are auto-default unless told otherwise, and one with the focus
    // would then take Enter away from cmdOK_.
    for (QPushButton *button : {cmdAdd_, cmdDelete_, cmdClear_, cmdCancel_})
        button->setAutoDefault(false);

    auto *left = new QVBoxLayout;
    left->addWidget(txtGrep_);
    left->addWidget(lstGrep_, 1);
    auto *choices = new QHBoxLayout;
    choices->addWidget(optAndOr_[0]);
    choices->addWidget(optAndOr_[1]);
    choices->addWidget(chkMatchCase_);
    left->addLayout(choices);
    auto *right = new QVBoxLayout;
    for (QPushButton *button : {cmdAdd_, cmdDelete_, cmdClear_})
        right->addWidget(button);
    right->addStretch(1);
    right->addWidget(cmdOK_);
    right->addWidget(cmdCancel_);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);

    connect(cmdAdd_, &QPushButton::clicked, this, &frmGrep::addTerm);
    connect(cmdDelete_, &QPushButton::clicked, this, &frmGrep::deleteSelected);
    connect(cmdClear_, &QPushButton::clicked, this, &frmGrep::clearTerms);
    connect(txtGrep_, &QLineEdit::textChanged, this, &frmGrep::updateButtons);
    connect(lstGrep_, &QListWidget::itemSelectionChanged, this, &frmGrep::updateButtons);
    // The choices are stored before accept() ends the dialog; the reject path never gets here.
    connect(cmdOK_, &QPushButton::clicked, this, [this] {
        keepChoices();
        accept();
    });
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    updateButtons();
}

// Derives the three states afresh from the widgets. The connected signals report text and
// selection but not the item count, so methods that change the list call this themselves.
void frmGrep::updateButtons() {
    cmdAdd_->setEnabled(!txtGrep_->text().isEmpty());
    cmdDelete_->setEnabled(!lstGrep_->selectedItems().isEmpty());
    cmdClear_->setEnabled(lstGrep_->count() > 0);
}

void frmGrep::addTerm() {
    const QString term = txtGrep_->text();
    if (term.isEmpty())
        return;
    // The term goes in exactly as typed: blanks are kept and a repeated term is listed again.
    lstGrep_->addItem(term);
    txtGrep_->clear();
    txtGrep_->setFocus();
    updateButtons();
}

void frmGrep::deleteSelected() {
    // Deleting a QListWidgetItem also takes it out of its list, and selectedItems() returns a
    // separate list, so the loop is not disturbed.
    qDeleteAll(lstGrep_->selectedItems());
    updateButtons();
}

void frmGrep::clearTerms() {
    lstGrep_->clear();
    updateButtons();
}

void frmGrep::keepChoices() {
    QpSearch::GrepState &state = QpSearch::grepState();
    state.orMode = optAndOr_[1]->isChecked();
    state.matchCase = chkMatchCase_->isChecked();
}

QStringList frmGrep::terms() const {
    QStringList list;
    for (int i = 0; i < lstGrep_->count(); ++i)
        list << lstGrep_->item(i)->text();
    // Text still in the box counts only when the list is empty: with "a" listed and "b" typed, the
    // result is just "a".
    if (list.isEmpty() && !txtGrep_->text().isEmpty())
        list << txtGrep_->text();
    return list;
}

QStringList frmGrep::ask(QWidget *parent) {
    frmGrep dialog(parent);
    if (QpUi::hasResponder()) {
        QpUi::Shown shown;
        shown.kind = dialog.objectName();
        shown.title = dialog.windowTitle();
        shown.buttons = QpUi::Buttons::OkCancel;
        const QpUi::Reply reply = QpUi::respond(shown);
        if (!reply.accepted || reply.answer == QpUi::Answer::Cancel)
            return {};
        // Empty lines are dropped, so "foo\n\nbar" gives two terms. addTerm() empties the box
        // after each one, ready for the next.
        for (const QString &term : reply.text.split(u'\n', Qt::SkipEmptyParts)) {
            dialog.txtGrep_->setText(term);
            dialog.addTerm();
        }
        dialog.keepChoices();
        return dialog.terms();
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // OK with no terms also returns an empty list, so the caller cannot tell it from Cancel,
    // though the choices have been stored by then.
    return dialog.terms();
}
