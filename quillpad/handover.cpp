// Hand-over between copies over a per-user local socket; see handover.h.
#include "handover.h"
#include "nativename.h"

#include "profile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <limits>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString tempSection = QStringLiteral("Quill Pad Temp");
const QString handleKey = QStringLiteral("Handle");
const QString messageType = QStringLiteral("quillpad-handover");
constexpr int messageVersion = 1;

// A directory we own that nobody else can enter. With tighten, one we own
// with looser permissions is made private; without, it is refused.
bool isPrivateDir(const QString &path, bool tighten) {
    struct stat st {};
    const QByteArray native = QpNativeName::toNative(path);
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) == 0)
        return true;
    return tighten && ::chmod(native.constData(), 0700) == 0;
}

// True when the peer of the connected socket runs as this user.
bool peerIsSameUser(QLocalSocket *socket) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid();
}

// The start of the socket names of the copies on this display.
QString socketPrefix() {
    const QString tag = QpHandover::displayTag();
    return tag.isEmpty() ? QStringLiteral("quillpad-") : QStringLiteral("quillpad-%1-").arg(tag);
}

// The key of section "Quill Pad Temp" that names this display's copy.
QString handleKeyHere() {
    const QString display = QpHandover::displayName();
    return display.isEmpty() ? handleKey : handleKey + u' ' + display;
}

// The process id that ends one of our socket names ("quillpad-" [tag "-"]
// pid); 0 for any other name.
qint64 socketOwner(const QString &entry) {
    if (!entry.startsWith(QLatin1String("quillpad-")))
        return 0;
    bool ok = false;
    const qint64 pid = QStringView(entry).mid(entry.lastIndexOf(u'-') + 1).toLongLong(&ok);
    return ok && pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? pid : 0;
}

} // namespace

namespace QpHandover {

QString displayName() {
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
        return wayland.isEmpty() ? QString() : QStringLiteral("wayland:") + wayland;
    }
    // ":1.0" and ":1" are one display (the screen number names a screen of it).
    const qsizetype colon = display.lastIndexOf(u':');
    const qsizetype dot = display.lastIndexOf(u'.');
    if (colon >= 0 && dot > colon)
        display.truncate(dot);
    return display;
}

QString displayTag() {
    QString tag = displayName();
    for (QChar &c : tag)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.')
            c = u'_';
    return tag;
}

QString runtimeDir() {
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg) && isPrivateDir(xdg, false))
        return QDir::cleanPath(xdg);
    const QString dir =
        QDir::tempPath() + QStringLiteral("/quillpad-") + QString::number(::getuid());
    const QByteArray native = QpNativeName::toNative(dir);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateDir(dir, true) ? dir : QString();
}

QString handoverFilePath() {
    const QString dir = runtimeDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/~QP4TB4G.TMP");
}

QByteArray encode(const Message &message) {
    QJsonObject object;
    object.insert(QStringLiteral("type"), messageType);
    object.insert(QStringLiteral("version"), messageVersion);
    object.insert(QStringLiteral("cwd"), message.cwd);
    object.insert(QStringLiteral("args"), QJsonArray::fromStringList(message.args));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<Message> decode(const QByteArray &line) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    if (object.value(QStringLiteral("type")).toString() != messageType ||
        object.value(QStringLiteral("version")).toInt(-1) != messageVersion)
        return std::nullopt;
    const QJsonValue cwd = object.value(QStringLiteral("cwd"));
    const QJsonValue args = object.value(QStringLiteral("args"));
    if (!cwd.isString() || !QDir::isAbsolutePath(cwd.toString()) || !args.isArray())
        return std::nullopt;
    Message message;
    message.cwd = cwd.toString();
    for (const QJsonValue &arg : args.toArray()) {
        if (!arg.isString())
            return std::nullopt;
        message.args.append(arg.toString());
    }
    return message;
}

SendResult sendToRunningCopy(const Message &message, int connectMs, int answerMs) {
    const QString file = handoverFilePath();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return SendResult::NoCopy;
    const QString name =
        Profile(file).read(tempSection, handleKeyHere()).value_or(QStringLiteral("0"));
    // Only a socket in our own private directory is ever contacted, and only
    // one of a copy on this display: a copy on another one is out of sight.
    const QFileInfo socketFile(name);
    if (socketFile.absolutePath() != QDir(runtimeDir()).absolutePath() ||
        !socketFile.fileName().startsWith(socketPrefix()) ||
        socketOwner(socketFile.fileName()) == 0 ||
        (displayTag().isEmpty() &&
         QStringView(socketFile.fileName()).mid(socketPrefix().size()).contains(u'-')))
        return SendResult::NoCopy;

    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(connectMs))
        return SendResult::NoCopy;
    // From here a copy is listening: a stopped or busy one still accepts
    // connections, and what is written waits for it in the socket.
    QDeadlineTimer deadline(answerMs);
    const auto left = [&deadline] { return static_cast<int>(deadline.remainingTime()); };
    socket.write(encode(message));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(left()))
            return socket.state() == QLocalSocket::ConnectedState ? SendResult::NoAnswer
                                                                  : SendResult::NoCopy;
    }
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(left())) {
            if (socket.state() == QLocalSocket::ConnectedState)
                return SendResult::NoAnswer;
            answer += socket.readAll();
            break; // closed by the copy
        }
        answer += socket.readAll();
    }
    answer = answer.trimmed();
    if (answer == "OK")
        return SendResult::Delivered;
    if (answer == "BUSY")
        return SendResult::Busy;
    // Closed without an answer: the copy refused the message and opens nothing.
    return SendResult::NoCopy;
}

int removeStaleSockets() {
    const QString dir = runtimeDir();
    if (dir.isEmpty())
        return 0;
    int removed = 0;
    const QStringList entries =
        QDir(dir).entryList({QStringLiteral("quillpad-*")}, QDir::System | QDir::Files);
    for (const QString &entry : entries) {
        const qint64 pid = socketOwner(entry);
        if (pid == 0 || pid == QCoreApplication::applicationPid())
            continue;
        // Only our own sockets of processes that are gone; a live process
        // (whatever it is now) keeps its name.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        const QByteArray native = QpNativeName::toNative(dir + u'/' + entry);
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0 && S_ISSOCK(st.st_mode) &&
            st.st_uid == ::getuid() && ::unlink(native.constData()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace QpHandover

HandoverServer::HandoverServer(Callbacks callbacks, QObject *parent)
    : QObject(parent), callbacks_(std::move(callbacks)), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &HandoverServer::onNewConnection);
}

HandoverServer::~HandoverServer() { server_->close(); }

bool HandoverServer::start(QString *error) {
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString dir = QpHandover::runtimeDir();
    if (dir.isEmpty())
        return fail(QStringLiteral("no private runtime directory (%1/quillpad-%2 is not this "
                                   "user's alone)")
                        .arg(QDir::tempPath())
                        .arg(::getuid()));
    const QString name =
        dir + u'/' + socketPrefix() + QString::number(QCoreApplication::applicationPid());
    if (QpNativeName::toNative(name).size() >=
        static_cast<qsizetype>(sizeof(sockaddr_un::sun_path)))
        return fail(QStringLiteral("socket path too long: ") + name);
    QLocalServer::removeServer(name); // a socket left by a dead copy with our pid
    QpHandover::removeStaleSockets();
    if (!server_->listen(name))
        return fail(server_->errorString());
    if (!Profile(QpHandover::handoverFilePath())
             .write(tempSection, handleKeyHere(), server_->fullServerName()))
        return fail(QStringLiteral("cannot write ") + QpHandover::handoverFilePath());
    return true;
}

QString HandoverServer::socketName() const { return server_->fullServerName(); }

void HandoverServer::onNewConnection() {
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // A peer that never finishes its line is dropped.
        QPointer<QLocalSocket> guard(socket);
        QTimer::singleShot(10000, this, [guard] {
            if (guard)
                guard->abort();
        });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void HandoverServer::onReadyRead(QLocalSocket *socket) {
    if (socket->property("qpHandled").toBool())
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > MaxMessageBytes)
            socket->abort();
        return;
    }
    socket->setProperty("qpHandled", true);
    const QByteArray line = socket->readLine(MaxMessageBytes + 1);
    const std::optional<QpHandover::Message> message = QpHandover::decode(line.trimmed());
    if (!message) {
        socket->disconnectFromServer();
        return;
    }
    // Raising the frame never waits for a dialog; opening files does.
    const bool busy = !message->args.isEmpty() && callbacks_.isBusy && callbacks_.isBusy();
    socket->write(busy ? "BUSY\n" : "OK\n");
    socket->flush();
    socket->disconnectFromServer();
    if (!callbacks_.deliver)
        return;
    // A busy copy opens nothing but still comes to the front.
    QpHandover::Message taken = *message;
    if (busy)
        taken.args.clear();
    QTimer::singleShot(0, this, [this, taken] { callbacks_.deliver(taken); });
}
