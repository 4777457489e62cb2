// frmEdit: the MDI frame of Quill Pad. It owns the menu bar and the pop-up
// menu, the tool bar, the status bar panels, the two timers and the hidden
// txtFileName that receives command lines handed over by a second copy of
// the program. Every document is a frmTextChild inside one of the MDI
// sub-windows.
//
// The menus, the pop-up menu and the tool bar are built from one command
// table (commands.h): every menu item mnuXxxYyy runs the member xxxYyy()
// (indexed items take the index), and its tool bar button runs the item.
// The members are defined in the module that owns the command:
// edit.cpp (frame, view, options, window arrangement, help),
// filecmds.cpp (file and window commands), editcmds.cpp (text commands,
// search), printcmds.cpp (printing and fonts). There is one frame per
// program; the modules below it get what they need passed in, the settings
// files too: the frame owns them.
#pragma once

#include "commands.h"
#include "files.h"
#include "iniwindow.h"
#include "settings.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>

class QAction;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QTimer;
class QToolButton;
class QpEdit;
class frmTextChild;
class HandoverServer;
class frmHelp;
struct CommandLine;

class frmEdit : public QMainWindow {
    Q_OBJECT
  public:
    // Number of tool bar buttons cmdToolBar(0..26) and recent-file items.
    static constexpr int ToolBarButtons = QpCommands::ToolBarSlots;
    static constexpr int MaxRecentFiles = 9;

    // Builds the frame and reads its settings (position and size, option
    // flags, tool bar, status bar) from the files in QpSettings::configDir();
    // does not show it and does not publish the hand-over socket (see
    // startHandover()).
    explicit frmEdit(QWidget *parent = nullptr);
    ~frmEdit() override;

    // ---- Services used by every module ----------------------------------
    frmTextChild *activeChild() const;       // null when no document is open
    QList<frmTextChild *> documents() const; // in window-list order
    QMdiArea *mdiArea() const { return mdiArea_; }
    // Adds child as an MDI sub-window (maximized when MaximizedChild is on),
    // connects its notifications, shows and activates it.
    void addDocumentWindow(frmTextChild *child);
    void setGauge(int percent); // pnlGauge, 0..100
    // Busy pointer and a disabled frame while a long command runs.
    void setBusy(bool busy);
    // The one place that decides which commands are enabled and checked.
    void updateCommandStates();
    // Column, row, INS/OVR and MOD panels from the active document.
    void updateStatusBar();
    // Current selection mode: 0 none, 1 normal, 2 line, 3 column.
    int selectMode() const { return selectMode_; }
    bool autoIndent() const { return autoIndent_; }
    bool dragDrop() const { return dragDrop_; }
    bool toolBarTips() const { return toolBarTips_; }

    // ---- Start-up and hand-over (edit.cpp) ------------------------------
    // Opens the files of a parsed command line (names relative to cwd), each
    // in its own window, after showing the message of each illegal switch;
    // "Error loading " + name + "." for a file that cannot be read (one box
    // for all such names of the command line). Returns
    // the number of documents opened.
    int applyCommandLine(const CommandLine &cmd, const QString &cwd);
    // The receiving side of a hand-over: text is the sender's command line
    // (blank-separated, names with blanks in double quotes) relative to cwd.
    // Setting txtFileName's text runs it with the directory of the last
    // hand-over message.
    void openHandedOver(const QString &text, const QString &cwd);
    // Publishes the hand-over socket and file, so a later start hands its
    // command line to this frame. False (and *error) when it could not.
    bool startHandover(QString *error = nullptr);
    QLineEdit *txtFileName() const { return txtFileName_; }
    // Rebuilds cmdToolBar from section Tool Bar (after start-up and after the
    // Customize Tool Bar dialog closes with OK).
    void buildToolBar();
    // Opens the help window at a section ("" for the contents page).
    void showHelp(const QString &section = {});

    // ---- Services defined by the document module (filecmds.cpp) ---------
    // The one way a file becomes a document (Open, drops, the command line,
    // the hand-over, recent and frequent files); path is a full path. A file
    // that is open already has its window activated instead. Anything but a
    // regular file is refused without waiting (a named pipe never blocks).
    // Shows the messages of a failed open, or with error only stores the
    // reason there; null then.
    frmTextChild *openFileInWindow(const QString &path, bool readOnly, QString *error = nullptr);
    frmTextChild *newUntitledWindow();
    bool closeAllDocuments(); // false when the user cancelled
    bool saveAllDocuments();
    // Lets the active document compare its file with the disk (soon, not
    // inside the activation that asks for it).
    void checkActiveDocumentOnDisk();
    void loadRecentFiles();
    void addRecentFile(const QString &path);
    void removeRecentFile(const QString &path);

    // ---- Recovery after a crash (recovercmds.cpp) ------------------------
    // Starts the recovery service for this copy and its documents, writes
    // every recovery file when the session manager asks for the data
    // (logout), and once the event loop runs offers what ended copies left.
    void startRecovery();
    // Offers, one box per document, the recovery files of copies that have
    // ended: Yes opens the document in a new window, modified, with its file
    // name (a journal is applied to the file); No discards it. A file that
    // cannot be recovered is kept aside and the reason shown. Returns the
    // number of documents recovered.
    int offerRecovery();

    // ---- Commands: frame (edit.cpp) -------------------------------------
    void fileExit();
    void editUndo();
    void editRedo();
    void editCut();
    void editCopy();
    void editPaste();
    void editDelete();
    void editSelectAll();
    void viewToolBar();
    void viewStatusBar();
    void optionsOptions();
    void optionsCustomizeToolBar();
    void optionsAutoIndent();
    void optionsDragDrop();
    void optionsSelectionMode(int i);
    void windowArrange(int i); // 0 cascade, 1 tile horizontal, 2 tile vertical, 3 arrange icons
    void helpContents();
    void helpAbout();

    // ---- Commands: files and windows (filecmds.cpp) ---------------------
    void fileNew();
    void fileOpen();
    void fileClose();
    void fileSave();
    void fileSaveAs();
    void fileInsertFile();
    void fileFrequentFiles();
    void fileDelete();
    void fileOld(int n); // n = 1..9
    void editPasteIntoNewFile();
    void windowCloseAll();
    void windowSaveAll();
    void optionsUnixSave();

    // ---- Commands: text and search (editcmds.cpp) -----------------------
    void editPasteASCIIValue();
    void editFind();
    void editFindNext();
    void editReplace();
    void editTimeDate();
    void editGotoLine();
    void editTrimType(int i); // 0 left, 1 right, 2 both
    void editCaseUpper();
    void editCaseLower();
    void editCaseSwitch();
    void editShiftLeft();
    void editShiftRight();
    void editConvertTextMakeHex();
    void editConvertTextUnix();
    void editConvertTextROT13Encode();
    void editConvertTextInvert();
    void viewBookmarkSet();
    void viewBookmarkGoto();
    void viewGrep();
    void optionsWordWrap();
    void optionsPermanentWordWrap();

    // ---- Commands: printing and fonts (printcmds.cpp) -------------------
    void filePrint();
    void viewFont();
    void viewPrintingFont();
    void optionsPrintMargins();

    // ---- Menus, tool bar and panels --------------------------------------
    // Every menu, menu item and pop-up item comes from the command table
    // (commands.h) and is found by its objectName: "mnuFileOpen",
    // "mnuFileOld(3)", "mnuPopUpCut". Null for a name that is none.
    QAction *action(const QString &name) const;
    QMenu *menu(const QString &name) const; // "mnuEdit", "mnuPopUp", ...
    // Tool bar button cmdToolBar(index), 0..ToolBarButtons-1; null otherwise.
    // The status bar panels and timers are found by objectName (pnlRow, ...).
    QToolButton *toolBarButton(int index) const;

    // The recent-file array, newest first (at most MaxRecentFiles full
    // paths), mirrored in section RecentFiles and in mnuFileOld(1..9). Only
    // loadRecentFiles, addRecentFile and removeRecentFile change it.
    const QStringList &recentFiles() const { return recent_.files(); }

    // Runs the command of a tool bar button by its name; an unknown name
    // shows "Bad Case - Tool Bar " + name.
    void runToolBarCommand(const QString &name);

  protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void readFrameSettings();
    void writeFrameSettings();
    void readOptionSettings();
    // Moves and shrinks the frame so that it lies on its screen with its
    // window-manager decorations (title bar, borders), which are known only
    // once it is shown.
    void fitFrameToScreen();
    // Makes child the active document again, with the keyboard in its text
    // (after a dialog or a long command took them away).
    void giveBackTo(frmTextChild *child);
    // Activates a document window on purpose (a command chose it), which a
    // dialog closing then leaves active.
    void activateDocument(QMdiSubWindow *window);
    bool runOptionsDialog();   // true when closed with OK
    bool runCustomizeDialog(); // true when closed with OK
    void applyToolBarTips();
    void showPopUpMenu(const QPoint &globalPos);
    void connectChild(frmTextChild *child);
    void dropClashingShortcuts(QWidget *window) const;
    void onSubWindowActivated(QMdiSubWindow *window);
    void onFileNameChanged(const QString &text);
    void openDroppedFiles();
    void openNameList(const QStringList &names, const QString &cwd, bool readOnly);
    void toolBarPressed(int index);
    void toolBarReleased(int index);
    void repeatShift();
    QAction *checkItem(const char *name) const; // action(name), which must exist
    void fillWindowList();
    void tileWindows(bool horizontal);
    QRect cascadePlace(int k) const; // geometry of the k-th cascaded window
    void arrangeIcons();

    // Built from the command table: its rows' actions and menus by
    // objectName, and the tool bar buttons by index.
    class ToolBarButton;
    class DialogWatcher;
    QHash<QString, QAction *> actions_;
    QHash<QString, QMenu *> menus_;
    QList<QAction *> rowActions_; // per table row: its action, a menu's menuAction
    std::array<ToolBarButton *, ToolBarButtons> cmdToolBar_{};
    QWidget *pnlToolBar_ = nullptr;
    QWidget *pnlStatusBar_ = nullptr;
    QLabel *pnlColumn_ = nullptr;
    QLabel *pnlRow_ = nullptr;
    QLabel *pnlOverwrite_ = nullptr;
    QLabel *pnlModified_ = nullptr;
    QProgressBar *pnlGauge_ = nullptr;
    QTimer *tmrRepeat_ = nullptr;   // repeats Shift Left/Right while held
    QTimer *tmrFileDrop_ = nullptr; // opens dropped files shortly after a drop
    QMdiArea *mdiArea_ = nullptr;
    QAction *recentSeparator_ = nullptr; // shown while a recent-file item is
    QLineEdit *txtFileName_ = nullptr;
    HandoverServer *handover_ = nullptr;
    QpSettings::Profiles profiles_; // QUILLPAD.INI and WIN.INI, for the frame and what it opens
    QpFiles::RecentFileList recent_;
    frmHelp *help_ = nullptr;
    QList<QAction *> windowListItems_;       // the open windows listed in mnuWindow
    QStringList pendingDrop_;                // files dropped, opened when tmrFileDrop fires
    QString handOverCwd_;                    // directory of the last hand-over message
    QStringList handOverArgs_;               // its words, as the sender had them
    QpIniWindow::FramePlace readTwips_;      // Left, Top, Width, Height as read at start
    QRect readPixels_;                       // the frame geometry they gave
    int busyDepth_ = 0;                      // nested setBusy(true) calls
    QPointer<QWidget> focusBeforeBusy_;      // focus to give back when no longer busy
    QPointer<frmTextChild> childBeforeBusy_; // the document active when busy began
    int activations_ = 0;                    // documents activated by activateDocument
    int repeatIndex_ = -1;        // tool bar button being held (Shift Left/Right), -1 none
    int selectMode_ = 1;          // 0 none, 1 normal, 2 line, 3 column
    bool autoIndent_ = false;     // AutoIndent
    bool dragDrop_ = true;        // DragDrop
    bool toolBarTips_ = true;     // ToolBarTips
    bool maximizedChild_ = false; // MaximizedChild
    bool shownOnce_ = false;      // the first show fits the frame to its screen
};
