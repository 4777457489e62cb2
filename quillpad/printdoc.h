// Printing a document: the settings of a print job (printing font, style,
// margins, header options) read from QUILLPAD.INI, and the routine that
// sends a document's lines through the printing layer (printing.h) copy by
// copy. Kept apart from the frame so tests can print to a PDF file without
// a window.
#pragma once

#include "profile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

struct PrintJobSettings {
    QString fontName;     // printing font
    double fontSize = 10; // in points
    int style = 0;        // sum of PRINTSTYLE_BOLD and PRINTSTYLE_ITALIC
    int top = 72, right = 72, bottom = 72, left = 72; // margins in points
    bool printFileName = true;                        // header with the document's caption
    bool printCurrentDate = true;                     // the date and time after the caption
};

// The font families the printer can print with: the installed families
// plus the program's standard names, which the font system maps to the
// nearest installed face.
QStringList printerFontFamilies();
bool printerOffersFont(const QString &family); // without regard to case

// The printer's current font, used when the chosen one is not available.
QString printerDefaultFontName();
double printerDefaultFontSize();

// Reads section PrintingFont (inifonts.h) and PrintOptions (iniprint.h).
// A printing font the printer does not offer is replaced by the printer's
// current font and size, which are written back as Name and Size. Margins
// are converted from inches to whole points.
PrintJobSettings readPrintJobSettings(Profile &ini);

// The lines of a text with any of CR LF, LF or CR as line ends. A line end
// at the very end starts no extra empty line.
QStringList splitPrintLines(const QString &text);

// The header of one copy before centring: the caption, and a blank and the
// date and time when printCurrentDate is on; empty when printFileName is off.
QString printHeaderText(const QString &caption, const PrintJobSettings &settings,
                        const QDateTime &now);

// Prints lines on printer in copies copies, each led by the header, as
// one job: InitializePrinter, PageLayoutSetup, the notice "Printing to "
// name " on " port (a small window over frame while the job runs), per
// copy the headline, StartParagraph, ParagraphText per line with its
// CR LF and EjectPage after a line holding a form feed, FinishParagraph and
// StartCopy between copies, and DonePrinting. With firstPage or lastPage
// set (1-based, 0 for an open end) only those pages of each copy print. A call that fails is
// reported as its name, "% = " and its result in a box titled "Printing Error" and the job goes on;
// the same failure is reported once per job. Returns the notice text.
QString printDocument(QPrinter &printer, const QStringList &lines, const QString &caption,
                      const PrintJobSettings &settings, int copies, const QDateTime &now,
                      QWidget *frame, int firstPage = 0, int lastPage = 0);
