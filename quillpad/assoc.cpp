/*
 * Registers the editor through two user files: a desktop entry that says how to start it, and
 * mimeapps.list, where the entries for text/plain stand in order of preference. setDefaultEditor()
 * writes the entry first and then edits the list in two sections, keeping the other programs'
 * entries in their order. isDefaultEditor() reads the list back and does not look at the desktop
 * entry.
 */
#include "assoc.h"

#include "profile.h"
#include "savefile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace QpAssoc {

namespace {

const QString kDesktopName = QStringLiteral("quillpad.desktop");
const QString kMimeType = QStringLiteral("text/plain");
const QString kDefaults = QStringLiteral("Default Applications");
const QString kAdded = QStringLiteral("Added Associations");

QString xdgDir(const char *variable, const QString &fallback) {
    const QString dir = qEnvironmentVariable(variable);
    // A relative value is ignored like an unset one, and the fallback under the home folder is
    // used.
    return !dir.isEmpty() && QDir::isAbsolutePath(dir) ? dir : QDir::homePath() + fallback;
}

// An Exec argument: double-quoted, with the characters the format reserves
// inside quotes escaped, then escaped once more as a string value, and "%"
// doubled so it is no field code.
QString execArgument(const QString &argument) {
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // Runs after the loop so that the backslashes added there are doubled as well: a $ in the path
    // ends up with two backslashes before it, and a single backslash ends up as four.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted;
}

QStringList entryList(const std::optional<QString> &value) {
    return value ? value->split(QLatin1Char(';'), Qt::SkipEmptyParts) : QStringList();
}

bool setError(QString *error, const QString &text) {
    if (error)
        *error = text;
    return false;
}

// Puts or removes quillpad.desktop in the list under key of section.
bool updateList(Profile &file, const QString &section, bool first) {
    const std::optional<QString> stored = file.read(section, kMimeType);
    QStringList list = entryList(stored);
    // Existing copies go first, so a repeated call adds no duplicate:
    // "a.desktop;quillpad.desktop;" becomes "quillpad.desktop;a.desktop;" when first is true and
    // "a.desktop;" when it is false.
    list.removeAll(kDesktopName);
    if (first)
        list.prepend(kDesktopName);
    if (list.isEmpty()) {
        // The key was absent and nothing is to be added, so the file needs no write.
        if (!stored)
            return true;
        // A section left without entries goes too.
        if (!file.removeKey(section, kMimeType))
            return false;
        return !file.keys(section).isEmpty() || file.deleteSection(section);
    }
    return file.write(section, kMimeType, list.join(QLatin1Char(';')) + QLatin1Char(';'));
}

} // namespace

QString desktopEntryPath() {
    return xdgDir("XDG_DATA_HOME", QStringLiteral("/.local/share")) +
           QStringLiteral("/applications/") + kDesktopName;
}

QString mimeAppsPath() {
    return xdgDir("XDG_CONFIG_HOME", QStringLiteral("/.config")) + QStringLiteral("/mimeapps.list");
}

QString desktopEntry(const QString &program) {
    QString name = program;
    // A newline would end the Exec line and let the rest of the path be read as another line of
    // the entry.
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quill Pad\n"
                          "Comment=Edit text files\n"
                          "Exec=%1 %F\n"
                          "Terminal=false\n"
                          "MimeType=text/plain;\n"
                          "Categories=Utility;TextEditor;\n")
        .arg(execArgument(name));
}

bool setDefaultEditor(bool on, const QString &program, QString *error) {
    // The entry is written before the list, so if that write fails the list is not changed to name
    // it. Turning the default off leaves the entry file in place.
    if (on) {
        const QString path = desktopEntryPath();
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return setError(error, QStringLiteral("Cannot create the folder of %1.").arg(path));
        QString reason;
        if (!QpSaveFile::writeFileSafely(path, desktopEntry(program).toUtf8(), &reason))
            return setError(error, QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
    Profile mimeApps(mimeAppsPath());
    if (!updateList(mimeApps, kDefaults, on) || !updateList(mimeApps, kAdded, on))
        return setError(error, QStringLiteral("Cannot write %1.").arg(mimeApps.path()));
    return true;
}

bool isDefaultEditor() {
    const QStringList list = entryList(Profile(mimeAppsPath()).read(kDefaults, kMimeType));
    return !list.isEmpty() && list.first() == kDesktopName;
}

} // namespace QpAssoc
