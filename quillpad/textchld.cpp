#include "textchld.h"

#include "files.h"
#include "inicolors.h"
#include "inifonts.h"
#include "inioptions.h"
#include "msgbox.h"
#include "nativename.h"
#include "qpedit.h"
#include "recovery.h"
#include "settings.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace {

// slotTaken[i] says whether slot i + 1 belongs to a window (or is reserved
// for one being built).
std::array<bool, frmTextChild::MaxSlots> slotTaken{};

} // namespace

// ---- Slots -------------------------------------------------------------

int frmTextChild::takeFreeSlot() {
    for (int i = 0; i < MaxSlots; ++i) {
        if (!slotTaken[static_cast<size_t>(i)]) {
            slotTaken[static_cast<size_t>(i)] = true;
            return i + 1;
        }
    }
    return 0;
}

void frmTextChild::releaseSlot(int slot) {
    if (slot >= 1 && slot <= MaxSlots)
        slotTaken[static_cast<size_t>(slot - 1)] = false;
}

int frmTextChild::usedSlotCount() {
    int used = 0;
    for (const bool taken : slotTaken)
        used += taken ? 1 : 0;
    return used;
}

// ---- Window ------------------------------------------------------------

frmTextChild::frmTextChild(int slot, QpSettings::Profiles &profiles, QWidget *parent)
    : QWidget(parent), profiles_(profiles), slot_(slot) {
    setObjectName(QStringLiteral("frmTextChild"));
    setAttribute(Qt::WA_DeleteOnClose);
    txtEdit_ = new QpEdit(this);
    txtEdit_->setObjectName(QStringLiteral("txtEdit"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(txtEdit_);
    setFocusProxy(txtEdit_);
    txtEdit_->installEventFilter(this);
    // Documents are edited with CR LF line ends (files are converted on the
    // way in); Enter and pasted text follow suit.
    txtEdit_->setEolMode(QsciScintilla::EolWindows);

    // Everything the frame's enabled commands depend on.
    connect(txtEdit_, &QsciScintilla::modificationChanged, this, &frmTextChild::stateChanged);
    connect(txtEdit_, &QsciScintilla::selectionChanged, this, &frmTextChild::stateChanged);
    connect(txtEdit_, &QpEdit::textEdited, this, &frmTextChild::stateChanged);
    connect(txtEdit_, &QpEdit::overwriteChanged, this, &frmTextChild::stateChanged);

    // The recovery service follows every change, and the modified flag.
    connect(txtEdit_, &QpEdit::textChanging, this, [this] { QpRecovery::changing(this); });
    connect(txtEdit_, &QpEdit::textChange, this,
            [this](qsizetype position, qsizetype removed, QByteArrayView inserted) {
                QpRecovery::change(this, position, removed, inserted);
            });
    connect(txtEdit_, &QpEdit::textReset, this, [this] { QpRecovery::reset(this); });
    connect(txtEdit_, &QpEdit::textEdited, this, [this] {
        toldModified_ = isModified();
        QpRecovery::edited(this);
    });
    connect(this, &frmTextChild::stateChanged, this, [this] {
        if (isModified() != toldModified_) {
            toldModified_ = isModified();
            QpRecovery::edited(this);
        }
    });

    // On this platform a line is ended by LF, so what is typed into a new
    // document is saved that way unless the user turns Unix Save off.
    unixFlag_ = QpIniOptions::read(profiles_.ini, QpIniOptions::Flag::KeepUnixFormat);
    applySettings();
    updateCaption();
    QpRecovery::track(this);
}

frmTextChild::~frmTextChild() {
    QpRecovery::forget(this);
    if (holdsSlot_)
        releaseSlot(slot_);
}

void frmTextChild::applySettings() {
    QFont font = QpIniFonts::toQFont(QpIniFonts::read(profiles_.ini, QpIniFonts::Use::Screen));
    font.setStyleHint(QFont::Monospace);
    txtEdit_->setEditFont(font);

    applyWidths();
    txtEdit_->setSelectMode(QpIniOptions::readSelectType(profiles_.ini));
    txtEdit_->setSoftWrap(QpIniOptions::read(profiles_.ini, QpIniOptions::Flag::WordWrap));

    const QpIniColors::Selection colours = QpIniColors::readSelection(profiles_.winIni);
    txtEdit_->setSelectionColours(colours.background, colours.text);
}

void frmTextChild::applyWidths() {
    txtEdit_->setTabWidthChars(QpIniOptions::readWidth(profiles_.ini, QpIniOptions::Width::Tab));
    txtEdit_->setMarginWidthChars(
        QpIniOptions::readWidth(profiles_.ini, QpIniOptions::Width::Margin));
}

QString frmTextChild::caption() const {
    QString text = isUntitled() ? QStringLiteral("(Untitled%1)").arg(slot_) : fileName_;
    if (readOnly_)
        text += QLatin1String(" (Read-only)");
    return text;
}

void frmTextChild::updateCaption() { setWindowTitle(QpNativeName::shown(caption())); }

void frmTextChild::setReadOnly(bool on) {
    readOnly_ = on;
    txtEdit_->setReadOnly(on);
    updateCaption();
    emit stateChanged();
}

bool frmTextChild::isUtf8() const { return txtEdit_->isUtf8(); }
bool frmTextChild::isModified() const { return markedModified_ || txtEdit_->isModified(); }

// The edit control can only clear its flag (its save point), so a document
// marked modified by a command keeps the mark here until it is saved.
void frmTextChild::setModified(bool on) {
    const bool was = isModified();
    markedModified_ = on;
    if (!on)
        txtEdit_->setModified(false);
    if (isModified() != was)
        emit stateChanged();
}
bool frmTextChild::isOverwrite() const { return txtEdit_->isOverwrite(); }

// ---- Reading and saving --------------------------------------------------

namespace {

// Hands a file's text straight to the edit control, block by block.
class EditSink : public QpFiles::TextSink {
  public:
    EditSink(QpEdit *edit, const QpProgress &progress) : edit_(edit), progress_(progress) {}
    ~EditSink() override {
        // A read that failed part-way, or a text not to be shown: dropped.
        if (std::exchange(begun_, false))
            edit_->abandonRawText();
    }
    void expect(qsizetype bytes) override {
        edit_->beginRawText(bytes);
        begun_ = true;
    }
    void append(const char *data, qsizetype size) override { edit_->appendRawText(data, size); }
    void progress(qint64 read, qint64 total) override {
        if (progress_ && total > 0)
            progress_(int(read * 100 / total));
    }
    void end(bool utf8) {
        if (!std::exchange(begun_, false))
            return;
        edit_->endRawText(utf8);
    }

  private:
    QpEdit *edit_;
    const QpProgress &progress_;
    bool begun_ = false;
};

} // namespace

bool frmTextChild::loadFile(const QString &path, bool readOnly, QString *error, qsizetype capacity,
                            const QpProgress &progress) {
    // Taken before reading: a change made while the file is read then
    // shows as a change on disk, never the other way round.
    const QpSaveFile::FileStamp stamp = QpSaveFile::fileStamp(path);
    // Every change to a line lays it all out again (about half a second per
    // megabyte here), and so does showing it: a very long line would freeze
    // the window at every key. Such a file is read again with its lines
    // broken, for reading only.
    const int limit = QpIniOptions::readLongLineLimit(profiles_.ini);
    // A file whose line ends are mixed is read again as it is, so that every
    // line keeps its own end (converting it would change the others on the
    // way out), unless KeepUnixFormat asks for CR LF throughout.
    const bool keepUnix = QpIniOptions::read(profiles_.ini, QpIniOptions::Flag::KeepUnixFormat);
    QpFiles::TextInfo loaded;
    QpFiles::TextInfo broken;
    bool keptEnds = false;
    for (int pass = 0; pass < 2; ++pass) {
        const qsizetype breakAt = pass > 0 && !keptEnds ? LongLinePiece : 0;
        EditSink sink(txtEdit_, progress);
        if (!QpFiles::readTextFile(path, sink, breakAt ? broken : loaded, error, capacity, breakAt,
                                   keptEnds))
            return false;
        const bool longLines = limit > 0 && loaded.longestLine > limit;
        if (pass == 0 && !longLines && keepUnix && loaded.mixedLineEnds()) {
            keptEnds = true;
            continue;
        }
        if (pass > 0 || !longLines) {
            sink.end((breakAt ? broken : loaded).utf8);
            break;
        }
    }
    longLinesBroken_ = limit > 0 && loaded.longestLine > limit;
    if (longLinesBroken_)
        loaded.truncated = broken.truncated; // the breaks made the text longer
    // Lines typed or pasted into a mixed file get its most frequent end.
    txtEdit_->setEolMode(keptEnds && loaded.loneLfs > loaded.crLfs ? QsciScintilla::EolUnix
                                                                   : QsciScintilla::EolWindows);
    unixFlag_ = loaded.hadUnixLineEnds && keepUnix && !keptEnds;
    fileName_ = path;
    setFileStamp(stamp);
    setReadOnly(readOnly || loaded.truncated || longLinesBroken_ ||
                !QpNativeName::isWritable(path));
    setModified(false);
    if (longLinesBroken_) {
        const QLocale english(QLocale::English);
        QpUi::msgBox(
            QStringLiteral("Line %1 of %2 is %3 bytes long, too long to edit without long "
                           "pauses.  It is shown read-only, with its long lines broken into "
                           "lines of %4 bytes, and cannot be saved from this window.\n\n"
                           "To edit it as it is (every key may take seconds), set "
                           "LongLineLimit=0 in section [Quill Pad] of QUILLPAD.INI and open it "
                           "again.")
                .arg(english.toString(loaded.longestLineAt + 1), path,
                     english.toString(loaded.longestLine), english.toString(LongLinePiece)),
            QpUi::Buttons::Ok, {}, QpUi::Icon::Information, this);
    }
    if (loaded.truncated)
        QpUi::msgBox(
            QStringLiteral("File too large.  The first %1 characters will be displayed read-only.")
                .arg((longLinesBroken_ ? broken : loaded).characters),
            QpUi::Buttons::Ok, {}, QpUi::Icon::Information, this);
    emit stateChanged();
    return true;
}

bool frmTextChild::save() {
    if (isUntitled() || readOnly_)
        return saveAs();
    return saveTo(fileName_);
}

bool frmTextChild::saveAs() {
    if (longLinesBroken_) {
        QpUi::msgBox(QStringLiteral("%1 is shown with its long lines broken and cannot be saved.")
                         .arg(fileName_),
                     QpUi::Buttons::Ok, {}, QpUi::Icon::Information, this);
        return false;
    }
    const QString filter = QpIniOptions::readDialogFilter(profiles_.ini);
    const QString path = QpUi::getSaveFileName(QStringLiteral("Save File"), filter,
                                               QStringLiteral("TXT"), fileName_, this);
    if (path.isEmpty())
        return false;
    const QString full = QFileInfo(path).absoluteFilePath();
    if (!saveTo(full))
        return false;
    fileName_ = full;
    setReadOnly(false);
    return true;
}

bool frmTextChild::saveTo(const QString &path) {
    QString error;
    if (path == fileName_ && readStamp_.exists) {
        const QpSaveFile::FileStamp now = QpSaveFile::fileStamp(path);
        if (now.exists && now != readStamp_ &&
            QpUi::msgBox(
                QStringLiteral("%1 has been changed by another program.  Overwrite it?").arg(path),
                QpUi::Buttons::YesNo, {}, QpUi::Icon::Warning, this,
                QpUi::Answer::No) != QpUi::Answer::Yes)
            return false;
    }
    if (QpIniOptions::read(profiles_.ini, QpIniOptions::Flag::MakeBAKFile) &&
        QpNativeName::exists(path)) {
        const QString backup = QpFiles::backupName(path);
        if (!backup.isEmpty() && !QpFiles::copyFile(path, backup, &error))
            QpUi::msgBox(error, QpUi::Buttons::Ok, QStringLiteral("Save Backup File"),
                         QpUi::Icon::Warning, this);
    }
    // The recovery journal gets the last change before the save point moves.
    txtEdit_->flushChanges();
    // Written straight from the edit control's buffer (no copy of a large
    // document); the pointer stays valid while the text is not changed.
    const auto length =
        static_cast<qsizetype>(txtEdit_->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    const auto *text = reinterpret_cast<const char *>(
        txtEdit_->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    QpSaveFile::FileStamp written;
    if (!QpSaveFile::writeTextSafely(path, text, length, unixFlag_, &error, &written)) {
        const QString message = unixFlag_ ? QStringLiteral("Error saving %1 in UNIX format.")
                                          : QStringLiteral("Error saving %1.");
        QpUi::msgBox(message.arg(path) + QLatin1Char('\n') + error, QpUi::Buttons::Ok, {},
                     QpUi::Icon::Critical, this);
        return false;
    }
    setFileStamp(written);
    setModified(false);
    emit fileSaved(path);
    emit stateChanged();
    return true;
}

bool frmTextChild::maybeSave() {
    if (!isModified())
        return true;
    const QpUi::Answer answer =
        QpUi::msgBox(QStringLiteral("Save changes to %1?").arg(caption()),
                     QpUi::Buttons::YesNoCancel, {}, QpUi::Icon::Question, this);
    if (answer == QpUi::Answer::Cancel)
        return false;
    if (answer == QpUi::Answer::Yes)
        return save();
    return true;
}

void frmTextChild::closeWithoutSaving() {
    skipSaveQuestion_ = true;
    // Inside the frame the MDI sub-window is closed, which closes this
    // window with it; closing only this one would leave an empty frame.
    auto *window = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!(window ? window->close() : close()))
        skipSaveQuestion_ = false;
}

// ---- Changes on disk ------------------------------------------------------

void frmTextChild::checkFileOnDisk() {
    if (isUntitled() || checkingDisk_)
        return;
    const QpSaveFile::FileStamp now = QpSaveFile::fileStamp(fileName_);
    if (now == seenStamp_)
        return;
    seenStamp_ = now;
    if (!now.exists) {
        // Nothing holds the text any more but this window: closing asks.
        setModified(true);
        return;
    }
    if (isModified()) {
        checkingDisk_ = true;
        const QpUi::Answer answer = QpUi::msgBox(
            QStringLiteral("%1 has been changed by another program.  Reload it and lose your "
                           "changes?")
                .arg(fileName_),
            QpUi::Buttons::YesNo, {}, QpUi::Icon::Question, this, QpUi::Answer::No);
        checkingDisk_ = false;
        if (answer != QpUi::Answer::Yes)
            return;
    }
    reloadFromDisk();
}

// Reads the document's file again, keeping the caret and the top line
// where they were as far as the new text reaches.
void frmTextChild::reloadFromDisk() {
    const auto caret = txtEdit_->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const auto top = txtEdit_->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    QString error;
    if (!loadFile(fileName_, readOnly_, &error)) {
        QpUi::msgBox(QStringLiteral("Error opening %1.").arg(fileName_) + QLatin1Char('\n') + error,
                     QpUi::Buttons::Ok, {}, QpUi::Icon::Critical, this);
        return;
    }
    txtEdit_->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, caret);
    txtEdit_->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, top);
}

void frmTextChild::adoptText(const QByteArray &text, bool utf8, bool unixFlag,
                             const QString &path) {
    txtEdit_->setRawText(text, utf8);
    unixFlag_ = unixFlag;
    fileName_ = path;
    setReadOnly(false);
    setModified(true);
}

bool frmTextChild::replayJournal(const QpRecFile::Document &journal, QString *why) {
    const QString path = QpNativeName::fromNative(journal.path);
    const QpSaveFile::FileStamp now = QpSaveFile::fileStamp(path);
    if (!now.exists) {
        *why = QStringLiteral("the file is gone");
        return false;
    }
    if (now != journal.stamp) {
        *why = QStringLiteral("the file has been changed since (%1)")
                   .arg(now.size != journal.stamp.size ? QStringLiteral("its size differs")
                                                       : QStringLiteral("its time differs"));
        return false;
    }
    QString error;
    if (!loadFile(path, false, &error)) {
        *why = error;
        return false;
    }
    const qsizetype size = recoveryTextSize();
    const quint64 print =
        QpRecFile::fingerprint(size, [this](qsizetype position, qsizetype length, char *out) {
            readRecoveryText(position, length, out);
        });
    if (longLinesBroken_ || isUtf8() != journal.utf8 || print != journal.fingerprint) {
        *why = QStringLiteral("the file's text is not the one the changes were made to");
        return false;
    }
    // A file without write permission opens read-only; its changes are
    // still the user's, to be saved elsewhere.
    const bool wasReadOnly = txtEdit_->isReadOnly();
    txtEdit_->setReadOnly(false);
    txtEdit_->beginUndoAction();
    int number = 0;
    const bool applied = QpRecFile::forEachRecord(
        journal.body,
        [&](qsizetype position, qsizetype removed, QByteArrayView inserted) {
            ++number;
            const qsizetype length = recoveryTextSize();
            if (position > length || removed > length - position) {
                *why = QStringLiteral("change %1 of its journal does not fit the text").arg(number);
                return false;
            }
            txtEdit_->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE,
                                    static_cast<unsigned long>(position),
                                    static_cast<long>(position + removed));
            txtEdit_->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET,
                                    static_cast<unsigned long>(inserted.size()), inserted.data());
            return true;
        },
        why);
    txtEdit_->endUndoAction();
    txtEdit_->setReadOnly(wasReadOnly);
    if (!applied)
        return false;
    txtEdit_->flushChanges();
    unixFlag_ = journal.unixFlag;
    emit stateChanged();
    return true;
}

QpRecFile::Document frmTextChild::recoveryHeader() const {
    QpRecFile::Document header;
    header.path = QpNativeName::toNative(fileName_);
    header.slot = slot_;
    header.utf8 = isUtf8();
    header.unixFlag = unixFlag_;
    header.stamp = readStamp_;
    return header;
}

qsizetype frmTextChild::recoveryTextSize() const {
    return static_cast<qsizetype>(txtEdit_->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
}

void frmTextChild::readRecoveryText(qsizetype position, qsizetype length, char *out) const {
    txtEdit_->copyRange(position, position + length, out);
}

QByteArray frmTextChild::recoveryText() const { return txtEdit_->rawText(); }

void frmTextChild::flushRecoveryChanges() { txtEdit_->flushChanges(); }

// ---- Events ----------------------------------------------------------------

void frmTextChild::closeEvent(QCloseEvent *event) {
    if (!skipSaveQuestion_ && !maybeSave()) {
        event->ignore();
        return;
    }
    // The slot is free as soon as the window is gone from the user's view,
    // before the object itself is deleted (and perhaps after a new window
    // has taken the slot, which the destructor must then leave alone).
    if (holdsSlot_)
        releaseSlot(slot_);
    holdsSlot_ = false;
    event->accept();
}

bool frmTextChild::eventFilter(QObject *watched, QEvent *event) {
    if (watched == txtEdit_ && event->type() == QEvent::KeyPress && !readOnly_ && autoIndent_) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            indentNewLine();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Breaks the line at the caret and gives the new line the leading blanks of
// the line above, as one undo step.
void frmTextChild::indentNewLine() {
    const QString line = txtEdit_->lineText(txtEdit_->caretLine());
    qsizetype blanks = 0;
    while (blanks < line.size() &&
           (line[blanks] == QLatin1Char(' ') || line[blanks] == QLatin1Char('\t')))
        ++blanks;
    txtEdit_->beginUndoAction();
    txtEdit_->SendScintilla(QsciScintillaBase::SCI_NEWLINE);
    if (blanks > 0)
        txtEdit_->insertAtCaret(line.left(blanks));
    txtEdit_->endUndoAction();
}
