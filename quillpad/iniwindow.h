// Section "Window" of QUILLPAD.INI: where the frame and the Frequent Files
// dialog were last, in twips (geometry.h converts them). The readers store
// the default of a missing key.
#pragma once

#include "profile.h"

#include <QSize>
#include <QString>

namespace QpIniWindow {

inline const QString Section = QStringLiteral("Window");

// Left, Top, Width and Height of the frame.
struct FramePlace {
    int left = 0;   // twips from the left of the screen
    int top = 0;    // twips from the top of the screen
    int width = 0;  // twips
    int height = 0; // twips
};

inline constexpr int DefaultPosition = 1000; // Left and Top

// The frame's place: Left and Top default to DefaultPosition, Width and Height to
// the screen's (screenTwips) less 2000. A value that is not a number takes
// its default.
FramePlace readFrame(Profile &ini, QSize screenTwips);
void writeFrame(Profile &ini, const FramePlace &place);

// FrequentFilesWidth and FrequentFilesHeight, 2000 each by default.
QSize readFrequentFilesSize(Profile &ini);
void writeFrequentFilesSize(Profile &ini, QSize twips);

} // namespace QpIniWindow
