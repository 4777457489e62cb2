// The Options dialog frmOptions and its rules. The rules (what is read,
// what OK stores, the filter list lines, the add/edit filter questions, the
// one-digit boxes) live in QpOptions as plain functions; the dialog only
// shows them.
#pragma once

#include "profile.h"

#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

namespace QpOptions {

// What the dialog edits, in stored form (load() gives the stored values,
// or the section's defaults, inioptions.h).
struct Values {
    bool makeBAKFile = false;
    bool keepTempFiles = false;
    bool recentFileList = false;
    bool wordWrap = false;
    bool keepUnixFormat = false;
    bool toolBarTips = false;
    bool maximizedChild = false;
    bool defaultEditor = false;
    QString tabWidth; // as stored; OK keeps "1".."9"
    QString marginWidth;
    int selectType = 0;      // 0 none .. 3 column
    QStringList filterLines; // lstDialogFilter, one line per pair
};

// Reads what the dialog shows of section "Quill Pad" (defaults written back).
Values load(Profile &ini);
// A width box on OK: "1".."9" is kept, anything else becomes the default "4".
QString validWidth(const QString &text);
// Stores values as OK does and returns what was stored (widths corrected).
// When DefaultEditor changed, associate(on) is called before it is written;
// it returns false (with a message of its own) when that failed, and the
// old value is then kept.
Values save(Profile &ini, Values values, bool oldDefaultEditor,
            const std::function<bool(bool)> &associate);

// DialogFilter "Desc|mask|Desc|mask" as list lines and back. A line is the
// mask left-aligned in 5 characters, " - ", and the description. A longer
// mask (say "*.HTML") keeps its full length rather than being cut.
QStringList filterLines(const QString &dialogFilter);
QString filterLine(const QString &mask, const QString &description);
QString dialogFilter(const QStringList &lines);
QString lineMask(const QString &line);

// The Add/Edit filter questions through the dialog seam; the new line, or
// nullopt when the user gave up or the mask was refused (after its message).
std::optional<QString> askFilterLine(const QString &presetMask, QWidget *parent = nullptr);

// One-digit box: the content after typing text into a box holding current.
// A digit from lowest to '9' replaces the content; anything else is
// swallowed (current is kept).
QString typeIntoDigitBox(const QString &current, const QString &text, QChar lowest);

} // namespace QpOptions

// A text box that holds exactly one digit (txtTabWidth, txtMarginWidth).
class QpDigitBox : public QLineEdit {
    Q_OBJECT
  public:
    QpDigitBox(QChar lowest, QWidget *parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

  private:
    QChar lowest_;
};

class frmOptions : public QDialog {
    Q_OBJECT
  public:
    // Shows section "Quill Pad" of ini, which OK writes.
    explicit frmOptions(Profile &ini, QWidget *parent = nullptr);

    QpOptions::Values values() const; // what the controls show now
    void setValues(const QpOptions::Values &values);

    // Opens the dialog modally; true after OK (the caller then applies the
    // widths to open windows and the recent-file setting to the menu). With a
    // test responder (kind "frmOptions") accepted means OK with the controls
    // as loaded.
    static bool run(Profile &ini, QWidget *parent = nullptr);

  public Q_SLOTS:
    void addFilter();    // cmdAdd
    void deleteFilter(); // cmdDelete
    void editFilter(QListWidgetItem *item);
    void accept() override; // cmdOK

  private:
    void recentFileListToggled(bool on);

    Profile &ini_;
    bool loadedDefaultEditor_ = false;
    QCheckBox *chkBAKFile_;
    QCheckBox *chkKeepTempFiles_;
    QCheckBox *chkRecentFileList_;
    QCheckBox *chkWordWrap_;
    QCheckBox *chkKeepUnixFormat_;
    QCheckBox *chkToolBarTips_;
    QCheckBox *chkMaximizedChild_;
    QCheckBox *chkDefaultEditor_;
    QpDigitBox *txtTabWidth_;
    QpDigitBox *txtMarginWidth_;
    std::array<QRadioButton *, 4> optSelectMode_{};
    QListWidget *lstDialogFilter_;
    QPushButton *cmdAdd_;
    QPushButton *cmdDelete_;
    QPushButton *cmdOK_;
    QPushButton *cmdCancel_;
};
