// The frame's command table: the rows the menus, the pop-up, the tool bar
// and the help are built from must be consistent among themselves.
#include "commands.h"
#include "edit.h"
#include "toolbar.h"

#include <QKeySequence>
#include <QSet>
#include <QtTest>

// Walks the command table row by row, checking each row against those already seen, then tries the
// lookup functions on chosen names. The walk depends on table order, since a menu has to be
// recorded before a row may point to it. No frame is built: the tool bar is compared through its
// constants and name list.
class CommandsTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void rowsAreConsistent();
    void lookups();
};

void CommandsTest::rowsAreConsistent() {
    using namespace QpCommands;
    QSet<QString> names;
    QSet<QString> menus;
    QSet<int> barSlots;
    for (const Command &row : table()) {
        // The name is also the failure message, so a bad row can be found in the table.
        const QString name = QLatin1String(row.name);
        QVERIFY2(!names.contains(name), qPrintable(name));
        names.insert(name);
        // A row's menu comes before it.
        QVERIFY2(!*row.menu || menus.contains(QLatin1String(row.menu)), qPrintable(name));
        QVERIFY2(row.help && *row.help, qPrintable(name));
        if (*row.shortcut)
            QVERIFY2(!QKeySequence(QLatin1String(row.shortcut)).isEmpty(), qPrintable(name));
        if (row.kind == Kind::Menu) {
            // From here on, later rows may name this one as their menu. A menu row runs nothing
            // and takes no tool bar slot, so the handler checks below would fail on it.
            menus.insert(name);
            QVERIFY(!row.run && !row.runAt && !row.toolBar);
            continue;
        }
        // Exactly one handler.
        QVERIFY2((row.run != nullptr) != (row.runAt != nullptr), qPrintable(name));
        // A tool bar name and an index of 0 or more come together or not at all.
        QCOMPARE(row.toolBar != nullptr, row.toolBarIndex >= 0);
        if (row.toolBar) {
            QVERIFY2(!barSlots.contains(row.toolBarIndex), row.toolBar);
            barSlots.insert(row.toolBarIndex);
        }
    }
    // Every tool bar slot 0..26 is taken once.
    QCOMPARE(barSlots.size(), frmEdit::ToolBarButtons);
    // The button count is held in several places; a button added to just one of them fails here.
    QCOMPARE(toolBarNames().size(), frmEdit::ToolBarButtons);
    QCOMPARE(QpToolBar::NumNames, frmEdit::ToolBarButtons);
    for (const QString &name : toolBarNames())
        QVERIFY(!name.isEmpty());
}

void CommandsTest::lookups() {
    using namespace QpCommands;
    // value() gives a default string past the end of the list, so a short list fails the
    // comparison instead of reading out of range.
    QCOMPARE(toolBarNames().value(12), QStringLiteral("Shift Left"));
    QVERIFY(findToolBar(u"Shift Left")->flags & Repeats);
    QCOMPARE(QLatin1String(findToolBar(u"Font Select")->name), QLatin1String("mnuViewFont"));
    QCOMPARE(findToolBar(u"shift left"), nullptr); // exact spelling only
    // Rows of a numbered group are found with the index in parentheses, which arg carries:
    // "mnuFileOld(3)" gives 3, while the bare group name gives null.
    QCOMPARE(find(u"mnuFileOld(3)")->arg, 3);
    QCOMPARE(find(u"mnuFileOld"), nullptr);
    // clang-format off
    const struct { const char *name, *section; } sections[] = {
        {"mnuFileOpen",                "file#mnuFileOpen"},
        {"mnuFileOld(3)",              "file#mnuFileOld"},
        {"mnuOptionsSelectionMode(0)", "options#mnuOptionsSelectionMode"},
        {"mnuEditTrim",                "edit#mnuEditTrim"},
        {"mnuPopUpCut",                "edit#mnuPopUp"},
        {"mnuHelp",                    "help#mnuHelp"},
        {"mnu",                        ""},
        {"",                           ""},
    };
    // clang-format on
    for (const auto &c : sections)
        QCOMPARE(helpSection(QString::fromLatin1(c.name)), QString::fromLatin1(c.section));
}

QTEST_GUILESS_MAIN(CommandsTest)
#include "commands_test.moc"
