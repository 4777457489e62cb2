/*
 * Turns a typed number into a character and previews it as the user types. Text reaches the box by
 * typing or through setCode(), and both ways end in codeEdited(), which rewrites the box to a
 * clamped code and then updates the preview and the OK button. character() reads the box itself,
 * so it relies on that step having run. ask() ties this together, for a live dialog or a responder
 * that answers in its place.
 */
#include "ascii.h"

#include "msgbox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace QpAscii {

QString clampedCode(const QString &typed) {
    QString digits;
    for (QChar c : typed)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    // Cutting to three digits before the conversion keeps the value at 999 or less, so toInt()
    // cannot overflow. "12a345" becomes "123", and "007" later comes back as "7".
    digits.truncate(3);
    if (digits.isEmpty())
        return digits;
    const int value = digits.toInt();
    if (value < 1)
        return QStringLiteral("1");
    if (value > 255)
        return QStringLiteral("255");
    return QString::number(value);
}

} // namespace QpAscii

frmPasteASCIIValue::frmPasteASCIIValue(const QFont &font, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmPasteASCIIValue"));
    setWindowTitle(QStringLiteral("Paste ASCII Value"));

    auto *label = new QLabel(QStringLiteral("ASCII &Value:"), this);
    txtASCIIValue_ = new QLineEdit(this);
    txtASCIIValue_->setObjectName(QStringLiteral("txtASCIIValue"));
    txtASCIIValue_->setMaxLength(3);
    label->setBuddy(txtASCIIValue_);
    lblASCIICharacter_ = new QLabel(this);
    lblASCIICharacter_->setObjectName(QStringLiteral("lblASCIICharacter"));
    QFont shown = font;
    // A font sized in pixels reports a point size of -1, so the floor of 9 covers that case too:
    // it shows at 18 points, a 12-point font at 24.
    shown.setPointSizeF(std::max(font.pointSizeF(), 9.0) * 2);
    lblASCIICharacter_->setFont(shown);
    lblASCIICharacter_->setAlignment(Qt::AlignCenter);
    lblASCIICharacter_->setMinimumSize(48, 48);
    lblASCIICharacter_->setFrameShape(QFrame::Panel);
    lblASCIICharacter_->setFrameShadow(QFrame::Sunken);

    cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(txtASCIIValue_, 0, 1);
    grid->addWidget(lblASCIICharacter_, 0, 2, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    grid->addLayout(buttons, 2, 0, 1, 3);

    connect(txtASCIIValue_, &QLineEdit::textEdited, this, &frmPasteASCIIValue::codeEdited);
    connect(cmdOK_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void frmPasteASCIIValue::codeEdited(const QString &text) {
    const QString code = QpAscii::clampedCode(text);
    if (code != text) {
        const QSignalBlocker block(txtASCIIValue_);
        txtASCIIValue_->setText(code);
    }
    const QChar c = character();
    lblASCIICharacter_->setText(c.isNull() ? QString() : QString(c));
    cmdOK_->setEnabled(!c.isNull());
}

void frmPasteASCIIValue::setCode(const QString &text) {
    txtASCIIValue_->setText(text);
    // setText() does not emit textEdited, so this is called by hand. It gets the full text, not
    // the box's, which is already cut to three characters: "ab65" leaves "ab6" in the box, then
    // becomes "65".
    codeEdited(text);
    txtASCIIValue_->selectAll();
}

QString frmPasteASCIIValue::codeText() const { return txtASCIIValue_->text(); }

QChar frmPasteASCIIValue::character() const {
    const QString text = txtASCIIValue_->text();
    if (text.isEmpty())
        return {};
    // The code is taken as a Unicode value, which for 1 to 255 matches Latin-1: 233 gives é.
    return QChar(static_cast<char16_t>(text.toInt()));
}

QChar frmPasteASCIIValue::ask(const QFont &font, const QString &preset, QWidget *parent) {
    frmPasteASCIIValue dialog(font, parent);
    // Needed even for an empty preset: the constructor leaves OK enabled, and this call disables
    // it while the box is empty.
    dialog.setCode(preset);
    if (QpUi::hasResponder()) {
        QpUi::Shown shown;
        shown.kind = dialog.objectName();
        shown.title = dialog.windowTitle();
        shown.preset = dialog.codeText();
        const QpUi::Reply reply = QpUi::respond(shown);
        if (!reply.accepted || reply.answer == QpUi::Answer::Cancel)
            return {};
        // The reply is clamped like typed text: "300" returns character 255, and an empty reply a
        // null QChar.
        dialog.setCode(reply.text);
        return dialog.character();
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.character();
}
