// frmHelp: the program's own help window. The pages are HTML files built
// into the program (":/help/*.html"); the first page lists the menus and
// every menu has a page of its own that its F1 opens.
#pragma once

#include <QWidget>

class QTextBrowser;

class frmHelp : public QWidget {
    Q_OBJECT
  public:
    explicit frmHelp(QWidget *parent = nullptr);

    // Shows page section ("file", "edit", ...; "" for the contents) and
    // brings the window to the front.
    void showSection(const QString &section);
    // The page shown, e.g. "qrc:/help/file.html".
    QString currentPage() const;

    // True when the help pages are part of the program.
    static bool pagesPresent();

  private:
    QTextBrowser *browser_ = nullptr;
    bool placed_ = false; // moved beside the frame on its first showing
};
