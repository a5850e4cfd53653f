#include "coreplayer_address.h"

#include <QtTest>

using Headers = QList<QPair<QByteArray, QByteArray>>;
Q_DECLARE_METATYPE(Headers)

class AddressTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
};

void AddressTest::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<Headers>("headers");
    QTest::newRow("plain") << QByteArray("http://h/live.ts?a=1&b=2") << QByteArray("http://h/live.ts?a=1&b=2")
                           << Headers{};
    QTest::newRow("user agent and referrer")
        << QByteArray("https://h/x.m3u8|User-Agent=Box%201.0%20(KHTML%2C%20like%20Gecko)&Referer=http%3A%2F%2Fr%2F")
        << QByteArray("https://h/x.m3u8")
        << Headers{{"User-Agent", "Box 1.0 (KHTML, like Gecko)"}, {"Referer", "http://r/"}};
    QTest::newRow("other header, value with =") << QByteArray("http://h/a|X-Token=a=b")
                                                << QByteArray("http://h/a") << Headers{{"X-Token", "a=b"}};
    // A decoded line break would add headers (or a request) of its own.
    QTest::newRow("line break left out")
        << QByteArray("http://h/a|Referer=x%0D%0AHost:%20evil&User-Agent=ok") << QByteArray("http://h/a")
        << Headers{{"User-Agent", "ok"}};
    QTest::newRow("odd names left out") << QByteArray("http://h/a|=v&Bad%20Name=v&NoValue&Ok=1")
                                        << QByteArray("http://h/a") << Headers{{"Ok", "1"}};
    QTest::newRow("not http: taken whole") << QByteArray("/media/a|b.mkv") << QByteArray("/media/a|b.mkv")
                                           << Headers{};
    QTest::newRow("nothing after the bar") << QByteArray("http://h/a|") << QByteArray("http://h/a") << Headers{};
}

void AddressTest::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, url);
    QFETCH(Headers, headers);
    const CorePlayerAddress address = CorePlayerAddress::parse(text);
    QCOMPARE(address.url, url);
    QCOMPARE(address.headers, headers);
}

QTEST_GUILESS_MAIN(AddressTest)
#include "tst_address.moc"
