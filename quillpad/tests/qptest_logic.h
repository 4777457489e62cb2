// The part of the Quill Pad tests' set-up that needs no window, so that the
// tests of the logic library link that library alone: whole-file reads and
// writes, the system's error texts, private configuration and runtime
// directories, starting the real program, and a directory that refuses new
// files. The tests of the frame and the forms include qptest.h, which adds
// what needs widgets.
#pragma once

#include "nativename.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QpTest {

// The bytes of the file at path, or "<missing>" when it cannot be read.
// The path goes through its kept bytes, so a name that is not UTF-8 works.
inline QByteArray readAll(const QString &path) {
    const int fd = ::open(QpNativeName::toNative(path).constData(), O_RDONLY | O_CLOEXEC);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return "<missing>";
    }
    return file.readAll();
}

// Replaces the file at path with bytes; a failure fails the running test.
inline void writeBytes(const QString &path, const QByteArray &bytes) {
    const int fd = ::open(QpNativeName::toNative(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    QVERIFY2(fd >= 0, qPrintable(QpNativeName::shown(path)));
    QFile file;
    QVERIFY(file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The system's reason for the error number err, in the language of the
// locale the tests run in, as the program shows it.
inline QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Points XDG_CONFIG_HOME at dir: a frame made afterwards keeps its
// settings there. Returns the settings files there, for the test's own
// reads and writes.
inline QpSettings::Profiles useConfigHome(const QString &dir) {
    qputenv("XDG_CONFIG_HOME", dir.toLocal8Bit());
    return QpSettings::Profiles();
}

// Makes path a runtime directory only its owner may enter, as a runtime
// directory must be, and points XDG_RUNTIME_DIR at it.
inline void useRuntimeDir(const QString &path) {
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", path.toLocal8Bit());
}

// Writes bytes as the file name in dir and returns its absolute path.
inline QString makeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    writeBytes(path, bytes);
    return QFileInfo(path).absoluteFilePath();
}

// A temporary configuration directory: use() makes it the settings' home;
// fresh() swaps in an empty one and uses that, for tests that must not see
// what an earlier test stored. profiles() and ini() are the settings files
// there (after use() or fresh()).
class ConfigHome {
  public:
    ConfigHome() : dir_(std::make_unique<QTemporaryDir>()) {}
    void use() { profiles_ = std::make_unique<QpSettings::Profiles>(useConfigHome(dir_->path())); }
    void fresh() {
        dir_ = std::make_unique<QTemporaryDir>();
        use();
    }
    bool isValid() const { return dir_->isValid(); }
    QString path() const { return dir_->path(); }
    QpSettings::Profiles &profiles() { return *profiles_; }
    Profile &ini() { return profiles_->ini; }

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QpSettings::Profiles> profiles_;
};

// Starts the real program in process with args and dir as its current
// directory, offscreen, with the boxes it would show written to messageLog
// instead; env is the rest of its environment.
inline void startProgram(QProcess &process, const QStringList &args, const QString &dir,
                         const QString &messageLog,
                         QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    env.insert(QStringLiteral("QUILLPAD_MESSAGE_LOG"), messageLog);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral(QUILLPAD_BIN), args);
}

// Lets closed windows go away.
inline void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Makes the directory path refuse new entries while its files stay
// writable: mode 0555 for a user, the immutable attribute for root (whom
// modes do not stop). False when neither can be done here; then
// unlockDirectory undoes it.
inline bool lockDirectory(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    if (::geteuid() != 0)
        return ::chmod(name.constData(), 0555) == 0;
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    const bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                    (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0)
        ::close(fd);
    return ok;
}
inline void unlockDirectory(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    ::chmod(name.constData(), 0755);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0)
        ::close(fd);
}

} // namespace QpTest
