// frmEdit: menus, pop-up menu, tool bar, status bar and the frame-level
// commands. See edit.h for which module defines which command.
#include "edit.h"

#include "about.h"
#include "cmdline.h"
#include "handover.h"
#include "help.h"
#include "msgbox.h"
#include "options.h"
#include "qpedit.h"
#include "settings.h"
#include "textchld.h"
#include "toolbar.h"
#include "toolicons.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

frmEdit *theFrame = nullptr;

const QString optionsSection = QStringLiteral("Quill Pad");
const QString windowSection = QStringLiteral("Window");

// The help section each menu's F1 opens.
struct MenuHelp {
    const char *menu;
    const char *section;
};
// clang-format off
constexpr MenuHelp menuHelp[] = {
    {"mnuFile",    "file"},
    {"mnuEdit",    "edit"},
    {"mnuView",    "view"},
    {"mnuOptions", "options"},
    {"mnuWindow",  "window"},
    {"mnuHelp",    "help"},
};
// clang-format on

QString indexedName(const char *base, int i) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(base)).arg(i);
}

} // namespace

frmEdit::frmEdit(QWidget *parent) : QMainWindow(parent) {
    theFrame = this;
    setObjectName(QStringLiteral("frmEdit"));
    setWindowTitle(QStringLiteral("Quill Pad"));
    setWindowIcon(QIcon(QStringLiteral(":/quillpad.svg")));

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    pnlToolBar = new QWidget(central);
    pnlToolBar->setObjectName(QStringLiteral("pnlToolBar"));
    pnlToolBar->setFixedHeight(QpToolBar::PanelHeight);
    column->addWidget(pnlToolBar);

    mdiArea_ = new QMdiArea(central);
    mdiArea_->setObjectName(QStringLiteral("mdiArea"));
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(mdiArea_, 1);

    pnlStatusBar = new QWidget(central);
    pnlStatusBar->setObjectName(QStringLiteral("pnlStatusBar"));
    column->addWidget(pnlStatusBar);
    setCentralWidget(central);

    tmrRepeat = new QTimer(this);
    tmrRepeat->setObjectName(QStringLiteral("tmrRepeat"));
    tmrRepeat->setInterval(150);
    tmrFileDrop = new QTimer(this);
    tmrFileDrop->setObjectName(QStringLiteral("tmrFileDrop"));
    tmrFileDrop->setInterval(100);
    tmrFileDrop->setSingleShot(true);

    txtFileName_ = new QLineEdit(pnlStatusBar);
    txtFileName_->setObjectName(QStringLiteral("txtFileName"));
    txtFileName_->hide();
    for (size_t i = 0; i < txtTemp_.size(); ++i) {
        txtTemp_[i] = new QpEdit(pnlStatusBar);
        txtTemp_[i]->setObjectName(indexedName("txtTemp", static_cast<int>(i)));
        txtTemp_[i]->hide();
    }

    createMenus();
    createPopUpMenu();
    createToolBar();
    createStatusBar();
    mdiArea_->viewport()->installEventFilter(this);

    readFrameSettings();
    loadRecentFiles();
    buildToolBar();

    connect(mdiArea_, &QMdiArea::subWindowActivated, this, &frmEdit::onSubWindowActivated);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            checkActiveDocumentOnDisk();
    });
    connect(txtFileName_, &QLineEdit::textChanged, this, &frmEdit::onFileNameChanged);
    connect(tmrRepeat, &QTimer::timeout, this, &frmEdit::repeatShift);
    connect(tmrFileDrop, &QTimer::timeout, this, &frmEdit::openDroppedFiles);

    updateCommandStates();
}

frmEdit::~frmEdit() {
    if (theFrame == this)
        theFrame = nullptr;
    // The documents and the MDI area outlive this destructor's body and
    // still signal while they go; by then this is no frmEdit any more.
    for (QObject *object : findChildren<QObject *>())
        disconnect(object, nullptr, this, nullptr);
    delete mdiArea_;
    mdiArea_ = nullptr;
}

frmEdit *frmEdit::instance() { return theFrame; }

// ---- Menus -----------------------------------------------------------------

namespace {

// One menu item: objectName, caption, shortcut, command.
QAction *addItem(QMenu *menu, const QString &name, const QString &caption,
                 const QKeySequence &shortcut = {}) {
    auto *action = menu->addAction(caption);
    action->setObjectName(name);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

QMenu *addMenu(QMenuBar *bar, const char *name, const QString &caption) {
    auto *menu = bar->addMenu(caption);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name));
    return menu;
}

QMenu *addSubMenu(QMenu *parent, const char *name, const QString &caption) {
    auto *menu = parent->addMenu(caption);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name));
    return menu;
}

} // namespace

void frmEdit::createMenus() {
    auto *bar = menuBar();
    const auto item = [this](QMenu *menu, const char *name, const QString &caption,
                             const QKeySequence &key, void (frmEdit::*command)()) {
        auto *action = addItem(menu, QLatin1String(name), caption, key);
        connect(action, &QAction::triggered, this, command);
        return action;
    };
    const QKeySequence none;

    mnuFile = addMenu(bar, "mnuFile", QStringLiteral("&File"));
    mnuFileNew = item(mnuFile, "mnuFileNew", QStringLiteral("&New"),
                      QKeySequence(QStringLiteral("Ctrl+N")), &frmEdit::fileNew);
    mnuFileOpen = item(mnuFile, "mnuFileOpen", QStringLiteral("&Open..."),
                       QKeySequence(QStringLiteral("Ctrl+O")), &frmEdit::fileOpen);
    mnuFileClose = item(mnuFile, "mnuFileClose", QStringLiteral("&Close"),
                        QKeySequence(QStringLiteral("Ctrl+F4")), &frmEdit::fileClose);
    mnuFileSave = item(mnuFile, "mnuFileSave", QStringLiteral("&Save"), none, &frmEdit::fileSave);
    mnuFileSaveAs =
        item(mnuFile, "mnuFileSaveAs", QStringLiteral("Save &As..."), none, &frmEdit::fileSaveAs);
    mnuFile->addSeparator();
    mnuFileInsertFile = item(mnuFile, "mnuFileInsertFile", QStringLiteral("&Insert File"),
                             QKeySequence(QStringLiteral("Ctrl+E")), &frmEdit::fileInsertFile);
    mnuFileFrequentFiles =
        item(mnuFile, "mnuFileFrequentFiles", QStringLiteral("&Frequent Files..."),
             QKeySequence(QStringLiteral("Ctrl+Q")), &frmEdit::fileFrequentFiles);
    mnuFileDelete = item(mnuFile, "mnuFileDelete", QStringLiteral("&Delete"),
                         QKeySequence(QStringLiteral("Ctrl+D")), &frmEdit::fileDelete);
    mnuFile->addSeparator();
    mnuFilePrint = item(mnuFile, "mnuFilePrint", QStringLiteral("&Print..."),
                        QKeySequence(QStringLiteral("Ctrl+P")), &frmEdit::filePrint);
    recentSeparator_ = mnuFile->addSeparator();
    recentSeparator_->setVisible(false);
    for (int n = 1; n <= MaxRecentFiles; ++n) {
        auto *action = addItem(mnuFile, indexedName("mnuFileOld", n), QStringLiteral("&%1").arg(n));
        action->setVisible(false);
        connect(action, &QAction::triggered, this, [this, n] { fileOld(n); });
        mnuFileOld[static_cast<size_t>(n)] = action;
    }
    mnuFile->addSeparator();
    mnuFileExit = item(mnuFile, "mnuFileExit", QStringLiteral("E&xit"), none, &frmEdit::fileExit);
    connect(mnuFile, &QMenu::aboutToShow, this, &frmEdit::updateCommandStates);

    mnuEdit = addMenu(bar, "mnuEdit", QStringLiteral("&Edit"));
    mnuEditUndo = item(mnuEdit, "mnuEditUndo", QStringLiteral("&Undo"),
                       QKeySequence(QStringLiteral("Ctrl+Z")), &frmEdit::editUndo);
    mnuEditUndo->setEnabled(false);
    mnuEditRedo = item(mnuEdit, "mnuEditRedo", QStringLiteral("R&edo"), none, &frmEdit::editRedo);
    mnuEdit->addSeparator();
    mnuEditCut = item(mnuEdit, "mnuEditCut", QStringLiteral("Cu&t"),
                      QKeySequence(QStringLiteral("Ctrl+X")), &frmEdit::editCut);
    mnuEditCopy = item(mnuEdit, "mnuEditCopy", QStringLiteral("&Copy"),
                       QKeySequence(QStringLiteral("Ctrl+C")), &frmEdit::editCopy);
    mnuEditPaste = item(mnuEdit, "mnuEditPaste", QStringLiteral("&Paste"),
                        QKeySequence(QStringLiteral("Ctrl+V")), &frmEdit::editPaste);
    mnuEditPasteIntoNewFile =
        item(mnuEdit, "mnuEditPasteIntoNewFile", QStringLiteral("Paste &Into New File"),
             QKeySequence(QStringLiteral("Ctrl+I")), &frmEdit::editPasteIntoNewFile);
    mnuEditPasteASCIIValue =
        item(mnuEdit, "mnuEditPasteASCIIValue", QStringLiteral("Paste ASCII Value"),
             QKeySequence(QStringLiteral("Ctrl+F1")), &frmEdit::editPasteASCIIValue);
    mnuEditDelete =
        item(mnuEdit, "mnuEditDelete", QStringLiteral("De&lete"), none, &frmEdit::editDelete);
    mnuEdit->addSeparator();
    mnuEditFind = item(mnuEdit, "mnuEditFind", QStringLiteral("&Find..."),
                       QKeySequence(QStringLiteral("Ctrl+F")), &frmEdit::editFind);
    mnuEditFindNext = item(mnuEdit, "mnuEditFindNext", QStringLiteral("Find &Next"),
                           QKeySequence(QStringLiteral("F3")), &frmEdit::editFindNext);
    mnuEditReplace = item(mnuEdit, "mnuEditReplace", QStringLiteral("&Replace..."),
                          QKeySequence(QStringLiteral("Ctrl+R")), &frmEdit::editReplace);
    mnuEdit->addSeparator();
    mnuEditSelectAll = item(mnuEdit, "mnuEditSelectAll", QStringLiteral("Select &All"),
                            QKeySequence(QStringLiteral("Ctrl+A")), &frmEdit::editSelectAll);
    mnuEditTimeDate = item(mnuEdit, "mnuEditTimeDate", QStringLiteral("Time/&Date"),
                           QKeySequence(QStringLiteral("F5")), &frmEdit::editTimeDate);
    mnuEditGotoLine = item(mnuEdit, "mnuEditGotoLine", QStringLiteral("&Goto Line..."),
                           QKeySequence(QStringLiteral("Ctrl+G")), &frmEdit::editGotoLine);
    mnuEdit->addSeparator();
    mnuEditTrim = addSubMenu(mnuEdit, "mnuEditTrim", QStringLiteral("Tri&m"));
    const QString trimCaptions[] = {QStringLiteral("&Left"), QStringLiteral("&Right"),
                                    QStringLiteral("&Both")};
    for (int i = 0; i < 3; ++i) {
        auto *action = addItem(mnuEditTrim, indexedName("mnuEditTrimType", i), trimCaptions[i]);
        connect(action, &QAction::triggered, this, [this, i] { editTrimType(i); });
        mnuEditTrimType[static_cast<size_t>(i)] = action;
    }
    mnuEditCase = addSubMenu(mnuEdit, "mnuEditCase", QStringLiteral("Con&vert Case"));
    mnuEditCaseUpper = item(mnuEditCase, "mnuEditCaseUpper", QStringLiteral("&Upper"),
                            QKeySequence(QStringLiteral("Ctrl+U")), &frmEdit::editCaseUpper);
    mnuEditCaseLower = item(mnuEditCase, "mnuEditCaseLower", QStringLiteral("&Lower"),
                            QKeySequence(QStringLiteral("Ctrl+L")), &frmEdit::editCaseLower);
    mnuEditCaseSwitch = item(mnuEditCase, "mnuEditCaseSwitch", QStringLiteral("&Switch"),
                             QKeySequence(QStringLiteral("Ctrl+S")), &frmEdit::editCaseSwitch);
    mnuEditShift = addSubMenu(mnuEdit, "mnuEditShift", QStringLiteral("&Shift Text"));
    mnuEditShiftLeft = item(mnuEditShift, "mnuEditShiftLeft", QStringLiteral("&Left"),
                            QKeySequence(QStringLiteral("Ctrl+J")), &frmEdit::editShiftLeft);
    mnuEditShiftRight = item(mnuEditShift, "mnuEditShiftRight", QStringLiteral("&Right"),
                             QKeySequence(QStringLiteral("Ctrl+K")), &frmEdit::editShiftRight);
    mnuEditConvertText = addSubMenu(mnuEdit, "mnuEditConvertText", QStringLiteral("Convert Te&xt"));
    mnuEditConvertTextMakeHex =
        item(mnuEditConvertText, "mnuEditConvertTextMakeHex", QStringLiteral("Make &Hex"),
             QKeySequence(QStringLiteral("Shift+Ctrl+F1")), &frmEdit::editConvertTextMakeHex);
    mnuEditConvertTextUnix =
        item(mnuEditConvertText, "mnuEditConvertTextUnix", QStringLiteral("&UNIX Convert"),
             QKeySequence(QStringLiteral("Shift+Ctrl+F2")), &frmEdit::editConvertTextUnix);
    mnuEditConvertTextROT13Encode =
        item(mnuEditConvertText, "mnuEditConvertTextROT13Encode", QStringLiteral("&ROT13 Encode"),
             QKeySequence(QStringLiteral("Shift+Ctrl+F3")), &frmEdit::editConvertTextROT13Encode);
    mnuEditConvertTextInvert =
        item(mnuEditConvertText, "mnuEditConvertTextInvert", QStringLiteral("&Invert"),
             QKeySequence(QStringLiteral("Shift+Ctrl+F4")), &frmEdit::editConvertTextInvert);

    mnuView = addMenu(bar, "mnuView", QStringLiteral("&View"));
    mnuViewToolBar =
        item(mnuView, "mnuViewToolBar", QStringLiteral("&Tool Bar"), none, &frmEdit::viewToolBar);
    mnuViewToolBar->setCheckable(true);
    mnuViewToolBar->setChecked(true);
    mnuViewStatusBar = item(mnuView, "mnuViewStatusBar", QStringLiteral("&Status Bar"), none,
                            &frmEdit::viewStatusBar);
    mnuViewStatusBar->setCheckable(true);
    mnuViewStatusBar->setChecked(true);
    mnuView->addSeparator();
    mnuViewFont =
        item(mnuView, "mnuViewFont", QStringLiteral("&Font..."), none, &frmEdit::viewFont);
    mnuViewPrintingFont = item(mnuView, "mnuViewPrintingFont", QStringLiteral("&Printing Font..."),
                               none, &frmEdit::viewPrintingFont);
    mnuView->addSeparator();
    mnuViewBookmarkSet = item(mnuView, "mnuViewBookmarkSet", QStringLiteral("&Set Bookmark"), none,
                              &frmEdit::viewBookmarkSet);
    mnuViewBookmarkGoto = item(mnuView, "mnuViewBookmarkGoto", QStringLiteral("Goto &Bookmark"),
                               none, &frmEdit::viewBookmarkGoto);
    mnuView->addSeparator();
    mnuViewGrep = item(mnuView, "mnuViewGrep", QStringLiteral("&Grep"), none, &frmEdit::viewGrep);

    mnuOptions = addMenu(bar, "mnuOptions", QStringLiteral("&Options"));
    mnuOptionsOptions = item(mnuOptions, "mnuOptionsOptions", QStringLiteral("&Options..."),
                             QKeySequence(QStringLiteral("F8")), &frmEdit::optionsOptions);
    mnuOptionsPrintMargins =
        item(mnuOptions, "mnuOptionsPrintMargins", QStringLiteral("P&rint Options"), none,
             &frmEdit::optionsPrintMargins);
    mnuOptionsCustomizeToolBar =
        item(mnuOptions, "mnuOptionsCustomizeToolBar", QStringLiteral("&Customize Tool Bar..."),
             QKeySequence(QStringLiteral("F9")), &frmEdit::optionsCustomizeToolBar);
    mnuOptions->addSeparator();
    mnuOptionsWordWrap = item(mnuOptions, "mnuOptionsWordWrap", QStringLiteral("&Word Wrap"),
                              QKeySequence(QStringLiteral("Ctrl+W")), &frmEdit::optionsWordWrap);
    mnuOptionsWordWrap->setCheckable(true);
    mnuOptionsPermanentWordWrap =
        item(mnuOptions, "mnuOptionsPermanentWordWrap", QStringLiteral("&Permanent Word Wrap..."),
             none, &frmEdit::optionsPermanentWordWrap);
    mnuOptions->addSeparator();
    mnuOptionsAutoIndent = item(mnuOptions, "mnuOptionsAutoIndent", QStringLiteral("&Auto Indent"),
                                none, &frmEdit::optionsAutoIndent);
    mnuOptionsAutoIndent->setCheckable(true);
    mnuOptionsDragDrop = item(mnuOptions, "mnuOptionsDragDrop", QStringLiteral("&Drag Drop"), none,
                              &frmEdit::optionsDragDrop);
    mnuOptionsDragDrop->setCheckable(true);
    mnuOptionsUnixSave = item(mnuOptions, "mnuOptionsUnixSave", QStringLiteral("&Unix Save"), none,
                              &frmEdit::optionsUnixSave);
    mnuOptionsUnixSave->setCheckable(true);
    mnuOptionsSelection =
        addSubMenu(mnuOptions, "mnuOptionsSelection", QStringLiteral("&Selection Mode"));
    const QString modeCaptions[] = {QStringLiteral("N&one"), QStringLiteral("&Normal"),
                                    QStringLiteral("&Line"), QStringLiteral("&Column")};
    const char *modeKeys[] = {"Shift+Ctrl+F5", "Shift+Ctrl+F6", "Shift+Ctrl+F7", "Shift+Ctrl+F8"};
    for (int i = 0; i < 4; ++i) {
        auto *action = addItem(mnuOptionsSelection, indexedName("mnuOptionsSelectionMode", i),
                               modeCaptions[i], QKeySequence(QLatin1String(modeKeys[i])));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, i] { optionsSelectionMode(i); });
        mnuOptionsSelectionMode[static_cast<size_t>(i)] = action;
    }

    mnuWindow = addMenu(bar, "mnuWindow", QStringLiteral("&Window"));
    const QString arrangeCaptions[] = {
        QStringLiteral("&Cascade"), QStringLiteral("Tile &Horizontal"),
        QStringLiteral("&Tile Vertical"), QStringLiteral("&Arrange Icons")};
    const char *arrangeKeys[] = {"Shift+F5", "", "Shift+F4", ""};
    for (int i = 0; i < 4; ++i) {
        auto *action = addItem(mnuWindow, indexedName("mnuWindowArrange", i), arrangeCaptions[i],
                               QKeySequence(QLatin1String(arrangeKeys[i])));
        connect(action, &QAction::triggered, this, [this, i] { windowArrange(i); });
        mnuWindowArrange[static_cast<size_t>(i)] = action;
    }
    mnuWindow->addSeparator();
    mnuWindowCloseAll = item(mnuWindow, "mnuWindowCloseAll", QStringLiteral("C&lose All"), none,
                             &frmEdit::windowCloseAll);
    mnuWindowSaveAll = item(mnuWindow, "mnuWindowSaveAll", QStringLiteral("&Save All"), none,
                            &frmEdit::windowSaveAll);
    connect(mnuWindow, &QMenu::aboutToShow, this, &frmEdit::fillWindowList);

    mnuHelp = addMenu(bar, "mnuHelp", QStringLiteral("&Help"));
    mnuHelpContents = item(mnuHelp, "mnuHelpContents", QStringLiteral("&Contents"),
                           QKeySequence(QStringLiteral("F1")), &frmEdit::helpContents);
    mnuHelpAbout =
        item(mnuHelp, "mnuHelpAbout", QStringLiteral("&About..."), none, &frmEdit::helpAbout);

    // F1 while a menu is open opens that menu's help section.
    for (QMenu *menu : {mnuFile, mnuEdit, mnuView, mnuOptions, mnuWindow, mnuHelp})
        menu->installEventFilter(this);
}

void frmEdit::createPopUpMenu() {
    mnuPopUp = new QMenu(this);
    mnuPopUp->setObjectName(QStringLiteral("mnuPopUp"));
    struct PopUpItem {
        const char *caption; // nullptr: separator
        QAction *frmEdit::*mirror;
    };
    // clang-format off
    const PopUpItem items[] = {
        {"Undo",       &frmEdit::mnuEditUndo},
        {nullptr,      nullptr},
        {"Cut",        &frmEdit::mnuEditCut},
        {"Copy",       &frmEdit::mnuEditCopy},
        {"Paste",      &frmEdit::mnuEditPaste},
        {nullptr,      nullptr},
        {"Delete",     &frmEdit::mnuEditDelete},
        {"Find",       &frmEdit::mnuEditFind},
        {"Find Next",  &frmEdit::mnuEditFindNext},
        {"Replace",    &frmEdit::mnuEditReplace},
        {nullptr,      nullptr},
        {"Select All", &frmEdit::mnuEditSelectAll},
        {"Upper Case", &frmEdit::mnuEditCaseUpper},
        {"Lower Case", &frmEdit::mnuEditCaseLower},
        {"Time/Date",  &frmEdit::mnuEditTimeDate},
    };
    // clang-format on
    for (const auto &entry : items) {
        if (!entry.caption) {
            mnuPopUp->addSeparator();
            continue;
        }
        QAction *menuItem = this->*entry.mirror;
        auto *action = mnuPopUp->addAction(QLatin1String(entry.caption));
        action->setObjectName(QStringLiteral("mnuPopUp") +
                              QString(QLatin1String(entry.caption)).remove(u' ').remove(u'/'));
        // The pop-up runs the menu item itself and shows its enabled state.
        connect(action, &QAction::triggered, menuItem, &QAction::trigger);
        connect(menuItem, &QAction::changed, action,
                [action, menuItem] { action->setEnabled(menuItem->isEnabled()); });
        action->setEnabled(menuItem->isEnabled());
    }
}

void frmEdit::fillWindowList() {
    for (QAction *action : std::as_const(windowListItems_)) {
        mnuWindow->removeAction(action);
        delete action;
    }
    windowListItems_.clear();
    const auto windows = mdiArea_->subWindowList();
    if (windows.isEmpty())
        return;
    windowListItems_.append(mnuWindow->addSeparator());
    int n = 1;
    for (QMdiSubWindow *window : windows) {
        auto *action =
            mnuWindow->addAction(QStringLiteral("&%1 %2").arg(n++).arg(window->windowTitle()));
        action->setCheckable(true);
        action->setChecked(window == mdiArea_->activeSubWindow());
        connect(action, &QAction::triggered, this,
                [this, window] { mdiArea_->setActiveSubWindow(window); });
        windowListItems_.append(action);
    }
}

// ---- Tool bar and status bar ------------------------------------------------

void frmEdit::createStatusBar() {
    auto *row = new QHBoxLayout(pnlStatusBar);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(4);
    const auto panel = [this, row](const char *name, const QString &text, int minWidth) {
        auto *label = new QLabel(text, pnlStatusBar);
        label->setObjectName(QLatin1String(name));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(minWidth);
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setPointSizeF(8.25);
        label->setFont(font);
        row->addWidget(label);
        return label;
    };
    pnlColumn = panel("pnlColumn", QStringLiteral("X: 000/000"), 110);
    pnlRow = panel("pnlRow", QStringLiteral("Y: 000/000"), 110);
    pnlOverwrite = panel("pnlOverwrite", QStringLiteral("INS"), 40);
    pnlOverwrite->installEventFilter(this);
    pnlModified = panel("pnlModified", QString(), 40);
    pnlGauge = new QProgressBar(pnlStatusBar);
    pnlGauge->setObjectName(QStringLiteral("pnlGauge"));
    pnlGauge->setRange(0, 100);
    pnlGauge->setValue(0);
    pnlGauge->setTextVisible(false); // shown while a command reports progress
    pnlGauge->setFormat(QStringLiteral("%p%"));
    pnlGauge->setMaximumWidth(200);
    row->addWidget(pnlGauge, 1);
    row->addStretch(1);
}

void frmEdit::setGauge(int percent) {
    pnlGauge->setValue(std::clamp(percent, 0, 100));
    pnlGauge->setTextVisible(pnlGauge->value() > 0);
}

void frmEdit::setBusy(bool busy) {
    if (busy) {
        if (busyDepth_++ > 0)
            return;
        // Disabling the frame takes the focus away; it goes back afterwards.
        focusBeforeBusy_ = QApplication::focusWidget();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        setEnabled(false);
        return;
    }
    if (busyDepth_ == 0 || --busyDepth_ > 0)
        return;
    setEnabled(true);
    QApplication::restoreOverrideCursor();
    if (focusBeforeBusy_)
        focusBeforeBusy_->setFocus();
    focusBeforeBusy_.clear();
}

QpEdit *frmEdit::txtTemp(int i) const {
    if (i < 0 || i > 1)
        return nullptr;
    return txtTemp_[static_cast<size_t>(i)];
}

// ---- Documents --------------------------------------------------------------

frmTextChild *frmEdit::activeChild() const {
    QMdiSubWindow *window = mdiArea_->activeSubWindow();
    if (!window) {
        // While the frame itself is inactive QMdiArea reports no active
        // window; the current one is still the one the commands work on.
        window = mdiArea_->currentSubWindow();
    }
    return window ? qobject_cast<frmTextChild *>(window->widget()) : nullptr;
}

QList<frmTextChild *> frmEdit::documents() const {
    QList<frmTextChild *> result;
    for (QMdiSubWindow *window : mdiArea_->subWindowList()) {
        if (auto *child = qobject_cast<frmTextChild *>(window->widget()))
            result.append(child);
    }
    return result;
}

void frmEdit::addDocumentWindow(frmTextChild *child) {
    QMdiSubWindow *window = mdiArea_->addSubWindow(child);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connectChild(child);
    if (maximizedChild_) {
        window->showMaximized();
    } else {
        const auto placed = static_cast<int>(mdiArea_->subWindowList().size()) - 1;
        window->setGeometry(cascadePlace(placed));
        window->show();
    }
    mdiArea_->setActiveSubWindow(window);
    updateCommandStates();
    updateStatusBar();
}

void frmEdit::connectChild(frmTextChild *child) {
    connect(child, &frmTextChild::stateChanged, this, [this] {
        updateCommandStates();
        updateStatusBar();
    });
    connect(child, &QObject::destroyed, this, [this] {
        QTimer::singleShot(0, this, [this] {
            updateCommandStates();
            updateStatusBar();
        });
    });
    if (QpEdit *edit = child->txtEdit()) {
        connect(edit, &QpEdit::caretMoved, this, [this, child] {
            if (child == activeChild())
                updateStatusBar();
        });
        connect(edit, &QpEdit::textEdited, this, [this, child] {
            if (child != activeChild())
                return;
            updateStatusBar();
            updateCommandStates(); // undo and redo follow every edit
        });
        connect(edit, &QpEdit::overwriteChanged, this, [this] { updateStatusBar(); });
        connect(edit, &QsciScintilla::selectionChanged, this, [this] { updateCommandStates(); });
        edit->viewport()->installEventFilter(this);
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(edit, &QWidget::customContextMenuRequested, this,
                [this, edit](const QPoint &pos) { showPopUpMenu(edit->mapToGlobal(pos)); });
    }
}

void frmEdit::showPopUpMenu(const QPoint &globalPos) {
    updateCommandStates();
    mnuPopUp->popup(globalPos);
}

void frmEdit::onSubWindowActivated(QMdiSubWindow *) {
    updateCommandStates();
    updateStatusBar();
    checkActiveDocumentOnDisk();
}

// ---- Enabled states and status panels ---------------------------------------

void frmEdit::updateCommandStates() {
    frmTextChild *child = activeChild();
    QpEdit *edit = child ? child->txtEdit() : nullptr;
    const bool doc = edit != nullptr;
    const bool writable = doc && !child->isReadOnly();
    const bool selected = doc && edit->hasSelectedText();

    // Commands that need a document at all.
    for (QAction *action :
         {mnuFileClose, mnuFileSaveAs, mnuFileDelete, mnuFilePrint, mnuEditCopy, mnuEditFind,
          mnuEditFindNext, mnuEditSelectAll, mnuEditGotoLine, mnuViewBookmarkSet, mnuViewGrep,
          mnuOptionsWordWrap, mnuOptionsUnixSave, mnuWindowCloseAll, mnuWindowSaveAll})
        action->setEnabled(doc);
    // Commands that change the text.
    for (QAction *action : {mnuFileSave, mnuEditPaste, mnuEditPasteASCIIValue, mnuEditReplace,
                            mnuEditTimeDate, mnuOptionsPermanentWordWrap})
        action->setEnabled(writable);
    for (QMenu *menu : {mnuEditTrim, mnuEditCase, mnuEditShift, mnuEditConvertText})
        menu->menuAction()->setEnabled(writable);
    mnuEditCopy->setEnabled(selected);
    for (QAction *action : {mnuEditCut, mnuEditDelete, mnuEditCaseUpper, mnuEditCaseLower,
                            mnuEditCaseSwitch, mnuEditShiftLeft, mnuEditShiftRight})
        action->setEnabled(writable && selected);
    mnuEditUndo->setEnabled(writable && edit->isUndoAvailable());
    mnuEditRedo->setEnabled(writable && edit->isRedoAvailable());
    mnuOptionsWordWrap->setChecked(doc && edit->wrapMode() != QsciScintilla::WrapNone);
    mnuOptionsUnixSave->setChecked(child && child->unixFlag());

    // The check shows the mode of the document the commands work on.
    const int mode = doc ? edit->selectMode() : selectMode_;
    for (size_t i = 0; i < mnuOptionsSelectionMode.size(); ++i)
        mnuOptionsSelectionMode[i]->setChecked(static_cast<int>(i) == mode);
    mnuOptionsAutoIndent->setChecked(autoIndent_);
    mnuOptionsDragDrop->setChecked(dragDrop_);

    bool anyRecent = false;
    for (int n = 1; n <= MaxRecentFiles; ++n)
        anyRecent = anyRecent || mnuFileOld[static_cast<size_t>(n)]->isVisible();
    recentSeparator_->setVisible(anyRecent);

    // Tool bar buttons follow the menu item of their command.
    for (QToolButton *button : cmdToolBar) {
        if (QAction *action = toolBarAction(button->text()))
            button->setEnabled(action->isEnabled());
    }
}

namespace {

// "###000": at least three digits with leading zeros.
QString threeDigits(int n) { return QString::number(n).rightJustified(3, u'0'); }

} // namespace

void frmEdit::updateStatusBar() {
    frmTextChild *child = activeChild();
    QpEdit *edit = child ? child->txtEdit() : nullptr;
    if (!edit) {
        pnlColumn->setText(QStringLiteral("X: 000/000"));
        pnlRow->setText(QStringLiteral("Y: 000/000"));
        pnlOverwrite->setText(QStringLiteral("INS"));
        pnlModified->clear();
        return;
    }
    const int line = edit->caretLine();
    pnlColumn->setText(
        QStringLiteral("X: %1/%2")
            .arg(threeDigits(edit->caretColumn() + 1), threeDigits(edit->lineLength(line) + 1)));
    pnlRow->setText(
        QStringLiteral("Y: %1/%2").arg(threeDigits(line + 1), threeDigits(edit->lineCount())));
    pnlOverwrite->setText(edit->isOverwrite() ? QStringLiteral("OVR") : QStringLiteral("INS"));
    pnlModified->setText(child->isModified() ? QStringLiteral("MOD") : QString());
}

// ---- Frame commands ---------------------------------------------------------

void frmEdit::fileExit() { close(); }

void frmEdit::editUndo() {
    if (frmTextChild *child = activeChild())
        child->txtEdit()->undo();
    updateCommandStates();
}

void frmEdit::editRedo() {
    if (frmTextChild *child = activeChild())
        child->txtEdit()->redo();
    updateCommandStates();
}

void frmEdit::editCut() {
    frmTextChild *child = activeChild();
    if (child && !child->isReadOnly())
        child->txtEdit()->cut();
    updateCommandStates();
}

void frmEdit::editCopy() {
    if (frmTextChild *child = activeChild())
        child->txtEdit()->copy();
    updateCommandStates();
}

void frmEdit::editPaste() {
    frmTextChild *child = activeChild();
    if (child && !child->isReadOnly())
        child->txtEdit()->paste();
    updateCommandStates();
}

void frmEdit::editDelete() {
    frmTextChild *child = activeChild();
    if (child && !child->isReadOnly())
        child->txtEdit()->removeSelectedText();
    updateCommandStates();
}

void frmEdit::editSelectAll() {
    if (frmTextChild *child = activeChild())
        child->txtEdit()->selectAll(true);
    updateCommandStates();
}

void frmEdit::viewToolBar() {
    const bool show = pnlToolBar->isHidden();
    pnlToolBar->setVisible(show);
    mnuViewToolBar->setChecked(show);
}

void frmEdit::viewStatusBar() {
    const bool show = pnlStatusBar->isHidden();
    pnlStatusBar->setVisible(show);
    mnuViewStatusBar->setChecked(show);
}

void frmEdit::optionsAutoIndent() {
    autoIndent_ = !autoIndent_;
    frmTextChild::setAutoIndent(autoIndent_);
    updateCommandStates();
}

void frmEdit::optionsDragDrop() {
    dragDrop_ = !dragDrop_;
    setAcceptDrops(dragDrop_);
    updateCommandStates();
}

void frmEdit::optionsSelectionMode(int i) {
    if (i < 0 || i > 3)
        return;
    selectMode_ = i;
    if (frmTextChild *child = activeChild())
        child->txtEdit()->setSelectMode(i);
    updateCommandStates();
}

QRect frmEdit::cascadePlace(int k) const {
    // Two thirds of the area, each window a title bar lower and further
    // right than the one before, starting again at the corner when the
    // next one would not fit.
    const QSize area = mdiArea_->viewport()->size();
    const QSize size(std::max(area.width() * 2 / 3, 320), std::max(area.height() * 2 / 3, 200));
    const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4;
    const int room = std::max(
        1,
        std::min((area.width() - size.width()) / step, (area.height() - size.height()) / step) + 1);
    const int offset = (k % room) * step;
    return {offset, offset, size.width(), size.height()};
}

// The windows that are neither minimized nor hidden, in window-list order.
static QList<QMdiSubWindow *> openWindows(QMdiArea *area) {
    QList<QMdiSubWindow *> result;
    for (QMdiSubWindow *window : area->subWindowList()) {
        if (window->isVisible() && !window->isMinimized())
            result.append(window);
    }
    return result;
}

void frmEdit::windowArrange(int i) {
    switch (i) {
    case 0: {
        int k = 0;
        for (QMdiSubWindow *window : openWindows(mdiArea_)) {
            if (window->isMaximized())
                window->showNormal();
            window->setGeometry(cascadePlace(k++));
            window->raise();
        }
        break;
    }
    case 1:
    case 2:
        tileWindows(i == 1);
        break;
    case 3:
        arrangeIcons();
        break;
    default:
        break;
    }
}

void frmEdit::tileWindows(bool horizontal) {
    const QList<QMdiSubWindow *> windows = openWindows(mdiArea_);
    if (windows.isEmpty())
        return;
    const QRect area = mdiArea_->viewport()->rect();
    const auto count = static_cast<int>(windows.size());
    for (int k = 0; k < count; ++k) {
        QMdiSubWindow *window = windows[k];
        if (window->isMaximized())
            window->showNormal();
        // Horizontal tiling stacks full-width windows one above the other;
        // vertical tiling puts full-height windows side by side.
        const QRect cell =
            horizontal
                ? QRect(0, area.height() * k / count, area.width(),
                        area.height() * (k + 1) / count - area.height() * k / count)
                : QRect(area.width() * k / count, 0,
                        area.width() * (k + 1) / count - area.width() * k / count, area.height());
        window->setGeometry(cell);
    }
}

void frmEdit::arrangeIcons() {
    const QRect area = mdiArea_->viewport()->rect();
    int x = 0;
    int y = area.bottom();
    for (QMdiSubWindow *window : mdiArea_->subWindowList()) {
        if (!window->isMinimized())
            continue;
        const QSize size = window->size();
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        window->move(x, y - size.height() + 1);
        x += size.width();
    }
}

void frmEdit::helpContents() { showHelp(); }

void frmEdit::showHelp(const QString &section) {
    if (!help_)
        help_ = new frmHelp(this);
    help_->showSection(section);
}

void frmEdit::helpAbout() {
    frmAbout about(this);
    if (QpUi::hasResponder()) {
        QpUi::Shown shown;
        shown.kind = about.objectName();
        shown.title = about.windowTitle();
        shown.text = about.summary();
        QpUi::respond(shown);
        return;
    }
    about.exec();
}

// ---- Tool bar -------------------------------------------------------------------

namespace {

constexpr int ShiftLeftButton = 12;
constexpr int ShiftRightButton = 13;

} // namespace

QAction *frmEdit::toolBarAction(const QString &name) const {
    switch (QpToolBar::indexOf(name)) {
    case 0:
        return mnuFileNew;
    case 1:
        return mnuFileOpen;
    case 2:
        return mnuFileSave;
    case 3:
        return mnuEditCut;
    case 4:
        return mnuEditCopy;
    case 5:
        return mnuEditPaste;
    case 6:
        return mnuViewFont;
    case 7:
        return mnuFilePrint;
    case 8:
        return mnuHelpContents;
    case 9:
        return mnuEditCaseUpper;
    case 10:
        return mnuEditCaseLower;
    case 11:
        return mnuEditCaseSwitch;
    case 12:
        return mnuEditShiftLeft;
    case 13:
        return mnuEditShiftRight;
    case 14:
        return mnuWindowArrange[0];
    case 15:
        return mnuWindowArrange[1];
    case 16:
        return mnuWindowArrange[2];
    case 17:
        return mnuEditFind;
    case 18:
        return mnuEditReplace;
    case 19:
        return mnuEditUndo;
    case 20:
        return mnuEditRedo;
    case 21:
        return mnuOptionsOptions;
    case 22:
        return mnuEditDelete;
    case 23:
        return mnuFileExit;
    case 24:
        return mnuOptionsSelectionMode[1];
    case 25:
        return mnuOptionsSelectionMode[2];
    case 26:
        return mnuOptionsSelectionMode[3];
    default:
        return nullptr;
    }
}

void frmEdit::runToolBarCommand(const QString &name) {
    QAction *action = toolBarAction(name);
    if (!action) {
        QpUi::msgBox(QStringLiteral("Bad Case - Tool Bar ") + name, QpUi::Buttons::Ok, {},
                     QpUi::Icon::None, this);
        return;
    }
    if (action->isEnabled())
        action->trigger();
}

void frmEdit::createToolBar() {
    for (int i = 0; i < ToolBarButtons; ++i) {
        auto *button = new QToolButton(pnlToolBar);
        const QString name = QpToolBar::names().value(i);
        button->setObjectName(indexedName("cmdToolBar", i));
        button->setText(name);
        button->setIcon(toolBarIcon(name));
        button->setIconSize(QSize(16, 16));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setFixedSize(QpToolBar::ButtonWidth, QpToolBar::ButtonHeight);
        button->setFocusPolicy(Qt::NoFocus);
        button->hide();
        if (i == ShiftLeftButton || i == ShiftRightButton) {
            // Shifting repeats while the button is held, so it runs on press.
            connect(button, &QToolButton::pressed, this, [this, i] { toolBarPressed(i); });
            connect(button, &QToolButton::released, this, [this, i] { toolBarReleased(i); });
        } else {
            connect(button, &QToolButton::clicked, this,
                    [this, button] { runToolBarCommand(button->text()); });
        }
        cmdToolBar[static_cast<size_t>(i)] = button;
    }
}

void frmEdit::buildToolBar() {
    for (QToolButton *button : cmdToolBar)
        button->hide();
    const QpToolBar::Layout layout = QpToolBar::buildToolBar(QpSettings::ini(), this);
    for (const QpToolBar::Placement &place : layout.buttons) {
        if (place.index < 0 || place.index >= ToolBarButtons)
            continue;
        QToolButton *button = cmdToolBar[static_cast<size_t>(place.index)];
        button->move(place.left, QpToolBar::ButtonTop);
        button->show();
    }
    applyToolBarTips();
    updateCommandStates();
}

void frmEdit::applyToolBarTips() {
    for (QToolButton *button : cmdToolBar)
        button->setToolTip(toolBarTips_ ? button->text() : QString());
}

void frmEdit::toolBarPressed(int index) {
    repeatIndex_ = index;
    repeatShift();
    tmrRepeat->start();
}

void frmEdit::toolBarReleased(int index) {
    // Each shift runs with the frame disabled (setBusy), which lets go of the
    // held button; only a release while it is enabled is the user's.
    if (!isEnabled() || !cmdToolBar[static_cast<size_t>(index)]->isEnabled())
        return;
    tmrRepeat->stop();
    repeatIndex_ = -1;
}

void frmEdit::repeatShift() {
    QToolButton *button =
        repeatIndex_ >= 0 ? cmdToolBar[static_cast<size_t>(repeatIndex_)] : nullptr;
    const bool held =
        button && (button->isDown() || (QGuiApplication::mouseButtons() & Qt::LeftButton));
    if (!held) {
        tmrRepeat->stop();
        repeatIndex_ = -1;
        return;
    }
    runToolBarCommand(button->text());
}

// ---- Options dialogs ------------------------------------------------------------

void frmEdit::optionsOptions() {
    if (!runOptionsDialog())
        return;
    readOptionSettings();
    for (frmTextChild *child : documents()) {
        child->txtEdit()->setTabWidthChars(
            QpSettings::readInt(optionsSection, QStringLiteral("TabWidth"), 4));
        child->txtEdit()->setMarginWidthChars(
            QpSettings::readInt(optionsSection, QStringLiteral("MarginWidth"), 4));
    }
    loadRecentFiles();
    applyToolBarTips();
    updateCommandStates();
}

void frmEdit::optionsCustomizeToolBar() {
    if (runCustomizeDialog())
        buildToolBar();
}

bool frmEdit::runOptionsDialog() { return frmOptions::run(this); }

bool frmEdit::runCustomizeDialog() { return frmEditToolBar::run(QpSettings::ini(), this); }

// ---- Settings -------------------------------------------------------------------

namespace {

int twipsPerPixel(const QWidget *widget) {
    const int dpi = widget->logicalDpiX() > 0 ? widget->logicalDpiX() : 96;
    return std::max(1, 1440 / dpi);
}

} // namespace

void frmEdit::readOptionSettings() {
    // The options of the Options dialog that the frame itself applies.
    toolBarTips_ = QpSettings::readYes(optionsSection, QStringLiteral("ToolBarTips"), true);
    maximizedChild_ = QpSettings::readYes(optionsSection, QStringLiteral("MaximizedChild"), false);
}

void frmEdit::readFrameSettings() {
    const int tpp = twipsPerPixel(this);
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, 800, 600);
    const int left = QpSettings::readInt(windowSection, QStringLiteral("Left"), 1000);
    const int top = QpSettings::readInt(windowSection, QStringLiteral("Top"), 1000);
    const int width =
        QpSettings::readInt(windowSection, QStringLiteral("Width"), screen.width() * tpp - 2000);
    const int height =
        QpSettings::readInt(windowSection, QStringLiteral("Height"), screen.height() * tpp - 2000);
    move(left / tpp, top / tpp);
    resize(std::max(width / tpp, 200), std::max(height / tpp, 150));
    // A position on a screen that is no longer there would hide the frame.
    if (QGuiApplication::primaryScreen() && !QGuiApplication::screenAt(geometry().center()))
        move(screen.topLeft() + QPoint(1000 / tpp, 1000 / tpp));
    // Pixels are coarser than twips: a frame that was not moved or resized
    // writes back the very figures it read.
    readTwips_ = {left, top, width, height};
    readPixels_ = QRect(pos(), size());

    QpSettings::read(optionsSection, QStringLiteral("DialogFilter"),
                     QpOptions::defaultDialogFilter());
    autoIndent_ = QpSettings::readYes(optionsSection, QStringLiteral("AutoIndent"), false);
    dragDrop_ = QpSettings::readYes(optionsSection, QStringLiteral("DragDrop"), true);
    frmTextChild::setAutoIndent(autoIndent_);
    setAcceptDrops(dragDrop_);
    readOptionSettings();
    const bool toolBar = QpSettings::readYes(optionsSection, QStringLiteral("ToolBar"), true);
    const bool statusBar = QpSettings::readYes(optionsSection, QStringLiteral("StatusBar"), true);
    const int mode = QpSettings::readInt(optionsSection, QStringLiteral("SelectType"), 1);
    selectMode_ = (mode >= 0 && mode <= 3) ? mode : 1;
    pnlToolBar->setVisible(toolBar);
    mnuViewToolBar->setChecked(toolBar);
    pnlStatusBar->setVisible(statusBar);
    mnuViewStatusBar->setChecked(statusBar);
}

void frmEdit::writeFrameSettings() {
    const int tpp = twipsPerPixel(this);
    const QRect normal = (isMaximized() || isMinimized()) ? normalGeometry() : QRect(pos(), size());
    const auto twips = [&](int pixels, int readPixels, int readTwips) {
        return QString::number(pixels == readPixels ? readTwips : pixels * tpp);
    };
    QpSettings::write(windowSection, QStringLiteral("Left"),
                      twips(normal.x(), readPixels_.x(), readTwips_[0]));
    QpSettings::write(windowSection, QStringLiteral("Top"),
                      twips(normal.y(), readPixels_.y(), readTwips_[1]));
    QpSettings::write(windowSection, QStringLiteral("Height"),
                      twips(normal.height(), readPixels_.height(), readTwips_[3]));
    QpSettings::write(windowSection, QStringLiteral("Width"),
                      twips(normal.width(), readPixels_.width(), readTwips_[2]));
    QpSettings::writeYes(optionsSection, QStringLiteral("AutoIndent"), autoIndent_);
    QpSettings::writeYes(optionsSection, QStringLiteral("DragDrop"), dragDrop_);
    QpSettings::writeYes(optionsSection, QStringLiteral("ToolBar"), !pnlToolBar->isHidden());
    QpSettings::writeYes(optionsSection, QStringLiteral("StatusBar"), !pnlStatusBar->isHidden());
}

// ---- Start-up, hand-over, drops ---------------------------------------------------

namespace {

QString errorLoading(const QString &name) { return QStringLiteral("Error loading ") + name + u'.'; }

} // namespace

void frmEdit::openNameList(const QStringList &names, const QString &cwd, bool readOnly) {
    for (const QString &name : names) {
        const QStringList paths = expandFileName(name, cwd);
        if (paths.isEmpty()) {
            QpUi::msgBox(errorLoading(name), QpUi::Buttons::Ok, {}, QpUi::Icon::None, this);
            continue;
        }
        for (const QString &path : paths) {
            const QFileInfo info(path);
            if (!info.isFile() || !info.isReadable()) {
                QpUi::msgBox(errorLoading(paths.size() == 1 ? name : path), QpUi::Buttons::Ok, {},
                             QpUi::Icon::None, this);
                continue;
            }
            if (frmTextChild::usedSlotCount() >= frmTextChild::MaxSlots) {
                QpUi::msgBox(QStringLiteral(
                                 "Too many windows open.  Close one before opening another file."),
                             QpUi::Buttons::Ok, {}, QpUi::Icon::None, this);
                return;
            }
            openFileInWindow(path, readOnly);
        }
    }
}

int frmEdit::applyCommandLine(const CommandLine &cmd, const QString &cwd) {
    for (const QString &word : cmd.illegal)
        QpUi::msgBox(illegalParameterMessage(word), QpUi::Buttons::Ok, {}, QpUi::Icon::None, this);
    const auto before = documents().size();
    openNameList(cmd.files, cwd, cmd.readOnly);
    return static_cast<int>(documents().size() - before);
}

void frmEdit::openHandedOver(const QString &text, const QString &cwd) {
    const CommandLine cmd = parseCommandLine(splitCommandWords(text));
    applyCommandLine(cmd, cwd.isEmpty() ? QDir::currentPath() : cwd);
}

void frmEdit::onFileNameChanged(const QString &text) {
    if (text.isEmpty())
        return;
    const QString cwd = handOverCwd_;
    handOverCwd_.clear();
    openHandedOver(text, cwd);
    txtFileName_->clear();
}

bool frmEdit::startHandover(QString *error) {
    if (handover_)
        return true;
    HandoverServer::Callbacks callbacks;
    callbacks.isBusy = [this] {
        return QApplication::activeModalWidget() != nullptr || !isEnabled();
    };
    callbacks.deliver = [this](const Handover::Message &message) {
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
        if (message.args.isEmpty())
            return;
        handOverCwd_ = message.cwd;
        txtFileName_->setText(joinCommandWords(message.args));
    };
    auto *server = new HandoverServer(callbacks, this);
    if (!server->start(error)) {
        delete server;
        return false;
    }
    handover_ = server;
    return true;
}

void frmEdit::dragEnterEvent(QDragEnterEvent *event) {
    if (dragDrop_ && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void frmEdit::dropEvent(QDropEvent *event) {
    if (!dragDrop_ || !event->mimeData()->hasUrls())
        return;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            pendingDrop_.append(url.toLocalFile());
    }
    event->acceptProposedAction();
    // Opening can show message boxes; that must not happen inside the drop.
    tmrFileDrop->start();
}

void frmEdit::openDroppedFiles() {
    tmrFileDrop->stop();
    const QStringList files = std::exchange(pendingDrop_, {});
    for (const QString &file : files)
        openFileInWindow(QFileInfo(file).absoluteFilePath(), false);
}

// ---- Events -----------------------------------------------------------------------

void frmEdit::closeEvent(QCloseEvent *event) {
    if (!closeAllDocuments()) {
        event->ignore();
        return;
    }
    writeFrameSettings();
    if (help_)
        help_->close();
    event->accept();
}

bool frmEdit::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        if (watched == pnlOverwrite) {
            if (frmTextChild *child = activeChild())
                child->txtEdit()->toggleOverwrite();
            updateStatusBar();
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1) {
            // A highlighted command opens its own section, else the menu's page.
            if (auto *menu = qobject_cast<QMenu *>(watched); menu && menu->activeAction()) {
                const QString section = frmHelp::sectionFor(menu->activeAction()->objectName());
                if (!section.isEmpty()) {
                    menu->close();
                    showHelp(section);
                    return true;
                }
            }
            for (const auto &entry : menuHelp) {
                if (watched->objectName() == QLatin1String(entry.menu)) {
                    static_cast<QMenu *>(watched)->close();
                    showHelp(QLatin1String(entry.section));
                    return true;
                }
            }
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // Files dragged over a document or the empty area are for the frame.
        if (dragDrop_ && static_cast<QDropEvent *>(event)->mimeData()->hasUrls()) {
            static_cast<QDropEvent *>(event)->acceptProposedAction();
            return true;
        }
        break;
    case QEvent::Drop:
        if (dragDrop_ && static_cast<QDropEvent *>(event)->mimeData()->hasUrls()) {
            dropEvent(static_cast<QDropEvent *>(event));
            return true;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}
