// The printing layer and the document printing routine, printing real PDF
// files and reading them back as a reader sees them: pages, headers, copies,
// wrapping inside the margins, and how failures are reported.
#include "msgbox.h"
#include "pdftext.h"
#include "printdoc.h"
#include "printing.h"
#include "qptest.h"
#include "settings.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A printed PDF as its reader sees it: each page's text and words, and
// every word of every page with its position.
struct PdfText {
    // In page order; empty when the file could not be read, which the tests notice by comparing
    // the number of pages.
    QList<QpPdf::Page> pages;
    QList<QpPdf::Word> words; // of all pages, in reading order
    // In points, as are the word positions; 0 when there is no page.
    double pageWidth = 0;
};

PdfText readPdf(const QString &path) {
    PdfText out;
    out.pages = QpPdf::read(path);
    for (const QpPdf::Page &page : out.pages) {
        out.words << page.words();
        // The last page's width is the one that stays. That is enough here, since the pages of one
        // job share a single paper size.
        out.pageWidth = page.width;
    }
    return out;
}

// The common starting point, which a test changes only where it needs to. Margins are in points,
// so 72 is one inch. The date is off so that the words of a page can be compared exactly.
PrintJobSettings testSettings() {
    PrintJobSettings s;
    s.fontName = QStringLiteral("DejaVu Sans Mono");
    s.fontSize = 10;
    s.style = PRINTSTYLE_NORMAL;
    s.top = s.right = s.bottom = s.left = 72;
    s.printFileName = true;
    s.printCurrentDate = false;
    return s;
}

// Sends the output to a PDF file, so that the tests need no real printer.
void usePdf(QPrinter &printer, const QString &path) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
}

// Collects the boxes shown while it lives, answering each with OK.
struct Boxes : QpTest::Boxes {
    // Tying start and stop to the object's lifetime puts the seam back on each way out of a test,
    // including the early return of a failed check.
    Boxes() { start(); }
    ~Boxes() { stop(); }
    // Title and text together, so one comparison covers both and the order in which the boxes
    // came.
    QStringList texts() const {
        QStringList t;
        for (const auto &s : shown)
            t << s.title + QStringLiteral(": ") + s.text;
        return t;
    }
};

// A fixed time passed in as the present, so a printed date has known minutes to look for.
const QDateTime kNow(QDate(2026, 3, 14), QTime(15, 9, 26));

} // namespace

// Most checks go through print(), which runs printDocument into a new PDF file and reads it back
// as words with positions. Others call PrintingLayer, the settings reader or the line splitter
// directly, where return values or plain data are what counts.
class PrintingTest : public QObject {
    Q_OBJECT
  private:
    QpTest::ConfigHome config_;
    QTemporaryDir out_;
    int fileNo_ = 0;

    // A new name for each job, so a job that wrote nothing cannot be mistaken for an earlier one
    // that did. The counter is raised first, which makes the first file out1.pdf.
    QString nextPdf() { return out_.filePath(QStringLiteral("out%1.pdf").arg(++fileNo_)); }

    // Prints one job and returns what a reader finds in it. The file is read as soon as
    // printDocument returns, so that call must have finished the job by then.
    PdfText print(const QStringList &lines, const PrintJobSettings &s, int copies,
                  const QString &caption = QStringLiteral("/home/me/notes.txt")) {
        const QString path = nextPdf();
        QPrinter printer(QPrinter::HighResolution);
        usePdf(printer, path);
        // Has to exist before the job starts, so that an error box is collected and answered
        // instead of waiting for a user.
        Boxes boxes;
        printDocument(printer, lines, caption, s, copies, kNow, nullptr);
        // Boxes are only logged here, not counted as a failure. The caller's comparison of the
        // pages decides, and the log tells why it failed.
        if (!boxes.shown.isEmpty())
            qWarning() << "boxes shown:" << boxes.texts();
        return readPdf(path);
    }

  private Q_SLOTS:
    void initTestCase() {
        config_.use();
        // Without the tool each file would read back as empty and the tests would fail with
        // misleading page counts. A failure in initTestCase makes Qt Test skip the test functions.
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty());
    }

    void formFeedStartsNewPageAfterItsLine() {
        PrintJobSettings s = testSettings();
        s.printFileName = false;
        // The break comes after the whole line, wherever in it the form feed stands: "bravo" and
        // "charlie" are printed joined, and only then does the page end. The line with nothing but
        // a form feed ends the page that holds "delta". Two form feeds thus make three pages.
        const PdfText pdf =
            print({QStringLiteral("alpha"), QStringLiteral("bravo\fcharlie"),
                   QStringLiteral("delta"), QStringLiteral("\f"), QStringLiteral("echo")},
                  s, 1);
        QCOMPARE(pdf.pages.size(), 3);
        QCOMPARE(pdf.pages[0].texts(), QStringList({"alpha", "bravocharlie"}));
        QCOMPARE(pdf.pages[1].texts(), QStringList({"delta"}));
        QCOMPARE(pdf.pages[2].texts(), QStringList({"echo"}));
    }

    void copiesAreSeparatedByPageBreakEachWithHeader() {
        const PdfText pdf =
            print({QStringLiteral("first line"), QStringLiteral("second line")}, testSettings(), 2);
        // Two pages and not three: the break stands between the copies, with none after the last.
        QCOMPARE(pdf.pages.size(), 2);
        for (const QpPdf::Page &page : pdf.pages)
            QCOMPARE(page.texts(),
                     QStringList({"/home/me/notes.txt", "first", "line", "second", "line"}));
    }

    // The first two columns are the settings and the last two what must be seen. The date belongs
    // to the header line, so with the file name off it does not appear even when switched on.
    void headerOptions_data() {
        QTest::addColumn<bool>("fileName");
        QTest::addColumn<bool>("date");
        QTest::addColumn<bool>("captionShown");
        QTest::addColumn<bool>("dateShown");
        // clang-format off
        QTest::newRow("caption and date") << true << true << true << true;
        QTest::newRow("caption only") << true << false << true << false;
        QTest::newRow("no header, date on") << false << true << false << false;
        QTest::newRow("no header, date off") << false << false << false << false;
        // clang-format on
    }

    void headerOptions() {
        QFETCH(bool, fileName);
        QFETCH(bool, date);
        QFETCH(bool, captionShown);
        QFETCH(bool, dateShown);
        PrintJobSettings s = testSettings();
        s.printFileName = fileName;
        s.printCurrentDate = date;
        const PdfText pdf = print({QStringLiteral("body")}, s, 1);
        QCOMPARE(pdf.pages.size(), 1);
        const QStringList w = pdf.pages[0].texts();
        QCOMPARE(w.contains(QStringLiteral("/home/me/notes.txt")), captionShown);
        // The minutes of the fixed clock appear only with the date.
        QCOMPARE(pdf.pages[0].text().contains(QStringLiteral("15:09")) ||
                     pdf.pages[0].text().contains(QStringLiteral("3:09")),
                 dateShown);
        // The body comes last whatever the header holds, so this check fits each row.
        QCOMPARE(w.last(), QStringLiteral("body"));
        if (!captionShown)
            QCOMPARE(w, QStringList({"body"}));
    }

    void headerIsCentredBetweenMargins() {
        PrintJobSettings s = testSettings();
        // The margins differ on purpose. Centring on the whole page would put the caption 72
        // points too far right, half of 180 minus 36, which is far outside the tolerance below.
        s.left = 36;
        s.right = 180;
        const PdfText pdf = print({QStringLiteral("x")}, s, 1, QStringLiteral("CAPTION"));
        const auto it = std::find_if(pdf.words.begin(), pdf.words.end(), [](const QpPdf::Word &w) {
            return w.text == QLatin1String("CAPTION");
        });
        // The iterator is used right after this, so a missing caption has to end the test here.
        QVERIFY(it != pdf.words.end());
        const double centre = (it->xMin + it->xMax) / 2;
        const double expected = (36 + (pdf.pageWidth - 180)) / 2;
        // Blanks centre it to within one blank (6 points at 10 points).
        QVERIFY2(std::abs(centre - expected) <= 7,
                 qPrintable(QStringLiteral("centre %1, expected %2").arg(centre).arg(expected)));
    }

    void longLinesWrapWithinMargins() {
        PrintJobSettings s = testSettings();
        s.printFileName = false;
        s.left = 90;
        s.right = 150;
        QStringList sentence;
        for (int i = 0; i < 60; ++i)
            sentence << QStringLiteral("word%1").arg(i);
        // At about 6 points a character this word is some 1800 points wide, more than the space
        // between the margins, and with no blank in it there is no natural place to break.
        const QString unbroken(300, QLatin1Char('Z'));
        const PdfText pdf = print({sentence.join(QLatin1Char(' ')), unbroken}, s, 1);
        // Without this check an unreadable file would give no words, and the loop below would test
        // nothing.
        QVERIFY(pdf.pageWidth > 0);
        QStringList seen;
        double lastY = -1;
        int lines = 0;
        QString zs;
        for (const QpPdf::Word &w : pdf.words) {
            // Half a point of play on each side allows for rounding in the positions read back.
            QVERIFY2(w.xMin >= 90 - 0.5 && w.xMax <= pdf.pageWidth - 150 + 0.5,
                     qPrintable(w.text + QStringLiteral(" at %1..%2").arg(w.xMin).arg(w.xMax)));
            // Words arrive line by line and all in one font, so a new top edge means a new line.
            if (w.yMin != lastY)
                ++lines;
            lastY = w.yMin;
            // The pieces of the long word are joined again in reading order; the sentence has no
            // word beginning with Z, so the two cannot mix.
            if (w.text.startsWith(QLatin1Char('Z')))
                zs += w.text;
            else
                seen << w.text;
        }
        QCOMPARE(seen, sentence); // every word, in order, none split
        QCOMPARE(zs, unbroken);   // a word wider than the line is broken, not lost
        // A low bound that holds without knowing the exact paper size or font metrics; its purpose
        // is to show that the text did wrap.
        QVERIFY(lines > 6);
    }

    void textFlowsOntoNewPages() {
        PrintJobSettings s = testSettings();
        s.printFileName = false;
        QStringList lines;
        // At 10 points, 150 lines need about 1500 points or more, well beyond the height of an A4
        // or Letter page.
        for (int i = 1; i <= 150; ++i)
            lines << QStringLiteral("line%1").arg(i);
        const PdfText pdf = print(lines, s, 1);
        QVERIFY(pdf.pages.size() >= 2);
        QStringList all;
        for (const QpPdf::Page &page : pdf.pages)
            all << page.texts();
        // Joining the pages must give back the numbered lines exactly, so a line lost, repeated or
        // moved at a page break is noticed.
        QCOMPARE(all, lines);
        for (const QpPdf::Word &w : pdf.words)
            QVERIFY(w.yMin >= 72 - 1); // nothing above the top margin
    }

    // Calls the layer by hand in the order a job needs: InitializePrinter, the page layout, a
    // headline or paragraph, the text, FinishParagraph, DonePrinting. Calls made too early or with
    // bad values are mixed in, and the job must still come out whole after them.
    void layerResults() {
        QPrinter printer(QPrinter::HighResolution);
        usePdf(printer, nextPdf());
        PrintingLayer layer(&printer);
        QCOMPARE(layer.ParagraphText(QStringLiteral("x\r\n")), int(PRINT_NO_JOB));
        QCOMPARE(layer.EjectPage(), int(PRINT_NO_JOB));
        QCOMPARE(layer.DonePrinting(), int(PRINT_NO_JOB));
        // Margins are checked even before a job exists. One is negative, the other far wider than
        // the page, and both are refused with the same code.
        QCOMPARE(layer.PageLayoutSetup(72, -1, 72, 72), int(PRINT_BAD_LAYOUT));
        QCOMPARE(layer.PageLayoutSetup(72, 5000, 72, 72), int(PRINT_BAD_LAYOUT));
        QVERIFY(!layer.lastError().isEmpty());
        QCOMPARE(layer.InitializePrinter(nullptr), int(PRINT_OK));
        QCOMPARE(layer.PageLayoutSetup(36, 36, 36, 36), int(PRINT_OK));
        QCOMPARE(layer.PrinterName(), QStringLiteral("PDF"));
        QCOMPARE(layer.PrinterPort(), printer.outputFileName());
        // An empty family name and a size of 0 are both refused. Neither opens a paragraph, as the
        // next ParagraphText shows by reporting PRINT_NO_JOB although the job itself has begun.
        QCOMPARE(layer.StartParagraph(QString(), 10, 0), int(PRINT_BAD_FONT));
        QCOMPARE(layer.StartParagraph(QStringLiteral("DejaVu Sans"), 0, 0), int(PRINT_BAD_FONT));
        QCOMPARE(layer.ParagraphText(QStringLiteral("x")), int(PRINT_NO_JOB)); // no paragraph yet
        QCOMPARE(layer.PrintHeadline(QStringLiteral("Head"), QStringLiteral("DejaVu Sans"), 12, 0),
                 int(PRINT_OK));
        QCOMPARE(layer.StartParagraph(QStringLiteral("DejaVu Sans"), 10, PRINTSTYLE_ITALIC),
                 int(PRINT_OK));
        // Pieces without a line end join one line; CR LF split across calls
        // ends the line once.
        QCOMPARE(layer.ParagraphText(QStringLiteral("one ")), int(PRINT_OK));
        // The CR already ends the line "one two". The LF that opens the next piece belongs to it
        // and must not add a blank line.
        QCOMPARE(layer.ParagraphText(QStringLiteral("two\r")), int(PRINT_OK));
        QCOMPARE(layer.ParagraphText(QStringLiteral("\nthree\tfour")), int(PRINT_OK));
        // The last piece had no line end, so "three" and "four" are still an open line that has to
        // reach the page from here.
        QCOMPARE(layer.FinishParagraph(), int(PRINT_OK));
        QCOMPARE(layer.DonePrinting(), int(PRINT_OK));
        // Read only after DonePrinting has completed the file.
        const PdfText pdf = readPdf(printer.outputFileName());
        QCOMPARE(pdf.pages.size(), 1);
        // The headline, "one two" and "three four". The tab leaves a gap, so pdftotext sees two
        // words on the last line.
        QCOMPARE(pdf.pages[0].lines.size(), 3);
        QCOMPARE(pdf.pages[0].texts(), QStringList({"Head", "one", "two", "three", "four"}));
    }

    void failuresAreReportedAndTheJobGoesOn() {
        QPrinter printer(QPrinter::HighResolution);
        // The folder does not exist, so the very first call of the job fails and those after it
        // have no job to work in.
        usePdf(printer, out_.filePath(QStringLiteral("no/such/dir/out.pdf")));
        Boxes boxes;
        QStringList lines;
        // Twenty lines in two copies would repeat the ParagraphText failure many times over if it
        // were not reported just once. The second copy also takes the job through the page break
        // between copies, which gives the EjectPage box.
        for (int i = 0; i < 20; ++i)
            lines << QStringLiteral("line");
        const QString notice =
            printDocument(printer, lines, QStringLiteral("doc"), testSettings(), 2, kNow, nullptr);
        // The notice is returned even when the whole job fails; it names the printer and, for a
        // PDF, the output file.
        QCOMPARE(notice, QStringLiteral("Printing to PDF on ") + printer.outputFileName());
        // Each failing call once, in the order of the job, the last one too.
        QCOMPARE(boxes.texts(), QStringList({
                                    "Printing Error: InitializePrinter% = -1",
                                    "Printing Error: PrintHeadline% = 0",
                                    "Printing Error: StartParagraph% = 0",
                                    "Printing Error: ParagraphText% = 0",
                                    "Printing Error: FinishParagraph% = 0",
                                    "Printing Error: EjectPage% = 0",
                                    "Printing Error: DonePrinting% = 0",
                                }));
    }

    void jobSettingsFromIni() {
        config_.ini().write(QStringLiteral("PrintingFont"), QStringLiteral("Name"),
                            QStringLiteral("DejaVu Sans"));
        config_.ini().write(QStringLiteral("PrintingFont"), QStringLiteral("Size"),
                            QStringLiteral("12"));
        config_.ini().write(QStringLiteral("PrintingFont"), QStringLiteral("Bold"),
                            QStringLiteral("-1"));
        config_.ini().write(QStringLiteral("PrintingFont"), QStringLiteral("Italic"),
                            QStringLiteral("-1"));
        config_.ini().write(QStringLiteral("PrintOptions"), QStringLiteral("LeftMargin"),
                            QStringLiteral("0.5"));
        config_.ini().write(QStringLiteral("PrintOptions"), QStringLiteral("RightMargin"),
                            QStringLiteral("1.25"));
        config_.ini().write(QStringLiteral("PrintOptions"), QStringLiteral("TopMargin"),
                            QStringLiteral("2.0.1"));
        config_.ini().write(QStringLiteral("PrintOptions"), QStringLiteral("PrintCurrentDate"),
                            QStringLiteral("0"));
        PrintJobSettings s = readPrintJobSettings(config_.ini());
        QCOMPARE(s.fontName, QStringLiteral("DejaVu Sans"));
        QCOMPARE(s.fontSize, 12.0);
        // Bold and italic are both stored as "-1" and add up to one style value.
        QCOMPARE(s.style, PRINTSTYLE_BOLD + PRINTSTYLE_ITALIC);
        // Inches in the file become points at 72 to the inch: 0.5 gives 36 and 1.25 gives 90.
        // "2.0.1" is read up to its second dot, so it counts as 2 and gives 144.
        QCOMPARE(s.left, 36);
        QCOMPARE(s.right, 90);
        QCOMPARE(s.top, 144);
        QCOMPARE(s.bottom, 72); // missing: the default inch, written back
        QCOMPARE(config_.ini().read(QStringLiteral("PrintOptions"), QStringLiteral("BottomMargin")),
                 std::optional<QString>(QStringLiteral("1")));
        QVERIFY(s.printFileName);
        QVERIFY(!s.printCurrentDate);

        // A font the printer lacks gives way to the printer's font, stored.
        config_.ini().write(QStringLiteral("PrintingFont"), QStringLiteral("Name"),
                            QStringLiteral("No Such Face 42"));
        s = readPrintJobSettings(config_.ini());
        QCOMPARE(s.fontName, printerDefaultFontName());
        QVERIFY(printerOffersFont(s.fontName));
        QCOMPARE(config_.ini().read(QStringLiteral("PrintingFont"), QStringLiteral("Name")),
                 std::optional<QString>(s.fontName));
        // The size kept in the file must match the one returned as well, so that the next reading
        // gives the same font.
        QCOMPARE(
            config_.ini().read(QStringLiteral("PrintingFont"), QStringLiteral("Size"))->toDouble(),
            s.fontSize);
    }

    // A printing font size no one could read prints at the default size,
    // the one the font dialog shows for it.
    void unusablePrintingFontSizeTakesTheDefault() {
        config_.ini().write(QStringLiteral("PrintingFont"), QStringLiteral("Name"),
                            QStringLiteral("Courier New"));
        // Zero, below zero, far too large and not a number at all: each ends at 10 points.
        for (const char *stored : {"0", "-3", "9000", "none"}) {
            config_.ini().write(QStringLiteral("PrintingFont"), QStringLiteral("Size"),
                                QLatin1String(stored));
            QCOMPARE(readPrintJobSettings(config_.ini()).fontSize, 10.0);
        }
    }

    // pdftotext may give the body's block before the header's (it did with
    // more fonts installed): the page is still read from the top.
    void pagesAreReadByPosition() {
        // The middles are 106 for beta, 106.5 for alpha, 120 for gamma and 67 for the header,
        // which therefore comes first. Beta lies below the header's bottom edge of 74 and opens a
        // line whose band ends at 112. Alpha falls inside that band and joins it, while gamma lies
        // beyond and starts the next. Sorting by the left edge then puts alpha, at 72, before
        // beta, at 120.
        const QList<QpPdf::Word> extracted = {{"beta", 120, 100, 150, 112},
                                              {"alpha", 72, 101, 110, 112},
                                              {"gamma", 72, 114, 115, 126},
                                              {"(Untitled1)", 250, 60, 310, 74}};
        QpPdf::Page page;
        page.lines = QpPdf::intoLines(extracted);
        QCOMPARE(page.text(), QStringLiteral("(Untitled1)\nalpha beta\ngamma"));
    }

    // CR LF counts as one line end, and so does either character alone. A line end closes its line
    // and opens no further one, so "a\r\nb\r\n" has two lines and not three, and an empty text has
    // none.
    void splitLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // clang-format off
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("crlf, final line end") << QStringLiteral("a\r\nb\r\n") << QStringList({"a", "b"});
        QTest::newRow("no final line end") << QStringLiteral("a\r\nb") << QStringList({"a", "b"});
        QTest::newRow("blank lines kept") << QStringLiteral("a\r\n\r\n\r\nb") << QStringList({"a", "", "", "b"});
        QTest::newRow("lf and cr") << QStringLiteral("a\nb\rc") << QStringList({"a", "b", "c"});
        // clang-format on
    }

    void splitLines() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(splitPrintLines(text), lines);
    }
};

QTEST_MAIN(PrintingTest)
#include "printing_test.moc"
