// Settings: the two profile files of the configuration directory and the
// readers that carry the program's storage rules (defaults written back,
// "-1"/"0" for yes and no, the "File Error" question for a key that has no
// default).
#include "settings.h"

#include "ask.h"

#include <QDir>
#include <QStandardPaths>

namespace QpSettings {

namespace {

QString configBase() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is passed over like an unset one, as the XDG rules ask; used as
    // it stands, it would make the settings depend on the working directory.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

} // namespace

QString configDir() {
    const QString dir = configBase() + QStringLiteral("/quillpad");
    // mkpath makes missing parents too and accepts a directory that already exists, so this can
    // run on each call.
    QDir().mkpath(dir);
    return dir;
}

Profiles::Profiles(const QString &dir)
    : ini(dir + QStringLiteral("/QUILLPAD.INI")), winIni(dir + QStringLiteral("/WIN.INI")) {}

namespace {

QString missingPrompt(const QString &section, const QString &key) {
    return section + QLatin1Char(' ') + key + QStringLiteral(" Not Found - Please Enter");
}

} // namespace

// Writes without reading first, so the caller must already have found the key missing.
QString askOnce(Profile &file, const QString &section, const QString &key) {
    const QString value = QpAsk::input(QStringLiteral("File Error"), missingPrompt(section, key));
    if (!value.isEmpty())
        file.write(section, key, value);
    return value;
}

QString readString(Profile &file, const QString &section, const QString &key,
                   const QString &defaultValue) {
    // The test is for a result, not for its text: an empty string handed back by read is returned
    // without default or question.
    if (const auto stored = file.read(section, key))
        return *stored;
    QString value = defaultValue;
    if (value.isEmpty()) {
        // The program cannot go on without this value, so the question is
        // repeated until something is typed.
        const QString prompt = missingPrompt(section, key);
        // Leaves before the loop and the write, so the caller gets an empty string and nothing is
        // stored.
        if (!QpAsk::canAsk())
            return value;
        while (value.isEmpty())
            value = QpAsk::input(QStringLiteral("File Error"), prompt);
    }
    file.write(section, key, value);
    return value;
}

QString yesNoValue(bool yes) { return yes ? QStringLiteral("-1") : QStringLiteral("0"); }

bool readYes(Profile &file, const QString &section, const QString &key, bool defaultYes) {
    const QString value = readString(file, section, key, yesNoValue(defaultYes));
    // Any other text follows the default: a stored "1" is yes when defaultYes is true ("1" differs
    // from "0") and no when it is false ("1" is not "-1").
    return defaultYes ? value != yesNoValue(false) : value == yesNoValue(true);
}

void writeYes(Profile &file, const QString &section, const QString &key, bool yes) {
    file.write(section, key, yesNoValue(yes));
}

int readInt(Profile &file, const QString &section, const QString &key, int defaultValue) {
    bool ok = false;
    // The default passed on is never empty, so a number is never asked for. A stored "12pt" fails
    // toInt and gives defaultValue, but stays in the file.
    const int value = readString(file, section, key, QString::number(defaultValue)).toInt(&ok);
    return ok ? value : defaultValue;
}

double leadingNumber(const QString &text) {
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() &&
        (trimmed[end] == QLatin1Char('-') || trimmed[end] == QLatin1Char('+')))
        ++end;
    bool seenDot = false;
    while (end < trimmed.size()) {
        const QChar c = trimmed[end];
        if (c == QLatin1Char('.') && !seenDot)
            seenDot = true;
        else if (!c.isDigit() || c.unicode() > 127)
            break;
        ++end;
    }
    bool ok = false;
    // For "-1.5in" the scan stops at "i" with end 4 and converts "-1.5"; a lone "-" or an empty
    // text fails to convert and gives 0.
    const double value = trimmed.left(end).toDouble(&ok);
    return ok ? value : 0;
}

} // namespace QpSettings
