#include "iptvlistupdater.h"
#include "programlist_files.h"
#include "routedhttpserver.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <time.h>

namespace {

// Addresses of lists carry a token that no message may show.
const QByteArray kToken = "?token=SECRET";

QByteArray m3u(const QStringList& names, const QByteArray& header = QByteArray())
{
    QByteArray text = "#EXTM3U" + header + "\n";
    for (const QString& name : names)
        text += "#EXTINF:-1 group-title=\"News\"," + name.toUtf8() + "\nhttp://127.0.0.1:9/" + name.toUtf8() + ".ts\n";
    return text;
}

QByteArray listResponse(const QStringList& names, const QByteArray& header = QByteArray())
{
    return RoutedHttpServer::response(m3u(names, header));
}

// What an updater said, as the main window hears it.
struct Recorder {
    explicit Recorder(IptvListUpdater* updater)
    {
        QObject::connect(updater, &IptvListUpdater::channelsChanged,
                         [this](const QList<ProgramListItem>& channels, const QMap<QString, QString>& header) {
                             QStringList names;
                             for (const ProgramListItem& channel : channels)
                                 names << channel.name;
                             changes << names;
                             guides = header.value("x-tvg-url");
                         });
        QObject::connect(updater, &IptvListUpdater::fetchFailed, [this](const QString& url, const QString& reason) {
            failures << qMakePair(url, reason);
        });
        QObject::connect(updater, &IptvListUpdater::fetchFinished, [this](const QString& url) { ++finished[url]; });
    }
    QStringList lastChange() const { return changes.isEmpty() ? QStringList{"(none)"} : changes.last(); }
    int failuresOf(const QString& url) const
    {
        int count = 0;
        for (const auto& failure : failures)
            count += failure.first == url;
        return count;
    }
    QString reasonFor(const QString& url) const
    {
        for (const auto& failure : failures) {
            if (failure.first == url)
                return failure.second;
        }
        return QString();
    }

    QList<QStringList> changes;
    // The guide addresses of the last change's headers.
    QString guides;
    QList<QPair<QString, QString>> failures;
    QHash<QString, int> finished;
};

// Processor time of the calling thread so far.
qint64 threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

IptvListUpdater::Timing quickTiming()
{
    IptvListUpdater::Timing timing;
    timing.limits = {3000, 2000, 64 * 1024, 3};
    timing.firstRetryMs = 200;
    return timing;
}

} // namespace

class IptvListUpdaterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void slowServerHoldsUpNoOtherList();
    void failingListKeepsItsChannels_data();
    void failingListKeepsItsChannels();
    void keptChannelsServeTheNextStart();
    void unchangedListsAreNotDownloadedAgain();
    void failuresBackOff();
    void largeListIsReadOffTheWindowThread();
};

// Two lists, one of them on a server that trickles a byte every two
// seconds: the other one is shown, and its change too, while the slow one
// is on its way; the slow one ends at the total deadline, with a reason
// that says so.
void IptvListUpdaterTest::slowServerHoldsUpNoOtherList()
{
    RoutedHttpServer server;
    server.route("/a.m3u", listResponse({"One", "Two"}));
    server.routeTrickle("/b.m3u" + kToken, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n#EXTM3U\n", 2000);
    const QString base = server.begin();
    QVERIFY(!base.isEmpty());
    const QString a = base + "/a.m3u";
    const QString b = base + "/b.m3u" + QString::fromLatin1(kToken);

    QTemporaryDir kept;
    IptvListUpdater updater(kept.path());
    IptvListUpdater::Timing timing = quickTiming();
    // Only the total deadline can end the slow transfer.
    timing.limits.totalTimeoutMs = 10000;
    timing.limits.stallTimeoutMs = 5000;
    timing.firstRetryMs = 60000;
    updater.setTiming(timing);
    Recorder recorder(&updater);
    updater.setSettings({{a, b}, true, 500});

    QTRY_COMPARE_WITH_TIMEOUT(recorder.lastChange(), QStringList({"One", "Two"}), 8000);
    server.route("/a.m3u", listResponse({"Three"}));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.lastChange(), QStringList({"Three"}), 8000);
    // The slow one was still on its way meanwhile.
    QCOMPARE(recorder.failuresOf(b), 0);
    QCOMPARE(server.hits("/b.m3u" + kToken), 1);

    QTRY_COMPARE_WITH_TIMEOUT(recorder.failuresOf(b), 1, 20000);
    QCOMPARE(recorder.reasonFor(b), QString("not complete after 10 s"));
    QCOMPARE(recorder.failuresOf(a), 0);
    QCOMPARE(recorder.lastChange(), QStringList({"Three"}));
}

void IptvListUpdaterTest::failingListKeepsItsChannels_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QString>("reason");
    const QByteArray redirectToSelf = RoutedHttpServer::response("", "302 Found", "Location: /b.m3u" + kToken + "\r\n");
    QTest::newRow("404") << RoutedHttpServer::response("gone", "404 Not Found") << "the server answered 404 Not Found";
    QTest::newRow("over the cap") << RoutedHttpServer::response(m3u({"Two"}) + QByteArray(64 * 1024, '#'))
                                  << "larger than 64 KiB";
    QTest::newRow("redirect loop") << redirectToSelf << "more than 3 redirects";
    QTest::newRow("a page, not a list") << RoutedHttpServer::response("<html><body>Log in</body></html>\n")
                                        << "no channels in it";
    QTest::newRow("silent") << QByteArray() << "nothing received for 2 s";
}

// A list whose server fails keeps the channels last fetched from it while
// the other list changes; the failure is told once, with its reason and
// without the address's token.
void IptvListUpdaterTest::failingListKeepsItsChannels()
{
    QFETCH(QByteArray, fault);
    QFETCH(QString, reason);

    RoutedHttpServer server;
    server.route("/a.m3u", listResponse({"One"}));
    server.route("/b.m3u" + kToken, listResponse({"Two"}));
    const QString base = server.begin();
    QVERIFY(!base.isEmpty());
    const QString a = base + "/a.m3u";
    const QString b = base + "/b.m3u" + QString::fromLatin1(kToken);

    QTemporaryDir kept;
    IptvListUpdater updater(kept.path());
    updater.setTiming(quickTiming());
    Recorder recorder(&updater);
    updater.setSettings({{a, b}, true, 300});
    QTRY_COMPARE_WITH_TIMEOUT(recorder.lastChange(), QStringList({"One", "Two"}), 8000);

    if (fault.isEmpty())
        server.routeSilent("/b.m3u" + kToken);
    else
        server.route("/b.m3u" + kToken, fault);
    server.route("/a.m3u", listResponse({"Three"}));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.lastChange(), QStringList({"Three", "Two"}), 8000);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.failuresOf(b), 1, 8000);
    QCOMPARE(recorder.reasonFor(b), reason);
    // Tried again (sooner than the interval would), told no more.
    const int tries = recorder.finished.value(b);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished.value(b) >= tries + 2, 15000);
    QCOMPARE(recorder.failuresOf(b), 1);
    QCOMPARE(recorder.lastChange(), QStringList({"Three", "Two"}));
}

// The last good channels of each list are kept on the disk: a list that
// fails from the start of the next run still has its channels, and an
// address removed takes its channels with it.
void IptvListUpdaterTest::keptChannelsServeTheNextStart()
{
    RoutedHttpServer server;
    // Each list names a guide in its header: the guides of all of them
    // are handed on with the channels.
    server.route("/a.m3u", listResponse({"One"}, " x-tvg-url=\"http://127.0.0.1:9/a.xml\""));
    server.route("/b.m3u" + kToken, listResponse({"Two"}, " x-tvg-url=\"http://127.0.0.1:9/b.xml.gz\""));
    const QString base = server.begin();
    QVERIFY(!base.isEmpty());
    const QString a = base + "/a.m3u";
    const QString b = base + "/b.m3u" + QString::fromLatin1(kToken);
    QTemporaryDir kept;
    {
        IptvListUpdater updater(kept.path());
        updater.setTiming(quickTiming());
        Recorder recorder(&updater);
        updater.setSettings({{a, b}, true, 0});
        QTRY_COMPARE_WITH_TIMEOUT(recorder.lastChange(), QStringList({"One", "Two"}), 8000);
        QCOMPARE(recorder.guides, QString("http://127.0.0.1:9/a.xml http://127.0.0.1:9/b.xml.gz"));
    }
    // The kept files' names give nothing of the address away.
    for (const QString& name : QDir(kept.path()).entryList(QDir::Files))
        QVERIFY2(!name.contains("SECRET") && !name.contains("m3u"), qPrintable(name));

    server.route("/b.m3u" + kToken, RoutedHttpServer::response("", "503 Service Unavailable"));
    server.route("/a.m3u", listResponse({"Three"}));
    IptvListUpdater updater(kept.path());
    updater.setTiming(quickTiming());
    Recorder recorder(&updater);
    updater.setSettings({{a, b}, true, 0});
    QTRY_COMPARE_WITH_TIMEOUT(recorder.lastChange(), QStringList({"Three", "Two"}), 8000);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.failuresOf(b), 1, 8000);
    // The list that failed keeps its header's guide too; the one that
    // changed has none now.
    QCOMPARE(recorder.guides, QString("http://127.0.0.1:9/b.xml.gz"));

    updater.setSettings({{a}, true, 0});
    QCOMPARE(recorder.lastChange(), QStringList({"Three"}));
    QCOMPARE(recorder.guides, QString());
}

// Requests are conditional: an unchanged list is answered "304 Not
// Modified", at every check and at the next start, and changes nothing.
void IptvListUpdaterTest::unchangedListsAreNotDownloadedAgain()
{
    RoutedHttpServer server;
    server.routeConditional("/a.m3u", m3u({"One"}), "\"v1\"", "Mon, 01 Jan 2024 10:00:00 GMT");
    const QString base = server.begin();
    QVERIFY(!base.isEmpty());
    const QString a = base + "/a.m3u";
    QTemporaryDir kept;
    {
        IptvListUpdater updater(kept.path());
        updater.setTiming(quickTiming());
        Recorder recorder(&updater);
        updater.setSettings({{a}, true, 200});
        QTRY_VERIFY_WITH_TIMEOUT(server.hits("/a.m3u") >= 4, 8000);
        QCOMPARE(server.bodiesSent("/a.m3u"), 1);
        QCOMPARE(recorder.changes, QList<QStringList>({{"One"}}));
        QCOMPARE(recorder.failures.size(), 0);
        QVERIFY(server.lastRequest("/a.m3u").contains("If-None-Match: \"v1\""));
    }

    const int hits = server.hits("/a.m3u");
    IptvListUpdater updater(kept.path());
    updater.setTiming(quickTiming());
    Recorder recorder(&updater);
    updater.setSettings({{a}, true, 200});
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished.value(a) >= 2, 8000);
    QVERIFY(server.hits("/a.m3u") >= hits + 2);
    QCOMPARE(server.bodiesSent("/a.m3u"), 1);
    QCOMPARE(recorder.changes.size(), 0);

    server.routeConditional("/a.m3u", m3u({"Four"}), "\"v2\"", "Tue, 02 Jan 2024 10:00:00 GMT");
    QTRY_COMPARE_WITH_TIMEOUT(recorder.lastChange(), QStringList({"Four"}), 8000);
    QCOMPARE(server.bodiesSent("/a.m3u"), 2);
    QCOMPARE(recorder.failures.size(), 0);
}

// After each failure the next try waits twice as long, up to the interval;
// a success starts over.
void IptvListUpdaterTest::failuresBackOff()
{
    RoutedHttpServer server;
    const QByteArray down = RoutedHttpServer::response("", "503 Service Unavailable");
    server.route("/a.m3u", down);
    const QString base = server.begin();
    QVERIFY(!base.isEmpty());
    const QString a = base + "/a.m3u";
    QTemporaryDir kept;
    IptvListUpdater updater(kept.path());
    updater.setTiming(quickTiming());
    Recorder recorder(&updater);
    const qint64 interval = 1600;
    updater.setSettings({{a}, true, interval});

    const QList<qint64> delays{200, 400, 800, 1600, 1600};
    for (int i = 0; i < delays.size(); ++i) {
        QTRY_COMPARE_WITH_TIMEOUT(recorder.finished.value(a), i + 1, 5000);
        QCOMPARE(updater.nextFetchDelay(a), delays.at(i));
    }
    // The server saw the tries no sooner than they were due (timers may
    // fire a little early).
    const QList<qint64> times = server.hitTimes("/a.m3u");
    QVERIFY(times.size() >= delays.size());
    for (int i = 1; i < delays.size(); ++i) {
        const qint64 gap = times.at(i) - times.at(i - 1);
        QVERIFY2(gap >= delays.at(i - 1) * 9 / 10, qPrintable(QString("try %1 after %2 ms").arg(i).arg(gap)));
    }
    QCOMPARE(recorder.failuresOf(a), 1);

    server.route("/a.m3u", listResponse({"One"}));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.lastChange(), QStringList({"One"}), 5000);
    QCOMPARE(updater.nextFetchDelay(a), interval);
    server.route("/a.m3u", down);
    const int before = recorder.finished.value(a);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.failuresOf(a), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.finished.value(a), before + 1, 5000);
    QCOMPARE(updater.nextFetchDelay(a), delays.first());
}

// A list of 180,000 channels (15 MB) is read, and kept, on a worker: what
// the update costs the window's thread in processor time stays well under
// what reading the list there would cost (measured first, the same way).
void IptvListUpdaterTest::largeListIsReadOffTheWindowThread()
{
    QStringList names;
    for (int i = 0; i < 180000; ++i)
        names << QStringLiteral("Channel %1").arg(i);
    const QByteArray list = m3u(names);
    qint64 start = threadCpuMs();
    {
        QBuffer buffer;
        buffer.setData(list);
        buffer.open(QIODevice::ReadOnly);
        QList<ProgramListItem> read;
        QVERIFY(ProgramListFiles::readProgramListM3U(&buffer, read));
        QCOMPARE(read.size(), names.size());
    }
    const qint64 readCpu = threadCpuMs() - start;

    RoutedHttpServer server;
    server.route("/big.m3u", RoutedHttpServer::response(list));
    const QString base = server.begin();
    QVERIFY(!base.isEmpty());
    QTemporaryDir kept;
    IptvListUpdater updater(kept.path());
    IptvListUpdater::Timing timing = quickTiming();
    timing.limits.totalTimeoutMs = 60000;
    timing.limits.maxBytes = 32 * 1024 * 1024;
    updater.setTiming(timing);
    QList<QList<ProgramListItem>> changes;
    connect(&updater, &IptvListUpdater::channelsChanged,
            [&changes](const QList<ProgramListItem>& channels) { changes << channels; });

    start = threadCpuMs();
    updater.setSettings({{base + "/big.m3u"}, true, 0});
    QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 60000);
    const qint64 updateCpu = threadCpuMs() - start;
    QCOMPARE(changes.first().size(), names.size());
    QCOMPARE(changes.first().last().name, names.last());
    QVERIFY2(updateCpu < readCpu / 2,
             qPrintable(QString("the update took %1 ms of the thread; reading takes %2 ms").arg(updateCpu).arg(readCpu)));
}

QTEST_GUILESS_MAIN(IptvListUpdaterTest)
#include "tst_iptvlistupdater.moc"
