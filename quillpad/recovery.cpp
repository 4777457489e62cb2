#include "recovery.h"

#include "edit.h"
#include "msgbox.h"
#include "qpedit.h"
#include "settings.h"
#include "textchld.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QSessionManager>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace QpRecovery {

namespace {

const QByteArray kMagic = "QPRECOVERY 1\n";

int signalPipe[2] = {-1, -1}; // written by the signal handler, read in the event loop

void onSignal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

// Makes dir (and its parents) and gives it to its owner alone; false when
// it is not a directory of ours.
bool makePrivateDirectory(const QString &dir) {
    if (!QDir().mkpath(dir))
        return false;
    const QByteArray name = QFile::encodeName(dir);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 077) == 0 || ::chmod(name.constData(), 0700) == 0;
}

// An exclusive flock on dir/lock (made when missing); -1 when another
// process holds it or it cannot be had.
int lockDirectory(const QString &dir) {
    const QByteArray name = QFile::encodeName(dir + QStringLiteral("/lock"));
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Writes and removes recovery files on a thread of its own, in the order
// they were asked for, so a large document's write never holds up typing; a
// later request for a file replaces one for it that has not begun. The
// thread sleeps while there is nothing to do.
class Writer {
  public:
    Writer() : thread_([this] { run(); }) {}
    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join(); // after what was asked for is done
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void write(const QString &file, const QByteArray &head, const QByteArray &text) {
        enqueue(Job{file, false, head, text});
    }
    void remove(const QString &file) { enqueue(Job{file, true, {}, {}}); }
    // Waits until every request so far is done.
    void drain() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    }

  private:
    struct Job {
        QString file;
        bool remove = false; // else write head and text
        QByteArray head;
        QByteArray text;
    };

    void enqueue(Job job) {
        {
            std::lock_guard lock(mutex_);
            auto same = std::find_if(jobs_.begin(), jobs_.end(),
                                     [&](const Job &queued) { return queued.file == job.file; });
            if (same != jobs_.end())
                *same = std::move(job);
            else
                jobs_.push_back(std::move(job));
        }
        changed_.notify_all();
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            const Job job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            lock.unlock();
            QString error;
            if (job.remove)
                QFile::remove(job.file);
            else if (!QpSaveFile::writeFileSafely(job.file, job.head, job.text, &error) &&
                     !reported_) {
                reported_ = true; // once: the disk will not get better by telling again
                std::fprintf(stderr, "quillpad: cannot write recovery file %s: %s\n",
                             QFile::encodeName(job.file).constData(),
                             error.toLocal8Bit().constData());
            }
            lock.lock();
            busy_ = false;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;  // requests not yet begun, oldest first
    bool busy_ = false;     // a request is being carried out
    bool stopping_ = false; // end once jobs_ is empty
    bool reported_ = false; // a failed write was reported (the thread's alone)
    std::thread thread_;    // last: starts once the rest is built
};

// The service of this copy: follows the document windows and writes their
// recovery files.
class Keeper : public QObject {
  public:
    Keeper(const QString &session, int lockFd)
        : QObject(QCoreApplication::instance()), session_(session), lockFd_(lockFd) {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &Keeper::writeDue);
        if (writing())
            writer_ = std::make_unique<Writer>();
    }
    ~Keeper() override {
        writer_.reset(); // finishes what was asked for
        // A clean end (not by a signal): nothing is left to recover.
        if (!ending_ && !session_.isEmpty())
            QDir(session_).removeRecursively();
        if (lockFd_ >= 0)
            ::close(lockFd_);
    }

    bool writing() const { return !session_.isEmpty(); }
    const QString &session() const { return session_; }

    void watch(frmTextChild *child) {
        if (!writing())
            return;
        ids_.insert(child, ++lastId_);
        connect(child->txtEdit(), &QpEdit::textEdited, this, [this, child] { changed(child); });
        // Saved, undone to the save point, or marked modified by a command;
        // the state also changes with the selection, which needs no write.
        connect(child, &frmTextChild::stateChanged, this, [this, child] {
            if (!child->isModified() || !onDisk_.contains(child))
                changed(child);
        });
        connect(child, &QObject::destroyed, this, [this](QObject *gone) {
            const int id = ids_.take(gone);
            due_.remove(gone);
            if (onDisk_.remove(gone) && !ending_)
                writer_->remove(fileOf(id));
        });
    }

    // Writes a document's file at once and waits until it is on disk (a
    // recovered document, whose old file goes next).
    void writeNow(frmTextChild *child) {
        if (!writing())
            return;
        due_.remove(child);
        write(child);
        writer_->drain();
    }

    // SIGTERM, SIGHUP: every modified document is written, then the event
    // loops end (dialogs that are open return as cancelled and no new one
    // waits) and the documents stay on disk for the next start.
    void endForSignal(int number) {
        ::signal(SIGTERM, SIG_DFL); // a second signal ends the program at once
        ::signal(SIGHUP, SIG_DFL);
        ending_ = true;
        writeAllNow();
        if (!onDisk_.isEmpty())
            std::fprintf(stderr, "quillpad: ended by signal %d; unsaved documents are kept in %s\n",
                         number, QFile::encodeName(session_).constData());
        QCoreApplication::exit(128 + number);
    }

    // Every modified document's file, on disk when this returns (the
    // session manager's commit request at logout, a signal).
    void writeAllNow() {
        if (!writing())
            return;
        due_.clear();
        for (auto it = ids_.cbegin(); it != ids_.cend(); ++it)
            write(static_cast<frmTextChild *>(it.key()));
        writer_->drain();
    }

  private:
    QString fileOf(int id) const { return session_ + QStringLiteral("/%1.qpr").arg(id); }

    void changed(frmTextChild *child) {
        if (ending_)
            return;
        if (!child->isModified()) {
            // Saved, or undone to its save point.
            due_.remove(child);
            if (onDisk_.remove(child))
                writer_->remove(fileOf(ids_.value(child)));
            return;
        }
        if (due_.isEmpty() || !timer_.isActive())
            waiting_.start();
        due_.insert(child);
        if (waiting_.elapsed() < MaxDelayMs)
            timer_.start(DebounceMs);
    }

    void writeDue() {
        const QSet<QObject *> due = std::exchange(due_, {});
        for (QObject *object : due)
            if (ids_.contains(object))
                write(static_cast<frmTextChild *>(object));
    }

    // Hands the document's text to the writer (the one copy made here).
    void write(frmTextChild *child) {
        const QString file = fileOf(ids_.value(child));
        if (!child->isModified()) {
            if (onDisk_.remove(child))
                writer_->remove(file);
            return;
        }
        Document document;
        document.path = child->fileName();
        document.slot = child->slot();
        document.utf8 = child->isUtf8();
        document.unixFlag = child->unixFlag();
        document.stamp = child->fileStamp();
        writer_->write(file, encodeHeader(document), child->txtEdit()->rawText());
        onDisk_.insert(child);
    }

    QString session_;           // this copy's directory; empty: not writing
    int lockFd_ = -1;           // holds the session's lock while the copy runs
    QHash<QObject *, int> ids_; // each document window's file number
    QSet<QObject *> due_;       // documents changed since their file was written
    QSet<QObject *> onDisk_;    // documents whose recovery file exists
    int lastId_ = 0;
    QTimer timer_;                   // DebounceMs after the last change
    QElapsedTimer waiting_;          // since the oldest change in due_
    bool ending_ = false;            // ended by a signal: the files stay
    std::unique_ptr<Writer> writer_; // while writing()
};

QPointer<Keeper> keeper;

// The header's stamp field.
QByteArray stampField(const QpSaveFile::FileStamp &s) {
    return QByteArray::number(s.exists ? 1 : 0) + ' ' + QByteArray::number(s.device) + ' ' +
           QByteArray::number(s.inode) + ' ' + QByteArray::number(s.size) + ' ' +
           QByteArray::number(s.mtimeNs);
}

bool parseStamp(const QByteArray &field, QpSaveFile::FileStamp &s) {
    const QList<QByteArray> parts = field.split(' ');
    if (parts.size() != 5)
        return false;
    bool ok[5] = {};
    s.exists = parts[0].toInt(&ok[0]) != 0;
    s.device = parts[1].toULongLong(&ok[1]);
    s.inode = parts[2].toULongLong(&ok[2]);
    s.size = parts[3].toLongLong(&ok[3]);
    s.mtimeNs = parts[4].toLongLong(&ok[4]);
    return ok[0] && ok[1] && ok[2] && ok[3] && ok[4];
}

// Whether the copy that made dir ("<pid>-XXXXXX") has ended. Its lock is
// taken (and returned in *lockFd) so that no other start offers the same
// documents meanwhile; a directory without a lock file is judged by its
// process id.
bool hasEnded(const QString &dir, int *lockFd) {
    *lockFd = -1;
    if (QFileInfo::exists(dir + QStringLiteral("/lock"))) {
        *lockFd = lockDirectory(dir);
        return *lockFd >= 0;
    }
    bool ok = false;
    const int pid = QFileInfo(dir).fileName().section(QLatin1Char('-'), 0, 0).toInt(&ok);
    return !ok || pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH);
}

bool recover(frmEdit *frame, const QString &file) {
    QFile in(file);
    Document document;
    if (!in.open(QIODevice::ReadOnly) || !decode(in.readAll(), document)) {
        QFile::remove(file); // not ours, or cut short: nothing to offer
        return false;
    }
    const QString name =
        document.path.isEmpty() ? QStringLiteral("(Untitled%1)").arg(document.slot) : document.path;
    const QString when =
        QFileInfo(file).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QpUi::Answer answer =
        QpUi::msgBox(QStringLiteral("Unsaved changes to %1 were kept when Quill Pad ended (%2).\n\n"
                                    "Recover them?  No discards them.")
                         .arg(name, when),
                     QpUi::Buttons::YesNo, QStringLiteral("Recover Document"), QpUi::Icon::Question,
                     frame, QpUi::Answer::Yes);
    if (answer != QpUi::Answer::Yes) {
        QFile::remove(file);
        return false;
    }
    frmTextChild *child = frame->newUntitledWindow();
    if (!child)
        return false; // kept for the next start
    child->adoptText(document.text, document.utf8, document.unixFlag, document.path);
    child->setFileStamp(document.stamp);
    if (keeper)
        keeper->writeNow(child); // in this copy's directory before the old file goes
    QFile::remove(file);
    return true;
}

} // namespace

QString directory() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quillpad/recovery");
}

QByteArray encode(const Document &document) { return encodeHeader(document) + document.text; }

QByteArray encodeHeader(const Document &document) {
    QByteArray out = kMagic;
    out += "path=" + QFile::encodeName(document.path).toPercentEncoding() + '\n';
    out += "slot=" + QByteArray::number(document.slot) + '\n';
    out += QByteArray("utf8=") + (document.utf8 ? '1' : '0') + '\n';
    out += QByteArray("unix=") + (document.unixFlag ? '1' : '0') + '\n';
    out += "stamp=" + stampField(document.stamp) + "\n\n";
    return out;
}

bool decode(const QByteArray &bytes, Document &document) {
    document = Document();
    if (!bytes.startsWith(kMagic))
        return false;
    const qsizetype end = bytes.indexOf("\n\n", kMagic.size() - 1);
    if (end < 0)
        return false;
    int fields = 0;
    for (const QByteArray &line : bytes.mid(kMagic.size(), end - kMagic.size() + 1).split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        bool ok = true;
        if (key == "path")
            document.path = QFile::decodeName(QByteArray::fromPercentEncoding(value));
        else if (key == "slot")
            document.slot = value.toInt(&ok);
        else if (key == "utf8")
            document.utf8 = value == "1";
        else if (key == "unix")
            document.unixFlag = value == "1";
        else if (key == "stamp")
            ok = parseStamp(value, document.stamp);
        else
            continue;
        if (!ok)
            return false;
        ++fields;
    }
    document.text = bytes.mid(end + 2);
    return fields == 5;
}

void start(frmEdit *frame) {
    QString session;
    int lockFd = -1;
    if (QpSettings::readYes(QStringLiteral("Quill Pad"), QStringLiteral("RecoveryFiles"), true)) {
        const QString dir = directory();
        QByteArray pattern = QFile::encodeName(dir + QStringLiteral("/%1-XXXXXX").arg(::getpid()));
        if (makePrivateDirectory(dir) && ::mkdtemp(pattern.data())) {
            session = QFile::decodeName(pattern);
            lockFd = lockDirectory(session);
        }
        if (lockFd < 0) {
            std::fprintf(stderr, "quillpad: recovery files are off: cannot use %s\n",
                         QFile::encodeName(dir).constData());
            if (!session.isEmpty())
                QDir(session).removeRecursively();
            session.clear();
        }
    }
    keeper = new Keeper(session, lockFd);
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, keeper,
                     [](QSessionManager &) { keeper->writeAllNow(); });
    for (frmTextChild *child : frame->documents())
        keeper->watch(child);

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, keeper);
        QObject::connect(notifier, &QSocketNotifier::activated, keeper, [notifier] {
            char number = 0;
            if (::read(signalPipe[0], &number, 1) == 1 && keeper) {
                notifier->setEnabled(false);
                keeper->endForSignal(number);
            }
        });
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGHUP, &action, nullptr);
    }
    QTimer::singleShot(0, frame, [frame] { offerLeftovers(frame); });
}

void watch(frmTextChild *child) {
    if (keeper)
        keeper->watch(child);
}

int offerLeftovers(frmEdit *frame) {
    const QDir root(directory());
    int recovered = 0;
    for (const QFileInfo &copy :
         root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
        if (keeper && copy.absoluteFilePath() == keeper->session())
            continue;
        int lockFd = -1;
        if (!hasEnded(copy.absoluteFilePath(), &lockFd))
            continue;
        QDir dir(copy.absoluteFilePath());
        QFileInfoList files = dir.entryInfoList({QStringLiteral("*.qpr")}, QDir::Files);
        std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
            return a.completeBaseName().toInt() < b.completeBaseName().toInt();
        });
        for (const QFileInfo &file : files)
            recovered += recover(frame, file.absoluteFilePath()) ? 1 : 0;
        if (dir.entryList({QStringLiteral("*.qpr")}, QDir::Files).isEmpty())
            dir.removeRecursively();
        if (lockFd >= 0)
            ::close(lockFd);
    }
    return recovered;
}

} // namespace QpRecovery
