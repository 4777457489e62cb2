// Section "colors" of WIN.INI: the selection colours of the document
// windows, Hilight (background, default "0 128 128") and HilightText
// (text, default "255 255 255"), each "red green blue" in 0..255. Read by
// the rules of QUILLPAD.INI's keys: a missing key stores its default.
#pragma once

#include "profile.h"

#include <QColor>

namespace QpIniColors {

struct Selection {
    QColor background; // Hilight
    QColor text;       // HilightText
};

// Both colours; one that does not parse is its default.
Selection readSelection(Profile &winIni);

} // namespace QpIniColors
