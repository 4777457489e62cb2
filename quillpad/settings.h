// Quill Pad's settings: where QUILLPAD.INI, WIN.INI and the hand-over file
// live, and the readers with the program's storage rules: all values are
// strings, "-1" is yes and "0" is no, and reading a missing key writes its
// default back (or asks the user for it when the default is empty).
#pragma once

#include "profile.h"
#include <QString>

namespace QpSettings {

// $XDG_CONFIG_HOME/quillpad (default ~/.config/quillpad), created on demand.
QString configDir();
Profile &ini();    // QUILLPAD.INI in configDir()
Profile &winIni(); // WIN.INI in configDir() (section "colors")
// Re-reads the environment (tests change XDG_CONFIG_HOME between cases).
void reset();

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
inline QString read(const QString &section, const QString &key, const QString &defaultValue) {
    return readString(ini(), section, key, defaultValue);
}
void write(const QString &section, const QString &key, const QString &value);

// Yes/no with the program's rule: where the default is "-1" only "0" is no;
// where the default is "0" only "-1" is yes.
// "-1" for yes and "0" for no, as a yes/no value is stored.
QString yesNoValue(bool yes);
bool readYes(Profile &file, const QString &section, const QString &key, bool defaultYes);
void writeYes(Profile &file, const QString &section, const QString &key, bool yes);
bool readYes(const QString &section, const QString &key, bool defaultYes);
void writeYes(const QString &section, const QString &key, bool yes);

// A number, with defaultValue when the stored text is not one.
int readInt(Profile &file, const QString &section, const QString &key, int defaultValue);
int readInt(const QString &section, const QString &key, int defaultValue);

// The number at the start of text ("1.5in" gives 1.5, "2.0.1" 2); 0 when
// there is none. Margins and font sizes are read so.
double leadingNumber(const QString &text);

} // namespace QpSettings
