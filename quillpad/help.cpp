// The help window over the built-in HTML pages.
#include "help.h"

#include "commands.h"

#include <QFile>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

frmHelp::frmHelp(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Quill Pad Help"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("txtHelp"));
    browser_->setOpenExternalLinks(false);
    layout->addWidget(browser_);
    resize(560, 480);
}

// The section is split at its first "#": "file#mnuFileOpen" gives page "file" and anchor
// "mnuFileOpen", while "file" alone gives no anchor and opens the page at its top.
void frmHelp::showSection(const QString &section) {
    const auto hash = section.indexOf(u'#');
    QString page = hash < 0 ? section : section.left(hash);
    QString anchor = hash < 0 ? QString() : section.mid(hash + 1);
    // A page has to be listed in pages() and built in as well. The empty section fails the first
    // test and so reaches the contents. The anchor is dropped with the page it belonged to.
    if (!pages().contains(page) ||
        !QFile::exists(QStringLiteral(":/help/") + page + QStringLiteral(".html"))) {
        page = QStringLiteral("index");
        anchor.clear();
    }
    QUrl url(QStringLiteral("qrc:/help/") + page + QStringLiteral(".html"));
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    browser_->setSource(url);
    // Placing happens once, so a window the user has moved stays there on later calls. A frame at
    // x 100 that is 800 wide puts the window at 100 + 400 - 40 = 460.
    if (!placed_ && parentWidget()) {
        // First shown over the frame's right half, leaving its menus in view.
        const QRect frame = parentWidget()->geometry();
        move(frame.x() + frame.width() / 2 - 40, frame.y() + 40);
        placed_ = true;
    }
    show();
    raise();
    activateWindow();
}

QString frmHelp::currentPage() const { return browser_->source().toString(); }

bool frmHelp::pagesPresent() { return QFile::exists(QStringLiteral(":/help/index.html")); }

// showSection() accepts these names alone, so a new help page must be added here too.
QStringList frmHelp::pages() {
    return {QStringLiteral("index"), QStringLiteral("file"),    QStringLiteral("edit"),
            QStringLiteral("view"),  QStringLiteral("options"), QStringLiteral("window"),
            QStringLiteral("help"),  QStringLiteral("toolbar")};
}

QString frmHelp::sectionFor(const QString &menuItemName) {
    return QpCommands::helpSection(menuItemName);
}
