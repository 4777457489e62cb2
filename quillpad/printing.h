// The printing layer: a small page-description library over QPrinter and
// QPainter with the operations the document printing routine calls, in the
// order of a job:
//
//   InitializePrinter  open the job on the printer (starts the painter)
//   PageLayoutSetup    margins in points (1/72 inch) from the paper's edges
//   PrinterName/Port   the printer in use and its device or output file
//   PrintHeadline      one bold line of text
//   StartParagraph     choose the font of the following paragraph text
//   ParagraphText      text that flows inside the margins: CR LF (or a lone
//                      CR or LF) ends a line, long lines wrap at blanks (a
//                      word wider than the line is broken), a line that does
//                      not fit on the page starts the next page
//   EjectPage          start a new page
//   FinishParagraph    end the paragraph (prints a line left without a line end)
//   DonePrinting       finish the job (ends the painter, closes the file)
//
// Every operation returns PRINT_OK (1) on success and one of the other
// PrintResult values on failure; lastError() then says why in words. A
// failed call leaves the job as it was, so the caller may go on with the
// next step.
//
// Coordinates: the layer prints in full-page mode, so margins are measured
// from the paper's edges, whatever the printer dialog set as page margins.
// Tabs advance to the next multiple of 8 characters; other control
// characters (a form feed, for instance) are not drawn.
#pragma once

#include <QFont>
#include <QString>
#include <memory>

class QPainter;
class QPrinter;
class QWidget;

enum PrintResult : int {
    PRINT_OK = 1,
    PRINT_NO_JOB = 0,        // no job is open (InitializePrinter missing or failed)
    PRINT_DEVICE_ERROR = -1, // the printer refused: no device, file not writable, page not started
    PRINT_BAD_LAYOUT = -2,   // negative margins, or margins that leave no room on the paper
    PRINT_BAD_FONT = -3,     // empty font name or a size that is not positive
};

// Style flags of PrintHeadline and StartParagraph; a style is their sum.
enum PrintStyle : int {
    PRINTSTYLE_NORMAL = 0,
    PRINTSTYLE_BOLD = 1,
    PRINTSTYLE_ITALIC = 2,
};

class PrintingLayer {
  public:
    // Default margins until PageLayoutSetup succeeds: one inch on every side.
    static constexpr int DefaultMarginPoints = 72;
    static constexpr int TabColumns = 8;

    // printer must outlive the layer; the layer never deletes it.
    explicit PrintingLayer(QPrinter *printer);
    ~PrintingLayer();
    PrintingLayer(const PrintingLayer &) = delete;
    PrintingLayer &operator=(const PrintingLayer &) = delete;

    // frame is the window the job belongs to (may be null). Fails with
    // PRINT_DEVICE_ERROR when the printer cannot start (for a PDF file: it
    // cannot be created). Calling it while a job is open changes nothing.
    int InitializePrinter(QWidget *frame);
    // Margins in points. PRINT_BAD_LAYOUT (layout unchanged) when one is
    // negative or they leave no printable area on the paper. Works with or
    // without an open job; takes effect from the next line printed.
    int PageLayoutSetup(int top, int right, int bottom, int left);
    QString PrinterName() const;
    QString PrinterPort() const;
    // Prints text as one line in bold (italic too when style asks for it),
    // wrapping like paragraph text when it is too wide.
    int PrintHeadline(const QString &text, const QString &fontName, double size, int style);
    int StartParagraph(const QString &fontName, double size, int style);
    int ParagraphText(const QString &text);
    int EjectPage();
    // Ends one copy of a document: the next line starts page 1 of the next
    // copy, on a new sheet.
    int StartCopy();
    int FinishParagraph();

    // Only pages first..last of each copy (1-based; 0 leaves that end open)
    // reach the printer; the others are laid out and dropped. Set before
    // InitializePrinter.
    void setPageRange(int first, int last);
    int DonePrinting();

    // Why the last failing call failed; empty after a success.
    QString lastError() const { return lastError_; }

    // Width of the area inside the margins, and the width of text in the
    // given font, both in points: what a caller needs to centre a line.
    double printableWidthPoints() const;
    double textWidthPoints(const QString &text, const QString &fontName, double size,
                           int style) const;

    // The font the layer prints with for name, size (points) and style.
    static QFont makeFont(const QString &fontName, double size, int style);
    // Expands tabs to blanks and drops the other control characters.
    static QString printableText(const QString &text);

  private:
    int fail(int result, const QString &why);
    int succeed();
    bool fontArgumentsValid(const QString &fontName, double size);
    double deviceUnitsPerPoint() const;
    // Prints one logical line (no line end) in font, wrapped and paged.
    bool printLine(const QString &line, const QFont &font);
    bool flushPending();
    bool nextPage();

    QPrinter *printer_;
    std::unique_ptr<QPainter> painter_;
    int margins_[4] = {DefaultMarginPoints, DefaultMarginPoints, DefaultMarginPoints,
                       DefaultMarginPoints}; // top, right, bottom, left in points
    QFont paragraphFont_;                    // set by StartParagraph
    bool inParagraph_ = false;
    QString pending_;                  // paragraph text since the last line end
    bool afterCarriageReturn_ = false; // a CR ended the last piece: skip an LF that follows
    double y_ = -1; // top of the next line in device units; -1 before the first line of a page
    bool pageHasText_ = false;
    int firstPage_ = 0, lastPage_ = 0; // page range of each copy; 0 = open
    int page_ = 1;                     // page of the current copy being laid out
    bool deviceHasPage_ = false;       // the printer's current sheet holds a page already
    bool pageWanted() const;
    QString lastError_;
};
