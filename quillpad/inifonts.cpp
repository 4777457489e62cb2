// Sections "Font" and "PrintingFont": the keys and their defaults.
#include "inifonts.h"

#include "settings.h"

#include <QFontInfo>
#include <utility>

namespace QpIniFonts {

namespace {

struct Defaults {
    QString section;
    QString name;
    double size;
};

// Every reader and writer below takes its section name from here, so a font is written back to the
// section it was read from.
Defaults defaultsOf(Use use) {
    if (use == Use::Screen)
        return {QStringLiteral("Font"), QStringLiteral("Fixedsys"), 9};
    return {QStringLiteral("PrintingFont"), QStringLiteral("Courier New"), 10};
}

const QString kName = QStringLiteral("Name");
const QString kSize = QStringLiteral("Size");

} // namespace

Font read(Profile &ini, Use use) {
    const Defaults d = defaultsOf(use);
    Font font;
    font.name = QpSettings::readString(ini, d.section, kName, d.name);
    // The size travels as text so that a missing key can store its default, "9" or "10", in the
    // same form that write() uses.
    const double size = QpSettings::leadingNumber(
        QpSettings::readString(ini, d.section, kSize, QString::number(d.size)));
    // Both limits are allowed. A size outside them is replaced, not moved to the nearer limit: 600
    // gives 9 for the screen font, not 500.
    font.size = size >= MinPoints && size <= MaxPoints ? size : d.size;
    font.bold = QpSettings::readYes(ini, d.section, QStringLiteral("Bold"), false);
    font.italic = QpSettings::readYes(ini, d.section, QStringLiteral("Italic"), false);
    font.strikeThru = QpSettings::readYes(ini, d.section, QStringLiteral("StrikeThru"), false);
    font.underline = QpSettings::readYes(ini, d.section, QStringLiteral("Underline"), false);
    return font;
}

// The size must be above 0, because Qt refuses other point sizes. read() ensures that, but a Font
// just constructed has size 0 and must be filled in first.
QFont toQFont(const Font &stored) {
    QFont font(stored.name);
    font.setPointSizeF(stored.size);
    font.setBold(stored.bold);
    font.setItalic(stored.italic);
    font.setStrikeOut(stored.strikeThru);
    font.setUnderline(stored.underline);
    return font;
}

// The caller must pass a valid error pointer, since it is written through without a test when a
// key fails.
bool write(Profile &ini, Use use, const QFont &font, QString *error) {
    const QString section = defaultsOf(use).section;
    // A font whose size was set in pixels reports -1 points, so the size of the font actually
    // matched is taken.
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
    const std::pair<QString, QString> keys[] = {
        {kName, font.family()},
        {kSize, QString::number(size)},
        {QStringLiteral("Bold"), QpSettings::yesNoValue(font.bold())},
        {QStringLiteral("Italic"), QpSettings::yesNoValue(font.italic())},
        {QStringLiteral("StrikeThru"), QpSettings::yesNoValue(font.strikeOut())},
        {QStringLiteral("Underline"), QpSettings::yesNoValue(font.underline())},
    };
    // Writing stops at the first failure. Keys already written are not put back, so the section
    // can then hold a mix of new and old values.
    for (const auto &[key, value] : keys) {
        if (!ini.write(section, key, value)) {
            *error = QStringLiteral("Cannot write ") + ini.path() + QLatin1Char('.');
            return false;
        }
    }
    return true;
}

// The four style keys keep their stored values, and the caller is not told when a write fails.
void writeNameAndSize(Profile &ini, Use use, const QString &name, double size) {
    const QString section = defaultsOf(use).section;
    ini.write(section, kName, name);
    ini.write(section, kSize, QString::number(size));
}

} // namespace QpIniFonts
