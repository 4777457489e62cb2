// Printing a document through the printing layer; see printdoc.h.
#include "printdoc.h"

#include "inifonts.h"
#include "iniprint.h"
#include "msgbox.h"
#include "printing.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLocale>
#include <QPrinter>
#include <QSet>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <exception>
#include <memory>

namespace {

// Names the program stores and offers although no face of that name is
// installed: the font system stands in for them.
const QStringList kStandardFamilies = {QStringLiteral("Courier New"), QStringLiteral("Fixedsys"),
                                       QStringLiteral("MS Sans Serif")};

int marginPoints(Profile &ini, QpIniPrint::Margin margin) {
    return static_cast<int>(std::lround(QpIniPrint::readMarginInches(ini, margin) * 72.0));
}

// Reports failing layer calls. The same failure (name and result) is shown
// once per job: when the printer is gone, every line of the document would
// otherwise bring up its own box.
class FailureReporter {
  public:
    // The result is part of the remembered text, so the same operation failing with another code
    // is shown again. Reporting does not stop the job; the caller simply goes on with its next
    // call.
    void check(const char *operation, int result) {
        if (result == PRINT_OK)
            return;
        const QString text =
            QLatin1String(operation) + QStringLiteral("% = ") + QString::number(result);
        if (shown_.contains(text))
            return;
        shown_.insert(text);
        QpUi::msgBox(text, QpUi::Buttons::Ok, QStringLiteral("Printing Error"),
                     QpUi::Icon::Warning);
    }

  private:
    QSet<QString> shown_;
};

// The modeless window that says where the job goes while it runs.
std::unique_ptr<QWidget> showNotice(const QString &text, QWidget *frame) {
    // The caller owns the window and ends the notice by letting the pointer go. The layout and
    // label are children of the window and go with it.
    auto notice = std::make_unique<QWidget>(frame, Qt::Tool | Qt::WindowTitleHint);
    notice->setObjectName(QStringLiteral("frmPrintNotice"));
    notice->setWindowTitle(QStringLiteral("Quill Pad"));
    notice->setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QVBoxLayout(notice.get());
    auto *label = new QLabel(text, notice.get());
    label->setObjectName(QStringLiteral("lblPrintNotice"));
    layout->addWidget(label);
    notice->show();
    // The job runs without returning to the event loop, so the notice gets its chance to be
    // painted here. User input is held back so that no click or key starts another command in the
    // middle of the job.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return notice;
}

// Centres by putting blanks in front. With 468 points of width, a header 168 wide and blanks of 6,
// room is 150 and 25 blanks are added; a partial blank is dropped. The widths are measured in bold
// because printDocument() prints the headline in bold with the same font.
QString centredHeader(const PrintingLayer &layer, const QString &header,
                      const PrintJobSettings &settings) {
    const double blank = layer.textWidthPoints(QStringLiteral(" "), settings.fontName,
                                               settings.fontSize, PRINTSTYLE_BOLD);
    const double text =
        layer.textWidthPoints(header, settings.fontName, settings.fontSize, PRINTSTYLE_BOLD);
    const double room = (layer.printableWidthPoints() - text) / 2;
    // Written as a negation so that a NaN width is caught along with zero, before the division. A
    // header as wide as the page or wider stays unpadded.
    if (!(blank > 0) || room <= 0)
        return header;
    return QString(static_cast<qsizetype>(room / blank), QLatin1Char(' ')) + header;
}

} // namespace

QStringList printerFontFamilies() {
    QStringList families = QFontDatabase::families();
    for (const QString &name : kStandardFamilies)
        if (!families.contains(name, Qt::CaseInsensitive))
            families << name;
    return families;
}

// Both the font command and readPrintJobSettings() ask here, so a name accepted when it is chosen
// is judged by the same rule when a job starts.
bool printerOffersFont(const QString &family) {
    return !family.trimmed().isEmpty() &&
           printerFontFamilies().contains(family, Qt::CaseInsensitive);
}

// The system font's name may be an alias; QFontInfo gives the family that is really used.
QString printerDefaultFontName() {
    return QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
}

double printerDefaultFontSize() {
    // pointSizeF() is -1 for a font whose size is set in pixels, hence the fallback.
    const double size = QFontDatabase::systemFont(QFontDatabase::FixedFont).pointSizeF();
    return size > 0 ? size : 10;
}

// Reading can also write: a stored family that is not offered is replaced in the profile by the
// default name and size. Bold and italic still come from the stored font.
PrintJobSettings readPrintJobSettings(Profile &ini) {
    using QpIniFonts::Use;
    const QpIniFonts::Font font = QpIniFonts::read(ini, Use::Printing);
    PrintJobSettings s;
    s.fontName = font.name;
    s.fontSize = font.size;
    if (!printerOffersFont(s.fontName)) {
        s.fontName = printerDefaultFontName();
        s.fontSize = printerDefaultFontSize();
        QpIniFonts::writeNameAndSize(ini, Use::Printing, s.fontName, s.fontSize);
    }
    s.style = PRINTSTYLE_NORMAL;
    if (font.bold)
        s.style += PRINTSTYLE_BOLD;
    if (font.italic)
        s.style += PRINTSTYLE_ITALIC;

    using QpIniPrint::Margin;
    s.left = marginPoints(ini, Margin::Left);
    s.right = marginPoints(ini, Margin::Right);
    s.top = marginPoints(ini, Margin::Top);
    s.bottom = marginPoints(ini, Margin::Bottom);
    s.printFileName = QpIniPrint::read(ini, QpIniPrint::Flag::PrintFileName);
    s.printCurrentDate = QpIniPrint::read(ini, QpIniPrint::Flag::PrintCurrentDate);
    return s;
}

// Ends a line at CR, LF or CR LF, so "a\r\nb\rc" gives a, b and c. Blank lines are kept, but a
// final line end adds no empty line after it, and empty text gives an empty list.
QStringList splitPrintLines(const QString &text) {
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << line;
            line.clear();
            // Skips the LF of a CR LF pair, which would otherwise count as a second, blank line.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            line.append(c);
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// An empty result means no headline. The date is only ever an addition to the file name, so it is
// not printed when the name is switched off.
QString printHeaderText(const QString &caption, const PrintJobSettings &settings,
                        const QDateTime &now) {
    if (!settings.printFileName)
        return {};
    if (!settings.printCurrentDate)
        return caption;
    return caption + QLatin1Char(' ') + QLocale::system().toString(now, QLocale::ShortFormat);
}

// Runs the whole job before returning. Failing result codes are reported and the job continues,
// while an exception ends the copies. Returns the notice's text, which is empty if an exception
// came before it was built.
QString printDocument(QPrinter &printer, const QStringList &lines, const QString &caption,
                      const PrintJobSettings &settings, int copies, const QDateTime &now,
                      QWidget *frame, int firstPage, int lastPage) {
    PrintingLayer layer(&printer);
    layer.setPageRange(firstPage, lastPage);
    FailureReporter report;
    QString noticeText;
    std::unique_ptr<QWidget> notice;
    try {
        report.check("InitializePrinter", layer.InitializePrinter(frame));
        // The layer takes the margins in the order top, right, bottom, left.
        report.check("PageLayoutSetup", layer.PageLayoutSetup(settings.top, settings.right,
                                                              settings.bottom, settings.left));
        noticeText = QStringLiteral("Printing to ") + layer.PrinterName() + QStringLiteral(" on ") +
                     layer.PrinterPort();
        notice = showNotice(noticeText, frame);

        const QString crlf = QStringLiteral("\r\n");
        for (int copy = 0; copy < copies; ++copy) {
            // now is fixed by the caller, so the copies carry the same time however long the job
            // takes.
            const QString header = printHeaderText(caption, settings, now);
            if (!header.isEmpty())
                report.check("PrintHeadline",
                             layer.PrintHeadline(centredHeader(layer, header, settings),
                                                 settings.fontName, settings.fontSize,
                                                 PRINTSTYLE_BOLD));
            report.check("StartParagraph", layer.StartParagraph(settings.fontName,
                                                                settings.fontSize, settings.style));
            for (const QString &line : lines) {
                report.check("ParagraphText", layer.ParagraphText(line + crlf));
                // Character 12 is the form feed. The line's text is handed over first and the page
                // break follows it; several form feeds in one line still make one EjectPage() call
                // here.
                if (line.contains(QChar(12)))
                    report.check("EjectPage", layer.EjectPage());
            }
            report.check("FinishParagraph", layer.FinishParagraph());
            // Only between copies: 3 copies make 2 calls, and nothing is started after the last
            // one.
            if (copy + 1 < copies)
                // Reported under the name of the page break it is.
                report.check("EjectPage", layer.StartCopy());
        }
    } catch (const std::exception &e) {
        QpUi::msgBox(QStringLiteral("Error printing file.  Check your font settings.\n") +
                         QString::fromLocal8Bit(e.what()),
                     QpUi::Buttons::Ok, {}, QpUi::Icon::Critical);
    }
    // Placed after the catch so that the job is also closed when an exception cut it short.
    report.check("DonePrinting", layer.DonePrinting());
    return noticeText;
}
