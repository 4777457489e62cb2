// Section "colors" of WIN.INI: the keys, their defaults and their form.
#include "inicolors.h"

#include "settings.h"

#include <QStringList>

namespace QpIniColors {

namespace {

const QString kSection = QStringLiteral("colors");

// "r g b" as a colour; fallback when it does not parse.
QColor parseColour(const QString &text, const QColor &fallback) {
    const QStringList parts = text.simplified().split(QLatin1Char(' '));
    if (parts.size() != 3)
        return fallback;
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        rgb[i] = parts[i].toInt(&ok);
        if (!ok || rgb[i] < 0 || rgb[i] > 255)
            return fallback;
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

QColor readColour(Profile &winIni, const QString &key, const QColor &defaultColour) {
    const QString defaultText = QStringLiteral("%1 %2 %3")
                                    .arg(defaultColour.red())
                                    .arg(defaultColour.green())
                                    .arg(defaultColour.blue());
    return parseColour(QpSettings::readString(winIni, kSection, key, defaultText), defaultColour);
}

} // namespace

Selection readSelection(Profile &winIni) {
    Selection colours;
    colours.background = readColour(winIni, QStringLiteral("Hilight"), QColor(0, 128, 128));
    colours.text = readColour(winIni, QStringLiteral("HilightText"), QColor(255, 255, 255));
    return colours;
}

} // namespace QpIniColors
