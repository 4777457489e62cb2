// Sections "Font" (the screen font of the document windows) and
// "PrintingFont" (the font documents are printed in) of QUILLPAD.INI. Both
// hold Name, Size (points) and the style keys Bold, Italic, StrikeThru and
// Underline ("-1"/"0", no by default); they differ in their defaults. The
// reader stores the default of a missing key.
#pragma once

#include "profile.h"

#include <QFont>
#include <QString>
#include <cstdint>

namespace QpIniFonts {

enum class Use : std::uint8_t {
    Screen,   // section Font: "Fixedsys", 9 points by default
    Printing, // section PrintingFont: "Courier New", 10 points by default
};

// The sizes used as stored; any other takes the default (a damaged setting
// would make the text unreadable or the font engine crawl).
inline constexpr double MinPoints = 1;
inline constexpr double MaxPoints = 500;

// A font as the section holds it.
struct Font {
    QString name;    // the family as stored
    double size = 0; // points, MinPoints..MaxPoints
    bool bold = false;
    bool italic = false;
    bool strikeThru = false;
    bool underline = false;
};

// Reads the six keys. Size is the number at the start of the text; one
// outside MinPoints..MaxPoints is the default size.
Font read(Profile &ini, Use use);
// The stored font as a Qt font (family, size and the four styles).
QFont toQFont(const Font &font);

// Writes the six keys from font (its size as the font system has it when
// the font gives none). False, with *error "Cannot write " + the file's
// path + ".", when a key cannot be written.
bool write(Profile &ini, Use use, const QFont &font, QString *error);
// Writes Name and Size alone (the print job taking the printer's font).
void writeNameAndSize(Profile &ini, Use use, const QString &name, double size);

} // namespace QpIniFonts
