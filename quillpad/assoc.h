// Association of text files with Quill Pad, in the freedesktop form: a
// desktop entry quillpad.desktop in $XDG_DATA_HOME/applications (default
// ~/.local/share/applications) and the default application for text/plain
// in $XDG_CONFIG_HOME/mimeapps.list (default ~/.config/mimeapps.list).
// Nothing is run; the files are written directly.
#pragma once

#include <QString>

namespace QpAssoc {

QString desktopEntryPath();
QString mimeAppsPath();

// The desktop entry text for program (its full path), with the path quoted
// as the desktop entry format asks, so that no character in it can add
// arguments or field codes.
QString desktopEntry(const QString &program);

// On: writes the desktop entry for program and makes it the first default
// for text/plain. Off: removes quillpad.desktop from the text/plain
// defaults, so the desktop's own editor takes over again. Returns false and
// sets *error to the reason when a file cannot be written.
bool setDefaultEditor(bool on, const QString &program, QString *error = nullptr);

// True when quillpad.desktop is the first default for text/plain.
bool isDefaultEditor();

} // namespace QpAssoc
