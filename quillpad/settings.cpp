// Settings: the two profile files of the configuration directory and the
// readers that carry the program's storage rules (defaults written back,
// "-1"/"0" for yes and no, the "File Error" question for a key that has no
// default).
#include "settings.h"

#include "ask.h"

#include <QDir>
#include <QStandardPaths>
#include <memory>

namespace QpSettings {

namespace {

std::unique_ptr<Profile> g_ini;
std::unique_ptr<Profile> g_winIni;

QString configBase() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

} // namespace

QString configDir() {
    const QString dir = configBase() + QStringLiteral("/quillpad");
    QDir().mkpath(dir);
    return dir;
}

Profile &ini() {
    if (!g_ini)
        g_ini = std::make_unique<Profile>(configDir() + QStringLiteral("/QUILLPAD.INI"));
    return *g_ini;
}

Profile &winIni() {
    if (!g_winIni)
        g_winIni = std::make_unique<Profile>(configDir() + QStringLiteral("/WIN.INI"));
    return *g_winIni;
}

void reset() {
    g_ini.reset();
    g_winIni.reset();
}

namespace {

QString missingPrompt(const QString &section, const QString &key) {
    return section + QLatin1Char(' ') + key + QStringLiteral(" Not Found - Please Enter");
}

} // namespace

QString askOnce(Profile &file, const QString &section, const QString &key) {
    const QString value = QpAsk::input(QStringLiteral("File Error"), missingPrompt(section, key));
    if (!value.isEmpty())
        file.write(section, key, value);
    return value;
}

QString readString(Profile &file, const QString &section, const QString &key,
                   const QString &defaultValue) {
    if (const auto stored = file.read(section, key))
        return *stored;
    QString value = defaultValue;
    if (value.isEmpty()) {
        // The program cannot go on without this value, so the question is
        // repeated until something is typed.
        const QString prompt = missingPrompt(section, key);
        if (!QpAsk::canAsk())
            return value;
        while (value.isEmpty())
            value = QpAsk::input(QStringLiteral("File Error"), prompt);
    }
    file.write(section, key, value);
    return value;
}

void write(const QString &section, const QString &key, const QString &value) {
    ini().write(section, key, value);
}

bool readYes(const QString &section, const QString &key, bool defaultYes) {
    const QString value =
        read(section, key, defaultYes ? QStringLiteral("-1") : QStringLiteral("0"));
    return defaultYes ? value != QLatin1String("0") : value == QLatin1String("-1");
}

void writeYes(const QString &section, const QString &key, bool yes) {
    write(section, key, yes ? QStringLiteral("-1") : QStringLiteral("0"));
}

QString defaultDialogFilter() {
    return QStringLiteral("All Files (*.*)|*.*|Text Files (*.TXT)|*.TXT|Batch Files (*.BAT)|*.BAT|"
                          "INI Files (*.INI)|*.INI");
}

QString dialogFilter() {
    return read(OptionsSection, QStringLiteral("DialogFilter"), defaultDialogFilter());
}

int readEditWidth(const QString &key) {
    const int width = readInt(OptionsSection, key, DefaultEditWidth);
    return width >= 1 && width <= 99 ? width : DefaultEditWidth;
}

int readSelectType() {
    const int mode = readInt(OptionsSection, QStringLiteral("SelectType"), DefaultSelectType);
    return mode >= 0 && mode <= 3 ? mode : DefaultSelectType;
}

int readInt(const QString &section, const QString &key, int defaultValue) {
    bool ok = false;
    const int value = read(section, key, QString::number(defaultValue)).toInt(&ok);
    return ok ? value : defaultValue;
}

} // namespace QpSettings
