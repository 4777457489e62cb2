// The tool bar list: the 27 button names (the tool bar column of the
// frame's command table, commands.h; cmdToolBar(0..26) in this order), the
// space entry, the default bar, reading and writing section
// "Tool Bar", and the layout of the bar from its entries. The frame draws
// the buttons from the layout; frmEditToolBar rearranges the list.
#pragma once

#include "commands.h"
#include "profile.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace QpToolBar {

constexpr int NumNames = QpCommands::ToolBarSlots; // cmdToolBar(0..26)
constexpr int ButtonWidth = 24;                    // pixels
constexpr int ButtonHeight = 22;
constexpr int ButtonTop = 2;      // below the top of the bar
constexpr int FirstLeft = 10;     // left edge of the first entry
constexpr int ButtonSpacing = 24; // from one button's left edge to the next
constexpr int SpaceGap = 8;       // extra room left by a space entry
constexpr int PanelHeight = 26;

// The 27 button names in index order.
const QStringList &names();
// "---------Space---------".
const QString &spaceEntry();
// The button index of name (exact spelling), or -1.
int indexOf(const QString &name);
// The 30 entries written when the section has no NumButtons.
QStringList defaultEntries();

// Most entries the bar holds: every button once, with a gap on either side.
constexpr int MaxEntries = 2 * NumNames + 1;

// Reads the entries of section "Tool Bar" in order. NumButtons is read with
// the default "-44"; -44 means the section is missing, and the default bar is
// written first. A missing "Button" + n is asked for (File Error box); Cancel
// takes that place's entry of the default bar (nothing beyond it) and no
// more is asked during this read. At most MaxEntries are read, whatever
// NumButtons says.
QStringList readEntries(Profile &ini);
// Deletes the section and writes NumButtons and Button1..n.
void writeEntries(Profile &ini, const QStringList &entries);

struct Placement {
    int index; // button index 0..26
    int left;  // pixels from the left of the bar
};
struct Layout {
    QList<Placement> buttons; // one per shown button, left to right
    QStringList illegalNames; // entries that are neither a button nor the space
};
// Places the entries: a button at the current position, a space entry
// advancing by SpaceGap. A button listed twice ends up at its last place.
Layout layoutEntries(const QStringList &entries);
// readEntries + layoutEntries, showing "Illegal button name in INI - " +
// name (titled "Tool Bar Setup") for every illegal entry.
Layout buildToolBar(Profile &ini, QWidget *parent = nullptr);

} // namespace QpToolBar

// frmEditToolBar, "Customize Tool Bar": the installed list and the
// available names. OK writes the installed list into the given profile.
class frmEditToolBar : public QDialog {
    Q_OBJECT
  public:
    explicit frmEditToolBar(Profile &ini, QWidget *parent = nullptr);

    QStringList installed() const;
    QStringList available() const;

    // Opens the dialog modally; true when it was closed with OK (the caller
    // then rebuilds the tool bar). A test responder sees kind
    // "frmEditToolBar"; accepted with text gives the new installed list, one
    // name a line, as if arranged and confirmed; accepted without text is OK
    // with the list unchanged.
    static bool run(Profile &ini, QWidget *parent = nullptr);

  public Q_SLOTS:
    void insertSelected();  // cmdInsert
    void removeSelected();  // cmdRemove
    void accept() override; // cmdOK

  private:
    void load();
    void appendInstalled(const QString &name, int row);
    void returnToAvailable(const QString &name);
    void showPreview(QListWidgetItem *item);

    Profile &ini_;
    QListWidget *lstAvailable_;
    QListWidget *lstInstalled_;
    QPushButton *cmdInsert_;
    QPushButton *cmdRemove_;
    QPushButton *cmdOK_;
    QPushButton *cmdCancel_;
    QToolButton *cmdToolBar_; // preview of the selected name's picture
};
