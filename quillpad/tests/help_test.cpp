// The help pages: every menu item of the frame, and of its pop-up menu, has
// a section that exists; every page loads, and every link and picture on a
// page leads somewhere.
#include "edit.h"
#include "help.h"
#include "msgbox.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QtTest>

namespace {

// What the checks need from one page, read once so that several menu items or links leading to the
// same page can share it.
struct PageInfo {
    QSet<QString> anchors; // names a link can jump to
    QStringList links;     // every href on the page
    QStringList images;    // every picture's source
    QString text;
};

// Lets a QTextBrowser load and parse the page as the help window would, then collects names and
// links from the text's formats. A page that can't be loaded gives no error here: it shows up as
// empty text and missing anchors, which the callers test for.
PageInfo readPage(const QString &page) {
    QTextBrowser browser;
    browser.setSource(QUrl(QStringLiteral("qrc:/help/") + page + QStringLiteral(".html")));
    PageInfo info;
    const QTextDocument *doc = browser.document();
    info.text = doc->toPlainText();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            for (const QString &name : format.anchorNames())
                info.anchors.insert(name);
            // A plain jump target also counts as an anchor but has no href, so the second
            // condition keeps empty strings out of the links.
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                info.links.append(format.anchorHref());
            if (format.isImageFormat())
                info.images.append(format.toImageFormat().name());
        }
    }
    return info;
}

// All items of a menu and of its submenus, the submenus' own items included.
void collectItems(const QMenu *menu, QList<QAction *> &items) {
    // Each item goes in before the items of its own submenu, so the list follows the order of the
    // menus.
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        items.append(action);
        if (action->menu())
            collectItems(action->menu(), items);
    }
}

} // namespace

// Each test builds its own window, while init() and cleanup() put the box responder in place and
// take it away again.
class HelpTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void everyMenuItemHasItsSection();
    void everyPageLoadsAndItsLinksLead();
    void showSectionOpensPageAndAnchor();
    void f1OnAHighlightedCommandOpensItsSection();

  private:
    QTemporaryDir dir_;
};

void HelpTest::init() {
    // Must be set before a frame is built, so that its settings come from the test's directory and
    // not from the user's own.
    qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("cfg")).toLocal8Bit());
    // Refuses each box that a frame may put up, since a real modal one would wait for a user and
    // hang the run.
    QpUi::setResponder([](const QpUi::Shown &) {
        QpUi::Reply reply;
        reply.accepted = false;
        return reply;
    });
}

void HelpTest::cleanup() { QpUi::setResponder({}); }

void HelpTest::everyMenuItemHasItsSection() {
    frmEdit frame;
    QList<QAction *> items;
    // The titles on the menu bar are actions too and need a section of their own, so they are
    // added along with their contents.
    for (QAction *action : frame.menuBar()->actions()) {
        items.append(action);
        if (action->menu())
            collectItems(action->menu(), items);
    }
    // The pop-up menu doesn't hang on the menu bar, so the walk above misses it and it is looked
    // up by name.
    auto *popUp = frame.findChild<QMenu *>(QStringLiteral("mnuPopUp"));
    QVERIFY(popUp);
    collectItems(popUp, items);
    // Without a floor, a walk that found next to nothing would let the loop below pass having
    // checked almost nothing.
    QVERIFY(items.size() > 80);

    QHash<QString, PageInfo> pages;
    for (const QAction *action : std::as_const(items)) {
        const QString name = action->objectName();
        QVERIFY2(!name.isEmpty(), qPrintable(action->text()));
        const QString section = frmHelp::sectionFor(name);
        QVERIFY2(section.contains(u'#'), qPrintable(name));
        // A section is a page and an anchor: "file#mnuFileNew" splits into page "file" and anchor
        // "mnuFileNew".
        const QString page = section.section(u'#', 0, 0);
        const QString anchor = section.section(u'#', 1);
        QVERIFY2(frmHelp::pages().contains(page), qPrintable(section));
        if (!pages.contains(page))
            pages.insert(page, readPage(page));
        QVERIFY2(pages[page].anchors.contains(anchor), qPrintable(name + u' ' + section));
    }
    // Names that belong to no command, the bare prefix "mnu" among them, must give an empty string
    // and not a guess at a page.
    for (const char *notAnItem : {"", "frmEdit", "txtEdit", "mnu"})
        QCOMPARE(frmHelp::sectionFor(QLatin1String(notAnItem)), QString());
}

void HelpTest::everyPageLoadsAndItsLinksLead() {
    // The list of pages is the set of pages built into the program.
    QStringList built = QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.html")});
    // Drops ".html", so that "index.html" compares equal to the listed "index".
    for (QString &file : built)
        file.chop(5);
    QStringList listed = frmHelp::pages();
    // Has to come before the sorting below, which loses the order of the list.
    QCOMPARE(listed.first(), QStringLiteral("index"));
    built.sort();
    listed.sort();
    QCOMPARE(listed, built);

    QHash<QString, PageInfo> pages;
    // All pages are read before any link is followed, because a link may lead to a page further
    // down the list.
    for (const QString &page : std::as_const(listed)) {
        pages.insert(page, readPage(page));
        QVERIFY2(pages[page].text.size() > 200, qPrintable(page));
    }
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        for (const QString &href : it->links) {
            const QUrl url(href);
            QVERIFY2(url.isRelative(), qPrintable(it.key() + u' ' + href));
            // A link such as "#mnuFileNew" has an empty path and stays on its own page;
            // "file.html#mnuFileNew" gives the target "file".
            QString target = url.path();
            if (target.isEmpty())
                target = it.key();
            else
                target.chop(5); // ".html"
            const QString where = it.key() + QStringLiteral(": ") + href;
            QVERIFY2(pages.contains(target), qPrintable(where));
            if (url.hasFragment())
                QVERIFY2(pages[target].anchors.contains(url.fragment()), qPrintable(where));
        }
        // QFile finds built-in resources by a leading colon: qrc:/help/x.png has the path
        // /help/x.png and is looked up as :/help/x.png.
        for (const QString &image : it->images)
            QVERIFY2(QFile::exists(QUrl(image).path().prepend(u':')), qPrintable(image));
    }
}

// One window serves all the cases, so each starts from the page the last one left. An unknown page
// falls back to the index and loses its anchor, and a name is matched as it stands, so
// "../help/file" isn't resolved to the file page.
void HelpTest::showSectionOpensPageAndAnchor() {
    frmHelp help;
    const struct {
        const char *section;
        const char *page;
    } cases[] = {
        {"", "qrc:/help/index.html"},
        {"file", "qrc:/help/file.html"},
        {"edit#mnuEditReplace", "qrc:/help/edit.html#mnuEditReplace"},
        {"nosuch", "qrc:/help/index.html"},
        {"nosuch#mnuFileNew", "qrc:/help/index.html"},
        {"../help/file", "qrc:/help/index.html"},
    };
    for (const auto &c : cases) {
        help.showSection(QLatin1String(c.section));
        QCOMPARE(help.currentPage(), QLatin1String(c.page));
    }
    help.close();
}

void HelpTest::f1OnAHighlightedCommandOpensItsSection() {
    frmEdit frame;
    frame.show();
    // popup() returns at once, where exec() would block the test until the menu closed.
    frame.menu(QStringLiteral("mnuFile"))->popup(QPoint(0, 0));
    frame.menu(QStringLiteral("mnuFile"))
        ->setActiveAction(frame.action(QStringLiteral("mnuFileNew")));
    QCOMPARE(frame.menu(QStringLiteral("mnuFile"))->activeAction(),
             frame.action(QStringLiteral("mnuFileNew")));
    // The key goes to the menu and not to the frame, because an open pop-up menu holds the
    // keyboard.
    QTest::keyClick(frame.menu(QStringLiteral("mnuFile")), Qt::Key_F1);
    auto *help = frame.findChild<frmHelp *>();
    QVERIFY(help);
    QCOMPARE(help->currentPage(), QStringLiteral("qrc:/help/file.html#mnuFileNew"));
}

QTEST_MAIN(HelpTest)
#include "help_test.moc"
