// The printing layer over QPrinter/QPainter: see printing.h for the
// operations and their results.
#include "printing.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <utility>

// Lays text out in pages on a QPrinter through a single QPainter that lives as long as the job.
// InitializePrinter creates painter_, the printing operations refuse to run while it is null, and
// DonePrinting ends and drops it. Headlines and paragraph text both pass through printLine, which
// wraps, moves y_ down and calls nextPage when the sheet is full. Paragraph characters collect in
// pending_ until a line end arrives, so a headline, page change or job end flushes them first.
// Pages outside the range are still laid out and counted; only their drawing and sheets are
// skipped.
PrintingLayer::PrintingLayer(QPrinter *printer) : printer_(printer) {}

PrintingLayer::~PrintingLayer() {
    // A job left open by a caller that stopped early still gets its file
    // closed properly.
    if (painter_ && painter_->isActive())
        painter_->end();
}

int PrintingLayer::fail(int result, const QString &why) {
    lastError_ = why;
    return result;
}

int PrintingLayer::succeed() {
    lastError_.clear();
    return PRINT_OK;
}

QFont PrintingLayer::makeFont(const QString &fontName, double size, int style) {
    QFont font(fontName);
    // Stored names such as "Courier New" may have no face here: print with
    // the system's fixed-pitch font then, the kind documents are laid out
    // for, rather than whatever the font system matches.
    if (!QFontDatabase::hasFamily(fontName))
        font.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(size);
    // Style is tested bit by bit, so 3 gives bold and italic together and 0 clears both.
    font.setBold((style & PRINTSTYLE_BOLD) != 0);
    font.setItalic((style & PRINTSTYLE_ITALIC) != 0);
    return font;
}

QString PrintingLayer::printableText(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\t')) {
            // Counts from the expanded output, not the input, so earlier tabs are included: after
            // "ab" a tab adds 8 - 2 = 6 blanks, and at column 8 it adds a full 8.
            const qsizetype blanks = TabColumns - out.size() % TabColumns;
            out.append(QString(blanks, QLatin1Char(' ')));
        } else if (c.unicode() >= 0x20 && c.unicode() != 0x7f) {
            out.append(c);
        }
    }
    return out;
}

bool PrintingLayer::fontArgumentsValid(const QString &fontName, double size) {
    if (fontName.trimmed().isEmpty()) {
        fail(PRINT_BAD_FONT, QStringLiteral("No font name was given."));
        return false;
    }
    // Written as a negated test so that a NaN size is rejected along with 0 and negative sizes.
    if (!(size > 0)) {
        fail(PRINT_BAD_FONT, QStringLiteral("The font size must be above 0."));
        return false;
    }
    return true;
}

// At 600 dpi this is about 8.33 units per point, so a 72 point margin becomes 600 units. It
// dereferences printer_ unchecked: callers test it first or run with a job open, which implies a
// printer.
double PrintingLayer::deviceUnitsPerPoint() const { return printer_->resolution() / 72.0; }

int PrintingLayer::InitializePrinter(QWidget * /*frame*/) {
    if (!printer_)
        return fail(PRINT_DEVICE_ERROR, QStringLiteral("No printer is available."));
    if (painter_ && painter_->isActive())
        return succeed();
    // Must come before the painter starts, so that its origin is the corner of the paper;
    // printLine adds the margins itself.
    printer_->setFullPage(true);
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(printer_)) {
        // The other operations take a non-null painter_ as an open job, so a painter that failed
        // to start must not stay behind.
        painter_.reset();
        if (!printer_->outputFileName().isEmpty())
            return fail(PRINT_DEVICE_ERROR, QStringLiteral("Cannot write the file ") +
                                                printer_->outputFileName() + QLatin1Char('.'));
        return fail(PRINT_DEVICE_ERROR, QStringLiteral("The printer could not be started."));
    }
    // Clears what an earlier job on this layer may have left. Margins and page range are kept,
    // since both may be set before the job opens.
    inParagraph_ = false;
    pending_.clear();
    afterCarriageReturn_ = false;
    y_ = -1;
    pageHasText_ = false;
    page_ = 1;
    // The painter starts with one sheet. If page 1 is wanted that sheet is taken; otherwise it
    // stays free for the first wanted page.
    deviceHasPage_ = pageWanted();
    return succeed();
}

void PrintingLayer::setPageRange(int first, int last) {
    firstPage_ = std::max(0, first);
    lastPage_ = std::max(0, last);
}

bool PrintingLayer::pageWanted() const {
    return (firstPage_ <= 0 || page_ >= firstPage_) && (lastPage_ <= 0 || page_ <= lastPage_);
}

int PrintingLayer::PageLayoutSetup(int top, int right, int bottom, int left) {
    if (!printer_)
        return fail(PRINT_DEVICE_ERROR, QStringLiteral("No printer is available."));
    if (top < 0 || right < 0 || bottom < 0 || left < 0)
        return fail(PRINT_BAD_LAYOUT, QStringLiteral("A margin is below 0."));
    const QRectF paper = printer_->paperRect(QPrinter::Point);
    // Equality is refused too: on paper 612 points wide, left and right margins adding up to 612
    // leave nothing, while 611 leaves one point. All checks run before the first margin is stored,
    // so a refused layout changes none of them.
    if (left + right >= paper.width() || top + bottom >= paper.height())
        return fail(PRINT_BAD_LAYOUT, QStringLiteral("The margins leave no room on the paper."));
    margins_[0] = top;
    margins_[1] = right;
    margins_[2] = bottom;
    margins_[3] = left;
    return succeed();
}

QString PrintingLayer::PrinterName() const {
    if (!printer_)
        return {};
    if (printer_->outputFormat() == QPrinter::PdfFormat || printer_->printerName().isEmpty())
        return QStringLiteral("PDF");
    return printer_->printerName();
}

QString PrintingLayer::PrinterPort() const {
    if (!printer_)
        return {};
    if (!printer_->outputFileName().isEmpty())
        return printer_->outputFileName();
    // A queue of the print system: its location when the administrator gave
    // one, else the queue itself.
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer_->printerName());
    if (!info.isNull() && !info.location().isEmpty())
        return info.location();
    return printer_->printerName();
}

double PrintingLayer::printableWidthPoints() const {
    if (!printer_)
        return 0;
    return printer_->paperRect(QPrinter::Point).width() - margins_[1] - margins_[3];
}

double PrintingLayer::textWidthPoints(const QString &text, const QString &fontName, double size,
                                      int style) const {
    if (!printer_ || fontName.trimmed().isEmpty() || !(size > 0))
        return 0;
    // Metrics are built for the printer rather than the screen, so the advance comes out in
    // printer units and the division turns it into points.
    const QFontMetricsF metrics(makeFont(fontName, size, style), printer_);
    return metrics.horizontalAdvance(text) / deviceUnitsPerPoint();
}

bool PrintingLayer::nextPage() {
    ++page_;
    // -1 makes printLine start at the top margin in force when the next line is printed, so
    // margins changed between pages take effect.
    y_ = -1;
    pageHasText_ = false;
    // A page outside the range gets no sheet; the first wanted page takes
    // the sheet the printer starts with.
    if (!pageWanted())
        return true;
    // With range 3 to 4, page 2 returns above, page 3 uses the free first sheet without newPage,
    // and page 4 asks for a second sheet.
    if (deviceHasPage_ && !printer_->newPage()) {
        fail(PRINT_DEVICE_ERROR, QStringLiteral("The printer could not start a new page."));
        return false;
    }
    deviceHasPage_ = true;
    return true;
}

namespace {

// The longest start of text (at least one character) no wider than width.
qsizetype fittingLength(const QFontMetricsF &metrics, const QString &text, double width) {
    // Binary search that relies on text not being empty. With characters 10 units wide, width 35
    // and 6 characters, it tries 4 (too wide), 2 and 3 (both fit) and returns 3. If not even one
    // character fits it still returns 1, so the wrapping loop in printLine keeps advancing.
    qsizetype low = 1;
    qsizetype high = text.size();
    while (low < high) {
        // Rounds up: with low 1 and high 2, rounding down would try 1 again and never end.
        const qsizetype mid = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(text.left(mid)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    // Never split a surrogate pair.
    if (low < text.size() && low > 1 && text.at(low - 1).isHighSurrogate())
        --low;
    return low;
}

} // namespace

bool PrintingLayer::printLine(const QString &line, const QFont &font) {
    painter_->setFont(font);
    const QFontMetricsF metrics = painter_->fontMetrics();
    const double k = deviceUnitsPerPoint();
    const QRectF paper = printer_->paperRect(QPrinter::DevicePixel);
    const double left = margins_[3] * k;
    const double top = margins_[0] * k;
    const double width = paper.width() - (margins_[1] + margins_[3]) * k;
    const double bottom = paper.height() - margins_[2] * k;
    const double lineHeight = metrics.lineSpacing();

    // Blanks at the end of a line show nothing; left in, they would only
    // wrap into empty lines.
    QString rest = printableText(line);
    while (!rest.isEmpty() && rest.back() == QLatin1Char(' '))
        rest.chop(1);
    // The body runs at least once, so an empty line still takes up its height on the page.
    do {
        QString piece = rest;
        rest.clear();
        if (metrics.horizontalAdvance(piece) > width) {
            const qsizetype fits = fittingLength(metrics, piece, width);
            // Break at the last blank that has text before it; a single
            // word wider than the line is broken where it stops fitting.
            const qsizetype blank = piece.lastIndexOf(QLatin1Char(' '), fits);
            // The search for the blank includes position fits itself: if "hello" just fits in
            // "hello world", the blank at 5 is found and "world" moves down whole. A blank inside
            // the indentation doesn't count, as breaking there would print an empty line before
            // the text.
            if (blank > 0 && !piece.left(blank).trimmed().isEmpty()) {
                rest = piece.mid(blank);
                piece.truncate(blank);
                while (!rest.isEmpty() && rest.front() == QLatin1Char(' '))
                    rest.remove(0, 1);
            } else {
                rest = piece.mid(fits);
                piece.truncate(fits);
            }
        }
        if (y_ < 0)
            y_ = top;
        // pageHasText_ lets a line taller than the printable area go onto an empty page; without
        // it such a line would cause a page change every time. The sum may equal bottom: 12 point
        // lines between 72 and 720 points give 54 to a page.
        if (pageHasText_ && y_ + lineHeight > bottom) {
            if (!nextPage())
                return false;
            y_ = top;
        }
        // y_ moves on below even when nothing is drawn, so page breaks fall in the same places
        // whatever range is chosen.
        if (!piece.isEmpty() && pageWanted())
            painter_->drawText(QPointF(left, y_ + metrics.ascent()), piece);
        y_ += lineHeight;
        pageHasText_ = true;
    } while (!rest.isEmpty());
    return true;
}

int PrintingLayer::PrintHeadline(const QString &text, const QString &fontName, double size,
                                 int style) {
    if (!painter_)
        return fail(PRINT_NO_JOB, QStringLiteral("No print job is open."));
    if (!fontArgumentsValid(fontName, size))
        return PRINT_BAD_FONT;
    // A paragraph line still waiting for its line end comes first.
    if (!flushPending())
        return PRINT_DEVICE_ERROR;
    // Bold is merged with OR, not added: a style that already holds bold stays 1, where 1 + 1
    // would turn into italic.
    if (!printLine(text, makeFont(fontName, size, style | PRINTSTYLE_BOLD)))
        return PRINT_DEVICE_ERROR;
    return succeed();
}

int PrintingLayer::StartParagraph(const QString &fontName, double size, int style) {
    if (!painter_)
        return fail(PRINT_NO_JOB, QStringLiteral("No print job is open."));
    if (!fontArgumentsValid(fontName, size))
        return PRINT_BAD_FONT;
    paragraphFont_ = makeFont(fontName, size, style);
    inParagraph_ = true;
    // Drops unfinished text from an earlier paragraph instead of printing it; FinishParagraph is
    // the call that prints it.
    pending_.clear();
    afterCarriageReturn_ = false;
    return succeed();
}

int PrintingLayer::ParagraphText(const QString &text) {
    if (!painter_)
        return fail(PRINT_NO_JOB, QStringLiteral("No print job is open."));
    if (!inParagraph_)
        return fail(PRINT_NO_JOB, QStringLiteral("No paragraph was started."));
    // Both pending_ and afterCarriageReturn_ last between calls, so a line may arrive in pieces
    // and a CR LF may be split: "a\r" prints the line, and "\n" in the next call is skipped. CR CR
    // LF ends two lines.
    for (const QChar c : text) {
        const bool lf = c == QLatin1Char('\n');
        if (lf && afterCarriageReturn_) {
            afterCarriageReturn_ = false; // the LF of a CR LF pair
            continue;
        }
        afterCarriageReturn_ = c == QLatin1Char('\r');
        if (lf || afterCarriageReturn_) {
            // Emptied before printing, so a line whose printing fails is not tried again by a
            // later flush. The rest of this text is then dropped.
            const QString line = pending_;
            pending_.clear();
            if (!printLine(line, paragraphFont_))
                return PRINT_DEVICE_ERROR;
        } else {
            pending_.append(c);
        }
    }
    return succeed();
}

// The paragraph line still waiting for its line end, if there is one.
bool PrintingLayer::flushPending() {
    if (pending_.isEmpty())
        return true;
    // Takes the text out first, so a failed print cannot leave it waiting. It prints in
    // paragraphFont_, even when a headline in another font caused the flush.
    const QString line = std::exchange(pending_, QString());
    return printLine(line, paragraphFont_);
}

int PrintingLayer::EjectPage() {
    if (!painter_)
        return fail(PRINT_NO_JOB, QStringLiteral("No print job is open."));
    if (!flushPending())
        return PRINT_DEVICE_ERROR;
    // Unconditional, so ejecting an empty page leaves a blank one. afterCarriageReturn_ is
    // untouched, so an LF completing a CR LF after the eject still adds no line.
    if (!nextPage())
        return PRINT_DEVICE_ERROR;
    return succeed();
}

int PrintingLayer::StartCopy() {
    if (!painter_)
        return fail(PRINT_NO_JOB, QStringLiteral("No print job is open."));
    if (!flushPending())
        return PRINT_DEVICE_ERROR;
    // The flush above must come first, as it may itself run onto another page of the old copy.
    page_ = 0; // the page change below makes it page 1
    if (!nextPage())
        return PRINT_DEVICE_ERROR;
    return succeed();
}

int PrintingLayer::FinishParagraph() {
    if (!painter_)
        return fail(PRINT_NO_JOB, QStringLiteral("No print job is open."));
    if (!inParagraph_)
        return fail(PRINT_NO_JOB, QStringLiteral("No paragraph was started."));
    // Cleared before the flush, so the paragraph is over even if its last line fails to print.
    inParagraph_ = false;
    afterCarriageReturn_ = false;
    if (!flushPending())
        return PRINT_DEVICE_ERROR;
    return succeed();
}

int PrintingLayer::DonePrinting() {
    if (!painter_)
        return fail(PRINT_NO_JOB, QStringLiteral("No print job is open."));
    const bool printed = flushPending();
    // Runs even when the flush failed, so the job is closed and painter_ released either way. The
    // flush's reason stays in lastError_, because nothing in between overwrites it.
    const bool ended = painter_->end();
    painter_.reset();
    inParagraph_ = false;
    if (!printed)
        return PRINT_DEVICE_ERROR;
    if (!ended)
        return fail(PRINT_DEVICE_ERROR, QStringLiteral("The printer could not finish the job."));
    return succeed();
}
