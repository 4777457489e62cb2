// The hand-over between copies: the message format, the receiving server in
// this process with the real program as the sender, and two real copies.
#include "handover.h"
#include "profile.h"
#include "qptest_logic.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A private runtime directory and configuration directory for one test, in
// this process and in the programs it starts.
struct Sandbox {
    QTemporaryDir dir;
    QString runtime;
    QString config;
    QString log;

    Sandbox() {
        runtime = dir.filePath(QStringLiteral("rt"));
        config = dir.filePath(QStringLiteral("cfg"));
        log = dir.filePath(QStringLiteral("messages.log"));
        QDir().mkpath(config);
        // The copies of these tests show on no display.
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        QpTest::useRuntimeDir(runtime);
        qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    }

    QString file(const QString &name, const QByteArray &text = "text\r\n") const {
        return QpTest::makeFile(dir, name, text);
    }

    // The real program, with boxes logged instead of shown.
    QProcess *start(const QStringList &args, QObject *parent) const {
        auto *process = new QProcess(parent);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QpTest::startProgram(*process, args, dir.path(), log, env);
        return process;
    }

    QString messages() const {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QString handle() const {
        return Profile(QpHandover::handoverFilePath())
            .read(QStringLiteral("Quill Pad Temp"), QStringLiteral("Handle"))
            .value_or(QString());
    }
};

void stop(QProcess *process) {
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(5000))
            process->kill();
        process->waitForFinished(5000);
    }
}

} // namespace

class HandoverTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void roundTrip();
    void malformed_data();
    void malformed();
    void filesGoToTheRunningCopy();
    void busyCopyRefusesFiles();
    void withoutFilesOnlyRaises();
    void malformedMessageIsIgnored();
    void staleFileLetsTheProgramStart();
    void twoRealCopies();
    void handoverFileIsPrivate();
    void silentCopyIsNotTakenOver();
    void socketsOfEndedCopiesAreRemoved();
    void aCopyOnAnotherDisplayIsLeftAlone();
};

void HandoverTest::roundTrip() {
    const QpHandover::Message sent{QStringLiteral("/home/u/my docs"),
                                   {QStringLiteral("-RO"), QStringLiteral("a b.txt"),
                                    QString::fromUtf8("\xc3\xa9t\xc3\xa9.txt")}};
    const QByteArray line = QpHandover::encode(sent);
    QVERIFY(line.endsWith('\n'));
    QCOMPARE(line.count('\n'), 1);
    const auto got = QpHandover::decode(line.trimmed());
    QVERIFY(got.has_value());
    QCOMPARE(got->cwd, sent.cwd);
    QCOMPARE(got->args, sent.args);
}

void HandoverTest::malformed_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("a.txt b.txt");
    QTest::newRow("JSON array") << QByteArray(R"(["a.txt"])");
    QTest::newRow("other type") << QByteArray(
        R"({"type":"other","version":1,"cwd":"/","args":[]})");
    QTest::newRow("other version")
        << QByteArray(R"({"type":"quillpad-handover","version":2,"cwd":"/","args":[]})");
    QTest::newRow("no cwd") << QByteArray(R"({"type":"quillpad-handover","version":1,"args":[]})");
    QTest::newRow("relative cwd") << QByteArray(
        R"({"type":"quillpad-handover","version":1,"cwd":"docs","args":[]})");
    QTest::newRow("args not a list")
        << QByteArray(R"({"type":"quillpad-handover","version":1,"cwd":"/","args":"a.txt"})");
    QTest::newRow("arg not a string")
        << QByteArray(R"({"type":"quillpad-handover","version":1,"cwd":"/","args":["a",3]})");
}

void HandoverTest::malformed() {
    QFETCH(QByteArray, line);
    QVERIFY(!QpHandover::decode(line).has_value());
}

void HandoverTest::filesGoToTheRunningCopy() {
    Sandbox box;
    QList<QpHandover::Message> got;
    HandoverServer server(
        {[] { return false; }, [&](const QpHandover::Message &m) { got.append(m); }});
    QVERIFY(server.start());
    QCOMPARE(box.handle(), server.socketName());

    QProcess *sender = box.start({QStringLiteral("my notes.txt"), QStringLiteral("-RO")}, this);
    QTRY_COMPARE_WITH_TIMEOUT(sender->state(), QProcess::NotRunning, 20000);
    QCOMPARE(sender->exitCode(), 0);
    QTRY_COMPARE(got.size(), 1);
    QCOMPARE(got[0].cwd, QDir(box.dir.path()).canonicalPath());
    QCOMPARE(got[0].args, (QStringList{"my notes.txt", "-RO"}));
    QCOMPARE(box.messages(), QString());
}

void HandoverTest::busyCopyRefusesFiles() {
    Sandbox box;
    QList<QpHandover::Message> got;
    HandoverServer server(
        {[] { return true; }, [&](const QpHandover::Message &m) { got.append(m); }});
    QVERIFY(server.start());
    QProcess *sender = box.start({QStringLiteral("a.txt")}, this);
    QTRY_COMPARE_WITH_TIMEOUT(sender->state(), QProcess::NotRunning, 20000);
    QCOMPARE(sender->exitCode(), 0);
    QCOMPARE(box.messages(),
             QStringLiteral("msgbox|Quill Pad|Can't load file while a dialog box is open.\n"));
    // Nothing to open, but the running copy is still brought to the front.
    QTRY_COMPARE(got.size(), 1);
    QVERIFY(got[0].args.isEmpty());
}

void HandoverTest::withoutFilesOnlyRaises() {
    Sandbox box;
    QList<QpHandover::Message> got;
    // Bringing the copy to the front is not refused by an open dialog.
    HandoverServer server(
        {[] { return true; }, [&](const QpHandover::Message &m) { got.append(m); }});
    QVERIFY(server.start());
    QProcess *sender = box.start({}, this);
    QTRY_COMPARE_WITH_TIMEOUT(sender->state(), QProcess::NotRunning, 20000);
    QTRY_COMPARE(got.size(), 1);
    QVERIFY(got[0].args.isEmpty());
    QCOMPARE(box.messages(), QString());
}

void HandoverTest::malformedMessageIsIgnored() {
    Sandbox box;
    int delivered = 0;
    HandoverServer server(
        {[] { return false; }, [&](const QpHandover::Message &) { ++delivered; }});
    QVERIFY(server.start());

    QLocalSocket socket;
    socket.connectToServer(server.socketName());
    QVERIFY(socket.waitForConnected(3000));
    socket.write("a.txt b.txt\n");
    QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(socket.readAll(), QByteArray());
    QCOMPARE(delivered, 0);

    // The server still answers a good message afterwards (sent from another
    // thread: the server needs this thread's event loop).
    auto answer = std::async(std::launch::async, [] {
        return QpHandover::sendToRunningCopy({QStringLiteral("/"), {QStringLiteral("x")}}, 3000);
    });
    QTRY_VERIFY(answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    QCOMPARE(answer.get(), QpHandover::SendResult::Delivered);
    QTRY_COMPARE(delivered, 1);
}

void HandoverTest::staleFileLetsTheProgramStart() {
    Sandbox box;
    const QString stale = box.runtime + QStringLiteral("/quillpad-999999999");
    QVERIFY(Profile(QpHandover::handoverFilePath())
                .write(QStringLiteral("Quill Pad Temp"), QStringLiteral("Handle"), stale));
    QCOMPARE(QpHandover::sendToRunningCopy({QStringLiteral("/"), {}}, 1000),
             QpHandover::SendResult::NoCopy);

    QProcess *first = box.start({QStringLiteral("missing.txt")}, this);
    // It started normally: it opened (and failed to find) its file and
    // published itself in place of the stale name.
    QTRY_VERIFY_WITH_TIMEOUT(box.messages().contains(QStringLiteral("Error loading missing.txt.")),
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(box.handle() != stale, 20000);
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(QpHandover::sendToRunningCopy({QStringLiteral("/"), {}}, 5000),
             QpHandover::SendResult::Delivered);
    stop(first);
}

void HandoverTest::twoRealCopies() {
    Sandbox box;
    const QString path = box.file(QStringLiteral("b.txt"));
    QProcess *first = box.start({}, this);
    QTRY_VERIFY_WITH_TIMEOUT(!box.handle().isEmpty(), 20000);

    QProcess *second = box.start({QStringLiteral("b.txt"), QStringLiteral("gone.txt")}, this);
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 20000);
    QCOMPARE(second->exitCode(), 0);
    // The first copy resolved the relative names against the second's
    // directory: it opened b.txt (now first in its recent files) and
    // reported the missing one.
    QTRY_VERIFY_WITH_TIMEOUT(box.messages().contains(QStringLiteral("Error loading gone.txt.")),
                             20000);
    const QString ini = box.config + QStringLiteral("/quillpad/QUILLPAD.INI");
    QTRY_COMPARE_WITH_TIMEOUT(Profile(ini)
                                  .read(QStringLiteral("RecentFiles"), QStringLiteral("File1"))
                                  .value_or(QString())
                                  .toUpper(),
                              path.toUpper(), 20000);
    QCOMPARE(first->state(), QProcess::Running);
    stop(first);
}

void HandoverTest::handoverFileIsPrivate() {
    Sandbox box;
    qunsetenv("XDG_RUNTIME_DIR");
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", box.dir.path().toLocal8Bit());
    const QString dir = QpHandover::runtimeDir();
    QVERIFY(!dir.isEmpty());
    QVERIFY(dir.startsWith(QDir::tempPath()));
    const QFileDevice::Permissions perms = QFileInfo(dir).permissions();
    QVERIFY(!(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                       QFile::WriteOther | QFile::ExeOther)));

    HandoverServer server({[] { return false; }, [](const QpHandover::Message &) {}});
    QVERIFY(server.start());
    // A runtime directory others can enter is not used.
    const QString open = box.dir.filePath(QStringLiteral("open"));
    QVERIFY(QDir().mkpath(open));
    QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadOther | QFile::ExeOther);
    qputenv("XDG_RUNTIME_DIR", open.toLocal8Bit());
    QCOMPARE(QpHandover::runtimeDir(), dir);
    qunsetenv("XDG_RUNTIME_DIR");
    QVERIFY(server.socketName().startsWith(dir + u'/'));
    const QFileDevice::Permissions socketPerms = QFileInfo(server.socketName()).permissions();
    QVERIFY(!(socketPerms &
              (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup)));
    qputenv("TMPDIR", oldTmp);
}

// A copy that accepted the connection but does not answer (stopped, or busy
// with a long command) still has the message: the sender must not start a
// frame of its own, while a copy that closes without answering refused it.
void HandoverTest::silentCopyIsNotTakenOver() {
    Sandbox box;
    QLocalServer silent; // listens, but this thread never lets it answer
    QVERIFY(silent.listen(box.runtime + QStringLiteral("/quillpad-1")));
    QVERIFY(Profile(QpHandover::handoverFilePath())
                .write(QStringLiteral("Quill Pad Temp"), QStringLiteral("Handle"),
                       silent.fullServerName()));
    const QpHandover::Message message{QStringLiteral("/"), {QStringLiteral("a.txt")}};
    QCOMPARE(QpHandover::sendToRunningCopy(message, 1000, 300), QpHandover::SendResult::NoAnswer);
    // The message it was sent waits in the socket for the copy to read.
    QTRY_VERIFY(silent.hasPendingConnections());
    QLocalSocket *pending = silent.nextPendingConnection();
    QTRY_VERIFY(pending->canReadLine());
    const std::optional<QpHandover::Message> waiting =
        QpHandover::decode(pending->readLine().trimmed());
    QVERIFY(waiting.has_value());
    QCOMPARE(waiting->args, message.args);

    // A copy that closes at once without an answer takes nothing.
    connect(&silent, &QLocalServer::newConnection, &silent, [&silent] {
        while (QLocalSocket *socket = silent.nextPendingConnection())
            socket->abort();
    });
    auto refused = std::async(std::launch::async,
                              [&] { return QpHandover::sendToRunningCopy(message, 3000, 20000); });
    QTRY_VERIFY(refused.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    QCOMPARE(refused.get(), QpHandover::SendResult::NoCopy);
}

// Killed copies leave their sockets behind; a new copy removes those whose
// process is gone and keeps the live ones.
void HandoverTest::socketsOfEndedCopiesAreRemoved() {
    Sandbox box;
    const auto leaveSocket = [&](qint64 pid) {
        const QString path = box.runtime + QStringLiteral("/quillpad-") + QString::number(pid);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(addr.sun_path, native.constData(), static_cast<size_t>(native.size()));
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        ::close(fd); // the file stays, as after a kill
        return bound ? path : QString();
    };
    QProcess ended;
    ended.start(QStringLiteral("true"));
    QVERIFY(ended.waitForFinished(5000));
    QProcess alive;
    alive.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(alive.waitForStarted(5000));
    const QString gone = leaveSocket(ended.processId() ? ended.processId() : 999999999);
    const QString kept = leaveSocket(alive.processId());
    const QString other = box.file(QStringLiteral("rt/quillpad-notes"));
    QVERIFY(!gone.isEmpty() && !kept.isEmpty());

    HandoverServer server({[] { return false; }, [](const QpHandover::Message &) {}});
    QVERIFY(server.start());
    QVERIFY(!QFileInfo::exists(gone));
    QVERIFY(QFileInfo::exists(kept));
    QVERIFY(QFileInfo::exists(other));
    QVERIFY(QFileInfo::exists(server.socketName()));
    alive.kill();
    alive.waitForFinished(5000);
}

// One copy per display: the socket and the hand-over key carry the display
// (its screen number aside), and a start looks only for its own display's
// copy, so one on another display is left alone.
void HandoverTest::aCopyOnAnotherDisplayIsLeftAlone() {
    Sandbox box;
    qputenv("DISPLAY", ":7.0");
    HandoverServer server({[] { return false; }, [](const QpHandover::Message &) {}});
    QVERIFY(server.start());
    QVERIFY2(QFileInfo(server.socketName()).fileName().startsWith(QStringLiteral("quillpad-_7-")),
             qPrintable(server.socketName()));
    const QString file = QpHandover::handoverFilePath();
    QCOMPARE(Profile(file).read(QStringLiteral("Quill Pad Temp"), QStringLiteral("Handle :7")),
             std::optional(server.socketName()));
    QVERIFY(!Profile(file).read(QStringLiteral("Quill Pad Temp"), QStringLiteral("Handle")));
    const QpHandover::Message message{QStringLiteral("/"), {}};
    // clang-format off
    const struct { const char *display; QpHandover::SendResult result; } starts[] = {
        {":0", QpHandover::SendResult::NoCopy}, {"", QpHandover::SendResult::NoCopy},
        {":7", QpHandover::SendResult::Delivered}, {":7.1", QpHandover::SendResult::Delivered},
    };
    // clang-format on
    for (const auto &start : starts) {
        qputenv("DISPLAY", start.display);
        auto sent =
            std::async(std::launch::async, [&] { return QpHandover::sendToRunningCopy(message); });
        QTRY_VERIFY(sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QVERIFY2(sent.get() == start.result, start.display);
    }
    qunsetenv("DISPLAY");
}

QTEST_MAIN(HandoverTest)
#include "handover_test.moc"
