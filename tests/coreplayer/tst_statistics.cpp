#include "coreplayer_statistics.h"

#include <QtTest>

#include <cmath>

// How long pictures stayed on screen, from the times their swaps ended.
class StatisticsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timeOnScreen_data();
    void timeOnScreen();
    void lineCarriesTimeOnScreen();
};

void StatisticsTest::timeOnScreen_data()
{
    QTest::addColumn<QVector<double>>("stays"); // ms between one swap and the next
    QTest::addColumn<double>("p50");
    QTest::addColumn<double>("p95");

    // Percentiles are upper edges of 0.5 ms steps (stays are chosen off the
    // edges, so that rounding cannot move them to the next one).
    QTest::newRow("even 30 fps") << QVector<double>(20, 1000.0 / 30) << 33.5 << 33.5;
    QVector<double> mostlyEven(95, 33.2);
    mostlyEven << QVector<double>(5, 66.2);
    QTest::newRow("95 of 100 on time") << mostlyEven << 33.5 << 33.5;
    QVector<double> oneMoreLate(94, 33.2);
    oneMoreLate << QVector<double>(6, 66.2);
    QTest::newRow("94 of 100 on time") << oneMoreLate << 33.5 << 66.5;
    QVector<double> withStall(10, 40.2);
    withStall << 250.2;
    QTest::newRow("one stall among few") << withStall << 40.5 << 250.5;
    QTest::newRow("longer than a second") << QVector<double>{5000.0, 5000.0} << 1000.5 << 1000.5;
}

void StatisticsTest::timeOnScreen()
{
    QFETCH(QVector<double>, stays);
    QFETCH(double, p50);
    QFETCH(double, p95);

    CorePlayerStatistics statistics;
    double now = 100.0;
    statistics.notePictureSwapped(now);
    for (double ms : stays) {
        now += ms / 1000;
        statistics.notePictureSwapped(now);
    }
    QCOMPARE(statistics.onScreenPercentileMs(0.5), p50);
    QCOMPARE(statistics.onScreenPercentileMs(0.95), p95);
}

void StatisticsTest::lineCarriesTimeOnScreen()
{
    CorePlayerStatistics statistics;
    // Nothing is known before a second picture.
    statistics.notePictureSwapped(10.0);
    QVERIFY(std::isnan(statistics.onScreenPercentileMs(0.95)));
    QVERIFY(statistics.line().contains(QStringLiteral("onscreen_ms_p95=nan")));

    // A clock that went back is not a stay.
    statistics.notePictureSwapped(9.0);
    QVERIFY(std::isnan(statistics.onScreenPercentileMs(0.5)));
    statistics.notePictureSwapped(9.0402);
    statistics.notePictureSwapped(9.0804);
    const QString line = statistics.line();
    QVERIFY2(line.contains(QStringLiteral(" onscreen_ms_p50=40.5 onscreen_ms_p95=40.5 ")), qPrintable(line));
}

QTEST_APPLESS_MAIN(StatisticsTest)
#include "tst_statistics.moc"
