// Frequent files: a user-edited list of files and groups of files, each
// entry with an optional alias, opened all at once from frmFrequentFiles.
//
// FrequentFileList is the list and its storage (section "Frequent Files"
// of QUILLPAD.INI: Count, and per entry n the keys "File" + n + "Alias",
// "none" for an entry without one, and "File" + n + "File"). The dialog
// keeps entries as alias/file pairs, so a " - " inside a path never splits
// an entry; the " - " form is only how an entry is shown.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class Profile;
class QListWidget;
class QPushButton;
class QWidget;

struct FrequentEntry {
    QString alias; // empty: no alias ("none" in the file)
    QString files; // one path, or several separated by blanks (a path with blanks is quoted)

    bool operator==(const FrequentEntry &other) const = default;
};

class FrequentFileList {
  public:
    QList<FrequentEntry> entries;

    // alias + " - " + files, or the files alone without an alias.
    static QString displayLine(const FrequentEntry &entry);
    // The reverse: a line with " - " is split at its first one into alias
    // and files; a line without one is files only.
    static FrequentEntry parseLine(const QString &line);
    // Splits a file part into paths (blank-separated, "..." for a path with
    // blanks) and joins paths into one.
    static QStringList splitFiles(const QString &files);
    static QString joinFiles(const QStringList &paths);

    // Reads Count and every entry (a missing key below the count is asked for;
    // Count is taken as no more than the entries the section's keys can hold).
    void load(Profile &ini);
    // Rewrites the whole section in list order.
    void save(Profile &ini) const;
};

// The resizable Frequent Files dialog. The frame passes the settings file
// the dialog reads and writes (the list, and its size in section Window),
// the files of its open document windows (for Add Current) and a function
// that opens one file in its own window.
class frmFrequentFiles : public QDialog {
    Q_OBJECT
  public:
    using Opener = std::function<void(const QString &path)>;

    // currentFiles: the files of the open document windows in slot order;
    // activeHasFile: the active document has a file (enables Add Current).
    frmFrequentFiles(Profile &ini, const QStringList &currentFiles, bool activeHasFile,
                     Opener opener, QWidget *parent = nullptr);

    QListWidget *lstFrequentFiles = nullptr;
    QPushButton *cmdOpen = nullptr;
    QPushButton *cmdAddCurrent = nullptr;
    QPushButton *cmdAdd = nullptr;
    QPushButton *cmdAddGroup = nullptr;
    QPushButton *cmdEdit = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
    std::array<QWidget *, 3> pnlFrequentFiles{}; // list, command buttons, OK/Cancel

    const FrequentFileList &list() const { return list_; }
    bool isChanged() const { return changed_; }

    void openSelected();
    void addCurrent();
    void add();
    void addGroup();
    void editSelected();
    void deleteSelected();
    void saveAndClose();

  protected:
    void done(int result) override;

  private:
    void refill();
    void addEntry(const FrequentEntry &entry);
    void writeList();
    QList<int> selectedRows() const;
    QString askAlias(const QString &title, const QString &prompt, const QString &preset = {});

    Profile &ini_;
    FrequentFileList list_;   // as edited in the dialog
    FrequentFileList stored_; // as it stands in QUILLPAD.INI
    QStringList currentFiles_;
    Opener opener_;
    bool changed_ = false; // the list was edited since the dialog opened
};
