// The frame's command table: one constant row for every menu, menu item and
// pop-up item of frmEdit, in menu order. The frame builds its menus, the
// pop-up menu and the tool bar from it and decides the enabled states by it;
// the tool bar list (names, order, the Customize dialog) and the help lookup
// walk the same rows. A command is added or renamed here and nowhere else.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <span>

class frmEdit;

namespace QpCommands {

enum class Kind : unsigned char {
    Menu, // a menu of the menu bar, a submenu, or the pop-up menu
    Item, // a command
};

// What a command needs to be enabled (a menu: to open).
enum class Needs : unsigned char {
    Nothing,
    Document,          // an open document
    Writable,          // a document that is not read-only
    Selection,         // a document with selected text
    WritableSelection, // both
    Undo,              // a writable document with something to undo
    Redo,              // ... to redo
};

// Flags of a row.
enum : unsigned {
    Separated = 1, // a separator comes before it in its menu
    Checkable = 2, // shows a check mark
    Checked = 4,   // ... set when the frame is built
    Hidden = 8,    // hidden when the frame is built (the recent-file items)
    Repeats = 16,  // its tool bar button repeats the command while held
    NotInBar = 32, // a menu that is not in the menu bar (the pop-up)
};

struct Command {
    Kind kind;
    const char *name;            // objectName; an item of an indexed array is "name(i)"
    const char *menu;            // objectName of its menu; "" for a menu of the menu bar
    const char *caption;         // with the access key
    const char *shortcut;        // "" for none
    void (frmEdit::*run)();      // the handler, or
    void (frmEdit::*runAt)(int); // the handler of an indexed item, given arg
    int arg;
    Needs needs;
    unsigned flags;
    const char *toolBar; // tool bar name, nullptr for none
    int toolBarIndex;    // position in the tool bar list, cmdToolBar(i); -1 none
    const char *help;    // help page ("file"), or page#anchor for a shared section
};

// The number of tool bar buttons, cmdToolBar(0..ToolBarSlots-1): the rows
// with a tool bar name, one per index (checked where the table is built).
inline constexpr int ToolBarSlots = 27;

// Every row, in menu order.
std::span<const Command> table();
// The row of an objectName; null for none.
const Command *find(QStringView name);
// The row whose tool bar name is name (exact spelling); null for none.
const Command *findToolBar(QStringView name);
// The tool bar names in tool bar order (index 0 first).
const QStringList &toolBarNames();
// The help section of a row's objectName: "file#mnuFileOpen"; an indexed
// item shares its array's ("file#mnuFileOld"); "" when name is no row.
QString helpSection(QStringView name);

} // namespace QpCommands
