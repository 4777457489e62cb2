/*
 * Asks a four-way question and hands back the choice as a Verify value. Each button's click
 * handler stores its index in answer_ and ends the modal loop, after which ask() reads the member.
 * An installed responder is consulted first, and then no window is created.
 */
#include "replconf.h"

#include "msgbox.h"

#include <QHBoxLayout>
#include <QPushButton>

frmSearchReplaceConfirm::frmSearchReplaceConfirm(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSearchReplaceConfirm"));
    setWindowTitle(QStringLiteral("Replace Selected Text?"));
    auto *row = new QHBoxLayout(this);
    struct Button {
        Verify index;
        const char *caption;
    };
    // In the order they stand in the window.
    const Button buttons[] = {
        {Yes, "&Yes"}, {No, "&No"}, {YesToAll, "Yes to &All"}, {Cancel, "Cancel"}};
    for (const Button &b : buttons) {
        auto *button = new QPushButton(QString::fromLatin1(b.caption), this);
        button->setObjectName(QStringLiteral("cmdVerify(%1)").arg(int(b.index)));
        // Otherwise a button gaining focus would take over as default; this way Yes stays the
        // default wherever the focus moves.
        button->setAutoDefault(false);
        row->addWidget(button);
        // Slots follow the enum, not the window order: "Yes to All" lands in [4] and [3] stays
        // null, so code looping over the array must check for null.
        cmdVerify_[static_cast<size_t>(b.index)] = button;
        // Copied because the click handler runs long after the loop variable b is gone.
        const Verify index = b.index;
        connect(button, &QPushButton::clicked, this, [this, index] {
            answer_ = index;
            done(index == Cancel ? QDialog::Rejected : QDialog::Accepted);
        });
    }
    cmdVerify_[Yes]->setDefault(true);
    cmdVerify_[Yes]->setFocus();
}

frmSearchReplaceConfirm::Verify frmSearchReplaceConfirm::ask(QWidget *parent) {
    if (QpUi::hasResponder()) {
        QpUi::Shown shown;
        shown.kind = QStringLiteral("frmSearchReplaceConfirm");
        shown.title = QStringLiteral("Replace Selected Text?");
        shown.buttons = QpUi::Buttons::YesNoCancel;
        const QpUi::Reply reply = QpUi::respond(shown);
        if (!reply.text.isEmpty()) {
            // Text that is no number converts to 0, so "abc" gives Cancel, as does the unassigned
            // "3".
            switch (reply.text.toInt()) {
            case Yes:
                return Yes;
            case No:
                return No;
            case YesToAll:
                return YesToAll;
            default:
                return Cancel;
            }
        }
        // YesToAll cannot be reached from here; a responder must send the text "4" for it.
        if (reply.answer == QpUi::Answer::Yes)
            return Yes;
        if (reply.answer == QpUi::Answer::No)
            return No;
        return Cancel;
    }
    frmSearchReplaceConfirm dialog(parent);
    dialog.exec(); // Escape and the close box leave answer_ at Cancel
    return dialog.answer_;
}
