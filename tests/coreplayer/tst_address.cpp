#include "coreplayer_address.h"
#include "coreplayer_addresslogin.h"

#include <QtTest>

using Headers = QList<QPair<QByteArray, QByteArray>>;
Q_DECLARE_METATYPE(Headers)

class AddressTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void classify_data();
    void masked_data();
    void masked();
    void logins_data();
    void logins();
    void classify();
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

void AddressTest::classify_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("network");       // the engine: a lost end means a lost stream
    QTest::addColumn<bool>("channelTarget"); // a channel list's entry names something to play
    using A = CorePlayerAddress;
    QTest::newRow("http") << "http://h/live.ts" << int(A::Stream) << true << true;
    QTest::newRow("scheme in capitals") << "HTTP://h/live.ts" << int(A::Stream) << true << true;
    QTest::newRow("rtsps") << "rtsps://h:322/cam" << int(A::Stream) << true << true;
    QTest::newRow("srt") << "srt://127.0.0.1:9000" << int(A::Stream) << true << true;
    QTest::newRow("headers after a bar") << "https://h/x.m3u8|User-Agent=a" << int(A::Stream) << true << true;
    QTest::newRow("file URL") << "file:///media/a.mkv" << int(A::FileUrl) << false << true;
    QTest::newRow("ftp") << "ftp://h/a.ts" << int(A::OtherUrl) << true << true;
    QTest::newRow("javascript") << "javascript://h/alert" << int(A::OtherUrl) << true << true;
    QTest::newRow("scheme with + - .") << "a+b-c.d://h" << int(A::OtherUrl) << true << true;
    QTest::newRow("absolute path") << "/media/a.mkv" << int(A::LocalPath) << false << true;
    QTest::newRow("relative path") << "a.mkv" << int(A::LocalPath) << false << false;
    QTest::newRow("no scheme before ://") << "://h/a.ts" << int(A::LocalPath) << false << false;
    QTest::newRow("scheme not at the start") << "see http://h/a.ts" << int(A::LocalPath) << false << false;
    QTest::newRow(":// inside a path") << "/media/odd://name.mkv" << int(A::LocalPath) << false << true;
    QTest::newRow("digit first") << "1http://h" << int(A::LocalPath) << false << false;
    QTest::newRow("not ASCII") << QString::fromUtf8("h\u00e9://h") << int(A::LocalPath) << false << false;
    QTest::newRow("only a colon") << "C:\\films\\a.mkv" << int(A::LocalPath) << false << false;
    QTest::newRow("empty") << "" << int(A::LocalPath) << false << false;
}

// One rule for every caller, each asking what it needs to know.
void AddressTest::classify()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(bool, network);
    QFETCH(bool, channelTarget);
    QCOMPARE(int(CorePlayerAddress::classify(text)), kind);
    // The engine's bytes read the same as the window's text.
    const QByteArray bytes = text.toUtf8();
    QCOMPARE(int(CorePlayerAddress::classify(bytes.constData())), kind);
    QCOMPARE(CorePlayerAddress::isNetwork(bytes.constData()), network);
    QCOMPARE(CorePlayerAddress::isChannelTarget(text), channelTarget);
    QCOMPARE(CorePlayerAddress::scheme(text).isEmpty(), kind == CorePlayerAddress::LocalPath);
}

void AddressTest::masked_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");
    QTest::newRow("local file") << "/media/Film.mkv" << "/media/Film.mkv";
    QTest::newRow("plain stream") << "http://127.0.0.1:8080/news.ts" << "http://127.0.0.1:8080/news.ts";
    QTest::newRow("user part") << "http://alice:hunter2@127.0.0.1/a.ts" << "http://***@127.0.0.1/a.ts";
    QTest::newRow("provider live") << "http://127.0.0.1:8080/live/alice/hunter2/101.ts"
                                   << "http://127.0.0.1:8080/live/***/***/101.ts";
    QTest::newRow("provider archive") << "http://127.0.0.1/timeshift/alice/hunter2/60/2026-12-16:18-00/101.ts"
                                      << "http://127.0.0.1/timeshift/***/***/60/2026-12-16:18-00/101.ts";
    QTest::newRow("login in the query") << "http://127.0.0.1/get.php?username=alice&password=hunter2&type=m3u_plus"
                                        << "http://127.0.0.1/get.php?username=***&password=***&type=m3u_plus";
    QTest::newRow("token") << "https://127.0.0.1/s.m3u8?token=hunter2" << "https://127.0.0.1/s.m3u8?token=***";
    QTest::newRow("headers left out") << "http://127.0.0.1/a.ts|Authorization=Bearer%20hunter2"
                                      << "http://127.0.0.1/a.ts";
    QTest::newRow("a path that only looks alike") << "http://127.0.0.1/live/news.ts"
                                                  << "http://127.0.0.1/live/news.ts";
}

void AddressTest::masked()
{
    QFETCH(QString, text);
    QFETCH(QString, logged);
    QCOMPARE(CorePlayerAddress::masked(text), logged);
    QVERIFY(!CorePlayerAddress::masked(text).contains("hunter2"));
}

// The one set of rules behind the log lines, the lists' tooltips and the
// address history: what each form shows, and whether the address may be
// kept in a file.
void AddressTest::logins_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("carried");
    QTest::newRow("plain stream") << "http://127.0.0.1/news.ts" << "http://127.0.0.1/news.ts" << false;
    QTest::newRow("a path that only looks alike") << "http://127.0.0.1/live/news.ts"
                                                  << "http://127.0.0.1/live/news.ts" << false;
    QTest::newRow("local path like a provider's") << "/home/u/live/a/hunter2/c.ts" << "/home/u/live/a/hunter2/c.ts"
                                                  << false;
    QTest::newRow("file address") << "file:///srv/movie/a/hunter2/c.mkv" << "file:///srv/movie/a/hunter2/c.mkv"
                                  << false;
    QTest::newRow("user part") << "http://alice:hunter2@h/list.m3u" << "http://***:***@h/list.m3u" << true;
    QTest::newRow("user name alone") << "rtsp://alice@h/cam" << "rtsp://***:***@h/cam" << true;
    QTest::newRow("provider film") << "https://h/p/movie/alice/hunter2/201.mkv" << "https://h/p/movie/***/***/201.mkv"
                                   << true;
    QTest::newRow("kind in capitals") << "http://h/LIVE/alice/hunter2/1.ts" << "http://h/LIVE/***/***/1.ts" << true;
    QTest::newRow("encoded slash in the password") << "http://h/live/alice/a%2Fhunter2/1.ts"
                                                   << "http://h/live/***/***/1.ts" << true;
    QTest::newRow("query login") << "http://h/get.php?username=u&PASSWORD=hunter2&type=m3u"
                                 << "http://h/get.php?username=***&PASSWORD=***&type=m3u" << true;
    QTest::newRow("signed address") << "https://cdn/s.m3u8?exp=1&sig=hunter2" << "https://cdn/s.m3u8?exp=1&sig=***"
                                    << true;
    QTest::newRow("harmless query kept as given") << "http://h/a.ts?b=1%202&c" << "http://h/a.ts?b=1%202&c" << false;
    // Headers stay for showing (an edit keeps them), their logins do not.
    QTest::newRow("login header") << "http://h/a.ts|User-Agent=Box&Authorization=Bearer%20hunter2"
                                  << "http://h/a.ts|User-Agent=Box&Authorization=***" << true;
    QTest::newRow("cookie") << "http://h/a.ts|cookie=s%3Dhunter2" << "http://h/a.ts|cookie=***" << true;
    QTest::newRow("harmless header") << "http://h/a.ts|Referer=http%3A%2F%2Fr%2F"
                                     << "http://h/a.ts|Referer=http%3A%2F%2Fr%2F" << false;
    QTest::newRow("unreadable address") << "http://[hunter2/x" << "http://***" << true;
}

void AddressTest::logins()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(bool, carried);
    QCOMPARE(AddressLogin::masked(text, AddressLogin::Form::Display), shown);
    QCOMPARE(AddressLogin::carried(text), carried);
    QCOMPARE(AddressLogin::carried("  " + text + "\n"), carried);
    // A log line has neither the login nor any header.
    const QString logged = AddressLogin::masked(text, AddressLogin::Form::Log);
    QVERIFY(!logged.contains('|'));
    if (carried)
        QVERIFY2(!logged.contains("hunter2") && !shown.contains("hunter2"), qPrintable(logged));
}

QTEST_GUILESS_MAIN(AddressTest)
#include "tst_address.moc"
