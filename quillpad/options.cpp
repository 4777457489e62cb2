/*
 * Holds the options dialog together with the rules for its values, which are plain functions that
 * work without a window. load reads the settings from the Profile into a Values, the dialog shows
 * and edits them, and on OK save corrects, writes and returns what was really stored. File filters
 * exist in two forms: the settings keep "Description|mask" pairs, while the list shows one "mask -
 * description" line per pair, and the line functions convert between the two. Digit boxes limit
 * what can be typed for the widths, and save checks the widths again.
 */
#include "options.h"

#include "assoc.h"
#include "inioptions.h"
#include "msgbox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace QpOptions {

namespace {

using QpIniOptions::Flag;
using QpIniOptions::Width;
constexpr int kMaskField = 5; // width of the mask column
const QString kSeparator = QStringLiteral(" - ");

// The filter is stored as fields separated by "|", so a "|" typed into a
// mask or description would shift every later pair; it is left out.
QString withoutBars(QString text) { return text.remove(QLatin1Char('|')); }

// The description starts after the separator, i.e. at the ninth character
// for every mask of up to five characters.
QString lineDescription(const QString &line) {
    // The search takes the first separator, so a description may itself contain " - ". In "*.C   -
    // C Files" the separator is at 5 and the description starts at 8. Without a separator the
    // fixed column 8 is used.
    const qsizetype cut = line.indexOf(kSeparator, 1);
    return cut < 0 ? line.mid(kMaskField + kSeparator.size()) : line.mid(cut + kSeparator.size());
}

} // namespace

Values load(Profile &ini) {
    const auto read = [&ini](Flag flag) { return QpIniOptions::read(ini, flag); };
    Values v;
    v.makeBAKFile = read(Flag::MakeBAKFile);
    v.keepTempFiles = read(Flag::KeepTempFiles);
    v.recentFileList = read(Flag::RecentFileList);
    v.wordWrap = read(Flag::WordWrap);
    v.keepUnixFormat = read(Flag::KeepUnixFormat);
    v.toolBarTips = read(Flag::ToolBarTips);
    v.maximizedChild = read(Flag::MaximizedChild);
    v.defaultEditor = read(Flag::DefaultEditor);
    v.tabWidth = QpIniOptions::readWidthText(ini, Width::Tab);
    v.marginWidth = QpIniOptions::readWidthText(ini, Width::Margin);
    v.selectType = QpIniOptions::readSelectType(ini);
    // The stored filter is turned into list lines here and back again in save, so the rest of the
    // dialog deals with lines only.
    v.filterLines = filterLines(QpIniOptions::readDialogFilter(ini));
    return v;
}

// Accepts exactly one character from 1 to 9; an empty text, "12" or "x" is replaced by the default
// width.
QString validWidth(const QString &text) {
    return text.size() == 1 && text[0] >= QLatin1Char('1') && text[0] <= QLatin1Char('9')
               ? text
               : QString::number(QpIniOptions::DefaultWidth);
}

// v is a copy that gets corrected along the way and is returned, so the caller can show what was
// stored. associate carries out the change of default editor and reports whether it worked.
Values save(Profile &ini, Values v, bool oldDefaultEditor,
            const std::function<bool(bool)> &associate) {
    const auto write = [&ini](Flag flag, bool on) { QpIniOptions::write(ini, flag, on); };
    write(Flag::MakeBAKFile, v.makeBAKFile);
    write(Flag::KeepTempFiles, v.keepTempFiles);
    write(Flag::RecentFileList, v.recentFileList);
    write(Flag::WordWrap, v.wordWrap);
    write(Flag::KeepUnixFormat, v.keepUnixFormat);
    write(Flag::ToolBarTips, v.toolBarTips);
    write(Flag::MaximizedChild, v.maximizedChild);
    v.tabWidth = validWidth(v.tabWidth);
    v.marginWidth = validWidth(v.marginWidth);
    QpIniOptions::writeWidth(ini, Width::Tab, v.tabWidth);
    QpIniOptions::writeWidth(ini, Width::Margin, v.marginWidth);
    // The select type is one of the four modes 0 to 3; anything else is stored as the default.
    if (v.selectType < 0 || v.selectType > 3)
        v.selectType = QpIniOptions::DefaultSelectType;
    QpIniOptions::writeSelectType(ini, v.selectType);
    // The order of the tests matters: associate runs only if the setting has changed and a
    // function was given. If it fails, the old value is put back before the flag is written below,
    // so the settings do not claim a change that did not happen.
    if (v.defaultEditor != oldDefaultEditor && associate && !associate(v.defaultEditor))
        v.defaultEditor = oldDefaultEditor;
    write(Flag::DefaultEditor, v.defaultEditor);
    QpIniOptions::writeDialogFilter(ini, dialogFilter(v.filterLines));
    return v;
}

// Pads the mask to five characters: "*.C" and "C Files" give "*.C   - C Files". A longer mask is
// not cut; its line just loses the alignment, and the separator search still finds its end.
QString filterLine(const QString &mask, const QString &description) {
    return mask.leftJustified(kMaskField, QLatin1Char(' ')) + kSeparator + description;
}

QStringList filterLines(const QString &dialogFilter) {
    const QStringList fields = dialogFilter.split(QLatin1Char('|'));
    QStringList lines;
    // The stored order is description first, mask second, the reverse of the line. A last field
    // without a partner is dropped, so an empty filter gives no lines.
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2)
        lines << filterLine(fields[i + 1].trimmed(), fields[i]);
    return lines;
}

QString lineMask(const QString &line) {
    const qsizetype cut = line.indexOf(kSeparator, 1);
    // Removes the padding and also any spaces inside the mask, so "*.C; *.H" comes back as
    // "*.C;*.H". Without a separator the first five characters are taken as the mask.
    return (cut < 0 ? line.left(kMaskField) : line.left(cut)).remove(QLatin1Char(' '));
}

// Reverses filterLines: the line "*.TXT - Text Files" becomes the two fields "Text Files|*.TXT".
QString dialogFilter(const QStringList &lines) {
    QStringList fields;
    for (const QString &line : lines)
        fields << lineDescription(line) << lineMask(line);
    return fields.join(QLatin1Char('|'));
}

// Asks for the mask and then for the description, and returns the finished list line. Nothing is
// returned when either question is cancelled or left empty, or when the mask is refused; callers
// then leave the list alone.
std::optional<QString> askFilterLine(const QString &presetMask, QWidget *parent) {
    const QString title = QStringLiteral("Add File Dialog Filter");
    const QString mask = withoutBars(QpUi::inputBox(
        title, QStringLiteral("Enter the file mask:\nEx. - *.TXT"), presetMask, parent));
    // A mask that does not fit the five-character column, such as "*.HTML", ends the question
    // without a message.
    if (mask.isEmpty() || mask.size() > kMaskField)
        return std::nullopt;
    if (!mask.startsWith(QLatin1String("*."))) {
        QpUi::msgBox(QStringLiteral("You must enter the mask in the format *.XXX"),
                     QpUi::Buttons::Ok, QStringLiteral("Add Dialog Filter"), QpUi::Icon::Warning,
                     parent);
        return std::nullopt;
    }
    // Builds the suggestion from the part after the first dot: "*.TXT" suggests "TXT Files
    // (*.TXT)".
    const QString suggestion = mask.mid(mask.indexOf(QLatin1Char('.')) + 1) +
                               QStringLiteral(" Files (") + mask + QLatin1Char(')');
    const QString description = withoutBars(
        QpUi::inputBox(title, QStringLiteral("Enter the description:"), suggestion, parent));
    if (description.isEmpty())
        return std::nullopt;
    return filterLine(mask, description);
}

// The new digit replaces the old one instead of being added to it. Any other key leaves the
// current text, and that includes Backspace and Delete, so typing cannot empty the box.
QString typeIntoDigitBox(const QString &current, const QString &text, QChar lowest) {
    if (text.size() == 1 && text[0] >= lowest && text[0] <= QLatin1Char('9'))
        return text;
    return current;
}

} // namespace QpOptions

// ---- QpDigitBox -----------------------------------------------------------------

QpDigitBox::QpDigitBox(QChar lowest, QWidget *parent) : QLineEdit(parent), lowest_(lowest) {
    // The limit also applies to setText, so a longer stored width is cut to its first character
    // when it is shown.
    setMaxLength(1);
    setContextMenuPolicy(Qt::NoContextMenu); // no pasting of other text
    // Composed text does not arrive through keyPressEvent and would bypass the digit check, so
    // input methods are turned off here and their events ignored below.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setFixedWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 3 + 12);
}

void QpDigitBox::keyPressEvent(QKeyEvent *event) {
    // Tab, Enter and Escape still move focus and close the dialog.
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // An ignored event goes on to the parent, which lets the dialog react to Enter and Escape.
        event->ignore();
        return;
    default:
        break;
    }
    // QLineEdit's own handler is not called, so its editing keys, pasting with Ctrl+V among them,
    // have no effect in this box.
    setText(QpOptions::typeIntoDigitBox(text(), event->text(), lowest_));
    selectAll();
    event->accept();
}

void QpDigitBox::focusInEvent(QFocusEvent *event) {
    // The base class goes first because it may change the cursor and selection itself; selecting
    // afterwards leaves the digit marked.
    QLineEdit::focusInEvent(event);
    selectAll();
}

void QpDigitBox::mousePressEvent(QMouseEvent *event) {
    // A click in the base class sets the cursor and drops the selection, so the text has to be
    // selected again after it.
    QLineEdit::mousePressEvent(event);
    selectAll();
}

void QpDigitBox::inputMethodEvent(QInputMethodEvent *event) { event->ignore(); }

// ---- frmOptions -------------------------------------------------------------------

frmOptions::frmOptions(Profile &ini, QWidget *parent) : QDialog(parent), ini_(ini) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    setModal(true);

    // Qt puts the names in objectName, so that a widget can be found by name from outside the
    // class.
    auto check = [this](const char *name, const char *caption) {
        auto *box = new QCheckBox(QString::fromUtf8(caption), this);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    chkBAKFile_ = check("chkBAKFile", "Ma&ke .BAK File");
    chkKeepTempFiles_ = check("chkKeepTempFiles", "Keep Temp &Files");
    chkRecentFileList_ = check("chkRecentFileList", "&Recent File List");
    chkWordWrap_ = check("chkWordWrap", "&Word Wrap");
    chkKeepUnixFormat_ = check("chkKeepUnixFormat", "Keep File in &Unix Format");
    chkToolBarTips_ = check("chkToolBarTips", "Tool &Bar Tips");
    chkMaximizedChild_ = check("chkMaximizedChild", "Maximized Child on &Startup");
    chkDefaultEditor_ = check("chkDefaultEditor", "Make Default &Editor");

    txtTabWidth_ = new QpDigitBox(QLatin1Char('1'), this);
    txtTabWidth_->setObjectName(QStringLiteral("txtTabWidth"));
    txtMarginWidth_ = new QpDigitBox(QLatin1Char('0'), this);
    txtMarginWidth_->setObjectName(QStringLiteral("txtMarginWidth"));
    auto *lblTabWidth = new QLabel(QStringLiteral("&Tab Width"), this);
    lblTabWidth->setBuddy(txtTabWidth_);
    auto *lblMarginWidth = new QLabel(QStringLiteral("&Margin Width"), this);
    lblMarginWidth->setBuddy(txtMarginWidth_);

    auto *fraSelect = new QGroupBox(QStringLiteral("Default Selection Mode"), this);
    auto *selectLayout = new QVBoxLayout(fraSelect);
    auto *selectGroup = new QButtonGroup(this);
    const char *const modes[] = {"None", "Normal", "Line", "Column"};
    // The position in modes is both the button's id in the group and the stored select type, so
    // the order of the names must not change: "Line" is 2. The array must be as long as
    // optSelectMode_.
    for (std::size_t i = 0; i < optSelectMode_.size(); ++i) {
        optSelectMode_[i] = new QRadioButton(QString::fromLatin1(modes[i]), fraSelect);
        optSelectMode_[i]->setObjectName(QStringLiteral("optSelectMode(%1)").arg(i));
        selectGroup->addButton(optSelectMode_[i], static_cast<int>(i));
        selectLayout->addWidget(optSelectMode_[i]);
    }

    auto *fraFilter = new QGroupBox(QStringLiteral("File Dialog Filters"), this);
    lstDialogFilter_ = new QListWidget(fraFilter);
    lstDialogFilter_->setObjectName(QStringLiteral("lstDialogFilter"));
    // A fixed-pitch font keeps the mask column aligned.
    QFont listFont(QStringLiteral("Courier New"));
    listFont.setPointSizeF(8.25);
    // Only the family is replaced when the font is not installed; the size of 8.25 points stays.
    if (!QFontDatabase::hasFamily(listFont.family()))
        listFont.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    lstDialogFilter_->setFont(listFont);
    cmdAdd_ = new QPushButton(QStringLiteral("&Add"), fraFilter);
    cmdAdd_->setObjectName(QStringLiteral("cmdAdd"));
    cmdDelete_ = new QPushButton(QStringLiteral("&Delete"), fraFilter);
    cmdDelete_->setObjectName(QStringLiteral("cmdDelete"));
    auto *filterButtons = new QVBoxLayout;
    filterButtons->addWidget(cmdAdd_);
    filterButtons->addWidget(cmdDelete_);
    filterButtons->addStretch();
    auto *filterLayout = new QHBoxLayout(fraFilter);
    filterLayout->addWidget(lstDialogFilter_, 1);
    filterLayout->addLayout(filterButtons);

    cmdOK_ = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));

    auto *checks = new QGridLayout;
    checks->addWidget(chkBAKFile_, 0, 0);
    checks->addWidget(chkKeepTempFiles_, 1, 0);
    checks->addWidget(chkRecentFileList_, 2, 0);
    checks->addWidget(chkWordWrap_, 3, 0);
    checks->addWidget(chkKeepUnixFormat_, 0, 1);
    checks->addWidget(chkToolBarTips_, 1, 1);
    checks->addWidget(chkMaximizedChild_, 2, 1);
    checks->addWidget(chkDefaultEditor_, 3, 1);
    auto *widths = new QGridLayout;
    widths->addWidget(lblTabWidth, 0, 0);
    widths->addWidget(txtTabWidth_, 0, 1);
    widths->addWidget(lblMarginWidth, 1, 0);
    widths->addWidget(txtMarginWidth_, 1, 1);
    widths->setRowStretch(2, 1);
    auto *middle = new QHBoxLayout;
    middle->addLayout(widths);
    middle->addWidget(fraSelect);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(checks);
    layout->addLayout(middle);
    layout->addWidget(fraFilter, 1);
    layout->addLayout(buttons);

    connect(chkRecentFileList_, &QCheckBox::toggled, this, &frmOptions::recentFileListToggled);
    connect(cmdAdd_, &QPushButton::clicked, this, &frmOptions::addFilter);
    connect(cmdDelete_, &QPushButton::clicked, this, &frmOptions::deleteFilter);
    connect(lstDialogFilter_, &QListWidget::itemDoubleClicked, this, &frmOptions::editFilter);
    connect(cmdOK_, &QPushButton::clicked, this, &frmOptions::accept);
    connect(cmdCancel_, &QPushButton::clicked, this, &frmOptions::reject);

    const QpOptions::Values loaded = QpOptions::load(ini_);
    // Remembers the stored setting, so that save can tell whether the user changed it and the
    // association has to be touched.
    loadedDefaultEditor_ = loaded.defaultEditor;
    setValues(loaded);
}

void frmOptions::setValues(const QpOptions::Values &v) {
    chkBAKFile_->setChecked(v.makeBAKFile);
    chkKeepTempFiles_->setChecked(v.keepTempFiles);
    chkRecentFileList_->setChecked(v.recentFileList);
    // setChecked sends toggled only when the state changes. A new check box is already off, so for
    // a stored "off" the slot would not run and the temp files box would stay enabled; hence the
    // direct call.
    recentFileListToggled(v.recentFileList);
    // Set again after the slot, because switching the recent file list may have cleared the box.
    // Keeping temp files counts only together with that list: stored as on with the list off, it
    // is shown unchecked.
    chkKeepTempFiles_->setChecked(v.keepTempFiles && v.recentFileList);
    chkWordWrap_->setChecked(v.wordWrap);
    chkKeepUnixFormat_->setChecked(v.keepUnixFormat);
    chkToolBarTips_->setChecked(v.toolBarTips);
    chkMaximizedChild_->setChecked(v.maximizedChild);
    chkDefaultEditor_->setChecked(v.defaultEditor);
    txtTabWidth_->setText(v.tabWidth);
    txtMarginWidth_->setText(v.marginWidth);
    // The mode is used as an array index below, so a value outside 0 to 3 has to be replaced
    // first.
    const int mode =
        v.selectType >= 0 && v.selectType <= 3 ? v.selectType : QpIniOptions::DefaultSelectType;
    optSelectMode_[static_cast<size_t>(mode)]->setChecked(true);
    lstDialogFilter_->clear();
    lstDialogFilter_->addItems(v.filterLines);
}

// Reads the widgets back without correcting them; checking the widths and the select type is left
// to save.
QpOptions::Values frmOptions::values() const {
    QpOptions::Values v;
    v.makeBAKFile = chkBAKFile_->isChecked();
    v.keepTempFiles = chkKeepTempFiles_->isChecked();
    v.recentFileList = chkRecentFileList_->isChecked();
    v.wordWrap = chkWordWrap_->isChecked();
    v.keepUnixFormat = chkKeepUnixFormat_->isChecked();
    v.toolBarTips = chkToolBarTips_->isChecked();
    v.maximizedChild = chkMaximizedChild_->isChecked();
    v.defaultEditor = chkDefaultEditor_->isChecked();
    v.tabWidth = txtTabWidth_->text();
    v.marginWidth = txtMarginWidth_->text();
    // Stays in force if no radio button is checked.
    v.selectType = QpIniOptions::DefaultSelectType;
    for (int i = 0; i < 4; ++i)
        if (optSelectMode_[static_cast<size_t>(i)]->isChecked())
            v.selectType = i;
    for (int i = 0; i < lstDialogFilter_->count(); ++i)
        v.filterLines << lstDialogFilter_->item(i)->text();
    return v;
}

void frmOptions::recentFileListToggled(bool on) {
    // Keep Temp Files depends on the recent file list: switching the list off clears and disables
    // it. Switching the list on again only enables the box and does not restore the earlier tick.
    chkKeepTempFiles_->setEnabled(on);
    if (!on)
        chkKeepTempFiles_->setChecked(false);
}

void frmOptions::addFilter() {
    // The preset "*." is the start that every mask must have.
    if (const auto line = QpOptions::askFilterLine(QStringLiteral("*."), this)) {
        lstDialogFilter_->addItem(*line);
        // Makes the new line current, so it is scrolled into view and Delete acts on it.
        lstDialogFilter_->setCurrentRow(lstDialogFilter_->count() - 1);
    }
}

void frmOptions::editFilter(QListWidgetItem *item) {
    if (!item)
        return;
    // Only the mask is preset from the line; the description is suggested anew from the mask
    // entered. If the question is cancelled, the line stays as it was.
    if (const auto line = QpOptions::askFilterLine(QpOptions::lineMask(item->text()), this))
        item->setText(*line);
}

void frmOptions::deleteFilter() {
    QListWidgetItem *item = lstDialogFilter_->currentItem();
    // An item can be current without being selected, and then nothing is deleted. takeItem hands
    // ownership to the caller, so the item must be deleted here or it would leak.
    if (item && item->isSelected())
        delete lstDialogFilter_->takeItem(lstDialogFilter_->row(item));
}

void frmOptions::accept() {
    // save calls the lambda only if the default editor box differs from the remembered value. On
    // failure the user sees the error and false makes save keep the old setting; the other options
    // are stored all the same and the dialog still closes.
    const QpOptions::Values stored =
        QpOptions::save(ini_, values(), loadedDefaultEditor_, [this](bool on) {
            QString error;
            if (QpAssoc::setDefaultEditor(on, QCoreApplication::applicationFilePath(), &error))
                return true;
            QpUi::msgBox(error, QpUi::Buttons::Ok, QStringLiteral("Make Default Editor"),
                         QpUi::Icon::Critical, this);
            return false;
        });
    // Show what was stored: a refused width reads "4".
    txtTabWidth_->setText(stored.tabWidth);
    txtMarginWidth_->setText(stored.marginWidth);
    chkDefaultEditor_->setChecked(stored.defaultEditor);
    // Brought up to date so that another accept() on this object compares with what is now stored.
    loadedDefaultEditor_ = stored.defaultEditor;
    QDialog::accept();
}

// Shows the dialog and returns true if the options were stored. With a responder the window never
// opens, yet the constructor has already loaded the settings.
bool frmOptions::run(Profile &ini, QWidget *parent) {
    frmOptions dialog(ini, parent);
    if (!QpUi::hasResponder())
        return dialog.exec() == QDialog::Accepted;
    QpUi::Shown shown;
    shown.kind = dialog.objectName();
    shown.title = dialog.windowTitle();
    shown.buttons = QpUi::Buttons::OkCancel;
    if (!QpUi::respond(shown).accepted)
        return false;
    // Takes the same path as the OK button, including save. The responder receives only the name,
    // title and buttons, and its reply text is not used to fill the fields.
    dialog.accept();
    return true;
}
