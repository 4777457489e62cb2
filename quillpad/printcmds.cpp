// frmEdit's printing and font commands: File Print, View Font, View
// Printing Font and Options Print Options. The work is done by the print
// job routine (printdoc.h) and the print options dialog (printopt.h); these
// members gather what the active document and the dialogs provide.
#include "edit.h"

#include "inifonts.h"
#include "inioptions.h"
#include "msgbox.h"
#include "printdlg.h"
#include "printdoc.h"
#include "printopt.h"
#include "qpedit.h"
#include "textchld.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

using QpIniFonts::Use;

// The font of the section of use as a Qt font.
QFont storedFont(Profile &ini, Use use) { return QpIniFonts::toQFont(QpIniFonts::read(ini, use)); }

// The font as it is drawn and printed: a stored family this machine lacks
// stands for the system's fixed-pitch font, and the font dialogs open on
// that, not on whatever family they would fall back to.
QFont inUse(QFont font) {
    if (!QFontDatabase::hasFamily(font.family())) {
        // The system's font may be an alias ("monospace"); name its face.
        font.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        font.setFamily(QFontInfo(font).family());
    }
    return font;
}

QString decoded(const QpEdit *edit, const QByteArray &bytes) {
    return edit->isUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

// The lines to print: the selection (a column selection row by row) or
// the whole document.
QStringList linesToPrint(QpEdit *edit, bool selectionOnly) {
    if (!selectionOnly)
        return splitPrintLines(decoded(edit, edit->rawText()));
    if (edit->SendScintilla(QsciScintillaBase::SCI_SELECTIONISRECTANGLE))
        return splitPrintLines(edit->selectedText());
    return splitPrintLines(
        decoded(edit, edit->rawRange(edit->selectionStartPos(), edit->selectionEndPos())));
}

} // namespace

void frmEdit::filePrint() {
    frmTextChild *child = activeChild();
    if (!child)
        return;
    QpEdit *edit = child->txtEdit();
    const PrintJobSettings settings = readPrintJobSettings(profiles_.ini);

    QPrinter printer(QPrinter::HighResolution);
    // Without an installed printer the dialog can only print to a file:
    // offer one named after the document in the home directory.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        const QString base = child->isUntitled() ? QStringLiteral("Untitled")
                                                 : QFileInfo(child->fileName()).completeBaseName();
        printer.setOutputFileName(QDir::home().filePath(base + QStringLiteral(".pdf")));
    }
    QpUi::PrintSetup setup;
    if (!QpUi::getPrintSetup(printer, QStringLiteral("Print ") + child->caption(),
                             edit->hasSelectedText(), setup, this))
        return;
    // The job's name in the print queue (and the title of a PDF file); set
    // after the dialog, as a change of output format starts afresh.
    printer.setDocName(child->caption());
    const QStringList lines = linesToPrint(edit, setup.selectionOnly);
    printDocument(printer, lines, child->caption(), settings, setup.copies,
                  QDateTime::currentDateTime(), this, setup.fromPage, setup.toPage);
}

void frmEdit::viewFont() {
    QFont font = inUse(storedFont(profiles_.ini, Use::Screen));
    font.setStyleHint(QFont::TypeWriter);
    if (!QpUi::getFont(font, QStringLiteral("Select Font"), this))
        return;
    QString error;
    if (!QpIniFonts::write(profiles_.ini, Use::Screen, font, &error)) {
        QpUi::msgBox(QStringLiteral("Error setting screen font.\n") + error, QpUi::Buttons::Ok, {},
                     QpUi::Icon::Warning, this);
        return;
    }
    // Tab stops and margins are measured in characters of the font.
    const int tabWidth = QpIniOptions::readWidth(profiles_.ini, QpIniOptions::Width::Tab);
    const int marginWidth = QpIniOptions::readWidth(profiles_.ini, QpIniOptions::Width::Margin);
    for (frmTextChild *child : documents()) {
        child->txtEdit()->setEditFont(font);
        child->txtEdit()->setTabWidthChars(tabWidth);
        child->txtEdit()->setMarginWidthChars(marginWidth);
    }
}

void frmEdit::viewPrintingFont() {
    const QPrinter printer;
    if (!printer.isValid()) {
        QpUi::msgBox(QStringLiteral("Error setting printing font.  Printer.hDC = 0"),
                     QpUi::Buttons::Ok, {}, QpUi::Icon::Warning, this);
        return;
    }
    QFont font = inUse(storedFont(profiles_.ini, Use::Printing));
    if (!QpUi::getFont(font, QStringLiteral("Select Printing Font"), this))
        return;
    if (!printerOffersFont(font.family())) {
        QpUi::msgBox(QStringLiteral("Can't set printer font to ") + font.family() +
                         QLatin1Char('.'),
                     QpUi::Buttons::Ok, {}, QpUi::Icon::Warning, this);
        return;
    }
    QString error;
    if (!QpIniFonts::write(profiles_.ini, Use::Printing, font, &error))
        QpUi::msgBox(QStringLiteral("Error setting printing font.\n") + error, QpUi::Buttons::Ok,
                     {}, QpUi::Icon::Warning, this);
}

void frmEdit::optionsPrintMargins() {
    frmPrintOptions dialog(profiles_.ini, this);
    dialog.exec();
}
