// A real X session for tests of the real program: an Xvfb server of its
// own, the quillpad binary on the xcb platform, and real key presses from
// xdotool. Every wait is bounded; nothing is timed.
//
// Document windows are not X windows, so their captions are read from the
// frame's title: with MaximizedChild on, the maximized document's caption
// shows there as "Quill Pad - [caption]".
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

namespace QpX {

inline constexpr int kWaitMs = 15000; // the longest any single wait may take

// Runs a program to its end (at most timeoutMs) and returns its standard
// output, trimmed; *ok tells whether it ended with status 0 in time.
inline QString run(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                   bool *ok = nullptr, int timeoutMs = kWaitMs) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    bool done = process.waitForFinished(timeoutMs);
    if (!done) {
        process.kill();
        process.waitForFinished(2000);
    }
    if (ok)
        *ok = done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// Polls condition every 50 ms until it holds or timeoutMs have passed,
// keeping this process's events going.
template <class Condition> bool waitFor(Condition condition, int timeoutMs = kWaitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(50);
    }
    return true;
}

// The text of a file with its line ends as LF: whether a new document is
// written with CR LF or LF is the Unix Save option's business, not the
// keyboard's.
inline QByteArray fileText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().replace("\r\n", "\n") : QByteArray();
}

// Why the real-window tests cannot run here (empty when they can): they need
// an X server of their own and a way to press keys in it.
inline QString missingTools() {
    for (const char *tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QLatin1String(tool) + QStringLiteral(" is not installed");
    return {};
}

// One X server on a free display, with private configuration and runtime
// directories for the copies of the program started on it.
class XSession {
  public:
    XSession() {
        config_ = dir_.filePath(QStringLiteral("config"));
        runtime_ = dir_.filePath(QStringLiteral("runtime"));
        QDir().mkpath(config_ + QStringLiteral("/quillpad"));
        QDir().mkpath(runtime_);
        QFile::setPermissions(runtime_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~XSession() {
        for (const auto &process : programs_)
            stop(process.get());
        stop(&xvfb_);
    }

    // Starts Xvfb; it picks a free display itself and names it on the
    // descriptor given to -displayfd (here its standard output). -noreset
    // keeps it serving when its last client goes (a copy killed before the
    // next one starts): a resetting server refuses that next connection.
    bool start() {
        xvfb_.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                     QStringLiteral("-noreset")});
        if (!xvfb_.waitForStarted(kWaitMs))
            return false;
        QByteArray out;
        const bool named = waitFor([&] {
            out += xvfb_.readAllStandardOutput();
            return out.contains('\n') || xvfb_.state() != QProcess::Running;
        });
        if (!named || xvfb_.state() != QProcess::Running)
            return false;
        display_ = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        return true;
    }

    QString dir() const { return dir_.path(); }
    QString ini() const { return config_ + QStringLiteral("/quillpad/QUILLPAD.INI"); }
    // The recovery files' home of the copies started here.
    QString state() const { return dir_.filePath(QStringLiteral("state")); }

    // The environment of everything started on this display: the real
    // platform, not the offscreen one the test itself runs on.
    QProcessEnvironment env() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
        env.insert(QStringLiteral("XDG_STATE_HOME"), state());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
        env.remove(QStringLiteral("QUILLPAD_MESSAGE_LOG"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    // Starts the real program in this session's directory; it runs until
    // the session ends (or it ends by itself). With messageLog its boxes are
    // answered and logged there; with errorFile its standard error goes there.
    QProcess *startProgram(const QStringList &args, const QString &messageLog = {},
                           const QString &errorFile = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = env();
        if (!messageLog.isEmpty())
            environment.insert(QStringLiteral("QUILLPAD_MESSAGE_LOG"), messageLog);
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(dir());
        if (errorFile.isEmpty())
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        else
            process->setStandardErrorFile(errorFile);
        process->start(QStringLiteral(QUILLPAD_BIN), args);
        programs_.push_back(std::move(process));
        return programs_.back().get();
    }

    // The X windows whose title matches the regular expression, waiting up
    // to timeoutMs for at least one.
    QStringList windows(const QString &titleRegex, int timeoutMs = kWaitMs) const {
        QStringList found;
        waitFor(
            [&] {
                found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--name"), titleRegex})
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                return !found.isEmpty();
            },
            timeoutMs);
        return found;
    }
    QString title(const QString &window) const {
        return xdotool({QStringLiteral("getwindowname"), window});
    }
    // Waits until the window's title is expected; returns the last title seen.
    QString waitForTitle(const QString &window, const QString &expected) const {
        QString seen;
        waitFor([&] { return (seen = title(window)) == expected; });
        return seen;
    }

    // There is no window manager to activate windows, so the keyboard focus
    // is given to the window directly.
    bool focus(const QString &window) const {
        bool ok = false;
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}, &ok);
        return ok;
    }
    bool type(const QString &text) const {
        bool ok = false;
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text},
                &ok);
        return ok;
    }
    // Key combinations one after the other, e.g. "alt+f", "s".
    bool keys(const QStringList &combos) const {
        bool ok = false;
        xdotool(
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150")} +
                combos,
            &ok);
        return ok;
    }

  private:
    QString xdotool(const QStringList &args, bool *ok = nullptr) const {
        return run(QStringLiteral("xdotool"), args, env(), ok);
    }
    static void stop(QProcess *process) {
        if (process->state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(process->processId()), SIGCONT); // a test may have stopped it
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(2000);
        }
    }

    QTemporaryDir dir_;
    QString config_;
    QString runtime_;
    QString display_;
    QProcess xvfb_;
    std::vector<std::unique_ptr<QProcess>> programs_;
};

// Replaces the file at path with bytes; a failure fails the running test.
inline void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The bytes of the file at path as they are (line ends too), or
// "<missing>" when it cannot be read.
inline QByteArray rawBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The recovery files below the session's state directory.
inline QStringList recoveryFiles(const XSession &x) {
    QStringList found;
    QDirIterator it(x.state() + QStringLiteral("/quillpad/recovery"), {QStringLiteral("*.qpr")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// The frame's X window, once its title is expected; empty when there is
// not exactly one frame or its title does not come.
inline QString frameTitled(const XSession &x, const QString &expected) {
    const QStringList frames = x.windows(QStringLiteral("^Quill Pad"));
    if (frames.size() != 1)
        return {};
    return x.waitForTitle(frames.first(), expected) == expected ? frames.first() : QString();
}

// Settings in force before the first start: documents open maximized, so
// their captions show in the frame's title.
inline void writeIni(const XSession &x, const QByteArray &more = {}) {
    QFile ini(x.ini());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Quill Pad]\nMaximizedChild=-1\n" + more);
}

} // namespace QpX
