/*
 * Passes whenever the test program can be built and started.
 */
#include <QtTest>
class SmokeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void starts() { QVERIFY(true); }
};
QTEST_MAIN(SmokeTest)
#include "smoke_test.moc"
