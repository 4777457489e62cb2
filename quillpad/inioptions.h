// Section "Quill Pad" of QUILLPAD.INI, the program options: every key the
// program reads there, with its default and its rule, and the writers the
// Options dialog and the frame use. Each reader stores the default of a
// missing key (settings.h), so the file lists just the keys that were read.
#pragma once

#include "profile.h"

#include <QString>
#include <cstdint>

namespace QpIniOptions {

// The section's name, the program's own.
inline const QString Section = QStringLiteral("Quill Pad");

// The yes/no options ("-1" yes, "0" no).
enum class Flag : std::uint8_t {
    RecentFileList, // keep and show the recent-file list (default yes)
    KeepTempFiles,  // list files of the temporary directory there too (yes)
    MakeBAKFile,    // copy the old file to its .BAK name before a save (no)
    KeepUnixFormat, // write files read with LF line ends with LF again (yes)
    WordWrap,       // new document windows wrap their lines (no)
    DefaultEditor,  // text files are associated with the program (no)
    AutoIndent,     // Enter copies the indentation of the line (no)
    DragDrop,       // files dropped on the frame are opened (yes)
    ToolBar,        // the tool bar is shown (yes)
    StatusBar,      // the status bar is shown (yes)
    ToolBarTips,    // a button's name shows while the mouse is over it (yes)
    MaximizedChild, // document windows open maximized (no)
    RecoveryFiles,  // unsaved changes are kept in recovery files (yes)
    Last,
};

// The flag's value; a missing key stores its default.
bool read(Profile &ini, Flag flag);
void write(Profile &ini, Flag flag, bool on);

// TabWidth and MarginWidth, in characters of the screen font.
enum class Width : std::uint8_t { Tab, Margin };
inline constexpr int DefaultWidth = 4;
// The text as stored (the Options dialog shows it as it is).
QString readWidthText(Profile &ini, Width width);
// The width the document windows use: 1 to 99, anything else the default.
int readWidth(Profile &ini, Width width);
void writeWidth(Profile &ini, Width width, const QString &text);

// SelectType, the selection mode of new document windows: 0 none,
// 1 normal, 2 line, 3 column; anything else is normal.
inline constexpr int DefaultSelectType = 1;
int readSelectType(Profile &ini);
void writeSelectType(Profile &ini, int mode);

// DialogFilter, the file types of the file dialogs: description and mask
// pairs, each field separated from the next by "|".
QString defaultDialogFilter();
QString readDialogFilter(Profile &ini);
void writeDialogFilter(Profile &ini, const QString &filter);

// LongLineLimit: a file with a longer line (in bytes) opens with its lines
// broken, read-only; 0 for no limit. The default is measured: a key in a
// line of this length takes about 0.15 s here.
inline constexpr int DefaultLongLineLimit = 300'000;
int readLongLineLimit(Profile &ini);

} // namespace QpIniOptions
