// frmEdit: menus, pop-up menu, tool bar, status bar and the frame-level
// commands. See edit.h for which module defines which command.
#include "edit.h"

#include "about.h"
#include "cmdline.h"
#include "commands.h"
#include "geometry.h"
#include "handover.h"
#include "help.h"
#include "inioptions.h"
#include "iniwindow.h"
#include "msgbox.h"
#include "nativename.h"
#include "options.h"
#include "qpedit.h"
#include "textchld.h"
#include "toolbar.h"
#include "toolicons.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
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
#include <QSet>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

using QpIniOptions::Flag;

// Gives the objectName of an array member, so base "cmdToolBar" with i = 3 becomes
// "cmdToolBar(3)". The command table spells its indexed items the same way.
QString indexedName(const char *base, int i) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(base)).arg(i);
}

} // namespace

// ---- Dialogs -------------------------------------------------------------------

// Watches every dialog of the program: while a modal one is open the frame
// is inactive (and disabled while a command runs), and QMdiArea then makes
// another document current when the frame comes back. So each dialog
// remembers the document that was active when it opened, and that one is
// active again, with the keyboard in its text, once the dialog has closed.
class frmEdit::DialogWatcher : public QObject {
  public:
    // Installed on the application, so eventFilter sees the events of the program's objects, not
    // just those of the frame. The frame is the parent and owns the watcher.
    explicit DialogWatcher(frmEdit *frame) : QObject(frame), frame_(frame) {
        qApp->installEventFilter(this);
    }

  protected:
    // Only observes: the result is false on every path, so dialogs still get their events. The
    // event type is tested first because this runs for a great many events and few of them are
    // Show or Hide.
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide)
            return false;
        auto *dialog = qobject_cast<QDialog *>(watched);
        // A QDialog embedded in another widget or shown modeless leaves the frame usable, so there
        // is nothing to restore for it.
        if (!dialog || !dialog->isWindow() || dialog->windowModality() == Qt::NonModal)
            return false;
        if (type == QEvent::Show) {
            // The hash key is a bare pointer. A dialog destroyed while still recorded must leave
            // the hash, or a later dialog at the same address would look known. By the time
            // destroyed is sent the QDialog part is gone, so the pointer serves as a key only.
            if (!open_.contains(dialog))
                connect(dialog, &QObject::destroyed, this,
                        [this, dialog] { open_.remove(dialog); });
            open_.insert(dialog, {frame_->activeChild(), frame_->activations_});
            return false;
        }
        // For a dialog that was never recorded take() returns an empty Before, whose null child
        // ends the work here.
        const Before before = open_.take(dialog);
        // Waits for the event loop, so that the dialog has really closed and the frame has come
        // back. Example: activations is 5 when the dialog opens; if its command opens a file,
        // addDocumentWindow makes it 6 and the new document stays active. With another modal
        // dialog still open nothing is done now; the Hide of that dialog does it.
        if (before.child)
            QTimer::singleShot(0, frame_, [frame = frame_, before] {
                // A document the dialog's command opened or chose stays active.
                if (before.child && frame->activations_ == before.activations &&
                    !QApplication::activeModalWidget())
                    frame->giveBackTo(before.child);
            });
        return false;
    }

  private:
    struct Before {
        QPointer<frmTextChild> child; // the active document when the dialog opened
        int activations = 0;          // frame_->activations_ then
    };
    frmEdit *frame_;
    // One entry per open modal dialog, so nested dialogs each keep the document and the count from
    // their own opening.
    QHash<QDialog *, Before> open_;
};

// The order of the steps matters. The menus come before the tool bar, whose buttons bind to the
// menu actions; both come before the settings, which set check marks and panel visibility.
// Document activation, the timers and the file name field are connected only once everything their
// handlers touch exists.
frmEdit::frmEdit(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmEdit"));
    setWindowTitle(QStringLiteral("Quill Pad"));
    setWindowIcon(QIcon(QStringLiteral(":/quillpad.svg")));

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    pnlToolBar_ = new QWidget(central);
    pnlToolBar_->setObjectName(QStringLiteral("pnlToolBar"));
    pnlToolBar_->setFixedHeight(QpToolBar::PanelHeight);
    column->addWidget(pnlToolBar_);

    mdiArea_ = new QMdiArea(central);
    mdiArea_->setObjectName(QStringLiteral("mdiArea"));
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(mdiArea_, 1);

    pnlStatusBar_ = new QWidget(central);
    pnlStatusBar_->setObjectName(QStringLiteral("pnlStatusBar"));
    column->addWidget(pnlStatusBar_);
    setCentralWidget(central);

    tmrRepeat_ = new QTimer(this);
    tmrRepeat_->setObjectName(QStringLiteral("tmrRepeat"));
    tmrRepeat_->setInterval(150);
    // Each start() begins the 100 ms again, so drops that follow closely are collected in
    // pendingDrop_ and opened in one go.
    tmrFileDrop_ = new QTimer(this);
    tmrFileDrop_->setObjectName(QStringLiteral("tmrFileDrop"));
    tmrFileDrop_->setInterval(100);
    tmrFileDrop_->setSingleShot(true);

    // A hidden field that works as an input channel: setting its text makes onFileNameChanged open
    // the files named there. startHandover delivers its words through it.
    txtFileName_ = new QLineEdit(pnlStatusBar_);
    txtFileName_->setObjectName(QStringLiteral("txtFileName"));
    txtFileName_->hide();

    createMenus();
    createToolBar();
    createStatusBar();
    // Files dragged over the empty area reach the viewport of the MDI area, not the frame, so they
    // have to be picked up in eventFilter.
    mdiArea_->viewport()->installEventFilter(this);

    readFrameSettings();
    loadRecentFiles();
    buildToolBar();

    connect(mdiArea_, &QMdiArea::subWindowActivated, this, &frmEdit::onSubWindowActivated);
    new DialogWatcher(this);
    // Other programs may have changed the file while this one was in the background. The same
    // check runs when another document becomes current, in onSubWindowActivated.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            checkActiveDocumentOnDisk();
    });
    connect(txtFileName_, &QLineEdit::textChanged, this, &frmEdit::onFileNameChanged);
    connect(tmrRepeat_, &QTimer::timeout, this, &frmEdit::repeatShift);
    connect(tmrFileDrop_, &QTimer::timeout, this, &frmEdit::openDroppedFiles);

    updateCommandStates();
}

frmEdit::~frmEdit() {
    // The documents and the MDI area outlive this destructor's body and
    // still signal while they go; by then this is no frmEdit any more.
    for (QObject *object : findChildren<QObject *>())
        disconnect(object, nullptr, this, nullptr);
    // Takes the document windows with it while the frame's members still exist. The loop above has
    // already cut the connections from the frame's child objects, so their parting signals call no
    // handler here.
    delete mdiArea_;
    mdiArea_ = nullptr;
}

// Counts deliberate changes of the active document; DialogWatcher compares the count to see
// whether a dialog's command chose another one. Code that merely restores a document must use
// giveBackTo, which leaves the count alone.
void frmEdit::activateDocument(QMdiSubWindow *window) {
    ++activations_;
    mdiArea_->setActiveSubWindow(window);
}

// The pointer is compared with the widgets of the open windows before it is used, so a child that
// has no window any more changes nothing.
void frmEdit::giveBackTo(frmTextChild *child) {
    for (QMdiSubWindow *window : mdiArea_->subWindowList()) {
        if (window->widget() != child)
            continue;
        // While the frame is inactive activeSubWindow() is null, so the window is set again in
        // that case even if it is still the current one.
        if (mdiArea_->activeSubWindow() != window)
            mdiArea_->setActiveSubWindow(window);
        if (isVisible() && !isActiveWindow())
            activateWindow();
        child->txtEdit()->setFocus(Qt::OtherFocusReason);
        return;
    }
}

// ---- Menus -----------------------------------------------------------------

// A tool bar button runs its menu item (QToolButton::setDefaultAction), so it
// shows the item's enabled state by itself. It keeps its own face: the tool
// bar name, its picture, a tip only while tips are on, and no check mark. A
// repeating button runs its command while held (the frame starts and stops
// the repeat), so the click at its release runs nothing more.
class frmEdit::ToolBarButton : public QToolButton {
  public:
    ToolBarButton(const QString &name, bool repeats, QWidget *parent)
        : QToolButton(parent), name_(name), icon_(toolBarIcon(name)), repeats_(repeats) {}
    void bind(QAction *action) {
        // setDefaultAction copies the action's text, icon and tip to the button, so the button's
        // own face has to be put back after it.
        setDefaultAction(action);
        applyFace();
    }
    void setTips(bool on) {
        tips_ = on;
        applyFace();
    }

  protected:
    // Qt calls this when the bound action changes, for example when updateCommandStates enables or
    // disables it. The base class must run first, since its copying would otherwise overwrite the
    // face.
    void actionEvent(QActionEvent *event) override {
        QToolButton::actionEvent(event); // takes over the action's text, tip, ...
        applyFace();
    }
    void nextCheckState() override {
        if (!repeats_)
            QToolButton::nextCheckState(); // runs the action
    }

  private:
    void applyFace() {
        // The button shows only its icon, but the text is still needed: repeatShift passes it to
        // runToolBarCommand as the tool bar name. It must stay the exact name from the table.
        setText(name_);
        setIcon(icon_);
        setToolTip(tips_ ? name_ : QString());
        setCheckable(false);
    }

    QString name_;
    QIcon icon_;
    bool repeats_;
    bool tips_ = true;
};

// Builds everything in one pass, so a menu's row must come before the rows that name it. Each row
// adds exactly one entry to rowActions_, which makes rowActions_[r] the action of table row r;
// updateCommandStates, createToolBar and runToolBarCommand rely on that.
void frmEdit::createMenus() {
    using namespace QpCommands;
    const auto rows = table();
    rowActions_.reserve(static_cast<qsizetype>(rows.size()));
    for (const Command &row : rows) {
        const QString name = QLatin1String(row.name);
        const QString caption = QLatin1String(row.caption);
        // Null for a menu of the menu bar, whose menu name is "". An Item row must name a menu
        // that is already built, because its action is added through this pointer without a test.
        QMenu *in = menus_.value(QLatin1String(row.menu));
        QAction *separator = (row.flags & Separated) && in ? in->addSeparator() : nullptr;
        if (row.kind == Kind::Menu) {
            QMenu *menu = (row.flags & NotInBar) ? new QMenu(this)
                          : in                   ? in->addMenu(caption)
                                                 : menuBar()->addMenu(caption);
            menu->setObjectName(name);
            // The action carries the name as well, because the F1 help in eventFilter looks up the
            // highlighted entry by the objectName of its action, and a submenu's entry is its
            // menuAction.
            if (!(row.flags & NotInBar))
                menu->menuAction()->setObjectName(name);
            // F1 while a menu of the bar is open opens its help.
            if (!in && !(row.flags & NotInBar))
                menu->installEventFilter(this);
            menus_.insert(name, menu);
            // Enabling or disabling a menu works through its own action, so updateCommandStates
            // can treat menu rows and item rows alike.
            rowActions_.append(menu->menuAction());
            continue;
        }
        auto *action = in->addAction(caption);
        action->setObjectName(name);
        if (*row.shortcut)
            action->setShortcut(QKeySequence(QLatin1String(row.shortcut)));
        action->setCheckable(row.flags & Checkable);
        action->setChecked(row.flags & Checked);
        if (row.flags & Hidden) {
            // The recent-file items: hidden while unused, and the separator
            // before them while all are.
            action->setVisible(false);
            if (separator) {
                // The separator is remembered so that updateCommandStates can show it again as
                // soon as one of the hidden items is visible.
                separator->setVisible(false);
                recentSeparator_ = separator;
            }
        }
        // The row is captured by reference and refers to the table itself, not to the local span,
        // so the table has to outlive the frame's actions. A row needs run or runAt; if both were
        // set, run would win and arg would be ignored.
        connect(action, &QAction::triggered, this, [this, &row] {
            if (row.run)
                (this->*row.run)();
            else
                (this->*row.runAt)(row.arg);
        });
        actions_.insert(name, action);
        rowActions_.append(action);
    }
    connect(menu(QStringLiteral("mnuFile")), &QMenu::aboutToShow, this,
            &frmEdit::updateCommandStates);
    // The list of documents is rebuilt at each opening of the menu, so opening, closing or
    // renaming a document needs no update there.
    connect(menu(QStringLiteral("mnuWindow")), &QMenu::aboutToShow, this, &frmEdit::fillWindowList);
}

// Holds the item rows only: the name of a menu gives null here and is found by menu() instead.
// Unknown names give null in both.
QAction *frmEdit::action(const QString &name) const { return actions_.value(name); }

QMenu *frmEdit::menu(const QString &name) const { return menus_.value(name); }

QToolButton *frmEdit::toolBarButton(int index) const {
    if (index < 0 || index >= ToolBarButtons)
        return nullptr;
    return cmdToolBar_[static_cast<size_t>(index)];
}

// For names spelled out in the code. The name must be that of an Item row, because the callers use
// the result without testing it.
QAction *frmEdit::checkItem(const char *name) const {
    QAction *item = actions_.value(QLatin1String(name));
    Q_ASSERT(item);
    return item;
}

void frmEdit::fillWindowList() {
    QMenu *mnuWindow = menu(QStringLiteral("mnuWindow"));
    // The entries of the previous opening go first. removeAction only takes an action out of the
    // menu, so it is deleted separately.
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
        // The number is the access key: the first window becomes "&1 title". The title is filled
        // in last, so a "%1" inside a file name is not taken for a placeholder.
        auto *action =
            mnuWindow->addAction(QStringLiteral("&%1 %2").arg(n++).arg(window->windowTitle()));
        action->setCheckable(true);
        action->setChecked(window == mdiArea_->activeSubWindow());
        // Goes through activateDocument so that the choice counts as a deliberate activation.
        connect(action, &QAction::triggered, this, [this, window] { activateDocument(window); });
        windowListItems_.append(action);
    }
}

// ---- Tool bar and status bar ------------------------------------------------

void frmEdit::createStatusBar() {
    auto *row = new QHBoxLayout(pnlStatusBar_);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(4);
    // Makes one sunken text panel and adds it to the row, so the calls below fix the order from
    // left to right. minWidth is only the starting width: fitPanel may widen the two position
    // panels later.
    const auto panel = [this, row](const char *name, const QString &text, int minWidth) {
        auto *label = new QLabel(text, pnlStatusBar_);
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
    pnlColumn_ = panel("pnlColumn", QStringLiteral("X: 000/000"), 110);
    pnlRow_ = panel("pnlRow", QStringLiteral("Y: 000/000"), 110);
    pnlOverwrite_ = panel("pnlOverwrite", QStringLiteral("INS"), 40);
    // A QLabel has no click signal, so eventFilter catches the mouse release on this panel and
    // toggles between insert and overwrite.
    pnlOverwrite_->installEventFilter(this);
    pnlModified_ = panel("pnlModified", QString(), 40);
    pnlGauge_ = new QProgressBar(pnlStatusBar_);
    pnlGauge_->setObjectName(QStringLiteral("pnlGauge"));
    pnlGauge_->setRange(0, 100);
    pnlGauge_->setValue(0);
    pnlGauge_->setTextVisible(false); // shown while a command reports progress
    pnlGauge_->setFormat(QStringLiteral("%p%"));
    pnlGauge_->setMaximumWidth(200);
    // Idle, the gauge is blank status-bar space: an empty bar looks like a
    // text box waiting for input. It keeps its room so the panels stay put.
    QSizePolicy gaugePolicy = pnlGauge_->sizePolicy();
    gaugePolicy.setRetainSizeWhenHidden(true);
    pnlGauge_->setSizePolicy(gaugePolicy);
    pnlGauge_->hide();
    row->addWidget(pnlGauge_, 1);
    row->addStretch(1);
}

void frmEdit::setGauge(int percent) {
    // A value set on a visible bar is painted at once (also while a long
    // piece of work keeps the events waiting); an idle bar is hidden first.
    const int value = std::clamp(percent, 0, 100);
    // The limited value decides everything: 150 shows a full bar, while 0 and -5 both hide it. A
    // caller ends its progress report with setGauge(0).
    pnlGauge_->setTextVisible(value > 0);
    pnlGauge_->setVisible(value > 0);
    pnlGauge_->setValue(value);
}

// Calls nest and must come in pairs; only the outermost pair acts. With true, true, false, false
// the depth goes 1, 2, 1, 0: the frame is disabled by the first call and enabled again by the
// last.
void frmEdit::setBusy(bool busy) {
    if (busy) {
        if (busyDepth_++ > 0)
            return;
        // Disabling the frame takes the focus away (and QMdiArea's active
        // window); both go back afterwards.
        focusBeforeBusy_ = QApplication::focusWidget();
        childBeforeBusy_ = activeChild();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        setEnabled(false);
        return;
    }
    // A false without a matching true is ignored, which keeps the depth from going negative and
    // restoreOverrideCursor from being called once too often.
    if (busyDepth_ == 0 || --busyDepth_ > 0)
        return;
    // Must come before the focus is given back, since a disabled widget cannot take it.
    setEnabled(true);
    QApplication::restoreOverrideCursor();
    // Both remembered pointers may have become null if the command closed the document, so they
    // are tested before use.
    if (childBeforeBusy_ && activeChild() != childBeforeBusy_)
        giveBackTo(childBeforeBusy_);
    // Comes after giveBackTo, which puts the focus into the document's text: the widget that had
    // the keyboard before the command has the last word.
    if (focusBeforeBusy_)
        focusBeforeBusy_->setFocus();
    focusBeforeBusy_.clear();
    childBeforeBusy_.clear();
}

// ---- Documents --------------------------------------------------------------

frmTextChild *frmEdit::activeChild() const {
    QMdiSubWindow *window = mdiArea_->activeSubWindow();
    if (!window) {
        // While the frame itself is inactive QMdiArea reports no active
        // window; the current one is still the one the commands work on.
        window = mdiArea_->currentSubWindow();
    }
    // Null when no document is open, which callers must expect. The cast also gives null for a
    // window whose widget is not a document.
    return window ? qobject_cast<frmTextChild *>(window->widget()) : nullptr;
}

// The documents in the order their windows were created, minimized and hidden ones included.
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
    // Closing the window deletes it together with its document; the document's destroyed signal
    // then refreshes menus and panels through connectChild.
    window->setAttribute(Qt::WA_DeleteOnClose);
    child->setAutoIndent(autoIndent_);
    dropClashingShortcuts(window);
    connectChild(child);
    if (maximizedChild_) {
        window->showMaximized();
    } else {
        // The new window is already in the list, so the count is reduced by one: the first
        // document gets place 0, the third place 2.
        const auto placed = static_cast<int>(mdiArea_->subWindowList().size()) - 1;
        window->setGeometry(cascadePlace(placed));
        window->show();
    }
    // Counts as an activation, so a document opened from a dialog is not replaced by the previous
    // one when that dialog closes.
    activateDocument(window);
    updateCommandStates();
    updateStatusBar();
}

// The document window's own system menu carries keys of its own (Close on
// Ctrl+W and Ctrl+F4); two actions on one key make Qt run neither, so the
// menus keep their keys and the window's actions lose them.
void frmEdit::dropClashingShortcuts(QWidget *window) const {
    // The search goes down through the submenus, as they are children of the menu bar's menus. The
    // pop-up menu belongs to the frame and is not searched.
    QSet<QKeySequence> menuKeys;
    for (QAction *action : menuBar()->findChildren<QAction *>()) {
        for (const QKeySequence &key : action->shortcuts())
            menuKeys.insert(key);
    }
    for (QAction *action : window->findChildren<QAction *>()) {
        QList<QKeySequence> keys = action->shortcuts();
        // Removes only the keys the menus use, so an action with several shortcuts keeps the
        // others. Actions that lose nothing are left untouched.
        if (keys.removeIf([&](const QKeySequence &key) { return menuKeys.contains(key); }) > 0)
            action->setShortcuts(keys);
    }
}

// Ties a new document to the frame. The frame is the context of these connections, so they end
// with whichever of the two goes first.
void frmEdit::connectChild(frmTextChild *child) {
    connect(child, &frmTextChild::stateChanged, this, [this] {
        updateCommandStates();
        updateStatusBar();
    });
    // The signal is sent from inside the document's destruction. The refresh waits for the event
    // loop, so that it does not ask a half-destroyed window for its state.
    connect(child, &QObject::destroyed, this, [this] {
        QTimer::singleShot(0, this, [this] {
            updateCommandStates();
            updateStatusBar();
        });
    });
    if (QpEdit *edit = child->txtEdit()) {
        // The panels describe the active document only, so caret moves in another one, caused by a
        // command for instance, are ignored.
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
        // Files dropped on the text arrive at the editor's viewport; eventFilter hands them to the
        // frame if drag and drop is on.
        edit->viewport()->installEventFilter(this);
        // Makes Qt send customContextMenuRequested instead of opening the editor's own menu, so
        // the frame's pop-up appears.
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(edit, &QWidget::customContextMenuRequested, this,
                [this, edit](const QPoint &pos) { showPopUpMenu(edit->mapToGlobal(pos)); });
    }
}

void frmEdit::showPopUpMenu(const QPoint &globalPos) {
    updateCommandStates();
    menu(QStringLiteral("mnuPopUp"))->popup(globalPos);
}

// The argument is not used, as it is null when the MDI area reports that no window is active. The
// handlers ask activeChild(), which then falls back to the current window.
void frmEdit::onSubWindowActivated(QMdiSubWindow *) {
    updateCommandStates();
    updateStatusBar();
    checkActiveDocumentOnDisk();
}

// ---- Enabled states and status panels ---------------------------------------

void frmEdit::updateCommandStates() {
    using QpCommands::Needs;
    // Works out every state afresh from the active document, so it can be called after any change
    // and needs no record of what changed. Tool bar buttons follow through their default actions.
    frmTextChild *child = activeChild();
    QpEdit *edit = child ? child->txtEdit() : nullptr;
    const bool doc = edit != nullptr;
    // The test of doc comes first here and in the lines below, because child and edit are null
    // without a document.
    const bool writable = doc && !child->isReadOnly();
    const bool selected = doc && edit->hasSelectedText();

    const auto rows = QpCommands::table();
    bool anyRecent = false;
    for (qsizetype r = 0; r < rowActions_.size(); ++r) {
        // Row r of the table and rowActions_[r] belong together; createMenus fills the list in
        // table order.
        const QpCommands::Command &row = rows[static_cast<size_t>(r)];
        QAction *item = rowActions_[r];
        bool on = true;
        switch (row.needs) {
        case Needs::Nothing:
            break;
        case Needs::Document:
            on = doc;
            break;
        case Needs::Writable:
            on = writable;
            break;
        case Needs::Selection:
            on = selected;
            break;
        case Needs::WritableSelection:
            on = writable && selected;
            break;
        case Needs::Undo:
            on = writable && edit->isUndoAvailable();
            break;
        case Needs::Redo:
            on = writable && edit->isRedoAvailable();
            break;
        }
        item->setEnabled(on);
        // Enabling does not show an item. The hidden-at-start rows are only asked whether they
        // have been made visible since, which decides about their separator below.
        if (row.flags & QpCommands::Hidden)
            anyRecent = anyRecent || item->isVisible();
    }
    if (recentSeparator_)
        recentSeparator_->setVisible(anyRecent);

    // Qt flips a checkable item by itself when it is clicked, so the marks are set here from the
    // real state. setChecked does not send triggered, so no command runs because of it.
    checkItem("mnuOptionsWordWrap")->setChecked(doc && edit->wrapMode() != QsciScintilla::WrapNone);
    checkItem("mnuOptionsUnixSave")->setChecked(child && child->unixFlag());
    // The check shows the mode of the document the commands work on.
    const int mode = doc ? edit->selectMode() : selectMode_;
    static const char *const modes[] = {"mnuOptionsSelectionMode(0)", "mnuOptionsSelectionMode(1)",
                                        "mnuOptionsSelectionMode(2)", "mnuOptionsSelectionMode(3)"};
    // Marks exactly one of the four items as long as mode is 0 to 3, the range that
    // optionsSelectionMode accepts.
    for (int i = 0; i < 4; ++i)
        checkItem(modes[i])->setChecked(i == mode);
    checkItem("mnuOptionsAutoIndent")->setChecked(autoIndent_);
    checkItem("mnuOptionsDragDrop")->setChecked(dragDrop_);
}

namespace {

// "###000": at least three digits with leading zeros.
QString threeDigits(int n) { return QString::number(n).rightJustified(3, u'0'); }

// Makes the panel wide enough for widest (its largest figures), never
// narrower than its first width, so long numbers are not cut and the
// panel does not jump while the caret moves.
void fitPanel(QLabel *panel, const QString &widest) {
    constexpr int baseWidth = 110;
    // Text width, the frame on both sides and two average characters of margin. With 130 pixels of
    // text, a frame of 1 and characters of 6 that is 130 + 2 + 12 = 144, so the panel gets 144;
    // with 80 pixels of text it is 94, and the base width of 110 holds.
    const int needed = panel->fontMetrics().horizontalAdvance(widest) + 2 * panel->frameWidth() +
                       panel->fontMetrics().averageCharWidth() * 2;
    // Runs with each caret move, so the layout is disturbed only if the width really changes.
    if (panel->minimumWidth() != std::max(baseWidth, needed))
        panel->setMinimumWidth(std::max(baseWidth, needed));
}

} // namespace

void frmEdit::updateStatusBar() {
    frmTextChild *child = activeChild();
    QpEdit *edit = child ? child->txtEdit() : nullptr;
    // Without a document the panels go back to the texts createStatusBar gave them, so no figures
    // of a closed document remain.
    if (!edit) {
        pnlColumn_->setText(QStringLiteral("X: 000/000"));
        pnlRow_->setText(QStringLiteral("Y: 000/000"));
        pnlOverwrite_->setText(QStringLiteral("INS"));
        pnlModified_->clear();
        return;
    }
    const int line = edit->caretLine();
    // Columns count from 0 inside and from 1 on the panel. The second figure is the last place the
    // caret can stand, one past the text: a line of five characters with the caret at its end
    // shows "X: 006/006", an empty line "X: 001/001".
    pnlColumn_->setText(
        QStringLiteral("X: %1/%2")
            .arg(threeDigits(edit->caretColumn() + 1), threeDigits(edit->lineLength(line) + 1)));
    pnlRow_->setText(
        QStringLiteral("Y: %1/%2").arg(threeDigits(line + 1), threeDigits(edit->lineCount())));
    const QString lines = threeDigits(edit->lineCount());
    fitPanel(pnlRow_, QStringLiteral("Y: %1/%1").arg(lines));
    const QString length = threeDigits(edit->lineLength(line) + 1);
    fitPanel(pnlColumn_, QStringLiteral("X: %1/%1").arg(length));
    pnlOverwrite_->setText(edit->isOverwrite() ? QStringLiteral("OVR") : QStringLiteral("INS"));
    pnlModified_->setText(child->isModified() ? QStringLiteral("MOD") : QString());
}

// ---- Frame commands ---------------------------------------------------------

void frmEdit::fileExit() { close(); }

// Without a document only the states are refreshed. The other edit commands follow the same
// pattern.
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

// The read-only test is repeated here and in paste and delete, so these commands protect the text
// by themselves and do not depend on the menu state being up to date. Copy changes nothing and
// needs no such test.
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
    // isHidden() asks for the panel's own setting. isVisible() would also be false while the frame
    // itself is not shown, and the command would then turn the wrong way.
    const bool show = pnlToolBar_->isHidden();
    pnlToolBar_->setVisible(show);
    checkItem("mnuViewToolBar")->setChecked(show);
}

void frmEdit::viewStatusBar() {
    const bool show = pnlStatusBar_->isHidden();
    pnlStatusBar_->setVisible(show);
    checkItem("mnuViewStatusBar")->setChecked(show);
}

// Applies to all open documents at once; later ones get the setting in addDocumentWindow, and
// writeFrameSettings stores it.
void frmEdit::optionsAutoIndent() {
    autoIndent_ = !autoIndent_;
    for (frmTextChild *child : documents())
        child->setAutoIndent(autoIndent_);
    updateCommandStates();
}

void frmEdit::optionsDragDrop() {
    dragDrop_ = !dragDrop_;
    // Covers drops on the frame itself. Drags over documents and the MDI area come through
    // eventFilter, which is why the handlers test dragDrop_ as well.
    setAcceptDrops(dragDrop_);
    updateCommandStates();
}

// Sets the frame's mode and that of the active document only. Other documents keep theirs, so the
// check marks can change when another document is activated. Values outside 0 to 3 are ignored.
void frmEdit::optionsSelectionMode(int i) {
    if (i < 0 || i > 3)
        return;
    selectMode_ = i;
    if (frmTextChild *child = activeChild())
        child->txtEdit()->setSelectMode(i);
    updateCommandStates();
}

// k counts from 0. The middle argument is the height of a title bar plus 4 pixels, 28 for a bar of
// 24.
QRect frmEdit::cascadePlace(int k) const {
    return QpGeometry::cascadePlace(mdiArea_->viewport()->size(),
                                    style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4, k);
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

// The argument comes from the command table: 0 cascades, 1 and 2 tile, with 1 as the horizontal
// case, and 3 lines up the icons. Other values do nothing.
void frmEdit::windowArrange(int i) {
    switch (i) {
    case 0: {
        int k = 0;
        for (QMdiSubWindow *window : openWindows(mdiArea_)) {
            // A maximized window goes back to normal first, so that the geometry set next is the
            // one it shows. Raising the windows in turn leaves the last one on top.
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
    // The list is taken once before any window changes, so count and the positions k stay in step.
    // With no open window the loop does not run.
    const QList<QMdiSubWindow *> windows = openWindows(mdiArea_);
    const QRect area = mdiArea_->viewport()->rect();
    const auto count = static_cast<int>(windows.size());
    for (int k = 0; k < count; ++k) {
        QMdiSubWindow *window = windows[k];
        if (window->isMaximized())
            window->showNormal();
        window->setGeometry(QpGeometry::tilePlace(area, count, k, horizontal));
    }
}

void frmEdit::arrangeIcons() {
    // The two lists run in parallel: sizes[k] belongs to icons[k], and the place returned at k is
    // used for that same window.
    QList<QMdiSubWindow *> icons;
    QList<QSize> sizes;
    for (QMdiSubWindow *window : mdiArea_->subWindowList()) {
        if (window->isMinimized()) {
            icons.append(window);
            sizes.append(window->size());
        }
    }
    const QList<QPoint> places = QpGeometry::iconPlaces(mdiArea_->viewport()->rect(), sizes);
    for (qsizetype k = 0; k < icons.size(); ++k)
        icons[k]->move(places[k]);
}

void frmEdit::helpContents() { showHelp(); }

void frmEdit::showHelp(const QString &section) {
    // The help window is made at its first use and used again afterwards, as a child of the frame.
    if (!help_)
        help_ = new frmHelp(this);
    help_->showSection(section);
}

void frmEdit::helpAbout() {
    frmAbout about(this);
    // With a responder installed the dialog is built only for its name, title and text, which go
    // to the responder. exec() is not reached, so nothing waits for a user.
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

void frmEdit::runToolBarCommand(const QString &name) {
    const QpCommands::Command *row = QpCommands::findToolBar(name);
    if (!row) {
        QpUi::msgBox(QStringLiteral("Bad Case - Tool Bar ") + name, QpUi::Buttons::Ok, {},
                     QpUi::Icon::None, this);
        return;
    }
    // The distance from the start of the table is the row's index, and so its place in
    // rowActions_. This needs a row that points into the table itself, not a copy of it.
    QAction *item = rowActions_[row - QpCommands::table().data()];
    // A held button asks again and again, so its command may have become disabled since the press.
    if (item->isEnabled())
        item->trigger();
}

// Needs the actions from createMenus. Makes all buttons once, hidden and without a position;
// buildToolBar later only places and shows those of the current layout.
void frmEdit::createToolBar() {
    const auto rows = QpCommands::table();
    for (size_t r = 0; r < rows.size(); ++r) {
        const QpCommands::Command &row = rows[r];
        if (!row.toolBar)
            continue;
        const int i = row.toolBarIndex;
        const bool repeats = row.flags & QpCommands::Repeats;
        auto *button = new ToolBarButton(QLatin1String(row.toolBar), repeats, pnlToolBar_);
        button->setObjectName(indexedName("cmdToolBar", i));
        button->setIconSize(QSize(16, 16));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setFixedSize(QpToolBar::ButtonWidth, QpToolBar::ButtonHeight);
        // A click leaves the keyboard in the document's text, where the command is meant to work.
        button->setFocusPolicy(Qt::NoFocus);
        button->hide();
        button->bind(rowActions_[static_cast<qsizetype>(r)]);
        if (repeats) {
            // Shifting repeats while the button is held, so it runs on press.
            connect(button, &QToolButton::pressed, this, [this, i] { toolBarPressed(i); });
            connect(button, &QToolButton::released, this, [this, i] { toolBarReleased(i); });
        }
        cmdToolBar_[static_cast<size_t>(i)] = button;
    }
}

void frmEdit::buildToolBar() {
    // Hiding all of them first makes buttons disappear that are no longer in the layout.
    for (ToolBarButton *button : cmdToolBar_)
        button->hide();
    const QpToolBar::Layout layout = QpToolBar::buildToolBar(profiles_.ini, this);
    for (const QpToolBar::Placement &place : layout.buttons) {
        // Skips a place whose index has no button, as it would reach outside the array.
        if (place.index < 0 || place.index >= ToolBarButtons)
            continue;
        ToolBarButton *button = cmdToolBar_[static_cast<size_t>(place.index)];
        button->move(place.left, QpToolBar::ButtonTop);
        button->show();
    }
    applyToolBarTips();
    updateCommandStates();
}

void frmEdit::applyToolBarTips() {
    for (ToolBarButton *button : cmdToolBar_)
        button->setTips(toolBarTips_);
}

void frmEdit::toolBarPressed(int index) {
    // Must be set before repeatShift, which reads it to find the button. The first shift runs at
    // once, the next ones with the timer every 150 ms.
    repeatIndex_ = index;
    repeatShift();
    tmrRepeat_->start();
}

void frmEdit::toolBarReleased(int index) {
    // Each shift runs with the frame disabled (setBusy), which lets go of the
    // held button; only a release while it is enabled is the user's.
    if (!isEnabled() || !cmdToolBar_[static_cast<size_t>(index)]->isEnabled())
        return;
    tmrRepeat_->stop();
    repeatIndex_ = -1;
}

void frmEdit::repeatShift() {
    QToolButton *button =
        repeatIndex_ >= 0 ? cmdToolBar_[static_cast<size_t>(repeatIndex_)] : nullptr;
    // Running the command disables the frame, after which isDown() is false although the finger
    // has not moved. The state of the left mouse button then tells that it is still held.
    const bool held =
        button && (button->isDown() || (QGuiApplication::mouseButtons() & Qt::LeftButton));
    // Ends the repeat here too, in case no release that counts has reached toolBarReleased.
    if (!held) {
        tmrRepeat_->stop();
        repeatIndex_ = -1;
        return;
    }
    runToolBarCommand(button->text());
}

// ---- Options dialogs ------------------------------------------------------------

void frmEdit::optionsOptions() {
    // A cancelled dialog leaves everything as it is. Otherwise the settings are read again first,
    // because the tool bar tips below depend on them.
    if (!runOptionsDialog())
        return;
    readOptionSettings();
    for (frmTextChild *child : documents())
        child->applyWidths();
    loadRecentFiles();
    applyToolBarTips();
    updateCommandStates();
}

void frmEdit::optionsCustomizeToolBar() {
    if (runCustomizeDialog())
        buildToolBar();
}

bool frmEdit::runOptionsDialog() { return frmOptions::run(profiles_.ini, this); }

bool frmEdit::runCustomizeDialog() { return frmEditToolBar::run(profiles_.ini, this); }

// ---- Settings -------------------------------------------------------------------

void frmEdit::readOptionSettings() {
    // The options of the Options dialog that the frame itself applies.
    toolBarTips_ = QpIniOptions::read(profiles_.ini, Flag::ToolBarTips);
    // Matters to documents added from now on; windows already open keep their state.
    maximizedChild_ = QpIniOptions::read(profiles_.ini, Flag::MaximizedChild);
}

// The profile keeps the frame's place in twips, while Qt works in pixels; tpp converts between
// them. Also sets the frame options and the panels with their check marks, so the menus must exist
// already.
void frmEdit::readFrameSettings() {
    const int tpp = QpGeometry::twipsPerPixel(logicalDpiX());
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, 800, 600);
    const QpIniWindow::FramePlace stored =
        QpIniWindow::readFrame(profiles_.ini, screen.size() * tpp);
    // At least 200 by 150 pixels. With tpp = 15 a stored width of 9000 becomes 600 pixels, while
    // 1500 would be 100 and is raised to 200.
    QRect wanted(stored.left / tpp, stored.top / tpp, std::max(stored.width / tpp, 200),
                 std::max(stored.height / tpp, 150));
    if (QGuiApplication::primaryScreen()) {
        // The middle of the frame decides which screen it belongs to, so a frame that sticks out
        // over an edge stays on its screen.
        const QScreen *on = QGuiApplication::screenAt(wanted.center());
        // A position on a screen that is no longer there would hide the frame.
        if (!on) {
            on = QGuiApplication::primaryScreen();
            constexpr int at = QpIniWindow::DefaultPosition;
            wanted.moveTopLeft(screen.topLeft() + QPoint(at / tpp, at / tpp));
        }
        // A size stored at another scale or on a bigger screen must not put
        // the status bar or the menus out of reach.
        wanted = QpGeometry::keepInside(wanted, on->availableGeometry());
    }
    move(wanted.topLeft());
    resize(wanted.size());
    // Pixels are coarser than twips: a frame that was not moved or resized
    // writes back the very figures it read.
    readTwips_ = stored;
    // Taken after moving and resizing, so it holds the place the frame really got, corrections
    // included. writeFrameSettings compares with it.
    readPixels_ = QRect(pos(), size());

    Profile &ini = profiles_.ini;
    QpIniOptions::readDialogFilter(ini);
    autoIndent_ = QpIniOptions::read(ini, Flag::AutoIndent);
    dragDrop_ = QpIniOptions::read(ini, Flag::DragDrop);
    setAcceptDrops(dragDrop_);
    readOptionSettings();
    const bool toolBar = QpIniOptions::read(ini, Flag::ToolBar);
    const bool statusBar = QpIniOptions::read(ini, Flag::StatusBar);
    selectMode_ = QpIniOptions::readSelectType(ini);
    pnlToolBar_->setVisible(toolBar);
    checkItem("mnuViewToolBar")->setChecked(toolBar);
    pnlStatusBar_->setVisible(statusBar);
    checkItem("mnuViewStatusBar")->setChecked(statusBar);
}

void frmEdit::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // A window is shown again after being hidden, so only the first time counts; later the place
    // is the user's choice.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // The window manager adds its frame a moment after the window is mapped;
    // look again once it has had the time.
    QTimer::singleShot(0, this, &frmEdit::fitFrameToScreen);
    QTimer::singleShot(300, this, &frmEdit::fitFrameToScreen);
}

void frmEdit::fitFrameToScreen() {
    // In these states the system decides the size, and without a screen there is nothing to fit
    // into.
    if (isMaximized() || isMinimized() || isFullScreen() || !screen())
        return;
    const QRect outer = frameGeometry();
    const QRect fitted = QpGeometry::keepInside(outer, screen()->availableGeometry());
    if (fitted == outer)
        return;
    // The geometry compared includes title bar and borders, but resize() takes the inner size.
    // Example: outer 820 x 640 and inner 800 x 600 give decorations of 20 x 40, so a fitted 700 x
    // 500 means resize to 680 x 460.
    const QSize decorations = outer.size() - size();
    resize(fitted.size() - decorations);
    move(fitted.topLeft());
}

void frmEdit::writeFrameSettings() {
    const int tpp = QpGeometry::twipsPerPixel(logicalDpiX());
    // A maximized or minimized frame stores the place it would return to, not the one it has now.
    const QRect normal = (isMaximized() || isMinimized()) ? normalGeometry() : QRect(pos(), size());
    // Each figure is treated on its own. With tpp = 15 a stored 1000 is read as 66 pixels, and 66
    // * 15 would write 990; as the pixels are unchanged, 1000 is written back. Moved to 70 pixels
    // it becomes 1050.
    const auto twips = [&](int pixels, int readPixels, int readTwips) {
        return pixels == readPixels ? readTwips : pixels * tpp;
    };
    QpIniWindow::FramePlace place;
    place.left = twips(normal.x(), readPixels_.x(), readTwips_.left);
    place.top = twips(normal.y(), readPixels_.y(), readTwips_.top);
    place.width = twips(normal.width(), readPixels_.width(), readTwips_.width);
    place.height = twips(normal.height(), readPixels_.height(), readTwips_.height);
    QpIniWindow::writeFrame(profiles_.ini, place);
    QpIniOptions::write(profiles_.ini, Flag::AutoIndent, autoIndent_);
    QpIniOptions::write(profiles_.ini, Flag::DragDrop, dragDrop_);
    QpIniOptions::write(profiles_.ini, Flag::ToolBar, !pnlToolBar_->isHidden());
    QpIniOptions::write(profiles_.ini, Flag::StatusBar, !pnlStatusBar_->isHidden());
}

// ---- Start-up, hand-over, drops ---------------------------------------------------

namespace {

QString errorLoading(const QString &name) { return QStringLiteral("Error loading ") + name + u'.'; }

// One message for every name that did not load: a hand-over of thousands
// of missing names must not open a box for each. The list is cut short
// after a screenful.
void showLoadErrors(const QStringList &names, QWidget *parent) {
    constexpr qsizetype Listed = 20;
    if (names.isEmpty())
        return;
    QString text;
    if (names.size() == 1) {
        text = errorLoading(names.first());
    } else {
        // With 25 names the box lists the first 20 and ends with "... and 5 more."; with exactly
        // 20 the last line is left out.
        text = QStringLiteral("Error loading %1 files:\n").arg(names.size()) +
               names.mid(0, Listed).join(u'\n');
        if (names.size() > Listed)
            text += QStringLiteral("\n... and %1 more.").arg(names.size() - Listed);
    }
    QpUi::msgBox(text, QpUi::Buttons::Ok, {}, QpUi::Icon::None, parent);
}

} // namespace

// One name can expand to several paths. Failures are collected and reported together at the end,
// so one bad name does not stop the others.
void frmEdit::openNameList(const QStringList &names, const QString &cwd, bool readOnly) {
    QStringList failed;
    for (const QString &name : names) {
        const QStringList paths = expandFileName(name, cwd);
        if (paths.isEmpty())
            failed << name;
        for (const QString &path : paths) {
            // Tested before each path, since the slots fill up while the loop runs. At the limit
            // the failures so far are reported first, then the limit itself, and the remaining
            // names are not tried.
            if (frmTextChild::usedSlotCount() >= frmTextChild::MaxSlots) {
                showLoadErrors(failed, this);
                QpUi::msgBox(QStringLiteral(
                                 "Too many windows open.  Close one before opening another file."),
                             QpUi::Buttons::Ok, {}, QpUi::Icon::None, this);
                return;
            }
            QString reason;
            // A name that gave a single path is reported as it was typed; with several paths the
            // one that failed is named.
            if (!openFileInWindow(path, readOnly, &reason))
                failed << (paths.size() == 1 ? name : path);
        }
    }
    showLoadErrors(failed, this);
}

int frmEdit::applyCommandLine(const CommandLine &cmd, const QString &cwd) {
    // An illegal word gets its message but does not keep the files from being opened.
    for (const QString &word : cmd.illegal)
        QpUi::msgBox(illegalParameterMessage(word), QpUi::Buttons::Ok, {}, QpUi::Icon::None, this);
    // The result is the number of documents gained, not the number of names given.
    const auto before = documents().size();
    openNameList(cmd.files, cwd, cmd.readOnly);
    return static_cast<int>(documents().size() - before);
}

void frmEdit::openHandedOver(const QString &text, const QString &cwd) {
    const CommandLine cmd = parseCommandLine(splitCommandWords(text));
    applyCommandLine(cmd, cwd.isEmpty() ? QpNativeName::currentDir() : cwd);
}

void frmEdit::onFileNameChanged(const QString &text) {
    // The clear() at the end sends this signal again with an empty text, and that call stops here.
    if (text.isEmpty())
        return;
    // Directory and words are taken and emptied in one step. They hold for this text only, and
    // opening files can show message boxes, during which another text may arrive.
    const QString cwd = std::exchange(handOverCwd_, {});
    // A hand-over keeps its words as they came; only text set by other
    // means is split at blanks.
    if (const QStringList words = std::exchange(handOverArgs_, {}); !words.isEmpty())
        applyCommandLine(parseCommandLine(words), cwd.isEmpty() ? QpNativeName::currentDir() : cwd);
    else
        openHandedOver(text, cwd);
    // Needed so that the same text set again is a change: QLineEdit sends textChanged only when
    // the text differs.
    txtFileName_->clear();
}

bool frmEdit::startHandover(QString *error) {
    // A second call while the server runs changes nothing and reports success.
    if (handover_)
        return true;
    HandoverServer::Callbacks callbacks;
    // Busy means that a modal dialog is open or that setBusy has disabled the frame.
    callbacks.isBusy = [this] {
        return QApplication::activeModalWidget() != nullptr || !isEnabled();
    };
    callbacks.deliver = [this](const QpHandover::Message &message) {
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
        // A message without words only brings the frame to the front.
        if (message.args.isEmpty())
            return;
        // Both must be set before setText, which calls onFileNameChanged before it returns. That
        // handler uses the word list and takes the joined text merely as the signal, so a name
        // with blanks such as "my file.txt" stays one word.
        handOverCwd_ = message.cwd;
        handOverArgs_ = message.args;
        txtFileName_->setText(joinCommandWords(message.args));
    };
    auto *server = new HandoverServer(callbacks, this);
    // On failure handover_ stays null, so a later call can try again.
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
    // Addresses that are not local files are passed over. In a local one each percent code becomes
    // one byte, "%E9" the byte E9, so names that are not UTF-8 keep their bytes.
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            // The path's bytes, not toLocalFile()'s UTF-8 reading of them.
            pendingDrop_.append(QpNativeName::fromNative(
                QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())));
    }
    event->acceptProposedAction();
    // Opening can show message boxes; that must not happen inside the drop.
    tmrFileDrop_->start();
}

void frmEdit::openDroppedFiles() {
    tmrFileDrop_->stop();
    // Emptied before the files are opened, because a message box on the way lets new drops arrive;
    // they go into a fresh list.
    const QStringList files = std::exchange(pendingDrop_, {});
    for (const QString &file : files)
        openFileInWindow(QFileInfo(file).absoluteFilePath(), false);
}

// ---- Events -----------------------------------------------------------------------

void frmEdit::closeEvent(QCloseEvent *event) {
    // If the documents do not all close, the frame stays open and nothing is written. The settings
    // are stored only when closing is certain.
    if (!closeAllDocuments()) {
        event->ignore();
        return;
    }
    writeFrameSettings();
    if (help_)
        help_->close();
    event->accept();
}

// Receives the events of the menus in the menu bar, the overwrite panel, the MDI viewport and the
// editors' viewports. True means the event is used up and does not reach the watched object.
bool frmEdit::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        if (watched == pnlOverwrite_) {
            if (frmTextChild *child = activeChild())
                child->txtEdit()->toggleOverwrite();
            updateStatusBar();
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1) {
            // A highlighted command opens its own section, else the menu's page.
            if (auto *open = qobject_cast<QMenu *>(watched)) {
                QString section;
                // Entries without a name in the table, such as those of the window list, give an
                // empty section, so the page of the menu itself is used below.
                if (open->activeAction())
                    section = QpCommands::helpSection(open->activeAction()->objectName());
                if (section.isEmpty()) {
                    if (const QpCommands::Command *row = QpCommands::find(open->objectName()))
                        section = QLatin1String(row->help);
                }
                if (!section.isEmpty()) {
                    // An open menu holds the mouse and the keyboard, so it is closed before the
                    // help window appears.
                    open->close();
                    showHelp(section);
                    return true;
                }
            }
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // Files dragged over a document or the empty area are for the frame.
        if (dragDrop_ && static_cast<QDropEvent *>(event)->mimeData()->hasUrls()) {
            // Drag moves have to be accepted as well as the entering, or the editor could refuse
            // the files on the way. Both event classes derive from QDropEvent, so one cast serves
            // them.
            static_cast<QDropEvent *>(event)->acceptProposedAction();
            return true;
        }
        break;
    case QEvent::Drop:
        if (dragDrop_ && static_cast<QDropEvent *>(event)->mimeData()->hasUrls()) {
            // The event was sent to a viewport, so the frame's own handler is called directly.
            dropEvent(static_cast<QDropEvent *>(event));
            return true;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}
