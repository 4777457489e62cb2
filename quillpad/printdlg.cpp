// The print dialog seam; see printdlg.h.
#include "printdlg.h"

#include "msgbox.h"

#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

namespace QpUi {

namespace {

// Applies the reply's lines in order, the destination straight to printer and the rest to setup.
// Unknown keys are ignored.
bool scriptedPrintSetup(QPrinter &printer, const QString &title, bool selectionOffered,
                        PrintSetup &setup) {
    Shown shown;
    shown.kind = QStringLiteral("print");
    shown.title = title;
    shown.text = selectionOffered ? QStringLiteral("selection") : QString();
    shown.buttons = Buttons::OkCancel;
    const Reply reply = respond(shown);
    if (!reply.accepted)
        return false;
    for (const QString &line : reply.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Without "=" eq is -1 and left(-1) returns the whole line, so a bare "selection" becomes
        // a key with an empty value, which still turns the selection on below if it was offered.
        const QString key = line.left(eq).trimmed();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        if (key == QLatin1String("file")) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(value);
        } else if (key == QLatin1String("printer")) {
            printer.setOutputFormat(QPrinter::NativeFormat);
            printer.setPrinterName(value);
        } else if (key == QLatin1String("copies")) {
            bool ok = false;
            const int copies = value.toInt(&ok);
            // "copies=0", "copies=-2" and "copies=x" all give 1.
            setup.copies = ok && copies > 0 ? copies : 1;
        } else if (key == QLatin1String("pages")) {
            const QStringList ends = value.split(QLatin1Char('-'));
            // value() yields an empty string for a missing part and toInt() turns that into 0:
            // "3-5" gives 3 and 5, "3" gives 3 and 0, "-5" gives 0 and 5.
            setup.fromPage = std::max(0, ends.value(0).trimmed().toInt());
            setup.toPage = std::max(0, ends.value(1).trimmed().toInt());
        } else if (key == QLatin1String("selection")) {
            setup.selectionOnly = selectionOffered && value.trimmed() != QLatin1String("0");
        }
    }
    return true;
}

} // namespace

bool getPrintSetup(QPrinter &printer, const QString &title, bool selectionOffered,
                   PrintSetup &setup, QWidget *parent) {
    setup = PrintSetup{};
    if (hasResponder())
        return scriptedPrintSetup(printer, title, selectionOffered, setup);

    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, selectionOffered);
    // The range is printed here, page by page of each copy: without this
    // option the dialog still offers From/To but leaves them to the print
    // server, which a PDF file never passes through.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    // Copies are printed one after another, always collated.
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
    // The page count is not known yet, as the text is laid out only after the dialog closes, so
    // these are just wide limits for From/To.
    dialog.setMinMax(1, 9999);
    printer.setPrintRange(QPrinter::AllPages);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    setup.copies = std::max(1, printer.copyCount());
    setup.selectionOnly = selectionOffered && printer.printRange() == QPrinter::Selection;
    // Unless a page range was chosen, both ends stay 0 from the reset above.
    if (printer.printRange() == QPrinter::PageRange) {
        setup.fromPage = printer.fromPage();
        setup.toPage = printer.toPage();
    }
    // The choices now live in setup and the printer must not apply them a second time: a count of
    // 3 left here would multiply the 3 copies that printDocument() prints itself.
    printer.setCopyCount(1);
    printer.setPrintRange(QPrinter::AllPages);
    printer.setFromTo(0, 0);
    return true;
}

} // namespace QpUi
