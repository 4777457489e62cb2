// Quill Pad's entry point. A start first offers its command line to a copy
// that is already running (and ends when that copy takes it); otherwise it
// builds the frame, publishes the hand-over socket and opens the files of
// the command line.
#include "cmdline.h"
#include "edit.h"
#include "handover.h"
#include "help.h"
#include "msgbox.h"
#include "nativename.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// Exit status of an unattended run that gave up on a question it was asked
// again and again (its default answer cannot satisfy it).
constexpr int kGaveUpStatus = 3;
// How often one question may come in a row before the run gives up.
constexpr int kMaxRepeats = 5;
// How long the notices of a start that handed over stay on the screen.
constexpr int kNoticeMs = 5000;
// How long the start waits for the frame to be on the screen before it
// opens the files of its command line anyway.
constexpr int kExposeWaitMs = 1000;

void loadFailed(const QStringList &args) {
    QpUi::msgBox(QStringLiteral("Error in load.\nCommand Line - ") + joinCommandWords(args));
}

// With QUILLPAD_MESSAGE_LOG naming a file, every box is answered with its
// default button (No for questions, Cancel for dialogs) and logged there as
// one "kind|title|text" line, so scripts and tests can run the real program
// without anybody at the screen. A question asked kMaxRepeats times in a row
// (one the program repeats until it gets an answer) ends the run with a line
// on standard error and kGaveUpStatus.
void installMessageLog() {
    const QString path = qEnvironmentVariable("QUILLPAD_MESSAGE_LOG");
    if (path.isEmpty())
        return;
    QpUi::setResponder([path, last = QpUi::Shown{}, repeats = 0](const QpUi::Shown &shown) mutable {
        // A notice answered OK changes nothing; only questions can loop.
        const bool question =
            shown.kind != QLatin1String("msgbox") || shown.buttons != QpUi::Buttons::Ok;
        const bool same = question && shown.kind == last.kind && shown.title == last.title &&
                          shown.text == last.text && shown.preset == last.preset;
        repeats = same ? repeats + 1 : 1;
        last = question ? shown : QpUi::Shown{};
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            QTextStream out(&file);
            QString text = shown.text;
            out << shown.kind << u'|' << shown.title << u'|'
                << text.replace(u'\n', QLatin1String("\\n")) << u'\n';
        }
        if (question && repeats >= kMaxRepeats) {
            std::fprintf(stderr,
                         "quillpad: giving up: \"%s\" was asked %d times in a row and "
                         "the unattended answer (QUILLPAD_MESSAGE_LOG) cannot satisfy it\n",
                         qPrintable(shown.title + QStringLiteral(": ") + shown.text), repeats);
            std::fflush(stderr);
            // Nobody is there to answer; leave at once rather than unwind
            // through the loop that keeps asking.
            ::_exit(kGaveUpStatus);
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

// Runs work once window is on the screen (its first expose has been
// painted), so that a start opening a large file shows the frame at once
// and not only with the text. A window that is not exposed soon (started
// minimized, a platform that says nothing) runs work after a moment anyway.
void whenOnScreen(QWidget *window, std::function<void()> work) {
    auto pending = std::make_shared<std::function<void()>>(std::move(work));
    const auto run = [pending] {
        if (*pending)
            std::exchange(*pending, {})();
    };
    QWindow *handle = window->windowHandle();
    if (!handle || handle->isExposed() || window->isMinimized()) {
        QTimer::singleShot(0, window, run);
        return;
    }
    class ExposeWatch : public QObject {
      public:
        ExposeWatch(QWindow *watched, std::function<void()> then)
            : QObject(watched), then_(std::move(then)) {}
        bool eventFilter(QObject *, QEvent *event) override {
            // The expose is painted while it is handled; run after that.
            if (event->type() == QEvent::Expose)
                QTimer::singleShot(0, parent(), then_);
            return false;
        }

      private:
        std::function<void()> then_;
    };
    handle->installEventFilter(new ExposeWatch(handle, run));
    QTimer::singleShot(kExposeWaitMs, window, run);
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quill Pad"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLPAD_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quillpad.svg")));
    installMessageLog();

    // Names as the file system has them: Qt's arguments() would turn bytes
    // that are not UTF-8 into U+FFFD.
    const QStringList args = QpNativeName::arguments(argc, argv);
    const QString cwd = QpNativeName::currentDir();
    switch (QpHandover::sendToRunningCopy({cwd, args})) {
    case QpHandover::SendResult::Delivered:
        return 0;
    // Nobody may be there to click these away (a file manager or a script
    // started this copy): they close by themselves and go to standard error.
    case QpHandover::SendResult::Busy:
        QpUi::notice(QStringLiteral("Can't load file while a dialog box is open."), kNoticeMs);
        return 0;
    case QpHandover::SendResult::NoAnswer:
        // The copy has the message; a frame here would open the files twice.
        QpUi::notice(args.isEmpty()
                         ? QStringLiteral("Quill Pad is already running but busy.\nIts window "
                                          "comes to the front when it is ready.")
                         : QStringLiteral("Quill Pad is already running but busy.\nThe files "
                                          "will open there when it is ready."),
                     kNoticeMs);
        return 0;
    case QpHandover::SendResult::NoCopy:
        break;
    }

    checkOwnFiles(!args.isEmpty());
    std::unique_ptr<frmEdit> frame;
    try {
        frame = std::make_unique<frmEdit>();
        // Without the hand-over every start opens a frame of its own; say why.
        if (QString why; !frame->startHandover(&why))
            std::fprintf(stderr, "quillpad: hand-over is off: %s\n", qPrintable(why));
        const CommandLine cmd = parseCommandLine(args);
        if (cmd.minimized)
            frame->showMinimized();
        else
            frame->show();
        whenOnScreen(frame.get(), [&frame, cmd, cwd, args] {
            try {
                frame->applyCommandLine(cmd, cwd);
                frame->startRecovery();
            } catch (const std::exception &) {
                loadFailed(args);
            }
        });
    } catch (const std::exception &) {
        loadFailed(args);
        if (!frame)
            return 1;
    }
    return QApplication::exec();
}
