// Quill Pad's settings: where QUILLPAD.INI and WIN.INI live, and the
// readers with the program's storage rules: all values are strings, "-1"
// is yes and "0" is no, and reading a missing key writes its default back
// (or asks the user for it when the default is empty).
//
// Every section has one module that knows its keys and defaults and takes
// the profile it reads and writes as a parameter: inioptions ("Quill Pad"),
// iniwindow ("Window"), inifonts ("Font", "PrintingFont"), iniprint
// ("PrintOptions"), inicolors (WIN.INI's "colors"), QpFiles::RecentFileList
// ("RecentFiles", files.h), FrequentFileList ("Frequent Files", freqfile.h)
// and QpToolBar ("Tool Bar", toolbar.h). The frame owns the Profiles and
// hands them to the windows and dialogs it opens.
#pragma once

#include "profile.h"

#include <QString>

namespace QpSettings {

// $XDG_CONFIG_HOME/quillpad (default ~/.config/quillpad), created on demand.
QString configDir();

// The two files the settings live in.
struct Profiles {
    // The files in dir; the directory is read from the environment when the
    // object is made, so a later change of XDG_CONFIG_HOME does not move it.
    explicit Profiles(const QString &dir = configDir());
    Profile ini;    // QUILLPAD.INI
    Profile winIni; // WIN.INI (section "colors")
};

// Reads key of section. A missing key with a non-empty default stores the
// default and returns it; with an empty default the user is asked in an
// input box titled "File Error" with the prompt section + " " + key +
// " Not Found - Please Enter" until an answer is typed, which is stored.
QString readString(Profile &file, const QString &section, const QString &key,
                   const QString &defaultValue);
// Asks once for a missing key, with the same box and prompt; a typed
// answer is stored and returned, Cancel (an empty answer) returns "" and
// stores nothing. For keys the caller can do without.
QString askOnce(Profile &file, const QString &section, const QString &key);

// "-1" for yes and "0" for no, as a yes/no value is stored.
QString yesNoValue(bool yes);
// Yes/no with the program's rule: where the default is "-1" only "0" is no;
// where the default is "0" only "-1" is yes.
bool readYes(Profile &file, const QString &section, const QString &key, bool defaultYes);
void writeYes(Profile &file, const QString &section, const QString &key, bool yes);

// A number, with defaultValue when the stored text is not one.
int readInt(Profile &file, const QString &section, const QString &key, int defaultValue);

// The number at the start of text ("1.5in" gives 1.5, "2.0.1" 2); 0 when
// there is none. Margins and font sizes are read so.
double leadingNumber(const QString &text);

} // namespace QpSettings
