// The frame's File and Window commands and the document services the other
// modules use: opening a file or an untitled document in a window of its
// own, closing and saving all documents, and the recent-file list with its
// menu items mnuFileOld(1..9).
#include "edit.h"
#include "nativename.h"

#include "files.h"
#include "freqfile.h"
#include "inioptions.h"
#include "msgbox.h"
#include "qpedit.h"
#include "textchld.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool recentListOn(Profile &ini) {
    return QpIniOptions::read(ini, QpIniOptions::Flag::RecentFileList);
}

QMdiSubWindow *subWindowOf(frmTextChild *child) {
    return child ? qobject_cast<QMdiSubWindow *>(child->parentWidget()) : nullptr;
}

void showMessage(const QString &text, QWidget *parent, const QString &title = {}) {
    QpUi::msgBox(text, QpUi::Buttons::Ok, title, QpUi::Icon::Information, parent);
}

// Files from this size on show their reading on the gauge.
constexpr qint64 GaugedLoadBytes = qint64(4) << 20;
// The least time between two steps of that gauge.
constexpr qint64 GaugeStepMs = 50;

QString windowsAlreadyOpen() {
    return QStringLiteral("%1 windows already open.").arg(frmTextChild::MaxSlots);
}

// Moves the file at path to the freedesktop trash; false where there is
// none for it. Qt 6.4 reports success when it cannot make the home trash,
// having moved the file to "files/" below the working directory: the home
// trash is made first (owner only, as the trash layout wants), and such a
// move is undone.
bool moveToTrash(const QString &path) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (QDir().mkpath(data)) {
        for (const QString &dir : {QStringLiteral("/Trash"), QStringLiteral("/Trash/files"),
                                   QStringLiteral("/Trash/info")})
            ::mkdir(QpNativeName::toNative(data + dir).constData(), 0700);
    }
    QFile file(path);
    if (!file.moveToTrash())
        return false;
    const QString moved = file.fileName();
    if (QFileInfo(moved).isAbsolute())
        return true;
    QFile::rename(moved, path);
    QFile::remove(QStringLiteral("info/") + QFileInfo(moved).fileName() +
                  QStringLiteral(".trashinfo"));
    QDir().rmdir(QStringLiteral("files")); // only when empty: what Qt made
    QDir().rmdir(QStringLiteral("info"));
    return false;
}

} // namespace

// ---- Services ------------------------------------------------------------

frmTextChild *frmEdit::newUntitledWindow() {
    const int slot = frmTextChild::takeFreeSlot();
    if (slot == 0)
        return nullptr;
    auto *child = new frmTextChild(slot, profiles_);
    connect(child, &frmTextChild::fileSaved, this, &frmEdit::addRecentFile);
    addDocumentWindow(child);
    return child;
}

// Whether the document's file is the file at path: the same file by device
// and inode (a link, another spelling of the name), or the same name when
// either is not there.
static bool isSameFile(const frmTextChild *child, const QString &path, const struct stat *file) {
    if (child->isUntitled())
        return false;
    struct stat shown {};
    if (file && ::stat(QpNativeName::toNative(child->fileName()).constData(), &shown) == 0)
        return shown.st_dev == file->st_dev && shown.st_ino == file->st_ino;
    return QDir::cleanPath(child->fileName()) == QDir::cleanPath(path);
}

frmTextChild *frmEdit::openFileInWindow(const QString &path, bool readOnly, QString *error) {
    const auto fail = [&](const QString &message, const QString &reason) -> frmTextChild * {
        if (error)
            *error = reason;
        else
            showMessage(message, this);
        return nullptr;
    };
    // A file that is open already is not opened a second time: each window
    // could then overwrite what the other saved.
    struct stat st {};
    const bool exists = ::stat(QpNativeName::toNative(path).constData(), &st) == 0;
    for (frmTextChild *child : documents()) {
        QMdiSubWindow *window = subWindowOf(child);
        if ((window && window->isHidden()) || !isSameFile(child, path, exists ? &st : nullptr))
            continue;
        if (window)
            activateDocument(window);
        addRecentFile(child->fileName());
        return child;
    }
    const int slot = frmTextChild::takeFreeSlot();
    if (slot == 0)
        return fail(QStringLiteral("Too many windows open already."),
                    QStringLiteral("Too many windows open"));
    auto *child = new frmTextChild(slot, profiles_);
    QString reason;
    // A large file takes a while: the gauge shows how far the reading is,
    // a few times a second (each step is painted at once, which costs).
    QpProgress progress;
    QElapsedTimer sinceShown;
    if (exists && st.st_size >= GaugedLoadBytes)
        progress = [this, &sinceShown](int percent) {
            if (sinceShown.isValid() && !sinceShown.hasExpired(GaugeStepMs))
                return;
            sinceShown.start();
            setGauge(percent);
        };
    const bool loaded = child->loadFile(path, readOnly, &reason, QpFiles::EditCapacity, progress);
    if (progress)
        setGauge(0);
    if (!loaded) {
        delete child;
        return fail(QStringLiteral("Error opening %1.").arg(path), reason);
    }
    connect(child, &frmTextChild::fileSaved, this, &frmEdit::addRecentFile);
    addDocumentWindow(child);
    addRecentFile(path);
    return child;
}

bool frmEdit::closeAllDocuments() {
    for (frmTextChild *child : documents()) {
        QMdiSubWindow *window = subWindowOf(child);
        if (window ? !window->close() : !child->close())
            return false;
    }
    return true;
}

// Only modified documents are written: saving an unchanged one would
// replace its .BAK, rewrite its line ends and overwrite what another
// program wrote to its file meanwhile.
bool frmEdit::saveAllDocuments() {
    bool all = true;
    for (frmTextChild *child : documents())
        if (child->isModified())
            all = child->save() && all;
    return all;
}

// Not while a dialog is open (the user is busy there, and a box would cover
// it): the next activation, or a save, looks again.
void frmEdit::checkActiveDocumentOnDisk() {
    QTimer::singleShot(0, this, [this] {
        if (QApplication::activeModalWidget())
            return;
        if (frmTextChild *child = activeChild())
            child->checkFileOnDisk();
    });
}

// Shows the list in mnuFileOld(1..9): "&" + position + " " + path, unused
// items hidden. With RecentFileList off nothing is shown.
static void showRecentFiles(frmEdit *frame, bool on) {
    for (int n = 1; n <= frmEdit::MaxRecentFiles; ++n) {
        QAction *item = frame->action(QStringLiteral("mnuFileOld(%1)").arg(n));
        if (!item)
            continue;
        const bool used = on && n <= frame->recentFiles().size();
        item->setVisible(used);
        if (used) {
            QString path = QpNativeName::shown(frame->recentFiles()[n - 1]);
            item->setText(QStringLiteral("&%1 ").arg(n) +
                          path.replace(QLatin1Char('&'), QLatin1String("&&")));
        }
    }
    frame->updateCommandStates();
}

void frmEdit::loadRecentFiles() {
    const bool on = recentListOn(profiles_.ini);
    if (on)
        recent_.load(profiles_.ini);
    showRecentFiles(this, on);
}

void frmEdit::addRecentFile(const QString &path) {
    if (!recentListOn(profiles_.ini))
        return;
    if (QpFiles::liesIn(path, QDir::tempPath()) &&
        !QpIniOptions::read(profiles_.ini, QpIniOptions::Flag::KeepTempFiles))
        return;
    recent_.add(path);
    recent_.save(profiles_.ini);
    showRecentFiles(this, true);
}

void frmEdit::removeRecentFile(const QString &path) {
    if (!recent_.remove(path) || !recentListOn(profiles_.ini))
        return;
    recent_.save(profiles_.ini);
    showRecentFiles(this, true);
}

// ---- File menu -------------------------------------------------------------

void frmEdit::fileNew() {
    if (!newUntitledWindow())
        showMessage(windowsAlreadyOpen(), this);
}

void frmEdit::fileOpen() {
    const QStringList names = QpUi::getOpenFileNames(QStringLiteral("Open File"),
                                                     QpIniOptions::readDialogFilter(profiles_.ini),
                                                     QStringLiteral("TXT"), this);
    for (const QString &name : names) {
        const QString full = QFileInfo(name).absoluteFilePath();
        const QStringList paths = QpFiles::expandWildcard(full);
        if (paths.isEmpty())
            showMessage(QStringLiteral("Error opening %1.").arg(name), this);
        for (const QString &path : paths) {
            if (frmTextChild::usedSlotCount() >= frmTextChild::MaxSlots) {
                showMessage(QStringLiteral("Too many windows open already."), this);
                return;
            }
            openFileInWindow(path, false);
        }
    }
}

void frmEdit::fileClose() {
    frmTextChild *child = activeChild();
    if (QMdiSubWindow *window = subWindowOf(child))
        window->close();
}

void frmEdit::fileSave() {
    if (frmTextChild *child = activeChild())
        child->save();
}

void frmEdit::fileSaveAs() {
    if (frmTextChild *child = activeChild())
        child->saveAs();
}

namespace {

// Turns the Latin-1 text of child into UTF-8 (after asking, unless it is
// empty) for inserting the UTF-8 file path; false when the user declined.
// The conversion clears the undo history: undoing it would leave Latin-1
// bytes shown as UTF-8.
bool documentToUtf8(frmTextChild *child, const QString &path) {
    QpEdit *edit = child->txtEdit();
    const QByteArray old = edit->rawText();
    if (old.isEmpty()) {
        edit->setUtf8(true);
        return true;
    }
    if (QpUi::msgBox(QStringLiteral("%1 holds characters that %2 cannot hold in its encoding "
                                    "(Latin-1).\n\nInsert it as UTF-8 and convert the whole "
                                    "document to UTF-8?  This cannot be undone.")
                         .arg(path, child->caption()),
                     QpUi::Buttons::OkCancel, QStringLiteral("Insert File"), QpUi::Icon::Question,
                     child) != QpUi::Answer::Ok)
        return false;
    const auto utf8At = [&old](int pos) {
        return int(QString::fromLatin1(old.left(pos)).toUtf8().size());
    };
    const int start = utf8At(edit->selectionStartPos());
    const int end = utf8At(edit->selectionEndPos());
    edit->replaceRawRange(0, int(old.size()), QString::fromLatin1(old).toUtf8());
    edit->setUtf8(true);
    edit->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    edit->setSelectionPos(start, end);
    return true;
}

} // namespace

void frmEdit::fileInsertFile() {
    frmTextChild *child = activeChild();
    if (!child) {
        showMessage(QStringLiteral("No open window for insert."), this);
        return;
    }
    if (child->isReadOnly())
        return;
    const QStringList names = QpUi::getOpenFileNames(QStringLiteral("Insert File"),
                                                     QpIniOptions::readDialogFilter(profiles_.ini),
                                                     QStringLiteral("TXT"), this);
    if (names.isEmpty())
        return;
    const QString path = QFileInfo(names.first()).absoluteFilePath();
    QpFiles::LoadedText loaded;
    if (!QpFiles::readTextFile(path, loaded)) {
        showMessage(QStringLiteral("Error inserting %1.").arg(path), this);
        return;
    }
    // The inserted text takes the document's encoding, so the saved file
    // holds one: a UTF-8 document takes a Latin-1 file as its characters; a
    // Latin-1 document takes a UTF-8 file as Latin-1 when every character
    // has a byte there, and otherwise only when the user lets the whole
    // document become UTF-8.
    QByteArray bytes = std::move(loaded.text);
    QpEdit *edit = child->txtEdit();
    if (edit->isUtf8() && !loaded.utf8) {
        bytes = QString::fromLatin1(bytes).toUtf8();
    } else if (!edit->isUtf8() && loaded.utf8 &&
               std::any_of(bytes.cbegin(), bytes.cend(), [](char c) { return (c & 0x80) != 0; })) {
        const QString text = QString::fromUtf8(bytes);
        if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 256; })) {
            bytes = text.toLatin1();
        } else if (!documentToUtf8(child, path)) {
            return;
        }
    }
    if (edit->eolMode() == QsciScintilla::EolUnix) // a mixed file ending its lines in LF
        bytes = QpFiles::crLfToLf(std::move(bytes));
    const int start = edit->selectionStartPos();
    edit->replaceRawRange(start, edit->selectionEndPos(), bytes);
    edit->setSelectionPos(start + int(bytes.size()), start + int(bytes.size()));
}

void frmEdit::fileFrequentFiles() {
    QList<frmTextChild *> children = documents();
    std::sort(children.begin(), children.end(),
              [](const frmTextChild *a, const frmTextChild *b) { return a->slot() < b->slot(); });
    QStringList files;
    for (const frmTextChild *child : std::as_const(children))
        if (!child->isUntitled())
            files << child->fileName();
    const frmTextChild *active = activeChild();
    frmFrequentFiles dialog(
        profiles_.ini, files, active && !active->isUntitled(),
        [this](const QString &path) { openFileInWindow(path, false); }, this);
    dialog.exec();
}

void frmEdit::fileDelete() {
    frmTextChild *child = activeChild();
    if (!child)
        return;
    const QString title = QStringLiteral("Delete File");
    const QString path = child->fileName();
    if (path.isEmpty() || !QpNativeName::exists(path)) {
        showMessage((path.isEmpty() ? child->caption() : path) + QStringLiteral(" does not exist."),
                    this, title);
        return;
    }
    // The file goes to the desktop's trash, so a slip of Ctrl+D and Enter
    // can be undone; No is the default button. Only where the file cannot
    // go to a trash is the user asked again, with the words of deleting.
    auto confirm = [&](const QString &question) {
        return QpUi::msgBox(question.arg(path), QpUi::Buttons::YesNo, title, QpUi::Icon::Question,
                            this, QpUi::Answer::No) == QpUi::Answer::Yes;
    };
    if (!confirm(QStringLiteral("Are you sure you want to move %1 to the trash?")))
        return;
    if (!moveToTrash(path)) {
        if (!confirm(QStringLiteral("%1 cannot be moved to the trash.\n\n"
                                    "Are you sure you want to delete %1?")))
            return;
        if (::unlink(QpNativeName::toNative(path).constData()) != 0) {
            showMessage(QString::fromLocal8Bit(std::strerror(errno)), this, title);
            return;
        }
    }
    removeRecentFile(path);
    child->closeWithoutSaving();
}

void frmEdit::fileOld(int n) {
    if (n < 1 || n > recentFiles().size())
        return;
    const QString path = recentFiles()[n - 1];
    if (!QpNativeName::exists(path) || !QpFiles::nonFileKind(path).isEmpty()) {
        // Something that is there but no file says what it is.
        const QString kind = QpFiles::nonFileKind(path);
        showMessage(kind.isEmpty() ? path + QStringLiteral(" doesn't exist any more.")
                                   : QStringLiteral("%1 is %2, not a file.").arg(path, kind),
                    this);
        removeRecentFile(path);
        return;
    }
    openFileInWindow(path, false);
}

// ---- Edit, Window and Options commands ------------------------------------------

void frmEdit::editPasteIntoNewFile() {
    frmTextChild *child = newUntitledWindow();
    if (!child) {
        showMessage(windowsAlreadyOpen(), this);
        return;
    }
    child->txtEdit()->paste();
    // Text made by a command is unsaved text, even when the paste could be undone to nothing.
    if (child->txtEdit()->length() > 0)
        child->setModified(true);
}

void frmEdit::windowCloseAll() { closeAllDocuments(); }

void frmEdit::windowSaveAll() { saveAllDocuments(); }

void frmEdit::optionsUnixSave() {
    if (frmTextChild *child = activeChild())
        child->setUnixFlag(!child->unixFlag());
    updateCommandStates();
}
