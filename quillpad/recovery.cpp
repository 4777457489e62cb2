#include "recovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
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

// Appends bytes to the file at path; false with the reason in *error.
bool appendToFile(const QString &path, const QByteArray &bytes, QString *error) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return false;
        }
        done += n;
    }
    return ::close(fd) == 0;
}

// Writes, appends to and removes recovery files on a thread of its own, in
// the order they were asked for, so a large document's write never holds up
// typing. A later write or removal of a file replaces what is queued for it
// and has not begun; an append joins what is queued for it. The thread
// sleeps while there is nothing to do.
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

    void write(const QString &file, const QByteArray &head, const QByteArray &data) {
        enqueue(Job{file, Job::Write, head, data});
    }
    void append(const QString &file, const QByteArray &data) {
        {
            std::lock_guard lock(mutex_);
            auto queued = std::find_if(jobs_.rbegin(), jobs_.rend(),
                                       [&](const Job &job) { return job.file == file; });
            if (queued != jobs_.rend() && queued->kind != Job::Remove)
                queued->data += data;
            else
                jobs_.push_back(Job{file, Job::Append, {}, data});
        }
        changed_.notify_all();
    }
    void remove(const QString &file) { enqueue(Job{file, Job::Remove, {}, {}}); }
    // Waits until every request so far is done.
    void drain() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    }

  private:
    struct Job {
        QString file;
        enum Kind { Write, Append, Remove } kind = Write;
        QByteArray head; // Write: before data
        QByteArray data;
    };

    void enqueue(Job job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(),
                                       [&](const Job &queued) { return queued.file == job.file; }),
                        jobs_.end());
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
            bool ok = true;
            if (job.kind == Job::Remove)
                QFile::remove(job.file);
            else if (job.kind == Job::Append)
                ok = appendToFile(job.file, job.data, &error);
            else
                ok = QpSaveFile::writeFileSafely(job.file, job.head, job.data, &error);
            if (!ok && !reported_) {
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

// The service of this copy: follows the documents and writes their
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

    void track(Subject *subject) {
        if (writing() && !kept_.contains(subject))
            kept_.insert(subject, Kept{++lastId_, Kept::None, false, false, {}, {}, 0});
    }

    void forget(Subject *subject) {
        const auto it = kept_.find(subject);
        if (it == kept_.end())
            return;
        const Kept kept = *it;
        kept_.erase(it);
        due_.remove(subject);
        if (kept.onDisk != Kept::None && !ending_)
            writer_->remove(fileOf(kept.id));
    }

    void changing(Subject *subject) {
        Kept *kept = find(subject);
        if (!kept || kept->started)
            return;
        kept->started = true;
        kept->pending.clear();
        kept->journalBytes = 0;
        // The journal begins at the text as read or saved, of a file that
        // is there; otherwise (a document marked modified, an untitled or a
        // small one) the text is written whole.
        kept->header = subject->recoveryHeader();
        const qsizetype size = subject->recoveryTextSize();
        kept->journal = !subject->recoveryModified() && !kept->header.path.isEmpty() &&
                        kept->header.stamp.exists && size >= JournalFrom;
        if (kept->journal) {
            kept->header.journal = true;
            kept->header.fingerprint = QpRecFile::fingerprint(
                size, [subject](qsizetype position, qsizetype length, char *out) {
                    subject->readRecoveryText(position, length, out);
                });
        }
    }

    void change(Subject *subject, qsizetype position, qsizetype removed, QByteArrayView inserted) {
        Kept *kept = find(subject);
        if (!kept || !kept->journal)
            return;
        if (!kept->started || kept->journalBytes + inserted.size() > JournalLimit) {
            // Past the limit (a large paste, Replace All): the whole text.
            kept->journal = false;
            kept->pending.clear();
            return;
        }
        const QByteArray record = QpRecFile::encodeRecord(position, removed, inserted);
        kept->pending += record;
        kept->journalBytes += record.size();
    }

    void reset(Subject *subject) {
        if (Kept *kept = find(subject)) {
            kept->started = false;
            kept->journal = false;
            kept->pending.clear();
        }
    }

    void edited(Subject *subject) {
        Kept *kept = find(subject);
        if (!kept || ending_)
            return;
        if (!subject->recoveryModified()) {
            // Saved, read again, or undone to its save point: the next change
            // begins a new journal.
            kept->started = false;
            kept->pending.clear();
            due_.remove(subject);
            if (std::exchange(kept->onDisk, Kept::None) != Kept::None)
                writer_->remove(fileOf(kept->id));
            return;
        }
        if (kept->journal) {
            writeJournal(subject, *kept);
            return;
        }
        if (due_.isEmpty() || !timer_.isActive())
            waiting_.start();
        due_.insert(subject);
        if (waiting_.elapsed() < MaxDelayMs)
            timer_.start(DebounceMs);
    }

    void writeNow(Subject *subject) {
        if (!writing() || !kept_.contains(subject))
            return;
        due_.remove(subject);
        write(subject);
        writer_->drain();
    }

    // SIGTERM, SIGHUP: every modified document is written, then the event
    // loops end (dialogs that are open return as cancelled and no new one
    // waits) and the documents stay on disk for the next start.
    void endForSignal(int number) {
        ::signal(SIGTERM, SIG_DFL); // a second signal ends the program at once
        ::signal(SIGHUP, SIG_DFL);
        writeAllNow();
        ending_ = true;
        const bool kept = std::any_of(kept_.cbegin(), kept_.cend(),
                                      [](const Kept &k) { return k.onDisk != Kept::None; });
        if (kept)
            std::fprintf(stderr, "quillpad: ended by signal %d; unsaved documents are kept in %s\n",
                         number, QFile::encodeName(session_).constData());
        QCoreApplication::exit(128 + number);
    }

    void writeAllNow() {
        if (!writing())
            return;
        due_.clear();
        for (auto it = kept_.cbegin(); it != kept_.cend(); ++it)
            write(it.key());
        writer_->drain();
    }

  private:
    struct Kept {
        int id = 0; // the file's number
        enum OnDisk { None, Text, Journal } onDisk = None;
        bool started = false;       // changes since the save point are being followed
        bool journal = false;       // ... into a journal (else the text is written whole)
        QpRecFile::Document header; // the journal's header
        QByteArray pending;         // records not yet handed to the writer
        qsizetype journalBytes = 0;
    };

    Kept *find(Subject *subject) {
        const auto it = kept_.find(subject);
        return it == kept_.end() ? nullptr : &*it;
    }

    QString fileOf(int id) const { return session_ + QStringLiteral("/%1.qpr").arg(id); }

    void writeJournal(Subject *subject, Kept &kept) {
        Q_UNUSED(subject)
        const QString file = fileOf(kept.id);
        if (kept.onDisk != Kept::Journal) {
            writer_->write(file, QpRecFile::encodeHeader(kept.header),
                           std::exchange(kept.pending, {}));
            kept.onDisk = Kept::Journal;
        } else if (!kept.pending.isEmpty()) {
            writer_->append(file, std::exchange(kept.pending, {}));
        }
    }

    void writeDue() {
        const QSet<Subject *> due = std::exchange(due_, {});
        for (Subject *subject : due)
            if (kept_.contains(subject))
                write(subject);
    }

    // Hands the document's journal, or its text (the one copy made here),
    // to the writer.
    void write(Subject *subject) {
        subject->flushRecoveryChanges();
        Kept &kept = kept_[subject];
        if (!subject->recoveryModified()) {
            if (std::exchange(kept.onDisk, Kept::None) != Kept::None)
                writer_->remove(fileOf(kept.id));
            return;
        }
        if (kept.journal) {
            writeJournal(subject, kept);
            return;
        }
        QpRecFile::Document document = subject->recoveryHeader();
        document.journal = false;
        writer_->write(fileOf(kept.id), QpRecFile::encodeHeader(document), subject->recoveryText());
        kept.onDisk = Kept::Text;
    }

    QString session_; // this copy's directory; empty: not writing
    int lockFd_ = -1; // holds the session's lock while the copy runs
    QHash<Subject *, Kept> kept_;
    QSet<Subject *> due_; // documents to be written whole at the timer
    int lastId_ = 0;
    QTimer timer_;                   // DebounceMs after the last change
    QElapsedTimer waiting_;          // since the oldest change in due_
    bool ending_ = false;            // ended by a signal: the files stay
    std::unique_ptr<Writer> writer_; // while writing()
};

QPointer<Keeper> keeper;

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

const QString kUnrecovered = QStringLiteral("unrecovered");

// The locks of the claimed directories, and the directories.
std::vector<std::pair<QString, int>> claimed;

} // namespace

QString directory() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quillpad/recovery");
}

void start(bool writeFiles) {
    if (keeper)
        return;
    QString session;
    int lockFd = -1;
    if (writeFiles) {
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
}

bool running() { return keeper && keeper->writing(); }

void track(Subject *subject) {
    if (keeper)
        keeper->track(subject);
}
void forget(Subject *subject) {
    if (keeper)
        keeper->forget(subject);
}
void changing(Subject *subject) {
    if (keeper)
        keeper->changing(subject);
}
void change(Subject *subject, qsizetype position, qsizetype removed, QByteArrayView inserted) {
    if (keeper)
        keeper->change(subject, position, removed, inserted);
}
void reset(Subject *subject) {
    if (keeper)
        keeper->reset(subject);
}
void edited(Subject *subject) {
    if (keeper)
        keeper->edited(subject);
}
void writeNow(Subject *subject) {
    if (keeper)
        keeper->writeNow(subject);
}
void writeAllNow() {
    if (keeper)
        keeper->writeAllNow();
}

QStringList claimLeftovers() {
    QStringList files;
    const QDir root(directory());
    for (const QFileInfo &copy :
         root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
        const QString dir = copy.absoluteFilePath();
        if (copy.fileName() == kUnrecovered || (keeper && dir == keeper->session()) ||
            std::any_of(claimed.begin(), claimed.end(),
                        [&](const auto &c) { return c.first == dir; }))
            continue;
        int lockFd = -1;
        if (!hasEnded(dir, &lockFd))
            continue;
        claimed.emplace_back(dir, lockFd);
        QFileInfoList found = QDir(dir).entryInfoList({QStringLiteral("*.qpr")}, QDir::Files);
        std::sort(found.begin(), found.end(), [](const QFileInfo &a, const QFileInfo &b) {
            return a.completeBaseName().toInt() < b.completeBaseName().toInt();
        });
        for (const QFileInfo &file : found)
            files << file.absoluteFilePath();
    }
    return files;
}

void releaseLeftovers() {
    for (const auto &[dir, lockFd] : std::exchange(claimed, {})) {
        QDir copy(dir);
        if (copy.entryList({QStringLiteral("*.qpr")}, QDir::Files).isEmpty())
            copy.removeRecursively();
        if (lockFd >= 0)
            ::close(lockFd);
    }
}

bool readLeftover(const QString &file, QpRecFile::Document &document, QString *why) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = in.errorString();
        return false;
    }
    return QpRecFile::decode(in.readAll(), document, why);
}

void discard(const QString &file) { QFile::remove(file); }

QString keepUnrecovered(const QString &file) {
    const QString dir = directory() + QLatin1Char('/') + kUnrecovered;
    if (!makePrivateDirectory(dir))
        return file;
    const QFileInfo info(file);
    // The ended copy's directory name keeps the name unique.
    const QString kept =
        dir + QLatin1Char('/') + info.dir().dirName() + QLatin1Char('-') + info.fileName();
    return QFile::rename(file, kept) ? kept : file;
}

} // namespace QpRecovery
