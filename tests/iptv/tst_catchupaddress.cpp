// Archive addresses of past programmes, for each catch-up mode and
// placeholder, and the requests that must give no address.

#include "catchupaddress.h"

#include <QtTest>

using Error = CatchupAddress::Error;
// Lets the enum travel through a QVariant, which the test table needs for its error column.
Q_DECLARE_METATYPE(Error)

class CatchupAddressTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this first, by its name, and then calls address() once for each row.
    void address_data();
    void address();
    void timeFormat();
};

// 2026-12-15 18:00:05 UTC; the seconds are not 0 so that {S} shows.
static const qint64 kStart = 1797357605;

// Most rows use a length of 1800 and a now 7200 seconds after the start. That makes the end
// 1797357605 + 1800 = 1797359405 and now 1797364805. Rows that expect an error expect an empty
// address too.
void CatchupAddressTest::address_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("length");   // seconds
    QTest::addColumn<int>("nowAfter"); // seconds from the start to now
    QTest::addColumn<QString>("expected");
    QTest::addColumn<Error>("error");

    const QString live = "http://a.tv/live/ch1.ts";
    QTest::newRow("default: epoch names") << "default" << live
        << "http://a.tv/arch?s={utc}&e={utcend}&n={lutc}&s2=${start}&e2=${end}&n2=${now}&t=${timestamp}" << 3 << 1800
        << 7200
        << "http://a.tv/arch?s=1797357605&e=1797359405&n=1797364805&s2=1797357605&e2=1797359405&n2=1797364805"
           "&t=1797364805"
        << Error::None;
    // The offset is the time from the start to now, 7200 seconds, and the number after the colon
    // divides: 7200 / 60 = 120 and 1800 / 60 = 30.
    QTest::newRow("default: duration and offset, divided") << "default" << live
        << "http://a.tv/{duration}/{duration:60}/{offset:1}/{offset:60}/${offset}.ts" << 3 << 1800 << 7200
        << "http://a.tv/1800/30/7200/120/7200.ts" << Error::None;
    // As single placeholders, {m} is the month and {M} the minute. In the formats of the next row
    // it is the other way round: MM is the month, mm the minute.
    QTest::newRow("default: date parts") << "default" << live << "http://a.tv/{Y}/{m}/{d}/{H}-{M}-{S}.ts" << 3 << 1800
        << 7200 << "http://a.tv/2026/12/15/18-00-05.ts" << Error::None;
    QTest::newRow("default: formats") << "default" << live
        << "http://a.tv/{utc:YYYY-MM-DD_HH:mm:ss}/${start:YYYYMMDDHHmmss}/${end:HHmm}/{lutc:DD.MM}" << 3 << 1800 << 7200
        << "http://a.tv/2026-12-15_18:00:05/20261215180005/1830/15.12" << Error::None;
    // The template is added to the channel address as it stands, so it brings its own question
    // mark.
    QTest::newRow("append") << "append" << "http://a.tv/live/ch1.m3u8" << "?utc={utc}&lutc={lutc}" << 3 << 1800 << 7200
        << "http://a.tv/live/ch1.m3u8?utc=1797357605&lutc=1797364805" << Error::None;
    QTest::newRow("shift") << "shift" << live << "" << 3 << 1800 << 7200
        << "http://a.tv/live/ch1.ts?utc=1797357605&lutc=1797364805" << Error::None;
    // The address already has a query, so the times are joined with "&" and the token stays in
    // front.
    QTest::newRow("shift: address with a query") << "shift" << "http://a.tv/live/ch1.ts?token=abc" << "" << 3 << 1800
        << 7200 << "http://a.tv/live/ch1.ts?token=abc&utc=1797357605&lutc=1797364805" << Error::None;
    QTest::newRow("no mode, no template: shift") << "" << live << "" << 3 << 1800 << 7200
        << "http://a.tv/live/ch1.ts?utc=1797357605&lutc=1797364805" << Error::None;
    // Without a mode the template decides: if there is one, it replaces the channel address
    // entirely, here even with another host.
    QTest::newRow("no mode, a template: default") << "" << live << "http://b.tv/{utc}" << 3 << 1800 << 7200
        << "http://b.tv/1797357605" << Error::None;
    // The last path part, "mpegts", gives way to the archive name, while the query is kept.
    QTest::newRow("flussonic: MPEG-TS") << "flussonic" << "http://fl.tv/ch1/mpegts?token=abc" << "" << 3 << 1800
        << 7200 << "http://fl.tv/ch1/timeshift_abs-1797357605.ts?token=abc" << Error::None;
    // For a playlist, the start and the length in seconds go between its name and the extension.
    QTest::newRow("flussonic: HLS") << "flussonic" << "http://fl.tv/ch1/index.m3u8?token=abc" << "" << 3 << 1800 << 7200
        << "http://fl.tv/ch1/index-1797357605-1800.m3u8?token=abc" << Error::None;
    QTest::newRow("fs: HLS of another kind") << "fs" << "http://fl.tv/ch1/video.m3u8" << "" << 3 << 1800 << 7200
        << "http://fl.tv/ch1/video-1797357605-1800.m3u8" << Error::None;
    // Upper case also shows that the mode is matched without regard to case. The stream name is
    // kept and the archive name is added after it.
    QTest::newRow("fs: bare stream name") << "FS" << "http://fl.tv/ch1" << "" << 3 << 1800 << 7200
        << "http://fl.tv/ch1/timeshift_abs-1797357605.ts" << Error::None;
    // The length becomes minutes, 1800 / 60 = 30, and the start is given in UTC without its
    // seconds. The escaped "%40" in the password must stay escaped.
    QTest::newRow("xc") << "xc" << "http://xc.tv:8080/live/user/p%40ss/42.ts" << "" << 3 << 1800 << 7200
        << "http://xc.tv:8080/timeshift/user/p%40ss/30/2026-12-15:18-00/42.ts" << Error::None;
    // 1801 seconds are 30 minutes and one second, so 31 are asked for and the end is not cut off.
    // The address has neither "live" nor an extension, yet the result ends in ".ts".
    QTest::newRow("xc: short address, minutes rounded up") << "xc" << "http://xc.tv:8080/user/pass/42" << "" << 3
        << 1801 << 7200 << "http://xc.tv:8080/timeshift/user/pass/31/2026-12-15:18-00/42.ts" << Error::None;
    // Now is 600 seconds into a programme of 1800, so its end is still to come. That is no error.
    QTest::newRow("a running programme, from its start") << "shift" << live << "" << 1 << 1800 << 600
        << "http://a.tv/live/ch1.ts?utc=1797357605&lutc=1797358205" << Error::None;

    // From here on the rows are refusals, apart from the one just inside the archive.
    QTest::newRow("unknown placeholder") << "default" << live << "http://a.tv/{utc}/{channel}" << 3 << 1800 << 7200
        << "" << Error::BadTemplate;
    // The token in this template also checks that the error message does not quote it.
    QTest::newRow("placeholder not closed") << "append" << live << "?utc={utc&token=x" << 3 << 1800 << 7200 << ""
        << Error::BadTemplate;
    QTest::newRow("divided by 0") << "default" << live << "http://a.tv/{duration:0}" << 3 << 1800 << 7200 << ""
        << Error::BadTemplate;
    QTest::newRow("divided by a word") << "default" << live << "http://a.tv/{offset:x}" << 3 << 1800 << 7200 << ""
        << Error::BadTemplate;
    QTest::newRow("date part with a format") << "default" << live << "http://a.tv/{Y:YYYY}" << 3 << 1800 << 7200 << ""
        << Error::BadTemplate;
    // Filled in, this would be "1797357605/x.ts", which has no scheme or host.
    QTest::newRow("template is no address") << "default" << live << "{utc}/x.ts" << 3 << 1800 << 7200 << ""
        << Error::BadTemplate;
    QTest::newRow("no template") << "default" << live << "" << 3 << 1800 << 7200 << "" << Error::NoTemplate;
    QTest::newRow("no archive days") << "shift" << live << "" << 0 << 1800 << 7200 << "" << Error::NoArchive;
    QTest::newRow("archive disabled") << "disabled" << live << "" << 3 << 1800 << 7200 << "" << Error::NoArchive;
    QTest::newRow("unknown mode") << "vod" << live << "" << 3 << 1800 << 7200 << "" << Error::UnknownMode;
    // Two days are 172800 seconds. One second more is refused, while the next row, at exactly
    // 172800, still gets an address.
    QTest::newRow("older than the archive") << "shift" << live << "" << 2 << 1800 << 2 * 86400 + 1 << ""
        << Error::OutsideArchive;
    QTest::newRow("just inside the archive") << "shift" << live << "" << 2 << 1800 << 2 * 86400
        << "http://a.tv/live/ch1.ts?utc=1797357605&lutc=1797530405" << Error::None;
    QTest::newRow("not begun") << "shift" << live << "" << 3 << 1800 << -60 << "" << Error::NotYetStarted;
    QTest::newRow("ends before it starts") << "shift" << live << "" << 3 << -10 << 7200 << "" << Error::BadTimes;
    // Only two path parts, where the short form above has three: user, password and stream.
    QTest::newRow("xc: not an account address") << "xc" << "http://xc.tv/secretpw/42.ts" << "" << 3 << 1800 << 7200
        << "" << Error::BadChannelAddress;
    QTest::newRow("flussonic: no path") << "flussonic" << "http://fl.tv" << "" << 3 << 1800 << 7200 << ""
        << Error::BadChannelAddress;
}

void CatchupAddressTest::address()
{
    QFETCH(QString, mode);
    QFETCH(QString, channel);
    QFETCH(QString, source);
    QFETCH(int, days);
    QFETCH(int, length);
    QFETCH(int, nowAfter);
    QFETCH(QString, expected);
    QFETCH(Error, error);

    CatchupRequest request;
    request.channelUrl = channel;
    request.mode = mode;
    request.source = source;
    request.days = days;
    request.start = QDateTime::fromSecsSinceEpoch(kStart, Qt::UTC);
    request.stop = request.start.addSecs(length);
    // Local time in, the same instant out: only the instant counts.
    request.now = QDateTime::fromSecsSinceEpoch(kStart + nowAfter, Qt::OffsetFromUTC, 3 * 3600);

    const CatchupAddress result = buildCatchupAddress(request);
    QCOMPARE(int(result.error), int(error));
    // Compared for refusals as well: the address must then be empty, not half built.
    QCOMPARE(result.url, expected);
    QCOMPARE(result.ok(), error == Error::None);
    // Only the mode and the days count here. The unknown mode "vod" with 3 days therefore has
    // catch-up, although building its address fails.
    QCOMPARE(hasCatchup(mode, days), days > 0 && mode != "disabled");
    if (!result.ok()) {
        const QString message = result.message();
        QVERIFY(!message.isEmpty());
        // The address may hold an account's password: never in a message.
        const QString path = QUrl(channel).path();
        QVERIFY2(path.size() < 2 || !message.contains(path), qPrintable(message));
        QVERIFY2(!message.contains("token"), qPrintable(message));
        // The tag is compared as a QByteArray, by content. Two plain char pointers would compare
        // their addresses.
        if (error == Error::BadTemplate && QTest::currentDataTag() == QByteArray("unknown placeholder"))
            QVERIFY2(message.contains("{channel}"), qPrintable(message));
    }
}

// The time passed in reads 19:00:05 at its own offset of one hour, yet 18.00.05 is expected:
// formatting goes by UTC, whatever offset the value carries.
void CatchupAddressTest::timeFormat()
{
    const QDateTime berlin = QDateTime::fromSecsSinceEpoch(kStart, Qt::OffsetFromUTC, 3600);
    QCOMPARE(formatCatchupTime("YYYY/MM/DD HH.mm.ss", berlin), QString("2026/12/15 18.00.05"));
    // Letters that are no field stay, a lone M or Y included.
    QCOMPARE(formatCatchupTime("Y-M-YY T", berlin), QString("Y-M-YY T"));
    QCOMPARE(formatCatchupTime("", berlin), QString());
}

QTEST_GUILESS_MAIN(CatchupAddressTest)
#include "tst_catchupaddress.moc"
