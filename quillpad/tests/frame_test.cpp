// The frame started offscreen: what a first start writes, the tool bar from
// QUILLPAD.INI, the command line, a hand-over from a second process, the
// status panels, the frame's position and the help and About commands.
#include "cmdline.h"
#include "edit.h"
#include "help.h"
#include "msgbox.h"
#include "profile.h"
#include "qpedit.h"
#include "qptest.h"
#include "settings.h"
#include "textchld.h"
#include "toolbar.h"
#include "toolicons.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <unistd.h>

namespace {

// The list entry that stands for a gap between buttons. It has no picture and no button of its
// own, and it shows up in toolBarLayout() as a bar sign.
const QString space = QStringLiteral("---------Space---------");

// Unless a test says otherwise: OK to a notice, No to a question, and
// dialogs cancelled.
QpUi::Reply okOrNoAndCancelDialogs(const QpUi::Shown &s) {
    QpUi::Reply reply;
    // Any question that offers more than OK is refused, so a test that needs a Yes or a filled-in
    // form has to set its own answer in the fixture's boxes.
    reply.answer = s.buttons == QpUi::Buttons::Ok ? QpUi::Answer::Ok : QpUi::Answer::No;
    reply.accepted = false;
    return reply;
}

// One test's configuration and runtime directories, and every box shown.
struct Fixture {
    // Members go in reverse order, so the boxes are gone before the temporary directory is
    // removed. A test declares its Fixture before its frame for the same reason: the frame then
    // lives and ends while its settings directory still exists.
    QTemporaryDir dir;
    QpTest::Boxes boxes{okOrNoAndCancelDialogs};

    Fixture() {
        // Both directories have to be set before a frame is built, as the frame takes its settings
        // from there during construction. The variables hold for the whole process and are not put
        // back, so a later test relies on its own Fixture to replace them.
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("cfg")).toLocal8Bit());
        QpTest::useRuntimeDir(dir.filePath(QStringLiteral("rt")));
        boxes.start();
    }
    // Ends the answering that the constructor started. A test's frames are already destroyed by
    // then, because they are declared after the Fixture.
    ~Fixture() { QpTest::Boxes::stop(); }

    // Has to agree with the path the program forms from XDG_CONFIG_HOME; otherwise set() would
    // write a file that no frame reads.
    QString iniPath() const { return dir.filePath(QStringLiteral("cfg/quillpad/QUILLPAD.INI")); }
    // Opens the file anew on each call, so it sees what a frame has written in the meantime. The
    // marker text keeps a key that is not there apart from one stored with an empty value.
    QString value(const QString &section, const QString &key) const {
        return Profile(iniPath()).read(section, key).value_or(QStringLiteral("<missing>"));
    }
    // To reach a frame's start, a value has to be written before that frame is constructed. A
    // failed write marks the test as failed but leaves only this helper, not the test that called
    // it.
    void set(const QString &section, const QString &key, const QString &value) const {
        QVERIFY(Profile(iniPath()).write(section, key, value));
    }
    // Makes a file of two lines with CR LF ends unless told otherwise. Tests that compare raw text
    // count on exactly these bytes.
    QString file(const QString &name, const QByteArray &bytes = "one\r\ntwo\r\n") const {
        return QpTest::makeFile(dir, name, bytes);
    }
    // The texts come in the order the boxes were shown, so comparing the whole list checks the
    // number and order of messages as well as their wording.
    QStringList texts() const {
        QStringList out;
        for (const auto &s : boxes.shown)
            out.append(s.text);
        return out;
    }
};

// The visible tool bar buttons' names, left to right, with "|" for a gap.
QString toolBarLayout(const frmEdit &frame) {
    QList<QToolButton *> visible;
    for (int i = 0; i < frmEdit::ToolBarButtons; ++i) {
        // isHidden() is used because many tests never show the frame: isVisible() would then be
        // false for each button, while isHidden() tells only whether the button itself was
        // switched off.
        QToolButton *button = frame.toolBarButton(i);
        if (!button->isHidden())
            visible.append(button);
    }
    // A button's index is fixed by its command and says nothing about its place: Shift Left is
    // button 12 but stands eighteenth among the default bar's buttons. Only the x position gives
    // the order on screen.
    std::sort(visible.begin(), visible.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
    QStringList parts;
    for (qsizetype i = 0; i < visible.size(); ++i) {
        // Gaps are found by distance between left edges. With buttons at 0, 24 and 56 the steps
        // are 24 and 32, so only the second step counts as a gap. A gap before the first or after
        // the last button is not seen, and two gaps in a row read as one.
        if (i > 0 && visible[i]->x() - visible[i - 1]->x() > 25)
            parts.append(QStringLiteral("|"));
        parts.append(visible[i]->text());
    }
    return parts.join(u',');
}

// Calls seen whenever object receives an event of type.
class EventWatch : public QObject {
  public:
    // The watch is not a child of the object it watches. It can therefore live on the stack of a
    // test, and Qt drops the filter when the watch is destroyed.
    EventWatch(QObject *object, QEvent::Type type, std::function<void()> seen)
        : type_(type), seen_(std::move(seen)) {
        object->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override {
        // The callback runs before the object handles the event, and returning false lets the
        // event go on to it, so watching does not change what the object does.
        if (event->type() == type_)
            seen_();
        return false;
    }

  private:
    QEvent::Type type_;
    std::function<void()> seen_;
};

// Stores a short bar of ten entries, seven buttons and three gaps, which is not the thirty-entry
// bar of a first start. It reads back as New,|,Open,Save,|,Cut,Copy,Paste,|,Find. Tests that need
// another button, such as Shift Left, leave this call out.
void writeDefaultToolBar(const Fixture &fx) {
    const QStringList names{"New", space,  "Open",  "Save", space,
                            "Cut", "Copy", "Paste", space,  "Find"};
    // The count has to match the entries written below. A larger one would make the frame ask for
    // the first missing button, and that box would upset the tests that compare the messages
    // shown.
    fx.set(QStringLiteral("Tool Bar"), QStringLiteral("NumButtons"), QString::number(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        fx.set(QStringLiteral("Tool Bar"), QStringLiteral("Button%1").arg(i + 1), names[i]);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, all in one process. Each test
// builds a Fixture, stores the settings it needs, then constructs a frame and drives it through
// its actions, buttons or methods. Afterwards it compares the widgets, the boxes shown and the INI
// file. Open windows count against one limit shared by the process, so a test's documents must go
// with its frame.
class FrameTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void firstStartWritesEveryDefault();
    void illegalButtonNameIsReportedOnce();
    void hostileNumbersAskOnceAndFallBack();
    void toolBarOffAtStart();
    void everyButtonHasItsOwnPicture();
    void commandLine_data();
    void commandLine();
    void secondProcessHandsFileOver();
    void handOverWithEverySlotTaken();
    void handOverOffIsSaidOnStandardError();
    void toolBarDispatch();
    void shiftRepeatsWhileHeld();
    void menuShortcutsAreUnique();
    void statusPanels();
    void commandStatesFollowTheDocument();
    void popUpMenuAndShortcutsInADocument();
    void everyMenuShortcutRunsInADocument();
    void windowMenuAndArrangement();
    void framePositionRoundTrip();
    void frameOffEveryScreenComesBack();
    void viewToggles();
    void droppedFilesOpen();
    void helpAndAbout();
    void optionsDialogAppliesToTheFrame();
};

void FrameTest::firstStartWritesEveryDefault() {
    Fixture fx;
    // The directory must start without a settings file, or the values checked below might not be
    // the ones the frame wrote.
    QVERIFY(!QFile::exists(fx.iniPath()));
    {
        frmEdit frame;
        // Twenty-two buttons and eight gaps, which together make the thirty entries expected in
        // the file further down.
        QCOMPARE(
            toolBarLayout(frame),
            QStringLiteral("New,|,Open,Save,|,Cut,Copy,Paste,|,Find,Replace,|,Undo,Redo,|,"
                           "Font Select,Options,Print,Help,|,Upper Case,Lower Case,Switch Case,|,"
                           "Shift Left,Shift Right,|,Cascade,Tile Horizontal,Tile Vertical"));
        QVERIFY(!QpTest::part<QWidget>(frame, "pnlToolBar")->isHidden());
        // The flags checked here come back from the file as -1 for on and 0 for off: drag and drop
        // is stored as -1 and auto indent as 0.
        QVERIFY(frame.action(QStringLiteral("mnuViewToolBar"))->isChecked());
        QVERIFY(frame.action(QStringLiteral("mnuViewStatusBar"))->isChecked());
        QVERIFY(frame.action(QStringLiteral("mnuOptionsDragDrop"))->isChecked());
        QVERIFY(!frame.action(QStringLiteral("mnuOptionsAutoIndent"))->isChecked());
        QCOMPARE(frame.selectMode(), 1);
        QVERIFY(frame.action(QStringLiteral("mnuOptionsSelectionMode(1)"))->isChecked());
        QVERIFY(frame.toolBarButton(0)->toolTip() == QStringLiteral("New"));
        // Some settings are stored only when the frame closes, so the file is read after this and
        // after the frame itself has gone.
        frame.close();
    }
    // A first start fills in its defaults silently. Each missing key that raised a question would
    // leave an entry here.
    QVERIFY(fx.boxes.shown.isEmpty());
    // clang-format off
    const QList<std::array<const char *, 3>> expected = {
        {"Quill Pad", "DialogFilter", "All Files (*.*)|*.*|Text Files (*.TXT)|*.TXT|Batch Files (*.BAT)|*.BAT|INI Files (*.INI)|*.INI"},
        {"Quill Pad", "AutoIndent", "0"},   {"Quill Pad", "DragDrop", "-1"},
        {"Quill Pad", "ToolBar", "-1"},     {"Quill Pad", "StatusBar", "-1"},
        {"Quill Pad", "ToolBarTips", "-1"}, {"Quill Pad", "MaximizedChild", "0"},
        {"Quill Pad", "SelectType", "1"},   {"RecentFiles", "NumFiles", "0"},
        {"Window", "Left", "1000"},         {"Window", "Top", "1000"},
        {"Tool Bar", "NumButtons", "30"},   {"Tool Bar", "Button1", "New"},
        {"Tool Bar", "Button2", "---------Space---------"},
        {"Tool Bar", "Button30", "Tile Vertical"},
    };
    // clang-format on
    for (const auto &row : expected)
        QCOMPARE(fx.value(QLatin1String(row[0]), QLatin1String(row[1])), QLatin1String(row[2]));
    // Thirty buttons and NumButtons itself. A different number would mean a button entry was left
    // out or a stray key was written.
    QCOMPARE(Profile(fx.iniPath()).keys(QStringLiteral("Tool Bar")).size(), 31);
    // Only the sign of the size is checked. A missing key fails too, because toInt() turns the
    // marker text into 0.
    QVERIFY(fx.value(QStringLiteral("Window"), QStringLiteral("Width")).toInt() > 0);
    QVERIFY(fx.value(QStringLiteral("Window"), QStringLiteral("Height")).toInt() > 0);
}

void FrameTest::illegalButtonNameIsReportedOnce() {
    Fixture fx;
    writeDefaultToolBar(fx);
    // Button5 is the second gap of the short bar, between Save and Cut.
    fx.set(QStringLiteral("Tool Bar"), QStringLiteral("Button5"), QStringLiteral("Bold"));
    frmEdit frame;
    QCOMPARE(fx.boxes.shown.size(), 1);
    QCOMPARE(fx.boxes.shown[0].text, QStringLiteral("Illegal button name in INI - Bold"));
    QCOMPARE(fx.boxes.shown[0].title, QStringLiteral("Tool Bar Setup"));
    // The illegal entry yields neither a button nor a gap, so Save and Cut now stand side by side,
    // and the entries after it are still read.
    QCOMPARE(toolBarLayout(frame), QStringLiteral("New,|,Open,Save,Cut,Copy,Paste,|,Find"));
}

// Damaged numbers in the settings: a tool bar count far beyond the bar asks
// once for the first missing button, and Cancel takes the default bar with
// no more questions; a font size no one could read takes the default.
void FrameTest::hostileNumbersAskOnceAndFallBack() {
    Fixture fx;
    fx.set(QStringLiteral("Tool Bar"), QStringLiteral("NumButtons"), QStringLiteral("2"));
    fx.set(QStringLiteral("Tool Bar"), QStringLiteral("Button1"), QStringLiteral("Cut"));
    {
        frmEdit frame; // Button2 is asked for; Cancel takes the default bar's space entry
        QCOMPARE(fx.texts(),
                 QStringList{QStringLiteral("Tool Bar Button2 Not Found - Please Enter")});
        // The default bar's second entry is a gap, and at the end of the bar it has no button
        // after it, so the layout shows Cut alone.
        QCOMPARE(toolBarLayout(frame), QStringLiteral("Cut"));
    }
    // The list of boxes grows across frames, so it is emptied before a new frame's messages are
    // compared.
    fx.boxes.shown.clear();
    const QStringList defaults = QpToolBar::defaultEntries();
    // With all thirty default entries stored, the first one missing is Button31, which is the one
    // the question has to name.
    for (qsizetype i = 0; i < defaults.size(); ++i)
        fx.set(QStringLiteral("Tool Bar"), QStringLiteral("Button%1").arg(i + 1), defaults[i]);
    // The largest 32-bit signed number. The bar must stop at its first unanswered question and not
    // walk through the whole count.
    fx.set(QStringLiteral("Tool Bar"), QStringLiteral("NumButtons"), QStringLiteral("2147483647"));
    // clang-format off
    const struct { const char *stored; double points; } sizes[] = {
        {"2147483647", 9}, {"0.5", 9}, {"-12", 9}, {"500", 500}, {"12", 12}, {"12pt", 12},
    };
    // clang-format on
    for (const auto &size : sizes) {
        // The font size is stored anew before each frame is built. Sizes outside the accepted
        // range fall back to 9, while 500 is still taken as it stands, and 12pt counts as 12
        // because the number at its start can be read.
        fx.set(QStringLiteral("Font"), QStringLiteral("Size"), QLatin1String(size.stored));
        fx.boxes.shown.clear();
        frmEdit frame;
        QCOMPARE(fx.texts(),
                 QStringList{QStringLiteral("Tool Bar Button31 Not Found - Please Enter")});
        // The layout string has thirty parts, of which eight are gaps, which leaves the default
        // bar's 22 buttons.
        QCOMPARE(toolBarLayout(frame).split(u',').size() - toolBarLayout(frame).count(u'|'), 22);
        frmTextChild *child = frame.newUntitledWindow();
        QVERIFY(child);
        // The stored size is checked where it is used, in the edit control of a new window, and
        // not just in the settings.
        QCOMPARE(child->txtEdit()->editFont().pointSizeF(), size.points);
    }
}

void FrameTest::toolBarOffAtStart() {
    Fixture fx;
    fx.set(QStringLiteral("Quill Pad"), QStringLiteral("ToolBar"), QStringLiteral("0"));
    fx.set(QStringLiteral("Quill Pad"), QStringLiteral("ToolBarTips"), QStringLiteral("0"));
    frmEdit frame;
    // Switching the tool bar off leaves the status bar alone; the two are stored under separate
    // keys.
    QVERIFY(QpTest::part<QWidget>(frame, "pnlToolBar")->isHidden());
    QVERIFY(!frame.action(QStringLiteral("mnuViewToolBar"))->isChecked());
    QVERIFY(!QpTest::part<QWidget>(frame, "pnlStatusBar")->isHidden());
    // With ToolBarTips stored as 0 the button exists but carries an empty tip, where a first start
    // gives it its name.
    QCOMPARE(frame.toolBarButton(0)->toolTip(), QString());
}

void FrameTest::everyButtonHasItsOwnPicture() {
    // Holding the paths in a set reveals a shared picture: if two names led to the same file, the
    // set would end up smaller than 27.
    QSet<QString> paths;
    for (const QString &name : QpToolBar::names()) {
        const QString path = toolBarIconPath(name);
        QVERIFY2(!path.isEmpty(), qPrintable(name));
        // A path alone does not prove that there is a picture behind it, so the icon is also drawn
        // at 16 by 16.
        QVERIFY2(!toolBarIcon(name).pixmap(16, 16).isNull(), qPrintable(name));
        paths.insert(path);
    }
    QCOMPARE(paths.size(), 27);
    // The gap entry and an unknown name both get an empty path, so a caller can tell them from a
    // command with a picture.
    QCOMPARE(toolBarIconPath(space), QString());
    QCOMPARE(toolBarIconPath(QStringLiteral("Bold")), QString());
}

void FrameTest::commandLine_data() {
    // The words are applied in a directory that holds just A.txt and b.txt. Captions are listed in
    // sorted order, capitals first, because the test sorts what it finds before comparing.
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("captions"); // of the opened windows, by file name
    QTest::addColumn<QStringList>("messages");

    // clang-format off
    QTest::newRow("-RO before two names opens both read-only")
        << QStringList{"-RO", "A.txt", "b.txt"}
        << QStringList{"A.txt (Read-only)", "b.txt (Read-only)"} << QStringList{};
    // The switch counts only ahead of the first name. Here A.txt opens writable and -ro is looked
    // for as a file, which fails with a load message.
    QTest::newRow("-ro after a name is a name")
        << QStringList{"A.txt", "-ro"} << QStringList{"A.txt"} << QStringList{"Error loading -ro."};
    // One bad switch costs one message and does not end the command line.
    QTest::newRow("-X is reported and the files after it open")
        << QStringList{"-X", "b.txt"} << QStringList{"b.txt"}
        << QStringList{"Illegal command line parameter - '-X'"};
    QTest::newRow("a wildcard opens every match, case-blind")
        << QStringList{"*.TXT"} << QStringList{"A.txt", "b.txt"} << QStringList{};
    // A pattern that matches nothing is reported under the pattern's own text, and the names after
    // it are still opened.
    QTest::newRow("a wildcard without match")
        << QStringList{"*.none", "b.txt"} << QStringList{"b.txt"}
        << QStringList{"Error loading *.none."};
    // The counterpart of the wildcard row: patterns ignore case but a plain name does not, so
    // a.txt fails to find A.txt.
    QTest::newRow("names keep their case")
        << QStringList{"a.txt"} << QStringList{} << QStringList{"Error loading a.txt."};
    // clang-format on
}

void FrameTest::commandLine() {
    QFETCH(QStringList, words);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, messages);
    Fixture fx;
    writeDefaultToolBar(fx);
    const QString a = fx.file(QStringLiteral("A.txt"));
    fx.file(QStringLiteral("b.txt"));
    frmEdit frame;
    // Relative names are looked up in the directory passed here, not in the test's own working
    // directory.
    frame.applyCommandLine(parseCommandLine(words), fx.dir.path());
    QStringList got;
    // A caption begins with the file's full path. Cutting the directory's length plus one for the
    // slash leaves the file name and any read-only mark.
    for (frmTextChild *child : frame.documents())
        got.append(child->caption().mid(fx.dir.path().size() + 1));
    got.sort();
    QCOMPARE(got, captions);
    QCOMPARE(fx.texts(), messages);
    // The window's read-only flag and that of its edit control are separate values and have to
    // agree, or a read-only file could still be typed into.
    for (frmTextChild *child : frame.documents())
        QCOMPARE(child->txtEdit()->isReadOnly(), child->isReadOnly());
}

void FrameTest::secondProcessHandsFileOver() {
    Fixture fx;
    writeDefaultToolBar(fx);
    const QString path = fx.file(QStringLiteral("notes one.txt"));
    // Quotes in a name reach the running copy as they were typed.
    const QString quoted = fx.file(QStringLiteral("say \"hi\" .txt"));
    frmEdit frame;
    QString error;
    // The frame must be listening before the second process starts, since that process has to find
    // a running copy to pass its files to.
    QVERIFY2(frame.startHandover(&error), qPrintable(error));

    QProcess second;
    // The names are relative to the second process's working directory, so the frame can open them
    // only if that directory comes along with them. The full paths compared below prove that it
    // did.
    QpTest::startProgram(
        second,
        {QStringLiteral("-RO"), QStringLiteral("notes one.txt"), QStringLiteral("say \"hi\" .txt")},
        fx.dir.path(), fx.dir.filePath(QStringLiteral("second.log")));
    // The frame receives the hand-over in this process's event loop. The wait has to keep that
    // loop running, which a blocking wait for the process would not do.
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 20000);
    QCOMPARE(second.exitCode(), 0);
    // The second process may be gone before the frame has opened its files, so the count is polled
    // instead of read once.
    QTRY_COMPARE_WITH_TIMEOUT(frame.documents().size(), 2, 20000);
    QCOMPARE(fx.texts(), QStringList());
    frmTextChild *child = frame.documents().first();
    QCOMPARE(child->fileName(), path);
    // The read-only switch given to the second process applies to the window opened in the first
    // one.
    QVERIFY(child->isReadOnly());
    QCOMPARE(frame.documents().last()->fileName(), quoted);
    // The frame's file name field must be empty again once the files are open.
    QCOMPARE(frame.txtFileName()->text(), QString());
    QVERIFY(!QFile::exists(fx.dir.filePath(QStringLiteral("second.log"))));
}

// With no private runtime directory (XDG_RUNTIME_DIR unusable and the
// fallback in the temporary directory not this user's alone) a start says
// on standard error that the hand-over is off, and why.
void FrameTest::handOverOffIsSaidOnStandardError() {
    Fixture fx;
    // A temporary directory of the test's own keeps the arranged fallback apart from the one a
    // real session of this user may be using.
    const QString tmp = fx.dir.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(tmp));
    const QString fallback = tmp + QStringLiteral("/quillpad-") + QString::number(::getuid());
    QVERIFY(QDir().mkpath(fallback));
    // Another user's directory where we may chown (as root), else a link.
    if (::chown(QFile::encodeName(fallback).constData(), 65534, 65534) != 0) {
        // An ordinary user may not give a directory away, so chown fails and the fallback becomes
        // a link. The directory has to go first because a link cannot be made over an existing
        // name.
        QVERIFY(QDir().rmdir(fallback));
        QVERIFY(QFile::link(fx.dir.path(), fallback));
    }
    // The changed environment goes to the started program only. Without XDG_RUNTIME_DIR it turns
    // to the fallback below TMPDIR, which was prepared above to be unacceptable.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), tmp);
    QProcess program;
    QpTest::startProgram(program, {}, fx.dir.path(), fx.dir.filePath(QStringLiteral("boxes.log")),
                         env);
    QByteArray err;
    // Each read empties the pipe, so the pieces are added up until the word appears. A message
    // that arrives in two parts is still recognised.
    QTRY_VERIFY_WITH_TIMEOUT((err += program.readAllStandardError()).contains("hand-over"), 15000);
    // The test needs only the start of the program, so it is stopped here, and the wait lets it
    // end before its QProcess is destroyed.
    program.kill();
    program.waitForFinished(5000);
    // The message has to name the rejected directory too, so that the user can tell which one is
    // meant.
    QVERIFY2(err.contains("quillpad: hand-over is off: no private runtime directory (" +
                          QFile::encodeName(fallback) + " is not this user's alone)"),
             err.constData());
}

void FrameTest::handOverWithEverySlotTaken() {
    Fixture fx;
    writeDefaultToolBar(fx);
    const QString path = fx.file(QStringLiteral("late.txt"));
    frmEdit frame;
    // The slots are counted for the whole class and not for one frame, so the loop goes by that
    // count and opens as many windows as are still free.
    while (frmTextChild::usedSlotCount() < frmTextChild::MaxSlots)
        QVERIFY(frame.newUntitledWindow());
    frame.openHandedOver(QStringLiteral("late.txt"), fx.dir.path());
    QCOMPARE(fx.texts(), QStringList{QStringLiteral(
                             "Too many windows open.  Close one before opening another file.")});
    // No window was added for late.txt. The equality also needs the windows of earlier tests to
    // have given their slots back.
    QCOMPARE(frame.documents().size(), frmTextChild::MaxSlots);
    QCOMPARE(frame.txtFileName()->text(), QString());
}

void FrameTest::toolBarDispatch() {
    Fixture fx;
    writeDefaultToolBar(fx);
    frmEdit frame;
    // A name without a command is reported in a box and otherwise has no effect.
    frame.runToolBarCommand(QStringLiteral("Bold"));
    QCOMPARE(fx.texts(), QStringList{QStringLiteral("Bad Case - Tool Bar Bold")});
    frame.runToolBarCommand(QStringLiteral("Column Select"));
    // The mode numbers are the same as those in the menu action names: Column Select is 3 and Line
    // Select is 2. One check moves with the mode, so the check on 1 has to be gone.
    QCOMPARE(frame.selectMode(), 3);
    QVERIFY(frame.action(QStringLiteral("mnuOptionsSelectionMode(3)"))->isChecked());
    QVERIFY(!frame.action(QStringLiteral("mnuOptionsSelectionMode(1)"))->isChecked());
    frame.runToolBarCommand(QStringLiteral("Line Select"));
    QCOMPARE(frame.selectMode(), 2);
    // With a document the mode is its own, and the check follows it.
    frmTextChild *doc = frame.openFileInWindow(fx.file(QStringLiteral("m.txt")), false);
    QVERIFY(doc);
    // While a document is active the menu command changes that document's mode.
    frame.action(QStringLiteral("mnuOptionsSelectionMode(0)"))->trigger();
    QCOMPARE(doc->txtEdit()->selectMode(), 0);
    QVERIFY(frame.action(QStringLiteral("mnuOptionsSelectionMode(0)"))->isChecked());
    // Changing the mode in the edit control directly does not go through the menu, so the states
    // are refreshed by hand before the check is compared.
    doc->txtEdit()->setSelectMode(3);
    frame.updateCommandStates();
    QVERIFY(frame.action(QStringLiteral("mnuOptionsSelectionMode(3)"))->isChecked());
    QVERIFY(!frame.action(QStringLiteral("mnuOptionsSelectionMode(0)"))->isChecked());
    // A click on a button runs the command of its name.
    frame.show();
    // The click goes through the widget itself, which is why the frame is shown first. Button 0 is
    // New, so an untitled window joins m.txt.
    QTest::mouseClick(frame.toolBarButton(0), Qt::LeftButton);
    QCOMPARE(frame.documents().size(), 2);
    QVERIFY(frame.activeChild()->isUntitled());
}

void FrameTest::shiftRepeatsWhileHeld() {
    Fixture fx;
    // Built with the full bar of a first start, because the short bar has no Shift Left button.
    frmEdit frame;
    frame.show();
    // Ten blanks on each line leave room for several shifts before there is nothing more to take
    // away.
    frmTextChild *child = frame.openFileInWindow(
        fx.file(QStringLiteral("s.txt"), "          a\r\n          b\r\n"), false);
    QVERIFY(child);
    child->txtEdit()->selectAll(true);
    // The index belongs to the command and stays the same wherever the button stands on the bar.
    QToolButton *shiftLeft = frame.toolBarButton(12);
    QVERIFY(shiftLeft->isEnabled());
    QCOMPARE(shiftLeft->text(), QStringLiteral("Shift Left"));
    QTest::mousePress(shiftLeft, Qt::LeftButton);
    // Pressing the button starts the repeat timer at once; no release is needed for the command to
    // begin.
    QVERIFY(QpTest::part<QTimer>(frame, "tmrRepeat")->isActive());
    QCOMPARE(QpTest::part<QTimer>(frame, "tmrRepeat")->interval(), 150);
    // Held, the shift runs again and again (however busy the machine, until
    // it has run at least twice): each run takes one blank from the start of
    // every selected line.
    QTRY_VERIFY_WITH_TIMEOUT(!child->txtEdit()->rawText().startsWith("         "), 10000);
    QTest::mouseRelease(shiftLeft, Qt::LeftButton);
    QTRY_VERIFY(!QpTest::part<QTimer>(frame, "tmrRepeat")->isActive());
    const QByteArray text = child->txtEdit()->rawText();
    // Two runs leave eight blanks and four leave six, so six to eight pass. The upper bound proves
    // that the shift repeated, and the lower one that it did not run away.
    QVERIFY2(text.startsWith("      ") && !text.startsWith("         "), text.constData());
    const QByteArray after = text;
    // The wait covers more than two periods of 150 ms, so a timer still running would have changed
    // the text by now.
    QTest::qWait(400);
    QCOMPARE(child->txtEdit()->rawText(), after); // and stopped with the release
    // The shifts changed the document, so its mark is cleared and no unsaved text is left when the
    // frame goes.
    child->setModified(false);
}

void FrameTest::menuShortcutsAreUnique() {
    Fixture fx;
    frmEdit frame;
    QHash<QString, QString> owner;
    // The search takes in all actions below the frame, not just those in the menus. Two actions
    // with the same key would make it ambiguous, and Qt would then run neither of them.
    for (QAction *action : frame.findChildren<QAction *>()) {
        if (action->shortcut().isEmpty())
            continue;
        const QString key = action->shortcut().toString();
        // The message names the key and both actions, since the clash alone would not show where
        // to look.
        QVERIFY2(!owner.contains(key),
                 qPrintable(key + " on " + owner.value(key) + " and " + action->objectName()));
        owner.insert(key, action->objectName());
    }
    // Ctrl+S belongs to Switch Case here, not to saving a file.
    QCOMPARE(owner.value(QStringLiteral("Ctrl+S")), QStringLiteral("mnuEditCaseSwitch"));
    QCOMPARE(owner.value(QStringLiteral("Shift+F4")), QStringLiteral("mnuWindowArrange(2)"));
    QVERIFY(!frame.action(QStringLiteral("mnuEditUndo"))->isEnabled());
    // The entries for recent files exist from the start but stay hidden while the list is empty,
    // which NumFiles 0 makes it on a first start.
    for (int n = 1; n <= frmEdit::MaxRecentFiles; ++n)
        QVERIFY(!frame.action(QStringLiteral("mnuFileOld(%1)").arg(n))->isVisible());
}

void FrameTest::statusPanels() {
    Fixture fx;
    writeDefaultToolBar(fx);
    // Three lines of three, five and one characters; the last has no line end, so no empty fourth
    // line follows.
    const QString path = fx.file(QStringLiteral("s.txt"), "abc\r\ndefgh\r\nx");
    frmEdit frame;
    frame.show();
    // Without a document the panel shows zeros and keeps its three-digit form.
    QCOMPARE(QpTest::part<QLabel>(frame, "pnlColumn")->text(), QStringLiteral("X: 000/000"));
    frmTextChild *child = frame.openFileInWindow(path, false);
    QVERIFY(child);
    child->txtEdit()->setCaret(1, 2);
    QTRY_COMPARE(QpTest::part<QLabel>(frame, "pnlColumn")->text(), QStringLiteral("X: 003/006"));
    QCOMPARE(QpTest::part<QLabel>(frame, "pnlRow")->text(), QStringLiteral("Y: 002/003"));
    QCOMPARE(QpTest::part<QLabel>(frame, "pnlOverwrite")->text(), QStringLiteral("INS"));
    QCOMPARE(QpTest::part<QLabel>(frame, "pnlModified")->text(), QString());
    // The panel acts as a switch: a click on it turns overwrite on in the active document, which
    // is checked in the edit control as well as in the label.
    QTest::mouseClick(QpTest::part<QLabel>(frame, "pnlOverwrite"), Qt::LeftButton);
    QCOMPARE(QpTest::part<QLabel>(frame, "pnlOverwrite")->text(), QStringLiteral("OVR"));
    QVERIFY(child->txtEdit()->isOverwrite());
    child->txtEdit()->insertAtCaret(QStringLiteral("Z"));
    QTRY_COMPARE(QpTest::part<QLabel>(frame, "pnlModified")->text(), QStringLiteral("MOD"));
    QVERIFY(frame.action(QStringLiteral("mnuEditUndo"))->isEnabled());
    // The gauge is a bar only while work runs; idle it is blank space.
    auto *gauge = QpTest::part<QProgressBar>(frame, "pnlGauge");
    QVERIFY(!gauge->isVisible());
    // Values above 100 are cut to 100, and 0 hides the bar again.
    frame.setGauge(140);
    QCOMPARE(gauge->value(), 100);
    QVERIFY(gauge->isVisible());
    frame.setGauge(0);
    QVERIFY(!gauge->isVisible());
    // Reading a large file paints the gauge as it goes (a few times a
    // second; this one is quick), and leaves it idle.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // Declared ahead of the watch, whose callback writes to it, so that the list outlives the
    // watch.
    QList<int> painted;
    EventWatch watch(gauge, QEvent::Paint, [&] { painted << gauge->value(); });
    const QString large =
        fx.file(QStringLiteral("large.txt"), QByteArray("a line of text\n").repeated(450000));
    QVERIFY(frame.openFileInWindow(large, false));
    // At least one paint must come during the load, the first with some progress already made, and
    // the values may not fall. A gauge updated without being repainted would leave the list empty.
    QVERIFY2(!painted.isEmpty() && painted.first() > 0 &&
                 std::is_sorted(painted.cbegin(), painted.cend()),
             qPrintable(QDebug::toString(painted)));
    QVERIFY(!gauge->isVisible());
    // More than three digits where the numbers need them.
    QByteArray many;
    for (int i = 0; i < 1200; ++i)
        many += "l\r\n";
    frmTextChild *big = frame.openFileInWindow(fx.file(QStringLiteral("big.txt"), many), false);
    QVERIFY(big);
    big->txtEdit()->setCaret(1099, 0);
    QTRY_COMPARE(QpTest::part<QLabel>(frame, "pnlRow")->text(), QStringLiteral("Y: 1100/1201"));
    // Seven-digit line numbers fit their panel, even in a narrow frame.
    frmTextChild *huge = frame.openFileInWindow(
        fx.file(QStringLiteral("huge.txt"), QByteArray(1234566, '\n')), false);
    QVERIFY(huge);
    // The same counting with 1234566 line ends: 1234567 lines, and a caret on the line before the
    // last.
    huge->txtEdit()->setCaret(1234565, 0);
    frame.resize(300, 300);
    QTRY_COMPARE(QpTest::part<QLabel>(frame, "pnlRow")->text(),
                 QStringLiteral("Y: 1234566/1234567"));
    // The label could hold the full text and still cut it off on screen, so the drawn width is
    // compared with the room inside the panel. It is polled because the layout follows the resize
    // later.
    QTRY_VERIFY(QpTest::part<QLabel>(frame, "pnlRow")->contentsRect().width() >=
                QpTest::part<QLabel>(frame, "pnlRow")
                    ->fontMetrics()
                    .horizontalAdvance(QpTest::part<QLabel>(frame, "pnlRow")->text()));
    huge->setModified(false);
    child->setModified(false);
    big->setModified(false);
}

void FrameTest::commandStatesFollowTheDocument() {
    Fixture fx;
    writeDefaultToolBar(fx);
    frmEdit frame;
    frame.show();
    // No document: the commands that need one are off, on the bar as well.
    for (QAction *action :
         {frame.action(QStringLiteral("mnuFileClose")), frame.action(QStringLiteral("mnuFileSave")),
          frame.action(QStringLiteral("mnuEditCut")), frame.action(QStringLiteral("mnuEditPaste")),
          frame.action(QStringLiteral("mnuEditFind")),
          frame.action(QStringLiteral("mnuEditSelectAll")),
          frame.action(QStringLiteral("mnuWindowCloseAll"))})
        QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
    QVERIFY(frame.action(QStringLiteral("mnuFileNew"))->isEnabled());
    QVERIFY(frame.action(QStringLiteral("mnuFileOpen"))->isEnabled());
    // Button indexes follow the command, so 2 is Save although it is the fourth entry of the short
    // bar.
    QVERIFY(!frame.toolBarButton(2)->isEnabled()); // Save

    frmTextChild *ro = frame.openFileInWindow(fx.file(QStringLiteral("r.txt")), true);
    QVERIFY(ro);
    // With text selected, the commands below can be off only because the file is read-only. Copy
    // stays on since it leaves the text alone.
    ro->txtEdit()->selectAll(true);
    QVERIFY(frame.action(QStringLiteral("mnuEditCopy"))->isEnabled());
    for (QAction *action :
         {frame.action(QStringLiteral("mnuFileSave")), frame.action(QStringLiteral("mnuEditCut")),
          frame.action(QStringLiteral("mnuEditPaste")),
          frame.action(QStringLiteral("mnuEditDelete")),
          frame.action(QStringLiteral("mnuEditReplace")),
          frame.action(QStringLiteral("mnuEditCaseUpper")),
          frame.action(QStringLiteral("mnuEditShiftLeft"))})
        QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));

    // The newly opened window becomes the active one, and the command states switch over to it.
    // Save is on even though nothing has been changed yet.
    frmTextChild *rw = frame.openFileInWindow(fx.file(QStringLiteral("w.txt")), false);
    QVERIFY(rw);
    QVERIFY(frame.action(QStringLiteral("mnuFileSave"))->isEnabled());
    QVERIFY(frame.action(QStringLiteral("mnuEditPaste"))->isEnabled());
    QVERIFY(!frame.action(QStringLiteral("mnuEditCut"))->isEnabled()); // nothing selected yet
    rw->txtEdit()->selectAll(true);
    QTRY_VERIFY(frame.action(QStringLiteral("mnuEditCut"))->isEnabled());
    QVERIFY(frame.action(QStringLiteral("mnuEditCaseUpper"))->isEnabled());
    QVERIFY(frame.toolBarButton(3)->isEnabled()); // Cut
    frame.editCut();
    QCOMPARE(rw->txtEdit()->rawText(), QByteArray());
    QVERIFY(frame.action(QStringLiteral("mnuEditUndo"))->isEnabled());
    frame.editUndo();
    // Undo has to bring back the exact bytes, with both CR LF line ends, and not merely the
    // visible words.
    QCOMPARE(rw->txtEdit()->rawText(), QByteArray("one\r\ntwo\r\n"));
    rw->setModified(false);
}

void FrameTest::popUpMenuAndShortcutsInADocument() {
    Fixture fx;
    writeDefaultToolBar(fx);
    frmEdit frame;
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QStringList items;
    for (QAction *action : frame.menu(QStringLiteral("mnuPopUp"))->actions())
        items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    // The separators are part of the comparison, so both the grouping and the order of the pop-up
    // are fixed here.
    QCOMPARE(items.join(u','),
             QStringLiteral("Undo,-,Cut,Copy,Paste,-,Delete,Find,Find Next,Replace,-,"
                            "Select All,Upper Case,Lower Case,Time/Date"));

    frmTextChild *child = frame.openFileInWindow(fx.file(QStringLiteral("k.txt")), false);
    QVERIFY(child);
    QpEdit *edit = child->txtEdit();
    // The menus' shortcuts win over the edit control's own keys.
    QApplication::setActiveWindow(&frame);
    // Key events are sent to the edit control and shortcuts depend on the active window, so the
    // frame is activated and the control focused before the first key.
    edit->setFocus();
    // The spy counts runs of the menu action itself, which tells the shortcut apart from an edit
    // control that handles the key on its own.
    QSignalSpy lower(frame.action(QStringLiteral("mnuEditCaseLower")), &QAction::triggered);
    edit->selectAll(true);
    QTest::keyClick(edit, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(lower.count(), 1);
    QSignalSpy tile(frame.action(QStringLiteral("mnuWindowArrange(2)")), &QAction::triggered);
    // Lower Case ran with the frame busy; the document has the focus again.
    QCOMPARE(QApplication::focusWidget(), edit);
    QTest::keyClick(edit, Qt::Key_F4, Qt::ShiftModifier);
    QCOMPARE(tile.count(), 1);
    // The pop-up runs the menu item: Select All.
    edit->setSelectionPos(0, 0);
    // Index 11 counts the three separators before it and lands on Select All. The selection was
    // cleared just above, so the one found afterwards must come from this entry.
    frame.menu(QStringLiteral("mnuPopUp"))->actions().value(11)->trigger();
    QVERIFY(edit->hasSelectedText());
    // A right click in the document opens the pop-up.
    emit edit->customContextMenuRequested(QPoint(3, 3));
    // The signal of a right click is emitted directly, without a mouse event, and the pop-up's
    // appearance is polled.
    QTRY_VERIFY(frame.menu(QStringLiteral("mnuPopUp"))->isVisible());
    frame.menu(QStringLiteral("mnuPopUp"))->close();

    child->setModified(false);
}

// Each menu shortcut, pressed while a document has the focus, runs its menu
// command: no key is held by the document window's own actions as well.
void FrameTest::everyMenuShortcutRunsInADocument() {
    Fixture fx;
    writeDefaultToolBar(fx);
    frmEdit frame;
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QApplication::setActiveWindow(&frame);
    const QString path = fx.file(QStringLiteral("keys.txt"), "some text\r\nmore\r\n");
    QList<QAction *> actions;
    // Only actions below the menu bar are collected, so a button or a document window with a key
    // of its own does not join the list.
    for (QAction *action : frame.menuBar()->findChildren<QAction *>()) {
        if (!action->shortcut().isEmpty())
            actions.append(action);
    }
    // Guards the loop below: with an empty or very short list it would pass without having tested
    // much.
    QVERIFY(actions.size() > 30);
    // Forms that do not ask the stand-in for the user are closed as they open.
    QTimer closer;
    // A modal form runs its own event loop inside the key press, so the loop below would stand
    // still until it closed. Timers still fire in that inner loop, which is how this one gets to
    // close the form.
    connect(&closer, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(20);
    for (QAction *action : actions) {
        // Every command finds a document of its own, with the focus.
        for (frmTextChild *child : frame.documents())
            child->setModified(false);
        // The marks are cleared first so that closing finds nothing unsaved. A fresh document for
        // each command keeps what one command did, such as cutting the text, from affecting the
        // next.
        frame.closeAllDocuments();
        QpTest::settle();
        frmTextChild *child = frame.openFileInWindow(path, false);
        QVERIFY(child);
        QApplication::setActiveWindow(&frame);
        child->txtEdit()->setFocus();
        child->txtEdit()->insertAtCaret(QStringLiteral("x")); // something to undo
        // Cut, Copy and the case commands are on only with a selection, and a shortcut does not
        // run an action that is off.
        child->txtEdit()->selectAll(true);
        frame.updateCommandStates();
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
        QSignalSpy ran(action, &QAction::triggered);
        // The first key combination of the shortcut, split below into key and modifiers for the
        // simulated press.
        const QKeyCombination key = action->shortcut()[0];
        // The key goes to whatever widget has the focus, as a real key press would. Exactly one
        // run is expected; a key claimed twice would give none.
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
        QVERIFY2(ran.count() == 1,
                 qPrintable(action->objectName() + u' ' + action->shortcut().toString()));
        // A help window opened by one command would stay open and could hold the focus for the
        // following ones.
        if (frmHelp *help = frame.findChild<frmHelp *>())
            help->close();
    }
    for (frmTextChild *child : frame.documents())
        child->setModified(false);
}

void FrameTest::windowMenuAndArrangement() {
    Fixture fx;
    writeDefaultToolBar(fx);
    frmEdit frame;
    frame.resize(800, 600);
    frame.show();
    QVERIFY(frame.openFileInWindow(fx.file(QStringLiteral("1.txt")), false));
    QVERIFY(frame.openFileInWindow(fx.file(QStringLiteral("2.txt")), false));
    // The list of windows is brought up to date when the menu is about to open. Emitting the
    // signal does this without opening the menu.
    emit frame.menu(QStringLiteral("mnuWindow"))->aboutToShow();
    QStringList listed;
    for (QAction *action : frame.menu(QStringLiteral("mnuWindow"))->actions()) {
        // Window entries are told from the fixed commands by the digit after the ampersand, as in
        // &1 for the first window.
        if (action->text().startsWith(u'&') && action->text().at(1).isDigit())
            listed.append(action->text());
    }
    QCOMPARE(listed.size(), 2);
    QVERIFY(listed[0].startsWith(QStringLiteral("&1 ")) &&
            listed[0].endsWith(QStringLiteral("1.txt")));

    // The list comes in the order of creation, so index 0 is 1.txt for both arrangements.
    const auto windows = frame.mdiArea()->subWindowList();
    frame.windowArrange(2); // tile vertical: side by side, full height
    QCOMPARE(windows[0]->y(), windows[1]->y());
    QVERIFY(windows[0]->x() != windows[1]->x());
    QCOMPARE(windows[0]->height(), frame.mdiArea()->viewport()->height());
    frame.windowArrange(1); // tile horizontal: one above the other, full width
    QCOMPARE(windows[0]->x(), windows[1]->x());
    QVERIFY(windows[0]->y() != windows[1]->y());
    QCOMPARE(windows[0]->width(), frame.mdiArea()->viewport()->width());
}

void FrameTest::framePositionRoundTrip() {
    Fixture fx;
    writeDefaultToolBar(fx);
    // Positions and sizes are stored in twips, 1440 to the inch. At 96 dpi a pixel is 15 twips, so
    // these values mean a frame at 100,200 that is 600 by 400 pixels.
    fx.set(QStringLiteral("Window"), QStringLiteral("Left"), QStringLiteral("1500"));
    fx.set(QStringLiteral("Window"), QStringLiteral("Top"), QStringLiteral("3000"));
    fx.set(QStringLiteral("Window"), QStringLiteral("Width"), QStringLiteral("9000"));
    fx.set(QStringLiteral("Window"), QStringLiteral("Height"), QStringLiteral("6000"));
    {
        frmEdit frame;
        const int tpp = 1440 / frame.logicalDpiX();
        QCOMPARE(frame.pos(), QPoint(1500 / tpp, 3000 / tpp));
        QCOMPARE(frame.size(), QSize(9000 / tpp, 6000 / tpp));
        // At 15 twips a pixel the new position is stored as 600 and 750.
        frame.move(40, 50);
        frame.close();
        QCOMPARE(fx.value(QStringLiteral("Window"), QStringLiteral("Left")),
                 QString::number(40 * tpp));
        QCOMPARE(fx.value(QStringLiteral("Window"), QStringLiteral("Top")),
                 QString::number(50 * tpp));
        // Whole-number division loses the part below one pixel, so the expected value goes through
        // the same steps. At 100 dpi a pixel is 14 twips, and 9000 becomes 642 pixels and comes
        // back as 8988.
        QCOMPARE(fx.value(QStringLiteral("Window"), QStringLiteral("Width")),
                 QString::number(9000 / tpp * tpp));
        QCOMPARE(fx.value(QStringLiteral("Window"), QStringLiteral("Height")),
                 QString::number(6000 / tpp * tpp));
    }
}

void FrameTest::frameOffEveryScreenComesBack() {
    Fixture fx;
    writeDefaultToolBar(fx);
    fx.set(QStringLiteral("Window"), QStringLiteral("Left"), QStringLiteral("900000"));
    fx.set(QStringLiteral("Window"), QStringLiteral("Top"), QStringLiteral("-900000"));
    {
        frmEdit frame;
        // The centre is tested because a frame with just a corner on a screen would hardly be
        // usable.
        QVERIFY(QGuiApplication::screenAt(frame.geometry().center()));
    }
    // A frame bigger than the screen, or reaching past its edge, is kept
    // whole on the screen's free area.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    fx.set(QStringLiteral("Window"), QStringLiteral("Left"), QStringLiteral("3000"));
    fx.set(QStringLiteral("Window"), QStringLiteral("Top"), QStringLiteral("3000"));
    fx.set(QStringLiteral("Window"), QStringLiteral("Width"), QStringLiteral("900000"));
    fx.set(QStringLiteral("Window"), QStringLiteral("Height"), QStringLiteral("900000"));
    {
        frmEdit frame;
        QVERIFY2(area.contains(frame.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                 .arg(frame.x())
                                                                 .arg(frame.y())
                                                                 .arg(frame.width())
                                                                 .arg(frame.height())));
    }
    // 400 pixels wide (15 twips a pixel at 96 dpi), reaching 100 past the edge.
    fx.set(QStringLiteral("Window"), QStringLiteral("Width"), QStringLiteral("6000"));
    fx.set(QStringLiteral("Window"), QStringLiteral("Height"), QStringLiteral("6000"));
    // The left edge lies 300 pixels before the right end of the free area. If that end is 799, the
    // frame would start at 499 and reach to 898.
    fx.set(QStringLiteral("Window"), QStringLiteral("Left"),
           QString::number((area.right() - 300) * 15));
    {
        frmEdit frame;
        QVERIFY(area.contains(frame.geometry()));
        // The frame is moved just far enough and keeps its width: in the same example it now runs
        // from 400 to 799.
        QCOMPARE(frame.geometry().right(), area.right());
    }
}

void FrameTest::viewToggles() {
    Fixture fx;
    writeDefaultToolBar(fx);
    {
        frmEdit frame;
        // Each trigger reverses a state of the first start: both bars and drag and drop go off,
        // auto indent goes on.
        frame.action(QStringLiteral("mnuViewToolBar"))->trigger();
        frame.action(QStringLiteral("mnuViewStatusBar"))->trigger();
        frame.action(QStringLiteral("mnuOptionsAutoIndent"))->trigger();
        frame.action(QStringLiteral("mnuOptionsDragDrop"))->trigger();
        QVERIFY(QpTest::part<QWidget>(frame, "pnlToolBar")->isHidden());
        QVERIFY(!frame.action(QStringLiteral("mnuViewToolBar"))->isChecked());
        QVERIFY(QpTest::part<QWidget>(frame, "pnlStatusBar")->isHidden());
        QVERIFY(frame.autoIndent());
        // The documents follow the frame's flag.
        QVERIFY(frame.newUntitledWindow()->autoIndent());
        QVERIFY(!frame.acceptDrops());
        // Closing stores the four switches, which are read back once the frame has been destroyed.
        frame.close();
    }
    QCOMPARE(fx.value(QStringLiteral("Quill Pad"), QStringLiteral("ToolBar")), QStringLiteral("0"));
    QCOMPARE(fx.value(QStringLiteral("Quill Pad"), QStringLiteral("StatusBar")),
             QStringLiteral("0"));
    QCOMPARE(fx.value(QStringLiteral("Quill Pad"), QStringLiteral("AutoIndent")),
             QStringLiteral("-1"));
    QCOMPARE(fx.value(QStringLiteral("Quill Pad"), QStringLiteral("DragDrop")),
             QStringLiteral("0"));
}

void FrameTest::droppedFilesOpen() {
    Fixture fx;
    writeDefaultToolBar(fx);
    const QString path = fx.file(QStringLiteral("dropped.txt"));
    frmEdit frame;
    frame.show();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    // The events are sent to the viewport of the document area, the widget under the pointer in a
    // real drop, and not to the frame.
    QWidget *target = frame.mdiArea()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The drop handler returns before the file is opened, so the program the file was dragged from
    // is not kept waiting by a long load or a box.
    QCOMPARE(frame.documents().size(), 0); // opened shortly after the drop
    QTRY_COMPARE(frame.documents().size(), 1);
    QCOMPARE(frame.documents().first()->fileName(), path);

    frame.action(QStringLiteral("mnuOptionsDragDrop"))->trigger(); // off
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Clears the accepted mark beforehand, so the event could be accepted below only by code that
    // still takes drops.
    refused.ignore();
    QApplication::sendEvent(target, &refused);
    QVERIFY(!refused.isAccepted());
}

void FrameTest::helpAndAbout() {
    Fixture fx;
    writeDefaultToolBar(fx);
    frmEdit frame;
    frame.show();
    frame.action(QStringLiteral("mnuHelpContents"))->trigger();
    // The help window is a child of the frame and is found by its type. The same window is used
    // again for F1, which changes its page and does not open another.
    auto *help = frame.findChild<frmHelp *>();
    QVERIFY(help);
    QVERIFY(help->currentPage().endsWith(QStringLiteral("/index.html")));
    const QString contents = help->findChild<QTextBrowser *>()->toPlainText();
    for (const char *menu : {"File", "Edit", "View", "Options", "Window", "Help"})
        QVERIFY2(contents.contains(QLatin1String(menu)), menu);

    // F1 in an open menu opens that menu's page.
    frame.menu(QStringLiteral("mnuEdit"))->popup(QPoint(0, 0));
    QTest::keyClick(frame.menu(QStringLiteral("mnuEdit")), Qt::Key_F1);
    QVERIFY(help->currentPage().endsWith(QStringLiteral("/edit.html")));

    frame.action(QStringLiteral("mnuHelpAbout"))->trigger();
    // Help opens as a window of its own and adds no entry here, so About is the only box recorded.
    QCOMPARE(fx.boxes.shown.size(), 1);
    QCOMPARE(fx.boxes.shown[0].kind, QStringLiteral("frmAbout"));
    QCOMPARE(fx.boxes.shown[0].title, QStringLiteral("About Quill Pad"));
    QVERIFY(fx.boxes.shown[0].text.startsWith(QStringLiteral("Quill Pad Version ")));
    QVERIFY(fx.boxes.shown[0].text.contains(QStringLiteral(" KB Free")));
}

void FrameTest::optionsDialogAppliesToTheFrame() {
    Fixture fx;
    writeDefaultToolBar(fx);
    frmEdit frame;
    QCOMPARE(frame.toolBarButton(0)->toolTip(), QStringLiteral("New"));
    // The dialog, answered with OK after ToolBarTips was cleared in the file.
    fx.set(QStringLiteral("Quill Pad"), QStringLiteral("ToolBarTips"), QStringLiteral("0"));
    // A reply left as constructed confirms the dialog without changing anything in it.
    fx.boxes.answer = [](const QpUi::Shown &) { return QpUi::Reply{}; };
    // On, stored only when the frame closes.
    frame.action(QStringLiteral("mnuOptionsAutoIndent"))->trigger();
    // Applying the options must keep auto indent on although the file still holds the old value,
    // and must take the tips setting that changed in the file.
    frame.action(QStringLiteral("mnuOptionsOptions"))->trigger();
    QCOMPARE(fx.boxes.shown.value(0).kind, QStringLiteral("frmOptions"));
    QVERIFY(frame.autoIndent());
    QVERIFY(frame.action(QStringLiteral("mnuOptionsAutoIndent"))->isChecked());
    QCOMPARE(frame.toolBarButton(0)->toolTip(), QString());
    QVERIFY(!frame.toolBarTips());

    // Customize Tool Bar, confirmed with a new list, rebuilds the bar.
    fx.boxes.shown.clear();
    // For this dialog the reply carries the new bar as text with one entry on each line, in the
    // form Exit, gap, Help.
    fx.boxes.answer = [](const QpUi::Shown &) {
        QpUi::Reply reply;
        reply.text = QStringLiteral("Exit\n") + space + QStringLiteral("\nHelp");
        return reply;
    };
    frame.action(QStringLiteral("mnuOptionsCustomizeToolBar"))->trigger();
    QCOMPARE(fx.boxes.shown.value(0).kind, QStringLiteral("frmEditToolBar"));
    // The old buttons are gone, and Exit, which neither the short nor the default bar contains,
    // has appeared.
    QCOMPARE(toolBarLayout(frame), QStringLiteral("Exit,|,Help"));
}

// Provides main() with an application object and runs the slots. The moc output is included after
// it because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(FrameTest)
#include "frame_test.moc"
