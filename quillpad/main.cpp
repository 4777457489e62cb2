// Quill Pad's entry point. A start first offers its command line to a copy
// that is already running (and ends when that copy takes it); otherwise it
// builds the frame, publishes the hand-over socket and opens the files of
// the command line.
#include "cmdline.h"
#include "edit.h"
#include "handover.h"
#include "help.h"
#include "msgbox.h"
#include "recovery.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QTextStream>

#include <exception>
#include <memory>

namespace {

// With QUILLPAD_MESSAGE_LOG naming a file, every box is answered with its
// default button (No for questions, Cancel for dialogs) and logged there as
// one "kind|title|text" line, so scripts and tests can run the real program
// without anybody at the screen.
void installMessageLog() {
    const QString path = qEnvironmentVariable("QUILLPAD_MESSAGE_LOG");
    if (path.isEmpty())
        return;
    QpUi::setResponder([path](const QpUi::Shown &shown) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            QTextStream out(&file);
            QString text = shown.text;
            out << shown.kind << u'|' << shown.title << u'|'
                << text.replace(u'\n', QLatin1String("\\n")) << u'\n';
        }
        QpUi::Reply reply;
        reply.accepted = false;
        switch (shown.buttons) {
        case QpUi::Buttons::Ok:
            reply.answer = QpUi::Answer::Ok;
            break;
        case QpUi::Buttons::OkCancel:
            reply.answer = QpUi::Answer::Cancel;
            break;
        case QpUi::Buttons::YesNo:
        case QpUi::Buttons::YesNoCancel:
            reply.answer = QpUi::Answer::No;
            break;
        }
        return reply;
    });
}

// The message about the program's own files, shown when the built-in help
// pages or pictures are missing.
void checkOwnFiles(bool withCommandLine) {
    if (frmHelp::pagesPresent() && QFile::exists(QStringLiteral(":/icons/new.svg")))
        return;
    QStringList lines{QStringLiteral("You should choose the Default Editor option on the "),
                      QStringLiteral("Options screen.  Then associate files with 'Text File'"),
                      QStringLiteral("from the File Manager because Quill Pad has"),
                      QStringLiteral("trouble finding its files otherwise.")};
    if (withCommandLine)
        lines.append(
            QStringLiteral("Please exit Quill Pad and run it without a command line argument."));
    QpUi::msgBox(lines.join(u'\n'));
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quill Pad"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLPAD_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quillpad.svg")));
    installMessageLog();

    const QStringList args = QApplication::arguments().mid(1);
    const QString cwd = QDir::currentPath();
    switch (Handover::sendToRunningCopy({cwd, args})) {
    case Handover::SendResult::Delivered:
        return 0;
    case Handover::SendResult::Busy:
        QpUi::msgBox(QStringLiteral("Can't load file while a dialog box is open."));
        return 0;
    case Handover::SendResult::NoCopy:
        break;
    }

    checkOwnFiles(!args.isEmpty());
    std::unique_ptr<frmEdit> frame;
    try {
        frame = std::make_unique<frmEdit>();
        frame->startHandover();
        const CommandLine cmd = parseCommandLine(args);
        if (cmd.minimized)
            frame->showMinimized();
        else
            frame->show();
        frame->applyCommandLine(cmd, cwd);
        Recovery::start(frame.get());
    } catch (const std::exception &) {
        QpUi::msgBox(QStringLiteral("Error in load.\nCommand Line - ") + joinCommandWords(args));
        if (!frame)
            return 1;
    }
    return QApplication::exec();
}
