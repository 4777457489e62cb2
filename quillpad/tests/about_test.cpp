// The texts of the About box's figures.
#include "about.h"

#include <QtTest>

// Checks the texts and figures that QpAbout supplies. Qt Test runs each private slot as a test,
// except that a slot ending in _data fills the table for the slot it is named after, which then
// runs once per row. The last test reads the running system, so it can check only ranges and the
// ending of a text.
class AboutTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void uptime_data();
    void uptime();
    void memory_data();
    void memory();
    void figuresOfThisSystem();
};

void AboutTest::uptime_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0:00:00 ago");
    // 86399 seconds, the last value before a day count appears.
    QTest::newRow("under a day") << qint64(23 * 3600 + 59 * 60 + 59)
                                 << QStringLiteral("23:59:59 ago");
    // Pins the singular "Day", and hours without a leading zero beside padded minutes and seconds.
    QTest::newRow("one day") << qint64(86400 + 3600 * 2 + 60 * 3 + 4)
                             << QStringLiteral("1 Day 2:03:04 ago");
    QTest::newRow("days") << qint64(3 * 86400 + 5) << QStringLiteral("3 Days 0:00:05 ago");
    QTest::newRow("negative is zero") << qint64(-7) << QStringLiteral("0:00:00 ago");
    // clang-format on
}

void AboutTest::uptime() {
    // QFETCH finds the column by the variable's name and type, so both must match addColumn.
    QFETCH(qint64, seconds);
    QTEST(QpAbout::uptimeText(seconds), "text");
}

void AboutTest::memory_data() {
    QTest::addColumn<qint64>("kb");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("small") << qint64(512) << QStringLiteral("512 KB Free");
    // The smallest number that needs a separator.
    QTest::newRow("thousands") << qint64(1000) << QStringLiteral("1,000 KB Free");
    QTest::newRow("millions") << qint64(12345678) << QStringLiteral("12,345,678 KB Free");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0 KB Free");
    // clang-format on
}

void AboutTest::memory() {
    QFETCH(qint64, kb);
    QTEST(QpAbout::memoryText(kb), "text");
}

void AboutTest::figuresOfThisSystem() {
    // This machine has /proc: the figures are real, not placeholders.
    QVERIFY(QpAbout::uptimeSeconds() > 0);
    QVERIFY(QpAbout::availableMemoryKb() > 0);
    const int percent = QpAbout::availableMemoryPercent();
    QVERIFY(percent >= 0 && percent <= 100);
    QVERIFY(QpAbout::systemMode().endsWith(QStringLiteral("-bit Mode")));
}

QTEST_MAIN(AboutTest)
#include "about_test.moc"
