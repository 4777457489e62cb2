/*
 * Keeps a list of named file groups in an ini section and shows it in a dialog where entries are
 * added, edited, deleted or opened. The list half turns entries into display lines and ini keys,
 * and packs several paths into one string that it can split again. The dialog holds two copies of
 * the list: list_ takes the edits and is what the widget shows, while stored_ mirrors the ini
 * section. changed_ is set while list_ holds edits that writeList has not stored. Files are opened
 * through the callback given to the constructor, and both copies are loaded before the first
 * refill.
 */
#include "freqfile.h"

#include "geometry.h"
#include "iniwindow.h"
#include "msgbox.h"
#include "profile.h"
#include "settings.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("Frequent Files");
// Stands in the ini section for an entry without an alias; save writes it and load turns it back
// into an empty string. The comparison is case-sensitive.
const QString kNoAlias = QStringLiteral("none");
const QString kAllFiles = QStringLiteral("All Files (*.*)|*.*");
// displayLine and parseLine must agree on this text, since one joins with it and the other cuts at
// it.
const QString kSeparator = QStringLiteral(" - ");

} // namespace

// ---- FrequentFileList ------------------------------------------------------

QString FrequentFileList::displayLine(const FrequentEntry &entry) {
    return entry.alias.isEmpty() ? entry.files : entry.alias + kSeparator + entry.files;
}

// Cuts at the first separator: "Notes - /a/b.txt" has it at 5, so the alias is "Notes" and the
// files start at 5 + 3 = 8. A line without a separator is all files, with an empty alias.
FrequentEntry FrequentFileList::parseLine(const QString &line) {
    const qsizetype at = line.indexOf(kSeparator);
    if (at < 0)
        return {QString(), line};
    return {line.left(at), line.mid(at + kSeparator.size())};
}

// Scans once, with a quote toggling whether a space ends a name; the quotes themselves are
// dropped. So "/a/my notes.txt" in quotes followed by /b.txt gives two paths, the first with its
// space kept. Runs of spaces and empty quotes yield nothing, and after a quote that is never
// closed the rest of the string is one name.
QStringList FrequentFileList::splitFiles(const QString &files) {
    QStringList paths;
    QString current;
    bool quoted = false;
    bool any = false; // current holds a name (possibly an empty quoted one)
    for (const QChar c : files) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (any && !current.isEmpty())
                paths << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    // The last name has no space after it to end it, so it is stored here.
    if (any && !current.isEmpty())
        paths << current;
    return paths;
}

// Quotes just the paths that contain a space, since splitFiles would otherwise break them apart
// there.
QString FrequentFileList::joinFiles(const QStringList &paths) {
    QStringList parts;
    for (const QString &path : paths)
        parts << (path.contains(QLatin1Char(' ')) ? QLatin1Char('"') + path + QLatin1Char('"')
                                                  : path);
    return parts.join(QLatin1Char(' '));
}

void FrequentFileList::load(Profile &ini) {
    // Emptied first, so loading again replaces the entries instead of appending to them.
    entries.clear();
    bool ok = false;
    int count = QpSettings::readString(ini, kSection, QStringLiteral("Count"), QStringLiteral("0"))
                    .toInt(&ok);
    // Each entry has two keys beside Count, so a Count beyond the keys stored
    // (a damaged file) would only ask for entries that were never written.
    count = std::min(count, static_cast<int>(ini.keys(kSection).size() / 2));
    // The keys are numbered from 1. A Count that is no number leaves ok false, and a zero or
    // negative one ends the loop at once; in each case the list stays empty.
    for (int n = 1; ok && n <= count; ++n) {
        FrequentEntry entry;
        entry.alias =
            QpSettings::readString(ini, kSection, QStringLiteral("File%1Alias").arg(n), QString());
        entry.files =
            QpSettings::readString(ini, kSection, QStringLiteral("File%1File").arg(n), QString());
        if (entry.alias == kNoAlias)
            entry.alias.clear();
        entries << entry;
    }
}

void FrequentFileList::save(Profile &ini) const {
    // The section is cleared before it is written, or a list that has shrunk would leave its old
    // higher-numbered keys behind. Those would also raise the key count that load uses as its
    // limit.
    ini.deleteSection(kSection);
    ini.write(kSection, QStringLiteral("Count"), QString::number(entries.size()));
    for (int n = 1; n <= entries.size(); ++n) {
        const FrequentEntry &entry = entries[n - 1];
        ini.write(kSection, QStringLiteral("File%1Alias").arg(n),
                  entry.alias.isEmpty() ? kNoAlias : entry.alias);
        ini.write(kSection, QStringLiteral("File%1File").arg(n), entry.files);
    }
}

// ---- frmFrequentFiles --------------------------------------------------------

frmFrequentFiles::frmFrequentFiles(Profile &ini, const QStringList &currentFiles,
                                   bool activeHasFile, Opener opener, QWidget *parent)
    : QDialog(parent), ini_(ini), currentFiles_(currentFiles), opener_(std::move(opener)) {
    setObjectName(QStringLiteral("frmFrequentFiles"));
    setWindowTitle(QStringLiteral("Frequent Files"));
    setSizeGripEnabled(true);

    // Panel 0 holds the list, panel 1 the command buttons and panel 2 OK and Cancel.
    for (int i = 0; i < 3; ++i) {
        pnlFrequentFiles[static_cast<size_t>(i)] = new QWidget(this);
        pnlFrequentFiles[static_cast<size_t>(i)]->setObjectName(
            QStringLiteral("pnlFrequentFiles(%1)").arg(i));
    }
    lstFrequentFiles = new QListWidget(pnlFrequentFiles[0]);
    lstFrequentFiles->setObjectName(QStringLiteral("lstFrequentFiles"));
    lstFrequentFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QFont listFont(QStringLiteral("Courier New"));
    // Lets Qt choose another fixed-width font where the named one is not installed.
    listFont.setStyleHint(QFont::Monospace);
    listFont.setPointSizeF(8.25);
    lstFrequentFiles->setFont(listFont);
    // Room for a path of some length even when the stored size is small.
    const QFontMetrics metrics(listFont);
    lstFrequentFiles->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('x')) * 48,
                                     metrics.height() * 12);
    auto *listLayout = new QVBoxLayout(pnlFrequentFiles[0]);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(lstFrequentFiles);

    // Adds the button to the panel's existing layout, so each panel must be given its layout
    // before the first call for it.
    auto makeButton = [](QWidget *panel, const char *name, const QString &text) {
        auto *button = new QPushButton(text, panel);
        button->setObjectName(QLatin1String(name));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // press one of them.
        button->setAutoDefault(false);
        panel->layout()->addWidget(button);
        return button;
    };
    auto *commands = new QVBoxLayout(pnlFrequentFiles[1]);
    commands->setContentsMargins(0, 0, 0, 0);
    cmdOpen = makeButton(pnlFrequentFiles[1], "cmdOpen", QStringLiteral("O&pen"));
    cmdAddCurrent =
        makeButton(pnlFrequentFiles[1], "cmdAddCurrent", QStringLiteral("Add Cu&rrent"));
    cmdAdd = makeButton(pnlFrequentFiles[1], "cmdAdd", QStringLiteral("&Add"));
    cmdAddGroup = makeButton(pnlFrequentFiles[1], "cmdAddGroup", QStringLiteral("Add &Group"));
    cmdEdit = makeButton(pnlFrequentFiles[1], "cmdEdit", QStringLiteral("&Edit"));
    cmdDelete = makeButton(pnlFrequentFiles[1], "cmdDelete", QStringLiteral("&Delete"));
    commands->addStretch(1);
    auto *closing = new QVBoxLayout(pnlFrequentFiles[2]);
    closing->setContentsMargins(0, 0, 0, 0);
    cmdOK = makeButton(pnlFrequentFiles[2], "cmdOK", QStringLiteral("&OK"));
    cmdCancel = makeButton(pnlFrequentFiles[2], "cmdCancel", QStringLiteral("&Cancel"));

    // The list takes all the room a resize gives; the buttons stay beside it.
    auto *side = new QVBoxLayout;
    // The stretch gives spare height to the command panel, which keeps OK and Cancel at the
    // bottom.
    side->addWidget(pnlFrequentFiles[1], 1);
    side->addWidget(pnlFrequentFiles[2]);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(pnlFrequentFiles[0], 1);
    layout->addLayout(side);

    cmdAddCurrent->setEnabled(activeHasFile && !currentFiles_.isEmpty());
    connect(cmdOpen, &QPushButton::clicked, this, &frmFrequentFiles::openSelected);
    connect(cmdAddCurrent, &QPushButton::clicked, this, &frmFrequentFiles::addCurrent);
    connect(cmdAdd, &QPushButton::clicked, this, &frmFrequentFiles::add);
    connect(cmdAddGroup, &QPushButton::clicked, this, &frmFrequentFiles::addGroup);
    connect(cmdEdit, &QPushButton::clicked, this, &frmFrequentFiles::editSelected);
    connect(cmdDelete, &QPushButton::clicked, this, &frmFrequentFiles::deleteSelected);
    connect(cmdOK, &QPushButton::clicked, this, &frmFrequentFiles::saveAndClose);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lstFrequentFiles, &QListWidget::itemDoubleClicked, this,
            &frmFrequentFiles::openSelected);

    // The ini is read once and then copied, so both lists start out equal and changed_ has nothing
    // to report yet.
    stored_.load(ini_);
    list_ = stored_;
    refill();

    const QSize twips = QpIniWindow::readFrequentFilesSize(ini_);
    // Asked for after the layouts are filled, because the hint depends on their contents. It is
    // the lower bound for the stored size, which is kept in twips and converted with the screen's
    // resolution on each axis.
    const QSize least = minimumSizeHint();
    resize(qMax(least.width(), QpGeometry::twipsToPixels(twips.width(), logicalDpiX())),
           qMax(least.height(), QpGeometry::twipsToPixels(twips.height(), logicalDpiY())));
}

// Rebuilds the widget so that row n shows list_.entries[n]; the other methods use row numbers as
// indexes on that basis. Clearing also loses the selection and the current row, so callers that
// want one set it afterwards.
void frmFrequentFiles::refill() {
    lstFrequentFiles->clear();
    for (const FrequentEntry &entry : std::as_const(list_.entries))
        lstFrequentFiles->addItem(FrequentFileList::displayLine(entry));
}

// Walks the rows from the top, so the result is in ascending order whatever order the user clicked
// in. deleteSelected depends on that.
QList<int> frmFrequentFiles::selectedRows() const {
    QList<int> rows;
    for (int row = 0; row < lstFrequentFiles->count(); ++row)
        if (lstFrequentFiles->item(row)->isSelected())
            rows << row;
    return rows;
}

void frmFrequentFiles::addEntry(const FrequentEntry &entry) {
    list_.entries << entry;
    changed_ = true;
    refill();
    // Must follow refill, which would clear it; the new entry is the last row.
    lstFrequentFiles->setCurrentRow(lstFrequentFiles->count() - 1);
}

QString frmFrequentFiles::askAlias(const QString &title, const QString &prompt,
                                   const QString &preset) {
    return QpUi::inputBox(title, prompt, preset, this);
}

// Brings the ini section, stored_ and list_ into agreement, which is what a false changed_ stands
// for.
void frmFrequentFiles::writeList() {
    list_.save(ini_);
    stored_ = list_;
    changed_ = false;
}

void frmFrequentFiles::add() {
    const QStringList names = QpUi::getOpenFileNames(QStringLiteral("New Frequent File"), kAllFiles,
                                                     QStringLiteral("TXT"), this);
    if (names.isEmpty())
        return;
    // Only the first chosen name is used here; addGroup takes them all. The path is made absolute
    // so that the entry does not depend on the working directory.
    const QString path = QFileInfo(names.first()).absoluteFilePath();
    const QString title = QStringLiteral("New Frequent File");
    addEntry({askAlias(title, QStringLiteral("Enter an alias for ") + path),
              FrequentFileList::joinFiles({path})});
}

void frmFrequentFiles::addGroup() {
    const QStringList names = QpUi::getOpenFileNames(QStringLiteral("New Frequent File "),
                                                     kAllFiles, QStringLiteral("TXT"), this);
    if (names.isEmpty())
        return;
    QStringList paths;
    for (const QString &name : names)
        paths << QFileInfo(name).absoluteFilePath();
    const QString prompt = QStringLiteral("Enter an alias for the %1 files").arg(paths.size());
    addEntry({askAlias(QStringLiteral("New Frequent File"), prompt),
              FrequentFileList::joinFiles(paths)});
}

void frmFrequentFiles::addCurrent() {
    if (currentFiles_.isEmpty())
        return;
    const QString title = QStringLiteral("Add Current");
    QString alias;
    if (currentFiles_.size() == 1) {
        const QString &path = currentFiles_.first();
        alias = askAlias(title, QStringLiteral("Enter an alias for ") + path, path);
        if (alias == path) // the preset kept: no alias
            alias.clear();
    } else {
        alias = askAlias(
            title, QStringLiteral("Enter an alias for the %1 files").arg(currentFiles_.size()));
    }
    addEntry({alias, FrequentFileList::joinFiles(currentFiles_)});
}

// Works on the current row, not on the whole selection, and replaces both the files and the alias
// of that entry. Leaving the file dialog without a name changes nothing.
void frmFrequentFiles::editSelected() {
    const int row = lstFrequentFiles->currentRow();
    if (row < 0 || row >= list_.entries.size())
        return;
    const QStringList names = QpUi::getOpenFileNames(QStringLiteral("Edit Frequent File"),
                                                     kAllFiles, QStringLiteral("TXT"), this);
    if (names.isEmpty())
        return;
    QStringList paths;
    for (const QString &name : names)
        paths << QFileInfo(name).absoluteFilePath();
    const QString prompt =
        paths.size() == 1 ? QStringLiteral("Enter an alias for ") + paths.first()
                          : QStringLiteral("Enter an alias for the %1 files").arg(paths.size());
    // A reference into list_, so the assignments below change the entry in place; the old alias
    // serves as the preset.
    FrequentEntry &entry = list_.entries[row];
    entry.alias = askAlias(QStringLiteral("Edit Frequent File"), prompt, entry.alias);
    entry.files = FrequentFileList::joinFiles(paths);
    changed_ = true;
    refill();
    lstFrequentFiles->setCurrentRow(row);
}

void frmFrequentFiles::deleteSelected() {
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // Removes from the highest row down, so the indexes still to come stay valid. With rows 1 and
    // 3, removing 1 first would move the entry at 3 to 2.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        list_.entries.removeAt(*it);
    changed_ = true;
    refill();
}

// Settles unsaved edits first, then opens the files of the selected entries and closes the dialog.
// Cancel returns to the dialog with nothing opened; No goes on without storing the edits, yet
// entries added in this session can still be opened.
void frmFrequentFiles::openSelected() {
    if (changed_) {
        const QpUi::Answer answer = QpUi::msgBox(
            QStringLiteral("Save changes to file list before exiting?"), QpUi::Buttons::YesNoCancel,
            QStringLiteral("Quill Pad"), QpUi::Icon::Question, this);
        if (answer == QpUi::Answer::Cancel)
            return;
        if (answer == QpUi::Answer::Yes)
            writeList();
    }
    // Copied out before anything is opened, because the loop below may remove entries from list_
    // and the row numbers would then no longer fit.
    QList<FrequentEntry> chosen;
    for (const int row : selectedRows())
        chosen << list_.entries[row];

    bool removedAny = false;
    for (const FrequentEntry &entry : std::as_const(chosen)) {
        bool removed = false; // a later missing file of a removed entry is not asked about
        for (const QString &name : FrequentFileList::splitFiles(entry.files)) {
            // A directory fails this test too and is asked about like a missing name; a symbolic
            // link to a file passes.
            if (QFileInfo(name).isFile()) {
                if (opener_)
                    opener_(name);
                // The rest of a group is still opened even when one of its files is missing and
                // the entry has been removed.
                continue;
            }
            if (removed)
                continue;
            const QpUi::Answer answer = QpUi::msgBox(
                name + QStringLiteral(" does not exist.  Delete from list?"), QpUi::Buttons::YesNo,
                QStringLiteral("Quill Pad"), QpUi::Icon::Question, this);
            if (answer != QpUi::Answer::Yes)
                continue;
            // The removal is kept whether or not the other edits were saved.
            list_.entries.removeOne(entry);
            stored_.entries.removeOne(entry);
            removed = removedAny = true;
        }
    }
    // Writes stored_, not list_, so edits the user answered No to stay out of the ini. With A and
    // B stored, C added but not saved and B removed here, the section ends up holding just A.
    if (removedAny)
        stored_.save(ini_);
    accept();
}

void frmFrequentFiles::saveAndClose() {
    writeList();
    accept();
}

// QDialog's accept and reject both end here, so the window size is remembered after Cancel as well
// as after OK or Open.
void frmFrequentFiles::done(int result) {
    QpIniWindow::writeFrequentFilesSize(ini_, {QpGeometry::pixelsToTwips(width(), logicalDpiX()),
                                               QpGeometry::pixelsToTwips(height(), logicalDpiY())});
    QDialog::done(result);
}
