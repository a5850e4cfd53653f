#include "httpfetcher.h"
#include "routedhttpserver.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <memory>
#include <utility>

namespace {

// Every address carries a token that no message may show.
const QByteArray kToken = "?token=SECRET";

struct Outcome {
    HttpFetch::Result result = HttpFetch::Result::Pending;
    HttpFetch::Failure failure = HttpFetch::Failure::None;
    int status = 0;
    QString errorText;
    QByteArray body;
    QUrl finalUrl;
    HttpFetcher::Validators validators;
    int finishedSignals = 0;
};

// Runs one request to its end (or the wait's) and keeps what it said.
Outcome run(HttpFetcher& fetcher, const HttpFetcher::Request& request, int waitMs = 10000)
{
    auto outcome = std::make_shared<Outcome>();
    HttpFetch* fetch = fetcher.get(request);
    QObject::connect(fetch, &HttpFetch::finished, [fetch, outcome] {
        outcome->result = fetch->result();
        outcome->failure = fetch->failure();
        outcome->status = fetch->status();
        outcome->errorText = fetch->errorText();
        outcome->body = fetch->body();
        outcome->finalUrl = fetch->finalUrl();
        outcome->validators = fetch->validators();
        ++outcome->finishedSignals;
    });
    if (!QTest::qWaitFor([&] { return outcome->finishedSignals > 0; }, waitMs))
        return *outcome;
    // A second signal would come with the next events.
    QTest::qWait(20);
    return *outcome;
}

// A sink that keeps what it is given as "not written yet" until the test
// lets it go, as a disk far slower than the network would.
class LaggingSink : public QIODevice
{
public:
    LaggingSink() { open(WriteOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesToWrite() const override { return m_lagging; }
    void catchUp()
    {
        const qint64 done = std::exchange(m_lagging, 0);
        Q_EMIT bytesWritten(done);
    }
    QByteArray data;
    qint64 largestWrite = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* bytes, qint64 length) override
    {
        data.append(bytes, int(length));
        largestWrite = qMax(largestWrite, length);
        m_lagging += length;
        return length;
    }

private:
    qint64 m_lagging = 0;
};

HttpFetcher::Request request(const QString& url)
{
    HttpFetcher::Request request;
    request.url = QUrl(url);
    return request;
}

} // namespace

Q_DECLARE_METATYPE(HttpFetch::Failure)

class HttpFetcherTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void failsWithAReason_data();
    void failsWithAReason();
    void fetchesUpToTheLimits();
    void conditionalRequests();
    void streamsTheBody();
    void waitsForASlowSink();
    void goesThroughTheApplicationProxy();
    void abortClosesTheConnection();

private:
    RoutedHttpServer m_http;
    QString m_server;
    quint16 m_refusedPort = 0;
    HttpFetcher::Limits m_limits{1500, 500, 64 * 1024, 3};
};

void HttpFetcherTest::initTestCase()
{
    const QByteArray big(64 * 1024 + 1, 'x');
    m_http.route("/missing" + kToken, RoutedHttpServer::response("not here", "404 Not Found"));
    m_http.route("/broken" + kToken, RoutedHttpServer::response("", "500 Internal Server Error"));
    m_http.routeSilent("/silent" + kToken);
    // A byte every 200 ms: never quiet for the stall timeout, never done.
    m_http.routeTrickle("/trickle" + kToken, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", 200);
    // Says it is long, sends a little and waits: only its length tells.
    m_http.routeTrickle("/declared" + kToken, "HTTP/1.1 200 OK\r\nContent-Length: 70000\r\n\r\nabc", 5000);
    m_http.route("/long" + kToken, RoutedHttpServer::response(big, "200 OK", QByteArray(), false));
    m_http.route("/loop" + kToken, RoutedHttpServer::response("", "302 Found", "Location: /loop" + kToken + "\r\n"));
    m_http.route("/exact", RoutedHttpServer::response(QByteArray(64 * 1024, 'y')));
    for (int i = 1; i <= 3; ++i) {
        m_http.route("/hop" + QByteArray::number(i),
                     RoutedHttpServer::response("", "302 Found", "Location: /hop" + QByteArray::number(i + 1) + "\r\n"));
    }
    m_http.route("/hop4", RoutedHttpServer::response("arrived"));
    m_server = m_http.begin();
    QVERIFY(!m_server.isEmpty());

    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    m_refusedPort = probe.serverPort();
    probe.close();
}

void HttpFetcherTest::failsWithAReason_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<HttpFetch::Failure>("failure");
    QTest::addColumn<QString>("reason");
    // Ends before the total deadline (1.5 s): a fault that shows at once
    // is not waited out.
    QTest::addColumn<bool>("early");

    using F = HttpFetch::Failure;
    QTest::newRow("404") << "/missing" << F::HttpStatus << "the server answered 404 Not Found" << true;
    QTest::newRow("500") << "/broken" << F::HttpStatus << "the server answered 500 Internal Server Error" << true;
    QTest::newRow("silent") << "/silent" << F::Stalled << "nothing received for 0.5 s" << true;
    QTest::newRow("trickle") << "/trickle" << F::Deadline << "not complete after 1.5 s" << false;
    QTest::newRow("length over the cap") << "/declared" << F::TooLarge << "larger than 64 KiB" << true;
    QTest::newRow("body over the cap") << "/long" << F::TooLarge << "larger than 64 KiB" << true;
    QTest::newRow("redirect loop") << "/loop" << F::Redirects << "more than 3 redirects" << true;
    QTest::newRow("connection refused") << QStringLiteral("http://127.0.0.1:%1/a").arg(m_refusedPort) << F::Network
                                        << "the server refused the connection" << true;
}

void HttpFetcherTest::failsWithAReason()
{
    QFETCH(QString, path);
    QFETCH(HttpFetch::Failure, failure);
    QFETCH(QString, reason);
    QFETCH(bool, early);

    HttpFetcher fetcher;
    fetcher.setLimits(m_limits);
    const QString url = (path.startsWith('/') ? m_server + path : path) + QString::fromLatin1(kToken);
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = run(fetcher, request(url));
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(outcome.finishedSignals, 1);
    QCOMPARE(outcome.result, HttpFetch::Result::Failed);
    QCOMPARE(outcome.failure, failure);
    QCOMPARE(outcome.errorText, reason);
    QVERIFY(outcome.body.isEmpty());
    if (early)
        QVERIFY2(elapsed < m_limits.totalTimeoutMs, qPrintable(QString::number(elapsed)));
    else
        QVERIFY2(elapsed >= m_limits.totalTimeoutMs - 100, qPrintable(QString::number(elapsed)));
}

void HttpFetcherTest::fetchesUpToTheLimits()
{
    HttpFetcher fetcher;
    fetcher.setLimits(m_limits);
    // A body of exactly the cap.
    Outcome outcome = run(fetcher, request(m_server + "/exact"));
    QCOMPARE(outcome.result, HttpFetch::Result::Fetched);
    QCOMPARE(outcome.body, QByteArray(64 * 1024, 'y'));
    // Three redirects, the most allowed.
    outcome = run(fetcher, request(m_server + "/hop1"));
    QCOMPARE(outcome.result, HttpFetch::Result::Fetched);
    QCOMPARE(outcome.body, QByteArray("arrived"));
    QCOMPARE(outcome.finalUrl, QUrl(m_server + "/hop4"));
}

// The validators remembered are sent; a 304 means unchanged; a changed
// body brings new validators.
void HttpFetcherTest::conditionalRequests()
{
    RoutedHttpServer server;
    const QByteArray date = "Mon, 01 Jan 2024 10:00:00 GMT";
    server.routeConditional("/list", "first", "\"v1\"", date);
    const QString base = server.begin();
    QVERIFY(!base.isEmpty());
    HttpFetcher fetcher;
    HttpFetcher::Request conditional = request(base + "/list");
    conditional.conditional = true;

    // Nothing remembered yet: a plain request.
    Outcome outcome = run(fetcher, conditional);
    QCOMPARE(outcome.result, HttpFetch::Result::Fetched);
    QCOMPARE(outcome.body, QByteArray("first"));
    QCOMPARE(outcome.validators.etag, QByteArray("\"v1\""));
    QCOMPARE(outcome.validators.lastModified, date);
    QVERIFY(!server.lastRequest("/list").contains("If-None-Match"));

    fetcher.setValidators(conditional.url, outcome.validators);
    outcome = run(fetcher, conditional);
    QCOMPARE(outcome.result, HttpFetch::Result::NotModified);
    QVERIFY(outcome.body.isEmpty());
    QVERIFY(server.lastRequest("/list").contains("If-None-Match: \"v1\""));
    QVERIFY(server.lastRequest("/list").contains("If-Modified-Since: " + date));
    QCOMPARE(server.bodiesSent("/list"), 1);

    // A request that does not ask conditionally gets the body.
    outcome = run(fetcher, request(base + "/list"));
    QCOMPARE(outcome.result, HttpFetch::Result::Fetched);
    QCOMPARE(server.bodiesSent("/list"), 2);

    // The date alone is enough for a server that knows no tags.
    fetcher.setValidators(conditional.url, {QByteArray(), date});
    QCOMPARE(run(fetcher, conditional).result, HttpFetch::Result::NotModified);

    // Changed on the server: the new body and its validators.
    server.routeConditional("/list", "second", "\"v2\"", "Tue, 02 Jan 2024 10:00:00 GMT");
    fetcher.setValidators(conditional.url, {"\"v1\"", date});
    outcome = run(fetcher, conditional);
    QCOMPARE(outcome.result, HttpFetch::Result::Fetched);
    QCOMPARE(outcome.body, QByteArray("second"));
    QCOMPARE(outcome.validators.etag, QByteArray("\"v2\""));
    QCOMPARE(server.bodiesSent("/list"), 3);

    // Forgotten: plain again.
    fetcher.setValidators(conditional.url, {});
    QCOMPARE(run(fetcher, conditional).result, HttpFetch::Result::Fetched);
    QVERIFY(!server.lastRequest("/list").contains("If-None-Match"));
}

void HttpFetcherTest::streamsTheBody()
{
    RoutedHttpServer server;
    QByteArray body;
    for (int i = 0; i < 40000; ++i)
        body += QByteArray::number(i) + '\n';
    server.route("/big", RoutedHttpServer::response(body));
    const QString base = server.begin();
    QVERIFY(!base.isEmpty());

    HttpFetcher fetcher;
    fetcher.setLimits({10000, 5000, body.size(), 3});
    auto fetchStreamed = [&](QByteArray* pieces) {
        HttpFetcher::Request streamed = request(base + "/big");
        streamed.streamBody = true;
        HttpFetch* fetch = fetcher.get(streamed);
        connect(fetch, &HttpFetch::received, [pieces](const QByteArray& piece) { *pieces += piece; });
        QSignalSpy finished(fetch, &HttpFetch::finished);
        bool ended = finished.wait(10000);
        return ended ? std::make_pair(fetch->result(), fetch->body().size()) : std::make_pair(HttpFetch::Result::Pending, -1);
    };
    QByteArray pieces;
    auto [result, kept] = fetchStreamed(&pieces);
    QCOMPARE(result, HttpFetch::Result::Fetched);
    QCOMPARE(pieces, body);
    QCOMPARE(kept, 0);

    // The cap counts what was handed on.
    fetcher.setLimits({10000, 5000, body.size() - 1, 3});
    pieces.clear();
    std::tie(result, kept) = fetchStreamed(&pieces);
    QCOMPARE(result, HttpFetch::Result::Failed);
    QVERIFY(pieces.size() < body.size());

    // Into a device: all of it, or a failure when the device refuses it.
    fetcher.setLimits({10000, 5000, body.size(), 3});
    auto fetchInto = [&](QIODevice* sink) {
        HttpFetcher::Request written = request(base + "/big");
        written.sink = sink;
        HttpFetch* fetch = fetcher.get(written);
        QSignalSpy finished(fetch, &HttpFetch::finished);
        return finished.wait(10000) ? std::make_pair(fetch->result(), fetch->errorText())
                                    : std::make_pair(HttpFetch::Result::Pending, QString());
    };
    QBuffer device;
    device.open(QIODevice::WriteOnly);
    QCOMPARE(fetchInto(&device).first, HttpFetch::Result::Fetched);
    QCOMPARE(device.data(), body);
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    const auto refused = fetchInto(&readOnly);
    QCOMPARE(refused.first, HttpFetch::Result::Failed);
    QCOMPARE(refused.second, QString("the download could not be stored"));
}

// A large body from a fast server goes to the sink in bounded pieces (the
// event loop is never held up by one copy of megabytes), and the transfer
// holds back while the sink lags: the body waits in the network layer, not
// in memory handed to the sink.
void HttpFetcherTest::waitsForASlowSink()
{
    RoutedHttpServer server;
    QByteArray body(48 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < body.size(); ++i)
        body[i] = char('a' + (i * 7 + i / 4096) % 26);
    server.route("/guide", RoutedHttpServer::response(body));
    const QString base = server.begin();
    QVERIFY(!base.isEmpty());

    HttpFetcher fetcher;
    fetcher.setLimits({60000, 20000, body.size(), 3});
    LaggingSink sink;
    HttpFetcher::Request written = request(base + "/guide");
    written.sink = &sink;
    HttpFetch* fetch = fetcher.get(written);
    QSignalSpy finished(fetch, &HttpFetch::finished);
    QVERIFY(QTest::qWaitFor([&] { return sink.bytesToWrite() >= 8 * 1024 * 1024; }, 20000));
    // Held back: no more comes while the sink does not catch up.
    const qint64 held = sink.data.size();
    QTest::qWait(500);
    QCOMPARE(sink.data.size(), held);
    QVERIFY(held < body.size() / 2);
    QCOMPARE(finished.count(), 0);

    QVERIFY(QTest::qWaitFor(
        [&] {
            sink.catchUp();
            return finished.count() > 0;
        },
        30000));
    QCOMPARE(fetch->result(), HttpFetch::Result::Fetched);
    QCOMPARE(sink.data.size(), body.size());
    QVERIFY(sink.data == body);
    QVERIFY2(sink.largestWrite <= 256 * 1024, QByteArray::number(sink.largestWrite));
}

// The user's proxy setting is the application's proxy: a name that does not
// resolve is fetched through it.
void HttpFetcherTest::goesThroughTheApplicationProxy()
{
    RoutedHttpServer proxy;
    proxy.route("http://lists.example.invalid/a.m3u", RoutedHttpServer::response("#EXTM3U\n"));
    QVERIFY(!proxy.begin().isEmpty());
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port()));
    HttpFetcher fetcher;
    const Outcome outcome = run(fetcher, request("http://lists.example.invalid/a.m3u"));
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QCOMPARE(outcome.result, HttpFetch::Result::Fetched);
    QCOMPARE(outcome.body, QByteArray("#EXTM3U\n"));
    QCOMPARE(proxy.hits("http://lists.example.invalid/a.m3u"), 1);
}

void HttpFetcherTest::abortClosesTheConnection()
{
    RoutedHttpServer server;
    server.routeSilent("/silent");
    const QString base = server.begin();
    QVERIFY(!base.isEmpty());
    auto fetcher = std::make_unique<HttpFetcher>();
    int reports = 0;
    HttpFetch* aborted = fetcher->get(request(base + "/silent"));
    connect(aborted, &HttpFetch::finished, [&reports] { ++reports; });
    HttpFetch* dropped = fetcher->get(request(base + "/silent"));
    connect(dropped, &HttpFetch::finished, [&reports] { ++reports; });
    QTRY_COMPARE_WITH_TIMEOUT(server.waiting(), 2, 5000);
    aborted->abort();
    QTRY_COMPARE_WITH_TIMEOUT(server.waiting(), 1, 5000);
    // The fetcher going ends the other one.
    fetcher.reset();
    QTRY_COMPARE_WITH_TIMEOUT(server.waiting(), 0, 5000);
    QCOMPARE(reports, 0);
}

QTEST_GUILESS_MAIN(HttpFetcherTest)
#include "tst_httpfetcher.moc"
