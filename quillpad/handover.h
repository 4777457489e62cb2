// Hand-over between copies of Quill Pad. The first copy listens on a local
// socket of its own and writes the socket's name as key Handle of section
// "Quill Pad Temp" in the hand-over file ~QP4TB4G.TMP. A later start reads
// that key and connects: when the connection succeeds another copy runs,
// and the later start passes its command line and working directory to it
// and ends. When nothing answers (no file, a stale name) it starts normally.
//
// Once a copy has accepted the connection the later start never starts a
// frame of its own, even when the answer is slow to come: the message waits
// in the socket and the running copy opens the files when it can. Only when
// nothing listens (no file, a stale name, a refused connection) does a later
// start become the running copy.
//
// One copy runs per display, not per user: the socket is named after the
// display ("quillpad-" + displayTag() + "-" + pid; "quillpad-" + pid without
// one) and the hand-over file keeps one key per display ("Handle" + " " +
// displayName(); plain "Handle" without one). A start looks only for the
// copy of its own display, so a copy on another display (or on the far end
// of a remote login) is left alone and this start opens its own frame.
//
// Both the socket and the file are the user's own: they live in the user's
// runtime directory ($XDG_RUNTIME_DIR, else a directory of mode 0700 under
// the temporary directory), the socket is created with user-only access and
// the server refuses peers of another user id.
//
// The message is one line of compact JSON ending in "\n":
//   {"type":"quillpad-handover","version":1,"cwd":"/dir","args":["-RO","a b.txt"]}
// and the answer one line: "OK" (taken over) or "BUSY" (a modal dialog is
// open; nothing was opened). A message that is not a well-formed hand-over
// is ignored: the connection is closed without an answer.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace QpHandover {

// The directory of the socket and the hand-over file, created (mode 0700)
// when needed; empty when no private directory can be had.
QString runtimeDir();
// Full path of ~QP4TB4G.TMP in runtimeDir().
QString handoverFilePath();
// The display this copy shows on: $DISPLAY without its screen number,
// else "wayland:" + $WAYLAND_DISPLAY; empty when there is neither.
QString displayName();
// displayName() as part of a file name (every character but ASCII letters,
// digits and "." as "_").
QString displayTag();

struct Message {
    QString cwd;      // the sender's working directory
    QStringList args; // the sender's command line, word by word, as typed
};

// The line sent for message, "\n" included.
QByteArray encode(const Message &message);
// The message of one received line (without its "\n"); nullopt when the
// line is not a well-formed hand-over.
std::optional<Message> decode(const QByteArray &line);

enum class SendResult {
    NoCopy,    // nothing listens (or the copy refused the message): start normally
    Delivered, // the running copy took the command line
    Busy,      // the running copy has a modal dialog open
    NoAnswer,  // a copy listens but did not answer in time; the message waits there
};

// Looks for a running copy through the hand-over file and passes message to
// it. connectMs bounds the connection, answerMs the wait for the answer once
// a copy has accepted it.
SendResult sendToRunningCopy(const Message &message, int connectMs = 3000, int answerMs = 10000);

// Removes the sockets in runtimeDir() of copies whose process has ended
// (killed copies leave theirs behind); returns how many went.
int removeStaleSockets();

} // namespace QpHandover

// The receiving side: a per-user local server. The callbacks are called on
// the GUI thread; deliver is called after the answer has gone out, so the
// sender never waits for the receiver's own message boxes. A message with
// no arguments (and every message while busy) is delivered without them:
// the frame is only brought to the front.
class HandoverServer : public QObject {
    Q_OBJECT
  public:
    struct Callbacks {
        std::function<bool()> isBusy; // a modal dialog is open
        std::function<void(const QpHandover::Message &)>
            deliver; // open the files / raise the frame
    };

    HandoverServer(Callbacks callbacks, QObject *parent = nullptr);
    ~HandoverServer() override;

    // Listens and writes the socket name into the hand-over file. False,
    // with *error set, when either fails.
    bool start(QString *error = nullptr);
    QString socketName() const;

    // Longest message accepted; a longer one is dropped.
    static constexpr qint64 MaxMessageBytes = 1 << 20;

  private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);

    Callbacks callbacks_;
    QLocalServer *server_ = nullptr;
};
