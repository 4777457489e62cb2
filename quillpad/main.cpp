// Quill Pad's entry point: builds the frame and runs the event loop.
#include "edit.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quill Pad"));
    frmEdit frame;
    frame.show();
    return QApplication::exec();
}
