// Section "PrintOptions" of QUILLPAD.INI: the page margins and the header
// of a printed document, for the print job (printdoc.h) and the Printing
// Margins dialog (printopt.h). The readers store the default of a missing
// key.
#pragma once

#include "profile.h"

#include <QString>
#include <cstdint>

namespace QpIniPrint {

inline const QString Section = QStringLiteral("PrintOptions");

// LeftMargin, RightMargin, TopMargin and BottomMargin, in inches.
enum class Margin : std::uint8_t { Left, Right, Top, Bottom, Last };
inline constexpr int Margins = static_cast<int>(Margin::Last);
// The margin as stored, "1" by default (the dialog shows it as it is).
QString readMarginText(Profile &ini, Margin margin);
// The number at its start ("1.5in" is 1.5, no number 0).
double readMarginInches(Profile &ini, Margin margin);
void writeMargin(Profile &ini, Margin margin, double inches);

// The header: PrintFileName (the document's caption), PrintCurrentDate
// (the date and time after it); both yes by default.
enum class Flag : std::uint8_t { PrintFileName, PrintCurrentDate };
bool read(Profile &ini, Flag flag);
void write(Profile &ini, Flag flag, bool on);

} // namespace QpIniPrint
