// The print dialog, through the same seam as the other common dialogs
// (msgbox.h): a real QPrintDialog, or the test responder when one is set.
// The responder sees kind "print", the title, and text "selection" when
// printing the selection is offered (else empty). It answers in reply.text
// with lines of "key=value": "file=<path>" prints to that PDF file,
// "printer=<name>" to that printer, "copies=<n>" (default 1), and
// "selection=1" prints the selection (only when it was offered), and
// "pages=<from>-<to>" prints only those pages of each copy.
#pragma once

#include <QString>

class QPrinter;
class QWidget;

namespace QpUi {

struct PrintSetup {
    int copies = 1;             // copies the program prints itself, one after another
    bool selectionOnly = false; // print the selection instead of the whole document
    int fromPage = 0;           // first and last page of each copy to print; 0 = all
    int toPage = 0;
};

// Shows the print dialog titled title for printer; false on Cancel. The
// printer keeps the choices of the dialog, with its own copy count set to 1
// (the copies are in setup, each printed with its header).
bool getPrintSetup(QPrinter &printer, const QString &title, bool selectionOffered,
                   PrintSetup &setup, QWidget *parent = nullptr);

} // namespace QpUi
