// The help window over the built-in HTML pages.
#include "help.h"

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

void frmHelp::showSection(const QString &section) {
    QString page = section.isEmpty() ? QStringLiteral("index") : section;
    if (!QFile::exists(QStringLiteral(":/help/") + page + QStringLiteral(".html")))
        page = QStringLiteral("index");
    browser_->setSource(QUrl(QStringLiteral("qrc:/help/") + page + QStringLiteral(".html")));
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
