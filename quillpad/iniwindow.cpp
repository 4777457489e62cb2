// Section "Window": the keys and their defaults.
#include "iniwindow.h"

#include "settings.h"

namespace QpIniWindow {

namespace {

constexpr int kScreenMargin = 2000;      // the default size is the screen's less this
constexpr int kDefaultDialogSide = 2000; // FrequentFilesWidth and FrequentFilesHeight

int readNumber(Profile &ini, const char *key, int defaultValue) {
    return QpSettings::readInt(ini, Section, QLatin1String(key), defaultValue);
}

// The result of the write is not passed on, so callers cannot tell whether the value was stored.
void writeNumber(Profile &ini, const char *key, int value) {
    ini.write(Section, QLatin1String(key), QString::number(value));
}

} // namespace

// The default size follows the screen given: a width of 15360 twips gives 13360. As a missing key
// stores its default, that size then stays in the file, and a later start on another screen reads
// it instead of working out a new one.
FramePlace readFrame(Profile &ini, QSize screenTwips) {
    FramePlace place;
    place.left = readNumber(ini, "Left", DefaultPosition);
    place.top = readNumber(ini, "Top", DefaultPosition);
    place.width = readNumber(ini, "Width", screenTwips.width() - kScreenMargin);
    place.height = readNumber(ini, "Height", screenTwips.height() - kScreenMargin);
    return place;
}

// The place must be in twips already, as nothing is converted here.
void writeFrame(Profile &ini, const FramePlace &place) {
    writeNumber(ini, "Left", place.left);
    writeNumber(ini, "Top", place.top);
    writeNumber(ini, "Height", place.height);
    writeNumber(ini, "Width", place.width);
}

// Each key falls back by itself: a file with only a width of 3000 gives 3000 by 2000.
QSize readFrequentFilesSize(Profile &ini) {
    const int width = readNumber(ini, "FrequentFilesWidth", kDefaultDialogSide);
    const int height = readNumber(ini, "FrequentFilesHeight", kDefaultDialogSide);
    return {width, height};
}

void writeFrequentFilesSize(Profile &ini, QSize twips) {
    writeNumber(ini, "FrequentFilesWidth", twips.width());
    writeNumber(ini, "FrequentFilesHeight", twips.height());
}

} // namespace QpIniWindow
