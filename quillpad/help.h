// frmHelp: the program's own help window. The pages are HTML files built
// into the program (":/help/*.html"); the first page lists the menus and
// every menu has a page of its own that its F1 opens. Every menu item has a
// section on its menu's page, anchored by the item's objectName.
#pragma once

#include <QStringList>
#include <QWidget>

class QTextBrowser;

class frmHelp : public QWidget {
    Q_OBJECT
  public:
    explicit frmHelp(QWidget *parent = nullptr);

    // Shows page section ("file", "edit", ...; "" for the contents), or a
    // section of a page ("file#mnuFileOpen"), and brings the window to the
    // front. An unknown page shows the contents.
    void showSection(const QString &section);
    // The page shown, e.g. "qrc:/help/file.html".
    QString currentPage() const;

    // True when the help pages are part of the program.
    static bool pagesPresent();
    // The page names, "index" first.
    static QStringList pages();
    // The section of a menu item, by its objectName ("mnuFileOpen",
    // "mnuFileOld(3)", "mnuPopUpCut"): "file#mnuFileOpen"; "" for a name
    // that is no menu item of the frame.
    static QString sectionFor(const QString &menuItemName);

  private:
    QTextBrowser *browser_ = nullptr;
    bool placed_ = false; // moved beside the frame on its first showing
};
