// Section "PrintOptions": the keys and their defaults.
#include "iniprint.h"

#include "settings.h"

#include <cstddef>
#include <iterator>

namespace QpIniPrint {

namespace {

// In the order of Margin.
constexpr const char *kMarginKeys[] = {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin"};
// A margin added to the enum without a key stops the build here. The order of the keys is not
// checked and has to be kept by hand.
static_assert(std::size(kMarginKeys) == Margins, "one key per Margin");

QString marginKey(Margin margin) {
    return QLatin1String(kMarginKeys[static_cast<std::size_t>(margin)]);
}

// Every flag but PrintFileName gets the date key, so a third flag would need a branch of its own.
QString flagKey(Flag flag) {
    return flag == Flag::PrintFileName ? QStringLiteral("PrintFileName")
                                       : QStringLiteral("PrintCurrentDate");
}

} // namespace

QString readMarginText(Profile &ini, Margin margin) {
    return QpSettings::readString(ini, Section, marginKey(margin), QStringLiteral("1"));
}

// Reads through readMarginText(), so a missing key is stored as "1" here too. The number is not
// limited to a range.
double readMarginInches(Profile &ini, Margin margin) {
    return QpSettings::leadingNumber(readMarginText(ini, margin));
}

// The number is written with up to six significant digits and a point in any locale.
void writeMargin(Profile &ini, Margin margin, double inches) {
    ini.write(Section, marginKey(margin), QString::number(inches));
}

bool read(Profile &ini, Flag flag) {
    return QpSettings::readYes(ini, Section, flagKey(flag), true);
}

void write(Profile &ini, Flag flag, bool on) {
    QpSettings::writeYes(ini, Section, flagKey(flag), on);
}

} // namespace QpIniPrint
