// Section "Quill Pad": the keys, their defaults and their rules.
#include "inioptions.h"

#include "settings.h"

#include <cstddef>
#include <iterator>

namespace QpIniOptions {

namespace {

struct FlagKey {
    const char *key;
    bool defaultYes;
};

// One row per Flag, in its order.
// clang-format off
constexpr FlagKey kFlags[] = {
    {"RecentFileList", true},
    {"KeepTempFiles",  true},
    {"MakeBAKFile",    false},
    {"KeepUnixFormat", true},
    {"WordWrap",       false},
    {"DefaultEditor",  false},
    {"AutoIndent",     false},
    {"DragDrop",       true},
    {"ToolBar",        true},
    {"StatusBar",      true},
    {"ToolBarTips",    true},
    {"MaximizedChild", false},
    {"RecoveryFiles",  true},
};
// clang-format on
static_assert(std::size(kFlags) == std::size_t(Flag::Last), "one row per Flag");

// The flag's number is the row index: WordWrap is 4 and finds the fifth row. The assertion above
// checks the number of rows, not their order, so a new flag needs its row at the same position.
// Flag::Last has no row and must not be passed.
const FlagKey &row(Flag flag) { return kFlags[static_cast<std::size_t>(flag)]; }

QString widthKey(Width width) {
    return width == Width::Tab ? QStringLiteral("TabWidth") : QStringLiteral("MarginWidth");
}

const QString kSelectType = QStringLiteral("SelectType");
const QString kDialogFilter = QStringLiteral("DialogFilter");

} // namespace

bool read(Profile &ini, Flag flag) {
    return QpSettings::readYes(ini, Section, QLatin1String(row(flag).key), row(flag).defaultYes);
}

void write(Profile &ini, Flag flag, bool on) {
    QpSettings::writeYes(ini, Section, QLatin1String(row(flag).key), on);
}

// The text is not checked, so a stored "150" comes back as it is here, while readWidth() turns the
// same key into 4.
QString readWidthText(Profile &ini, Width width) {
    return QpSettings::readString(ini, Section, widthKey(width), QString::number(DefaultWidth));
}

int readWidth(Profile &ini, Width width) {
    const int chars = QpSettings::readInt(ini, Section, widthKey(width), DefaultWidth);
    // A width out of range becomes the default and not the nearest limit: both 0 and 100 give 4.
    return chars >= 1 && chars <= 99 ? chars : DefaultWidth;
}

// Takes whatever text it is given; the range is applied in readWidth() when the key is read again.
void writeWidth(Profile &ini, Width width, const QString &text) {
    ini.write(Section, widthKey(width), text);
}

int readSelectType(Profile &ini) {
    const int mode = QpSettings::readInt(ini, Section, kSelectType, DefaultSelectType);
    return mode >= 0 && mode <= 3 ? mode : DefaultSelectType;
}

// The mode is stored unchecked; one outside 0 to 3 is read back as 1, normal.
void writeSelectType(Profile &ini, int mode) {
    ini.write(Section, kSelectType, QString::number(mode));
}

// Fields come in pairs, description then mask, so their number must stay even. The first literal
// ends in "|" because the two are joined as they stand.
QString defaultDialogFilter() {
    return QStringLiteral("All Files (*.*)|*.*|Text Files (*.TXT)|*.TXT|Batch Files (*.BAT)|*.BAT|"
                          "INI Files (*.INI)|*.INI");
}

QString readDialogFilter(Profile &ini) {
    return QpSettings::readString(ini, Section, kDialogFilter, defaultDialogFilter());
}

void writeDialogFilter(Profile &ini, const QString &filter) {
    ini.write(Section, kDialogFilter, filter);
}

// No range is applied here, unlike for the widths, so 0 reaches the caller and can mean no limit.
int readLongLineLimit(Profile &ini) {
    return QpSettings::readInt(ini, Section, QStringLiteral("LongLineLimit"), DefaultLongLineLimit);
}

} // namespace QpIniOptions
