// frmPrintOptions: see printopt.h.
#include "printopt.h"

#include "settings.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <iterator>

namespace {

// The labels of txtMargin(0..3).
constexpr const char *kMarginLabels[] = {"&Left", "&Right", "&Top", "&Bottom"};
// The constructor indexes the labels by box number, so changing the number of boxes without the
// labels stops the build here.
static_assert(std::size(kMarginLabels) == frmPrintOptions::MarginBoxes, "one label per box");

// A plain cast, so box numbers, label order and the Margin values must stay in step; otherwise a
// box would read and write another margin's key.
QpIniPrint::Margin marginOf(int box) { return static_cast<QpIniPrint::Margin>(box); }

} // namespace

// Builds the form from the settings in ini and keeps the reference, because accept writes back
// through it; ini must therefore outlive the dialog. Widgets get this dialog as their parent,
// which deletes them.
frmPrintOptions::frmPrintOptions(Profile &ini, QWidget *parent) : QDialog(parent), ini_(ini) {
    setObjectName(QStringLiteral("frmPrintOptions"));
    setWindowTitle(QStringLiteral("Printing Margins"));

    auto *grid = new QGridLayout;
    // Only digits and "." can be typed (Backspace and the cursor keys still work).
    auto *validator =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), this);
    for (int i = 0; i < MarginBoxes; ++i) {
        auto *label = new QLabel(QString::fromLatin1(kMarginLabels[i]), this);
        auto *box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("txtMargin(%1)").arg(i));
        // Room for a value such as "1.25"; setText below also cuts longer text to four characters.
        box->setMaxLength(4);
        // The pattern limits which characters can be typed, not their arrangement, so "1.2." or
        // "." can be entered. Text set by code bypasses it.
        box->setValidator(validator);
        box->setText(QpIniPrint::readMarginText(ini_, marginOf(i)));
        // Sends the box's focus events through eventFilter, which does the selecting and limiting.
        box->installEventFilter(this);
        label->setBuddy(box);
        txtMargin_[static_cast<size_t>(i)] = box;
        grid->addWidget(label, i, 0);
        grid->addWidget(box, i, 1);
        grid->addWidget(new QLabel(QStringLiteral("In."), this), i, 2);
    }

    chkPrintFileName = new QCheckBox(QStringLiteral("Print &File Name in Header"), this);
    chkPrintFileName->setObjectName(QStringLiteral("chkPrintFileName"));
    chkPrintFileName->setChecked(QpIniPrint::read(ini_, QpIniPrint::Flag::PrintFileName));
    chkPrintCurrentDate = new QCheckBox(QStringLiteral("Print Current &Date"), this);
    chkPrintCurrentDate->setObjectName(QStringLiteral("chkPrintCurrentDate"));
    chkPrintCurrentDate->setChecked(QpIniPrint::read(ini_, QpIniPrint::Flag::PrintCurrentDate));

    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // accept is overridden here and stores the values; reject is the plain QDialog one, so Cancel
    // leaves ini alone.
    connect(cmdOK, &QPushButton::clicked, this, &frmPrintOptions::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &frmPrintOptions::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(chkPrintFileName);
    layout->addWidget(chkPrintCurrentDate);
    layout->addLayout(buttons);
}

QLineEdit *frmPrintOptions::txtMargin(int i) const {
    if (i < 0 || i >= MarginBoxes)
        return nullptr;
    return txtMargin_[static_cast<size_t>(i)];
}

QString frmPrintOptions::limitMargin(const QString &text) {
    // Judges the number at the start of the text but returns the text itself when it is in range:
    // "4.5" becomes "4", while "4" and "1.2." come back as they are.
    const double value = QpSettings::leadingNumber(text);
    if (value > MaxMarginInches)
        return QStringLiteral("4");
    if (value < 0)
        return QStringLiteral("0");
    return text;
}

// Serves all the margin boxes. It only adds to the focus handling: the base class result is
// returned, so the box still receives the event itself.
bool frmPrintOptions::eventFilter(QObject *watched, QEvent *event) {
    auto *box = qobject_cast<QLineEdit *>(watched);
    if (box && event->type() == QEvent::FocusIn) {
        // After the focus event, so the mouse press that gave the focus
        // does not undo the selection.
        QTimer::singleShot(0, box, &QLineEdit::selectAll);
    } else if (box && event->type() == QEvent::FocusOut) {
        const QString limited = limitMargin(box->text());
        // Sets the text only when it differs, since setText would also discard the box's undo
        // history.
        if (limited != box->text())
            box->setText(limited);
    }
    return QDialog::eventFilter(watched, event);
}

// Goes through the boxes and then the two flags, and closes the dialog last, so a caller that sees
// it accepted finds the new values already written to ini. A box holding "4.5" is first changed to
// "4", then stored as 4.
void frmPrintOptions::accept() {
    for (int i = 0; i < MarginBoxes; ++i) {
        // OK by Enter leaves the focus in a box: the limits hold all the same.
        QLineEdit *box = txtMargin_[static_cast<size_t>(i)];
        box->setText(limitMargin(box->text()));
        // The number the box is read as ("1.2." is 1.2, an empty box 0), not
        // the typing, so the file holds what printing will use.
        QpIniPrint::writeMargin(ini_, marginOf(i), QpSettings::leadingNumber(box->text()));
    }
    QpIniPrint::write(ini_, QpIniPrint::Flag::PrintFileName, chkPrintFileName->isChecked());
    QpIniPrint::write(ini_, QpIniPrint::Flag::PrintCurrentDate, chkPrintCurrentDate->isChecked());
    QDialog::accept();
}
