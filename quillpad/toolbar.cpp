/*
 * Keeps the tool bar as an ordered list of button names and space entries in the INI, turns that
 * list into button positions, and offers a dialog to edit it. buildToolBar goes from readEntries
 * to layoutEntries and then reports the names that could not be placed. The dialog loads through
 * the same readEntries, lets the user move names between two lists and passes the installed list
 * to writeEntries on OK; until then the edits live only in the list widgets. Entries are matched
 * by exact text, so the spelling of a name is also its stored form.
 */
#include "toolbar.h"

#include "ask.h"
#include "commands.h"
#include "msgbox.h"
#include "settings.h"
#include "toolicons.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace QpToolBar {

namespace {

const QString kSection = QStringLiteral("Tool Bar");
// Serves as the default when NumButtons is read, so that an absent count can be told from a stored
// 0, which means an empty bar.
constexpr int kMissingSection = -44;

} // namespace

// A name's position in this list is the index that Placement carries, and it also sets the order
// of the Available list in the dialog.
const QStringList &names() {
    const QStringList &list = QpCommands::toolBarNames();
    Q_ASSERT(list.size() == NumNames);
    return list;
}

const QString &spaceEntry() {
    static const QString space = QStringLiteral("---------Space---------");
    return space;
}

int indexOf(const QString &name) { return static_cast<int>(names().indexOf(name)); }

// These names must match names() exactly, or layoutEntries would report them as illegal. Positions
// matter too: readEntries fills an empty ButtonN with the Nth of these 30 entries.
QStringList defaultEntries() {
    const QString &s = spaceEntry();
    return {QStringLiteral("New"),
            s,
            QStringLiteral("Open"),
            QStringLiteral("Save"),
            s,
            QStringLiteral("Cut"),
            QStringLiteral("Copy"),
            QStringLiteral("Paste"),
            s,
            QStringLiteral("Find"),
            QStringLiteral("Replace"),
            s,
            QStringLiteral("Undo"),
            QStringLiteral("Redo"),
            s,
            QStringLiteral("Font Select"),
            QStringLiteral("Options"),
            QStringLiteral("Print"),
            QStringLiteral("Help"),
            s,
            QStringLiteral("Upper Case"),
            QStringLiteral("Lower Case"),
            QStringLiteral("Switch Case"),
            s,
            QStringLiteral("Shift Left"),
            QStringLiteral("Shift Right"),
            s,
            QStringLiteral("Cascade"),
            QStringLiteral("Tile Horizontal"),
            QStringLiteral("Tile Vertical")};
}

void writeEntries(Profile &ini, const QStringList &entries) {
    // The section is cleared first because the new list may be shorter: going from 30 entries to
    // 20 would otherwise leave Button21 to Button30 behind.
    ini.deleteSection(kSection);
    // An empty list stores 0, which reads back as an empty bar and does not bring the defaults
    // back.
    ini.write(kSection, QStringLiteral("NumButtons"), QString::number(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i)
        ini.write(kSection, QStringLiteral("Button%1").arg(i + 1), entries[i]);
}

QStringList readEntries(Profile &ini) {
    bool ok = false;
    int count = QpSettings::readString(ini, kSection, QStringLiteral("NumButtons"),
                                       QString::number(kMissingSection))
                    .toInt(&ok);
    // A count that is not a number gives an empty result; the defaults are written only when the
    // count is absent.
    if (!ok)
        count = 0;
    // The defaults are stored first, and the loop below then reads them back like any saved bar.
    if (count == kMissingSection) {
        const QStringList entries = defaultEntries();
        writeEntries(ini, entries);
        count = static_cast<int>(entries.size());
    }
    QStringList entries;
    // The cap bounds the reads and questions however large the stored count is. A negative count
    // passes through and makes the loop run zero times.
    count = std::min(count, MaxEntries);
    const QStringList defaults = defaultEntries();
    bool cancelled = false; // after one Cancel, nothing more is asked
    for (int n = 1; n <= count; ++n) {
        const QString key = QStringLiteral("Button%1").arg(n);
        // A missing key and a blank value are treated alike from here on.
        QString entry = ini.read(kSection, key).value_or(QString());
        if (entry.isEmpty() && !cancelled && QpAsk::canAsk())
            entry = QpSettings::askOnce(ini, kSection, key);
        if (entry.isEmpty()) {
            // Reached when the user gave no name or could not be asked. The fallback goes by
            // position: an empty Button3 becomes "Open", the third default. Numbers past the
            // default list are skipped, so the result can be shorter than count.
            cancelled = true;
            if (n <= defaults.size())
                entry = defaults[n - 1];
            else
                continue; // beyond the default bar there is nothing to put here
        }
        entries << entry;
    }
    return entries;
}

// Walks the entries with a running left edge: a placed button advances it by ButtonSpacing, a
// space by SpaceGap, an unknown name not at all. With New, Space, Open, the Open button lands at
// FirstLeft + ButtonSpacing + SpaceGap.
Layout layoutEntries(const QStringList &entries) {
    Layout layout;
    int left = FirstLeft;
    for (const QString &entry : entries) {
        if (entry == spaceEntry()) {
            left += SpaceGap;
            continue;
        }
        const int index = indexOf(entry);
        if (index < 0) {
            layout.illegalNames << entry;
            continue;
        }
        // One button per name: listing it again moves it.
        layout.buttons.removeIf([index](const Placement &p) { return p.index == index; });
        // Dropping the earlier placement does not move the left edge back, so its slot stays
        // blank: New, Open, New puts Open at FirstLeft + ButtonSpacing and New at FirstLeft + 2 *
        // ButtonSpacing.
        layout.buttons.append({index, left});
        left += ButtonSpacing;
    }
    return layout;
}

Layout buildToolBar(Profile &ini, QWidget *parent) {
    const Layout layout = layoutEntries(readEntries(ini));
    for (const QString &name : layout.illegalNames)
        QpUi::msgBox(QStringLiteral("Illegal button name in INI - ") + name, QpUi::Buttons::Ok,
                     QStringLiteral("Tool Bar Setup"), QpUi::Icon::Warning, parent);
    return layout;
}

} // namespace QpToolBar

// ---- frmEditToolBar -----------------------------------------------------------

frmEditToolBar::frmEditToolBar(Profile &ini, QWidget *parent) : QDialog(parent), ini_(ini) {
    setObjectName(QStringLiteral("frmEditToolBar"));
    setWindowTitle(QStringLiteral("Customize Tool Bar"));
    setModal(true);

    lstAvailable_ = new QListWidget(this);
    lstAvailable_->setObjectName(QStringLiteral("lstAvailable"));
    lstInstalled_ = new QListWidget(this);
    lstInstalled_->setObjectName(QStringLiteral("lstInstalled"));
    // Several installed entries can be removed in one go; insertSelected moves a single name at a
    // time.
    lstInstalled_->setSelectionMode(QAbstractItemView::ExtendedSelection);

    QFont arrowFont(QStringLiteral("MS Sans Serif"));
    arrowFont.setPointSize(12);
    cmdInsert_ = new QPushButton(QStringLiteral("<"), this);
    cmdInsert_->setObjectName(QStringLiteral("cmdInsert"));
    cmdInsert_->setFont(arrowFont);
    cmdRemove_ = new QPushButton(QStringLiteral(">"), this);
    cmdRemove_->setObjectName(QStringLiteral("cmdRemove"));
    cmdRemove_->setFont(arrowFont);
    cmdOK_ = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdToolBar_ = new QToolButton(this);
    cmdToolBar_->setObjectName(QStringLiteral("cmdToolBar"));
    cmdToolBar_->setFixedSize(QpToolBar::ButtonWidth + 8, QpToolBar::ButtonHeight + 8);
    cmdToolBar_->setIconSize(QSize(16, 16));
    // This button only shows the icon of the current entry; it has no click handler and stays out
    // of the tab order.
    cmdToolBar_->setFocusPolicy(Qt::NoFocus);

    auto *middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(cmdInsert_);
    middle->addWidget(cmdRemove_);
    middle->addSpacing(12);
    middle->addWidget(cmdToolBar_, 0, Qt::AlignHCenter);
    middle->addStretch();

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Installed"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Available"), this), 0, 2);
    grid->addWidget(lstInstalled_, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(lstAvailable_, 1, 2);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(cmdInsert_, &QPushButton::clicked, this, &frmEditToolBar::insertSelected);
    connect(cmdRemove_, &QPushButton::clicked, this, &frmEditToolBar::removeSelected);
    connect(cmdOK_, &QPushButton::clicked, this, &frmEditToolBar::accept);
    connect(cmdCancel_, &QPushButton::clicked, this, &frmEditToolBar::reject);
    // The text is copied before the item is deleted, since item dangles afterwards. takeItem hands
    // over ownership, hence the delete. A double click adds at the end, whatever is selected in
    // the installed list.
    connect(lstAvailable_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        const QString name = item->text();
        if (name != QpToolBar::spaceEntry())
            delete lstAvailable_->takeItem(lstAvailable_->row(item));
        appendInstalled(name, lstInstalled_->count());
    });
    connect(lstInstalled_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        const QString name = item->text();
        delete lstInstalled_->takeItem(lstInstalled_->row(item));
        returnToAvailable(name);
    });
    connect(lstAvailable_, &QListWidget::currentItemChanged, this, &frmEditToolBar::showPreview);
    connect(lstInstalled_, &QListWidget::currentItemChanged, this, &frmEditToolBar::showPreview);

    resize(560, 380);
    // Must come after the lists are created, as it fills them. It can also show warnings before
    // the dialog itself is visible.
    load();
}

void frmEditToolBar::load() {
    const QStringList entries = QpToolBar::readEntries(ini_);
    for (const QString &entry : entries) {
        if (entry != QpToolBar::spaceEntry() && QpToolBar::indexOf(entry) < 0) {
            QpUi::msgBox(entry + QStringLiteral(" is not a valid button name."), QpUi::Buttons::Ok,
                         QStringLiteral("Edit Tool Bar"), QpUi::Icon::Warning, this);
            // An invalid name is left out of the installed list, so pressing OK also drops it from
            // the INI.
            continue;
        }
        lstInstalled_->addItem(entry);
    }
    // The space entry takes row 0 and the free names follow in names() order; returnToAvailable
    // relies on both.
    lstAvailable_->addItem(QpToolBar::spaceEntry());
    for (const QString &name : QpToolBar::names())
        if (!entries.contains(name))
            lstAvailable_->addItem(name);
}

QStringList frmEditToolBar::installed() const {
    QStringList result;
    for (int i = 0; i < lstInstalled_->count(); ++i)
        result << lstInstalled_->item(i)->text();
    return result;
}

QStringList frmEditToolBar::available() const {
    QStringList result;
    for (int i = 0; i < lstAvailable_->count(); ++i)
        result << lstAvailable_->item(i)->text();
    return result;
}

void frmEditToolBar::appendInstalled(const QString &name, int row) {
    lstInstalled_->insertItem(row, name);
    // With extended selection, making a row current need not deselect the others. Clearing first
    // leaves the new entry as the only selected one, and insertSelected uses it as the next
    // target.
    lstInstalled_->clearSelection();
    lstInstalled_->setCurrentRow(row);
}

// Puts name back among the available names in button order; the space
// entry is always there already.
void frmEditToolBar::returnToAvailable(const QString &name) {
    if (name == QpToolBar::spaceEntry())
        return;
    const int index = QpToolBar::indexOf(name);
    // Starts below the space entry in row 0. If the rows after it hold indexes 2 and 7, a name
    // with index 5 passes row 1, stops at row 2 and goes in between them.
    int row = 1;
    while (row < lstAvailable_->count() &&
           QpToolBar::indexOf(lstAvailable_->item(row)->text()) < index)
        ++row;
    lstAvailable_->insertItem(row, name);
}

void frmEditToolBar::insertSelected() {
    QListWidgetItem *item = lstAvailable_->currentItem();
    // An item can be current without being selected; only a visible selection counts here and for
    // the target below.
    if (!item || !item->isSelected())
        return;
    const QString name = item->text();
    QListWidgetItem *target = lstInstalled_->currentItem();
    // The new entry goes in front of the selected installed one, or at the end without a
    // selection. With B selected in A, B, inserting C gives A, C, B.
    const int row =
        (target && target->isSelected()) ? lstInstalled_->row(target) : lstInstalled_->count();
    if (name != QpToolBar::spaceEntry())
        delete lstAvailable_->takeItem(lstAvailable_->row(item));
    appendInstalled(name, row);
}

void frmEditToolBar::removeSelected() {
    // selectedItems returns a list of its own, so items can be taken out during the loop; each row
    // is looked up afresh because earlier removals shift it.
    for (QListWidgetItem *item : lstInstalled_->selectedItems()) {
        const QString name = item->text();
        delete lstInstalled_->takeItem(lstInstalled_->row(item));
        returnToAvailable(name);
    }
}

// item is null when a list has no current entry, for instance once it is emptied; the preview is
// then blanked.
void frmEditToolBar::showPreview(QListWidgetItem *item) {
    cmdToolBar_->setIcon(item ? toolBarIcon(item->text()) : QIcon());
    cmdToolBar_->setToolTip(item ? item->text() : QString());
}

void frmEditToolBar::accept() {
    QStringList entries = installed();
    // Spaces after the last button would separate nothing, so they are not stored. A list of
    // nothing but spaces is saved as an empty bar.
    while (!entries.isEmpty() && entries.last() == QpToolBar::spaceEntry())
        entries.removeLast();
    QpToolBar::writeEntries(ini_, entries);
    QDialog::accept();
}

bool frmEditToolBar::run(Profile &ini, QWidget *parent) {
    frmEditToolBar dialog(ini, parent);
    // With a responder installed the dialog is never shown: the installed names go out as one line
    // each, and the reply takes the place of the user's input.
    if (!QpUi::hasResponder())
        return dialog.exec() == QDialog::Accepted;
    QpUi::Shown shown;
    shown.kind = dialog.objectName();
    shown.title = dialog.windowTitle();
    shown.text = dialog.installed().join(QLatin1Char('\n'));
    shown.buttons = QpUi::Buttons::OkCancel;
    const QpUi::Reply reply = QpUi::respond(shown);
    if (!reply.accepted)
        return false;
    // An empty reply text keeps the loaded entries. Otherwise it replaces the whole installed
    // list; the Available list can stay as it is because accept reads only the installed one.
    if (!reply.text.isEmpty()) {
        dialog.lstInstalled_->clear();
        dialog.lstInstalled_->addItems(reply.text.split(QLatin1Char('\n')));
    }
    dialog.accept();
    return true;
}
