// frmTextChild: one document window of the frame. It is the widget inside an
// MDI sub-window (the frame's addDocumentWindow wraps it) and owns
// everything about its document: the edit control txtEdit, the file name,
// the slot number that names an untitled window, and the modified,
// read-only and Unix flags.
//
// Texts are held with CR LF line ends while edited; the Unix flag says the
// file is written back with single LFs. The bytes of a file reach the edit
// control unchanged apart from that conversion (UTF-8 when valid, else
// Latin-1), so an unchanged document saves byte for byte.
//
// Closing the window (File Close, Close All, the frame's close) goes
// through closeEvent, which asks "Save changes to ...?" for a modified
// document and refuses the close on Cancel.
#pragma once

#include "files.h"
#include "progress.h"
#include "recovery.h"
#include "settings.h"

#include <QString>
#include <QWidget>

class QpEdit;

class frmTextChild : public QWidget, public QpRecovery::Subject {
    Q_OBJECT
  public:
    // Documents occupy numbered slots 1..MaxSlots.
    static constexpr int MaxSlots = 50;

    // Reserves the lowest free slot and returns it, or 0 when every slot is
    // taken. The slot passes to the window constructed with it; a caller that
    // then builds no window gives it back with releaseSlot().
    static int takeFreeSlot();
    static void releaseSlot(int slot);
    static int usedSlotCount();

    // Auto Indent (Enter copies the leading blanks of the line): the frame
    // sets it on every document from its Options menu; off by default.
    void setAutoIndent(bool on) { autoIndent_ = on; }
    bool autoIndent() const { return autoIndent_; }

    // Builds an empty untitled window in slot (from takeFreeSlot()) with the
    // edit control settings of QUILLPAD.INI and WIN.INI: font, TabWidth,
    // MarginWidth, SelectType, WordWrap and the selection colours. The
    // window reads profiles whenever it needs a setting (loading, saving),
    // so they must outlive it.
    frmTextChild(int slot, QpSettings::Profiles &profiles, QWidget *parent = nullptr);
    ~frmTextChild() override;

    QpEdit *txtEdit() const { return txtEdit_; }
    // Sets the tab stops and margins from TabWidth and MarginWidth again
    // (they are measured in characters of the font).
    void applyWidths();
    int slot() const { return slot_; }
    QString fileName() const { return fileName_; } // full path; empty when untitled
    QString caption() const;                       // as shown in the title bar
    bool isUntitled() const { return fileName_.isEmpty(); }

    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool on);
    bool unixFlag() const { return unixFlag_; }
    void setUnixFlag(bool on) { unixFlag_ = on; }
    bool isUtf8() const;
    // Unsaved changes: the text differs from its save point, or a command
    // (Grep, Paste Into New File, a recovery) marked it modified until the
    // next save.
    bool isModified() const;
    void setModified(bool on);
    bool isOverwrite() const;

    // Reads path into this window, replacing its text: lone LFs become CR LF
    // (the Unix flag follows KeepUnixFormat), a file larger than the edit
    // control's capacity is cut short and made read-only with the "File too
    // large." message, and a file without write permission opens read-only.
    // The text goes straight from the file into the edit control in blocks.
    // Clears the modified flag. False when the file cannot be read (only a
    // regular file is; *error then holds the reason): the window is
    // unchanged when nothing could be read, and left empty when a read
    // failed part-way. capacity is the most bytes of text the window takes.
    // A file with a line longer than LongLineLimit bytes (section Quill Pad;
    // 0 for no limit) cannot be edited without long pauses: it is shown with
    // its lines broken every LongLinePiece bytes, read-only, and cannot be
    // saved (longLinesBroken()); a message names the longest line.
    // progress hears how far the reading has come.
    bool loadFile(const QString &path, bool readOnly, QString *error = nullptr,
                  qsizetype capacity = QpFiles::EditCapacity, const QpProgress &progress = {});
    // The length of the lines shown instead of longer ones.
    static constexpr qsizetype LongLinePiece = 1'000;
    // The text shown is not the file's: saving it would change the file.
    bool longLinesBroken() const { return longLinesBroken_; }

    // Saves to the document's file; an untitled or read-only document goes to
    // saveAs(). Makes the .BAK copy when MakeBAKFile is on. On failure shows
    // "Error saving ..." and keeps the modified flag. True when saved.
    bool save();
    // "Save File" dialog; the chosen name becomes the file and caption.
    // False on Cancel or failure.
    bool saveAs();
    // Writes the document to path (no dialog). Shows the error message and
    // returns false on failure.
    bool saveTo(const QString &path);
    // For a modified document asks "Save changes to " + caption + "?"
    // (Yes / No / Cancel); Yes saves. False when the user cancelled or the
    // save failed, so the window must stay open.
    bool maybeSave();

    // Closes the window without the save question (File Delete).
    void closeWithoutSaving();

    // Compares the document's file with what it was when read or last saved
    // (the frame calls it when the window is activated). An unmodified
    // document is read again silently; a modified one asks whether to read
    // it again; a file gone from disk marks the document modified. Each
    // change on disk is dealt with once.
    void checkFileOnDisk();
    // The state of the file when the document was read or last saved; a
    // save over a file that no longer matches it asks first.
    const QpSaveFile::FileStamp &fileStamp() const { return readStamp_; }
    void setFileStamp(const QpSaveFile::FileStamp &stamp) { readStamp_ = seenStamp_ = stamp; }
    // Takes text (CR LF line ends) as an unsaved document of path (empty:
    // untitled), e.g. recovered after a crash: marked modified.
    void adoptText(const QByteArray &text, bool utf8, bool unixFlag, const QString &path);
    // Reads the file of a journal kept after a crash (a recovery file of
    // kind journal) into this window and applies its changes, as one undo
    // step, leaving the document modified. False, with the reason in *why
    // (the window then holds the file or nothing), when the file is gone or
    // is no longer the one the changes were made to (its stamp or its
    // text's fingerprint differ), or a change does not fit the text.
    bool replayJournal(const QpRecFile::Document &journal, QString *why);

    // What the recovery service reads of the document.
    QpRecFile::Document recoveryHeader() const override;
    bool recoveryModified() const override { return isModified(); }
    qsizetype recoveryTextSize() const override;
    void readRecoveryText(qsizetype position, qsizetype length, char *out) const override;
    QByteArray recoveryText() const override;
    void flushRecoveryChanges() override;

  Q_SIGNALS:
    // Something that decides which commands are enabled changed: modified
    // flag, selection, undo/redo state, read-only, overwrite. The frame
    // connects it to updateCommandStates() and updateStatusBar().
    void stateChanged();
    // A save or load gave the document (another) file; the frame adds it to
    // the recent-file list.
    void fileSaved(const QString &path);

  protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void applySettings();
    void updateCaption();
    void indentNewLine();
    void reloadFromDisk();

    QpSettings::Profiles &profiles_; // the settings files, the frame's
    QpEdit *txtEdit_ = nullptr;
    int slot_ = 0;                    // 1..MaxSlots; names an untitled window
    QString fileName_;                // full path of the document's file; empty when untitled
    bool readOnly_ = false;           // opened read-only (-RO, cut short, no write permission)
    bool unixFlag_ = false;           // save with single LF line ends
    bool autoIndent_ = false;         // Enter copies the leading blanks
    bool skipSaveQuestion_ = false;   // set by closeWithoutSaving()
    bool markedModified_ = false;     // modified by a command though the text is at its save point
    bool checkingDisk_ = false;       // checkFileOnDisk() is asking (activation comes again)
    QpSaveFile::FileStamp readStamp_; // the file when read or last saved
    QpSaveFile::FileStamp seenStamp_; // the file when last compared (each change is told once)
    bool holdsSlot_ = true;           // false once closed: the slot may already be another window's
    bool longLinesBroken_ = false;    // lines too long to edit were broken for display
    bool toldModified_ = false;       // the modified flag the recovery service was last told
};
