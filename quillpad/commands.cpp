/*
 * Holds the program's menus, menu items and popup entries as one compile-time table, and answers
 * lookups on it by command name, by button name and by help section. Three small builders make the
 * rows and fill in the fields that a kind of row does not use. A row ties a caption and key to a
 * frmEdit method, the condition it needs and its help page. Nothing here calls those methods; the
 * rows hold pointers to them, and the lookups return pointers to the rows.
 */
#include "commands.h"

#include "edit.h"

#include <algorithm>

namespace QpCommands {

namespace {

using F = frmEdit;
using Run = void (frmEdit::*)();
using RunAt = void (frmEdit::*)(int);

// A menu row runs nothing, so its key is empty and both method pointers are null. in names the
// menu that holds it and is "" for a top-level one: "mnuEditTrim" sits in "mnuEdit", while
// "mnuEdit" has "". A submenu can carry the condition for its items: the Trim items ask for Any,
// but their menu needs Writable.
constexpr Command menu(const char *name, const char *in, const char *caption, Needs needs,
                       unsigned flags, const char *help) {
    return {Kind::Menu, name,  in,    caption, "", nullptr, nullptr,
            0,          needs, flags, nullptr, -1, help};
}

// An item whose method takes no argument. bar and barIndex go together, so pass both or neither:
// Cut passes "Cut" and 3, Close passes neither. The code below tests the button name alone, and a
// name left with the default index of -1 would make toolBarNames() write before the start of its
// list.
constexpr Command item(const char *name, const char *in, const char *caption, const char *key,
                       Run run, Needs needs, unsigned flags, const char *help,
                       const char *bar = nullptr, int barIndex = -1) {
    return {Kind::Item, name, in, caption, key, run, nullptr, 0, needs, flags, bar, barIndex, help};
}

// An item of an indexed group, where several rows share one method and arg tells them apart:
// "mnuWindowArrange(0)" to "mnuWindowArrange(3)" pass 0 to 3 to windowArrange. In each such row
// arg equals the number in the name's parentheses; the compiler does not check this, so change the
// two together. Numbering need not start at 0: the mnuFileOld rows run from 1 to 9. The pointer
// without an argument is null here, so a caller must test which of the two is set.
constexpr Command itemAt(const char *name, const char *in, const char *caption, const char *key,
                         RunAt run, int arg, Needs needs, unsigned flags, const char *help,
                         const char *bar = nullptr, int barIndex = -1) {
    return {Kind::Item, name,  in,    caption, key,      nullptr, run,
            arg,        needs, flags, bar,     barIndex, help};
}

// Short names that keep the table's columns narrow; the Undo and Redo needs are written out in
// full in their rows.
constexpr Needs Any = Needs::Nothing;
constexpr Needs Doc = Needs::Document;
constexpr Needs Wr = Needs::Writable;
constexpr Needs Sel = Needs::Selection;
constexpr Needs WrSel = Needs::WritableSelection;

// clang-format off
constexpr Command rows[] = {
    menu("mnuFile", "", "&File", Any, 0, "file"),
    item("mnuFileNew",           "mnuFile", "&New",              "Ctrl+N",  &F::fileNew,           Any, 0,         "file", "New", 0),
    item("mnuFileOpen",          "mnuFile", "&Open...",          "Ctrl+O",  &F::fileOpen,          Any, 0,         "file", "Open", 1),
    item("mnuFileClose",         "mnuFile", "&Close",            "Ctrl+F4", &F::fileClose,         Doc, 0,         "file"),
    item("mnuFileSave",          "mnuFile", "&Save",             "",        &F::fileSave,          Wr,  0,         "file", "Save", 2),
    item("mnuFileSaveAs",        "mnuFile", "Save &As...",       "",        &F::fileSaveAs,        Doc, 0,         "file"),
    item("mnuFileInsertFile",    "mnuFile", "&Insert File",      "Ctrl+E",  &F::fileInsertFile,    Any, Separated, "file"),
    item("mnuFileFrequentFiles", "mnuFile", "&Frequent Files...", "Ctrl+Q", &F::fileFrequentFiles, Any, 0,         "file"),
    item("mnuFileDelete",        "mnuFile", "&Delete",           "Ctrl+D",  &F::fileDelete,        Doc, 0,         "file"),
    item("mnuFilePrint",         "mnuFile", "&Print...",         "Ctrl+P",  &F::filePrint,         Doc, Separated, "file", "Print", 7),
    itemAt("mnuFileOld(1)", "mnuFile", "&1", "", &F::fileOld, 1, Any, Separated | Hidden, "file"),
    itemAt("mnuFileOld(2)", "mnuFile", "&2", "", &F::fileOld, 2, Any, Hidden, "file"),
    itemAt("mnuFileOld(3)", "mnuFile", "&3", "", &F::fileOld, 3, Any, Hidden, "file"),
    itemAt("mnuFileOld(4)", "mnuFile", "&4", "", &F::fileOld, 4, Any, Hidden, "file"),
    itemAt("mnuFileOld(5)", "mnuFile", "&5", "", &F::fileOld, 5, Any, Hidden, "file"),
    itemAt("mnuFileOld(6)", "mnuFile", "&6", "", &F::fileOld, 6, Any, Hidden, "file"),
    itemAt("mnuFileOld(7)", "mnuFile", "&7", "", &F::fileOld, 7, Any, Hidden, "file"),
    itemAt("mnuFileOld(8)", "mnuFile", "&8", "", &F::fileOld, 8, Any, Hidden, "file"),
    itemAt("mnuFileOld(9)", "mnuFile", "&9", "", &F::fileOld, 9, Any, Hidden, "file"),
    item("mnuFileExit",          "mnuFile", "E&xit",             "",        &F::fileExit,          Any, Separated, "file", "Exit", 23),

    menu("mnuEdit", "", "&Edit", Any, 0, "edit"),
    item("mnuEditUndo",             "mnuEdit", "&Undo",                "Ctrl+Z",  &F::editUndo,             Needs::Undo, 0,   "edit", "Undo", 19),
    item("mnuEditRedo",             "mnuEdit", "R&edo",                "",        &F::editRedo,             Needs::Redo, 0,   "edit", "Redo", 20),
    item("mnuEditCut",              "mnuEdit", "Cu&t",                 "Ctrl+X",  &F::editCut,              WrSel, Separated, "edit", "Cut", 3),
    item("mnuEditCopy",             "mnuEdit", "&Copy",                "Ctrl+C",  &F::editCopy,             Sel,   0,         "edit", "Copy", 4),
    item("mnuEditPaste",            "mnuEdit", "&Paste",               "Ctrl+V",  &F::editPaste,            Wr,    0,         "edit", "Paste", 5),
    item("mnuEditPasteIntoNewFile", "mnuEdit", "Paste &Into New File", "Ctrl+I",  &F::editPasteIntoNewFile, Any,   0,         "edit"),
    item("mnuEditPasteASCIIValue",  "mnuEdit", "Paste ASCII Value",    "Ctrl+F1", &F::editPasteASCIIValue,  Wr,    0,         "edit"),
    item("mnuEditDelete",           "mnuEdit", "De&lete",              "",        &F::editDelete,           WrSel, 0,         "edit", "Delete", 22),
    item("mnuEditFind",             "mnuEdit", "&Find...",             "Ctrl+F",  &F::editFind,             Doc,   Separated, "edit", "Find", 17),
    item("mnuEditFindNext",         "mnuEdit", "Find &Next",           "F3",      &F::editFindNext,         Doc,   0,         "edit"),
    item("mnuEditReplace",          "mnuEdit", "&Replace...",          "Ctrl+R",  &F::editReplace,          Wr,    0,         "edit", "Replace", 18),
    item("mnuEditSelectAll",        "mnuEdit", "Select &All",          "Ctrl+A",  &F::editSelectAll,        Doc,   Separated, "edit"),
    item("mnuEditTimeDate",         "mnuEdit", "Time/&Date",           "F5",      &F::editTimeDate,         Wr,    0,         "edit"),
    item("mnuEditGotoLine",         "mnuEdit", "&Goto Line...",        "Ctrl+G",  &F::editGotoLine,         Doc,   0,         "edit"),
    menu("mnuEditTrim", "mnuEdit", "Tri&m", Wr, Separated, "edit"),
    itemAt("mnuEditTrimType(0)", "mnuEditTrim", "&Left",  "", &F::editTrimType, 0, Any, 0, "edit"),
    itemAt("mnuEditTrimType(1)", "mnuEditTrim", "&Right", "", &F::editTrimType, 1, Any, 0, "edit"),
    itemAt("mnuEditTrimType(2)", "mnuEditTrim", "&Both",  "", &F::editTrimType, 2, Any, 0, "edit"),
    menu("mnuEditCase", "mnuEdit", "Con&vert Case", Wr, 0, "edit"),
    item("mnuEditCaseUpper",  "mnuEditCase", "&Upper",  "Ctrl+U", &F::editCaseUpper,  WrSel, 0, "edit", "Upper Case", 9),
    item("mnuEditCaseLower",  "mnuEditCase", "&Lower",  "Ctrl+L", &F::editCaseLower,  WrSel, 0, "edit", "Lower Case", 10),
    item("mnuEditCaseSwitch", "mnuEditCase", "&Switch", "Ctrl+S", &F::editCaseSwitch, WrSel, 0, "edit", "Switch Case", 11),
    menu("mnuEditShift", "mnuEdit", "&Shift Text", Wr, 0, "edit"),
    item("mnuEditShiftLeft",  "mnuEditShift", "&Left",  "Ctrl+J", &F::editShiftLeft,  WrSel, Repeats, "edit", "Shift Left", 12),
    item("mnuEditShiftRight", "mnuEditShift", "&Right", "Ctrl+K", &F::editShiftRight, WrSel, Repeats, "edit", "Shift Right", 13),
    menu("mnuEditConvertText", "mnuEdit", "Convert Te&xt", Wr, 0, "edit"),
    item("mnuEditConvertTextMakeHex",     "mnuEditConvertText", "Make &Hex",     "Shift+Ctrl+F1", &F::editConvertTextMakeHex,     Any, 0, "edit"),
    item("mnuEditConvertTextUnix",        "mnuEditConvertText", "&UNIX Convert", "Shift+Ctrl+F2", &F::editConvertTextUnix,        Any, 0, "edit"),
    item("mnuEditConvertTextROT13Encode", "mnuEditConvertText", "&ROT13 Encode", "Shift+Ctrl+F3", &F::editConvertTextROT13Encode, Any, 0, "edit"),
    item("mnuEditConvertTextInvert",      "mnuEditConvertText", "&Invert",       "Shift+Ctrl+F4", &F::editConvertTextInvert,      Any, 0, "edit"),

    menu("mnuView", "", "&View", Any, 0, "view"),
    item("mnuViewToolBar",      "mnuView", "&Tool Bar",         "", &F::viewToolBar,      Any, Checkable | Checked, "view"),
    item("mnuViewStatusBar",    "mnuView", "&Status Bar",       "", &F::viewStatusBar,    Any, Checkable | Checked, "view"),
    item("mnuViewFont",         "mnuView", "&Font...",          "", &F::viewFont,         Any, Separated,           "view", "Font Select", 6),
    item("mnuViewPrintingFont", "mnuView", "&Printing Font...", "", &F::viewPrintingFont, Any, 0,                   "view"),
    item("mnuViewBookmarkSet",  "mnuView", "&Set Bookmark",     "", &F::viewBookmarkSet,  Doc, Separated,           "view"),
    item("mnuViewBookmarkGoto", "mnuView", "Goto &Bookmark",    "", &F::viewBookmarkGoto, Any, 0,                   "view"),
    item("mnuViewGrep",         "mnuView", "&Grep",             "", &F::viewGrep,         Doc, Separated,           "view"),

    menu("mnuOptions", "", "&Options", Any, 0, "options"),
    item("mnuOptionsOptions",           "mnuOptions", "&Options...",              "F8",     &F::optionsOptions,           Any, 0,                     "options", "Options", 21),
    item("mnuOptionsPrintMargins",      "mnuOptions", "P&rint Options",           "",       &F::optionsPrintMargins,      Any, 0,                     "options"),
    item("mnuOptionsCustomizeToolBar",  "mnuOptions", "&Customize Tool Bar...",   "F9",     &F::optionsCustomizeToolBar,  Any, 0,                     "options"),
    item("mnuOptionsWordWrap",          "mnuOptions", "&Word Wrap",               "Ctrl+W", &F::optionsWordWrap,          Doc, Separated | Checkable, "options"),
    item("mnuOptionsPermanentWordWrap", "mnuOptions", "&Permanent Word Wrap...",  "",       &F::optionsPermanentWordWrap, Wr,  0,                     "options"),
    item("mnuOptionsAutoIndent",        "mnuOptions", "&Auto Indent",             "",       &F::optionsAutoIndent,        Any, Separated | Checkable, "options"),
    item("mnuOptionsDragDrop",          "mnuOptions", "&Drag Drop",               "",       &F::optionsDragDrop,          Any, Checkable,             "options"),
    item("mnuOptionsUnixSave",          "mnuOptions", "&Unix Save",               "",       &F::optionsUnixSave,          Doc, Checkable,             "options"),
    menu("mnuOptionsSelection", "mnuOptions", "&Selection Mode", Any, 0, "options"),
    itemAt("mnuOptionsSelectionMode(0)", "mnuOptionsSelection", "N&one",   "Shift+Ctrl+F5", &F::optionsSelectionMode, 0, Any, Checkable, "options"),
    itemAt("mnuOptionsSelectionMode(1)", "mnuOptionsSelection", "&Normal", "Shift+Ctrl+F6", &F::optionsSelectionMode, 1, Any, Checkable, "options", "Normal Select", 24),
    itemAt("mnuOptionsSelectionMode(2)", "mnuOptionsSelection", "&Line",   "Shift+Ctrl+F7", &F::optionsSelectionMode, 2, Any, Checkable, "options", "Line Select", 25),
    itemAt("mnuOptionsSelectionMode(3)", "mnuOptionsSelection", "&Column", "Shift+Ctrl+F8", &F::optionsSelectionMode, 3, Any, Checkable, "options", "Column Select", 26),

    menu("mnuWindow", "", "&Window", Any, 0, "window"),
    itemAt("mnuWindowArrange(0)", "mnuWindow", "&Cascade",         "Shift+F5", &F::windowArrange, 0, Any, 0, "window", "Cascade", 14),
    itemAt("mnuWindowArrange(1)", "mnuWindow", "Tile &Horizontal", "",         &F::windowArrange, 1, Any, 0, "window", "Tile Horizontal", 15),
    itemAt("mnuWindowArrange(2)", "mnuWindow", "&Tile Vertical",   "Shift+F4", &F::windowArrange, 2, Any, 0, "window", "Tile Vertical", 16),
    itemAt("mnuWindowArrange(3)", "mnuWindow", "&Arrange Icons",   "",         &F::windowArrange, 3, Any, 0, "window"),
    item("mnuWindowCloseAll", "mnuWindow", "C&lose All", "", &F::windowCloseAll, Doc, Separated, "window"),
    item("mnuWindowSaveAll",  "mnuWindow", "&Save All",  "", &F::windowSaveAll,  Doc, 0,         "window"),

    menu("mnuHelp", "", "&Help", Any, 0, "help"),
    item("mnuHelpContents", "mnuHelp", "&Contents", "F1", &F::helpContents, Any, 0, "help", "Help", 8),
    item("mnuHelpAbout",    "mnuHelp", "&About...", "",   &F::helpAbout,    Any, 0, "help"),

    // Shown at the mouse in a document: the same commands under the same
    // conditions as their menu items.
    menu("mnuPopUp", "", "", Any, NotInBar, "edit#mnuPopUp"),
    item("mnuPopUpUndo",      "mnuPopUp", "Undo",       "", &F::editUndo,      Needs::Undo, 0,   "edit#mnuPopUp"),
    item("mnuPopUpCut",       "mnuPopUp", "Cut",        "", &F::editCut,       WrSel, Separated, "edit#mnuPopUp"),
    item("mnuPopUpCopy",      "mnuPopUp", "Copy",       "", &F::editCopy,      Sel,   0,         "edit#mnuPopUp"),
    item("mnuPopUpPaste",     "mnuPopUp", "Paste",      "", &F::editPaste,     Wr,    0,         "edit#mnuPopUp"),
    item("mnuPopUpDelete",    "mnuPopUp", "Delete",     "", &F::editDelete,    WrSel, Separated, "edit#mnuPopUp"),
    item("mnuPopUpFind",      "mnuPopUp", "Find",       "", &F::editFind,      Doc,   0,         "edit#mnuPopUp"),
    item("mnuPopUpFindNext",  "mnuPopUp", "Find Next",  "", &F::editFindNext,  Doc,   0,         "edit#mnuPopUp"),
    item("mnuPopUpReplace",   "mnuPopUp", "Replace",    "", &F::editReplace,   Wr,    0,         "edit#mnuPopUp"),
    item("mnuPopUpSelectAll", "mnuPopUp", "Select All", "", &F::editSelectAll, Doc,   Separated, "edit#mnuPopUp"),
    item("mnuPopUpUpperCase", "mnuPopUp", "Upper Case", "", &F::editCaseUpper, WrSel, 0,         "edit#mnuPopUp"),
    item("mnuPopUpLowerCase", "mnuPopUp", "Lower Case", "", &F::editCaseLower, WrSel, 0,         "edit#mnuPopUp"),
    item("mnuPopUpTimeDate",  "mnuPopUp", "Time/Date",  "", &F::editTimeDate,  Wr,    0,         "edit#mnuPopUp"),
};

// Counts the rows that have a button name. It can run at compile time because the rows and their
// builders are constexpr.
constexpr int toolBarRows() {
    int count = 0;
    for (const Command &row : rows)
        count += row.toolBar ? 1 : 0;
    return count;
}
// Adding or removing a button must go with a change of ToolBarSlots, or the build stops here. The
// check covers the count, not the positions: the 27 indexes must also stay distinct and run from 0
// to 26. If two rows shared an index, the later one would replace the earlier in toolBarNames()
// and leave the unused position empty or missing.
static_assert(toolBarRows() == ToolBarSlots, "one row per tool bar button");
// clang-format on

} // namespace

// The rows come in menu order, each menu ahead of the items that name it as their parent, so a
// single pass can create menus before their items. Keep that order when adding rows. The array has
// static storage, so the span stays valid.
std::span<const Command> table() { return rows; }

// A linear search on the exact name, case and index included: "mnuFileOld(3)" is found,
// "mnuFileOld" is not. The popup has rows of its own, so "mnuPopUpCut" and "mnuEditCut" give
// different rows that run the same method. The pointer leads into the table and must not be freed;
// an unknown or empty name gives nullptr.
const Command *find(QStringView name) {
    for (const Command &row : rows) {
        if (name == QLatin1String(row.name))
            return &row;
    }
    return nullptr;
}

// Searches by button name rather than command name: "Font Select" gives the row of "mnuViewFont".
// Button names in the table are distinct, so the first match is the one match.
const Command *findToolBar(QStringView name) {
    for (const Command &row : rows) {
        // The null test matters for an empty name: a null pointer makes an empty QLatin1String,
        // which would equal it and return the first row without a button.
        if (row.toolBar && name == QLatin1String(row.toolBar))
            return &row;
    }
    return nullptr;
}

// Names in button order, where the position in the list equals toolBarIndex. The list is built on
// the first call and kept, so the returned reference stays valid.
const QStringList &toolBarNames() {
    static const QStringList names = [] {
        QStringList list;
        for (const Command &row : rows) {
            if (!row.toolBar)
                continue;
            // Rows come in menu order, not button order, so the list grows to fit the highest
            // index so far. New, Open and Save bring it to 3 names; Print, at 7, enlarges it to 8
            // and leaves 3 to 6 empty until Cut, Copy, Paste and Font Select fill them. Column
            // Select, at 26, brings it to its final 27.
            if (list.size() <= row.toolBarIndex)
                list.resize(row.toolBarIndex + 1);
            list[row.toolBarIndex] = QLatin1String(row.toolBar);
        }
        return list;
    }();
    return names;
}

// Joins the row's help page and an anchor: "mnuEditCut" gives "edit#mnuEditCut". The lookup needs
// the whole name, before an index is cut off, since the table lists indexed items with their
// index. An unknown name gives a null string.
QString helpSection(QStringView name) {
    const Command *row = find(name);
    if (!row)
        return {};
    const QString help = QLatin1String(row->help);
    // A row that already names a section is returned as it is, so the popup's entries share one:
    // "mnuPopUpCut" gives "edit#mnuPopUp".
    if (help.contains(u'#'))
        return help;
    // An item of an indexed array shares one section: "mnuFileOld(3)".
    QStringView anchor = name;
    // indexOf gives -1 when there is no parenthesis, and the anchor stays the whole name. In
    // "mnuFileOld(3)" it is at 10, so the first 10 characters remain and the result is
    // "file#mnuFileOld". This shortens the view, not the caller's text.
    if (const auto paren = anchor.indexOf(u'('); paren > 0)
        anchor.truncate(paren);
    return help + u'#' + anchor.toString();
}

} // namespace QpCommands
