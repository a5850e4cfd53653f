// The programme guide in the real zentavo program: a channel list whose
// header names a guide served on 127.0.0.1, the guide read into the store
// in the cache folder, then the program killed (SIGKILL) in the middle of an
// import, and started again as usual. And what a user sees of that guide:
// the title on now in the dock and with "Playing:", and the guide window.

#include "e2ekit.h"
#include "epgchannelkey.h"
#include "epgstore.h"
#include "routedhttpserver.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <initializer_list>

namespace {

const qint64 kNow = QDateTime::currentSecsSinceEpoch() / 3600 * 3600;

QString xmltvTime(qint64 t)
{
    return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString("yyyyMMddhhmmss") + " +0000";
}

// count programmes of `minutes` each on the channel, from an hour ago.
QByteArray guide(const QString& id, const QString& prefix, int count, int minutes)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    xml += QString("<channel id=\"%1\"><display-name>%1</display-name></channel>\n").arg(id).toUtf8();
    xml.reserve(count * 140);
    for (int i = 0; i < count; ++i) {
        const qint64 start = kNow - 3600 + qint64(i) * minutes * 60;
        xml += QString("<programme start=\"%1\" stop=\"%2\" channel=\"%3\"><title>%4 %5</title></programme>\n")
                   .arg(xmltvTime(start), xmltvTime(start + minutes * 60), id, prefix)
                   .arg(i)
                   .toUtf8();
    }
    return xml + "</tv>\n";
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QStringList titles(const QString& database, const QString& key)
{
    EpgStore store(database);
    QStringList list;
    for (const EpgProgramme& p : store.programmes(key, kNow - 7200, kNow + 30 * 86400))
        list << p.title;
    return list;
}

struct Showing {
    QString channel;
    qint64 start, stop;
    QString title;
};

QByteArray guideOf(std::initializer_list<Showing> showings)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (const Showing& s : showings)
        xml += QString("<programme start=\"%1\" stop=\"%2\" channel=\"%3\"><title>%4</title></programme>\n")
                   .arg(xmltvTime(s.start), xmltvTime(s.stop), s.channel, s.title)
                   .toUtf8();
    return xml + "</tv>\n";
}

// The id of the first top-level window named `name` that is on the screen;
// empty while there is none.
QString shownWindow(const QString& name)
{
    for (const QString& id : runTool("xdotool", {"search", "--onlyvisible", "--name", name}).split('\n')) {
        if (!id.trimmed().isEmpty())
            return id.trimmed();
    }
    return QString();
}

bool sameRow(const QRect& a, const QRect& b)
{
    return !a.isEmpty() && !b.isEmpty() && a.top() < b.bottom() && b.top() < a.bottom();
}

} // namespace

class GuideTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void guideShownInDockMessageAndWindow();
    void killedDuringImportServesPreviousGuide();
};

void GuideTest::guideShownInDockMessageAndWindow()
{
    SKIP_WITHOUT_OCR();
    // Around the present minute: each channel is some way into its
    // programme on now (Volcano far enough for its title to stand clear of
    // the guide's line at the present), and the next ones start at
    // different times (Glacier half an hour before Lighthouse), so their
    // places tell the times apart.
    const qint64 now = QDateTime::currentSecsSinceEpoch() / 60 * 60;
    RoutedHttpServer guideServer;
    const QString guideAddress = guideServer.begin();
    QVERIFY(!guideAddress.isEmpty());
    guideServer.route("/guide.xml", RoutedHttpServer::response(guideOf({
                                        {"one.tv", now - 1200, now + 3000, "Orchard"},
                                        {"one.tv", now + 3000, now + 7200, "Lighthouse"},
                                        {"two.tv", now - 1500, now + 1200, "Volcano"},
                                        {"two.tv", now + 1200, now + 7200, "Glacier"},
                                    })));
    const QString medium = toneMedium("e2e-guide-channel.ts", 440, 90);
    QVERIFY(!medium.isEmpty());
    LoopbackHttpServer mediumServer(medium);
    const QString mediumUrl = mediumServer.start();
    QVERIFY(!mediumUrl.isEmpty());

    QTemporaryDir home;
    QVERIFY(home.isValid());
    qunsetenv("XDG_CACHE_HOME");
    const QString database = home.path() + "/.cache/Zentavo/zentavo/guide/guide.sqlite";
    const QString harbour = epgChannelKey("one.tv", QString(), "Harbour");
    // The dock stays up, in the toolkit's own look (dark print on white,
    // which the OCR reads), and the messages stay until the next one.
    QVERIFY(writeUserConfig(base(home), "programdock.timeout=100\ntheme=system\n" + kKeepMessages));
    const QString list = home.filePath("guide.m3u");
    QVERIFY(writeFile(list, QString("#EXTM3U x-tvg-url=\"%1/guide.xml\"\n"
                                    "#EXTINF:-1 tvg-id=\"one.tv\",Harbour\n%2\n"
                                    "#EXTINF:-1 tvg-id=\"two.tv\",Meadow\nhttp://127.0.0.1:9/two.ts\n"
                                    "#EXTINF:-1,Canyon\nhttp://127.0.0.1:9/three.ts\n")
                                .arg(guideAddress, mediumUrl)
                                .toUtf8()));

    // The first start fetches the guide; the next plays with it at hand.
    {
        Player player(home.path());
        QVERIFY(player.start({list}));
        const bool read = waitUntil([&] { return titles(database, harbour).contains("Lighthouse"); }, 60000);
        if (!read)
            player.showLog();
        QVERIFY(read);
        QVERIFY(player.quit());
    }

    Player player(home.path());
    QVERIFY(player.start({list}));
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), QString("Zentavo (1.7.6) Harbour"), 15000);

    // "Playing:" names the channel and its programme on now, on one line.
    QString text;
    const bool playing = waitUntil(
        [&] {
            bool ok = false;
            text = player.screenText(&ok);
            for (const QString& line : text.split('\n')) {
                if (line.contains("Playing") && line.contains("Harbour") && line.contains("Orchard"))
                    return true;
            }
            return false;
        },
        30000);
    if (!playing)
        player.showLog(40);
    QVERIFY2(playing, qPrintable(text));

    // The dock: each channel with its programme on now after its name, on
    // its row. The channels stand under IPTV, below Disk Images.
    QRect meadow, volcano, harbourRow, orchard;
    QImage shown;
    const bool dock = waitUntil(
        [&] {
            shown = player.grab();
            const QRect dockArea(0, 0, shown.width() / 2, shown.height());
            const QRect disk = ScreenText::find(shown, dockArea, "Disk Images");
            if (disk.isEmpty())
                return false;
            const QRect below(0, disk.bottom() + 1, dockArea.width(), dockArea.height() - disk.bottom() - 1);
            meadow = ScreenText::find(shown, below, "Meadow");
            volcano = ScreenText::find(shown, below, "Volcano");
            harbourRow = ScreenText::find(shown, below, "Harbour");
            orchard = ScreenText::find(shown, below, "Orchard");
            return sameRow(meadow, volcano) && sameRow(harbourRow, orchard);
        },
        30000);
    if (!dock)
        shown.save(QDir::temp().filePath("zentavo-e2e-guide-dock.png"));
    QVERIFY2(dock, "the dock does not show the programmes on now beside their channels");
    QVERIFY(volcano.left() > meadow.right() && orchard.left() > harbourRow.right());
    QVERIFY(harbourRow.bottom() < meadow.top());

    // "g" opens the guide window: one row per channel, each programme where
    // its time puts it.
    player.key("g");
    QString guideWindow;
    QVERIFY(waitUntil([&] { return !(guideWindow = shownWindow("^Programme guide$")).isEmpty(); }, 15000));
    // The selected row's grey name cell reads poorly: the selection goes
    // to the last channel, which has no programmes.
    runTool("xdotool", {"windowfocus", "--sync", guideWindow});
    runTool("xdotool", {"key", "Down", "Down"});
    QRect rowOne, rowTwo, next, glacier, onNow;
    const bool placed = waitUntil(
        [&] {
            shown = QGuiApplication::primaryScreen()->grabWindow(guideWindow.toULongLong()).toImage();
            const QRect names(0, 0, shown.width() / 5, shown.height());
            rowOne = ScreenText::find(shown, names, "Harbour");
            rowTwo = ScreenText::find(shown, names, "Meadow");
            next = ScreenText::find(shown, QRect(), "Lighthouse");
            onNow = ScreenText::find(shown, QRect(), "Volcano");
            glacier = ScreenText::find(shown, QRect(), "Glacier");
            return sameRow(rowOne, next) && sameRow(rowTwo, onNow) && sameRow(rowTwo, glacier);
        },
        30000);
    if (!placed)
        shown.save(QDir::temp().filePath("zentavo-e2e-guide-window.png"));
    QVERIFY2(placed, qPrintable(QString("the guide window does not show the programmes on their channels' rows: "
                                        "Harbour %1, Meadow %2, Lighthouse %3, Volcano %4, Glacier %5")
                                    .arg(!rowOne.isEmpty())
                                    .arg(!rowTwo.isEmpty())
                                    .arg(!next.isEmpty())
                                    .arg(!onNow.isEmpty())
                                    .arg(!glacier.isEmpty())));
    QVERIFY(rowOne.bottom() < rowTwo.top());
    // Left to right in time: the name, the programme on now, the next one;
    // Glacier starts half an hour before Lighthouse.
    QVERIFY(rowTwo.right() < onNow.left() && onNow.right() < glacier.left());
    QVERIFY2(glacier.left() + 40 < next.left(),
             qPrintable(QString("Glacier at %1, Lighthouse at %2").arg(glacier.left()).arg(next.left())));
    QVERIFY(player.quit());
}

void GuideTest::killedDuringImportServesPreviousGuide()
{
    RoutedHttpServer server;
    const QString address = server.begin();
    QVERIFY(!address.isEmpty());
    server.routeConditional("/guide.xml", guide("one.tv", "First", 24, 60), "\"g1\"",
                            "Mon, 01 Jun 2026 10:00:00 GMT");

    QTemporaryDir home;
    QVERIFY(home.isValid());
    // The cache folder of the run's own home.
    qunsetenv("XDG_CACHE_HOME");
    const QString database = home.path() + "/.cache/Zentavo/zentavo/guide/guide.sqlite";
    const QString one = epgChannelKey("one.tv", QString(), "One");
    const QString two = epgChannelKey("two.tv", QString(), "Two");
    const QString list = home.filePath("list.m3u");
    QVERIFY(writeFile(list, QString("#EXTM3U x-tvg-url=\"%1/guide.xml\"\n"
                                    "#EXTINF:-1 tvg-id=\"one.tv\",One\nhttp://127.0.0.1:9/one.ts\n"
                                    "#EXTINF:-1 tvg-id=\"two.tv\",Two\nhttp://127.0.0.1:9/two.ts\n")
                                .arg(address)
                                .toUtf8()));
    QStringList expected;
    for (int i = 0; i < 24; ++i)
        expected << QString("First %1").arg(i);

    // The list opened: its header's guide is fetched and read.
    {
        Player player(home.path());
        QVERIFY(player.start({list}));
        const bool read = waitUntil([&] { return titles(database, one) == expected; }, 60000);
        if (!read)
            player.showLog();
        QVERIFY(read);
        QVERIFY(player.quit());
    }
    QCOMPARE(server.bodiesSent("/guide.xml"), 1);

    // A large guide file named on the command line: read (as a guide, not
    // played) into a new store beside the old one, and the program killed
    // while it is.
    const QString big = home.filePath("big.xml");
    QVERIFY(writeFile(big, guide("two.tv", "Second", 400000, 1)));
    {
        Player player(home.path());
        QVERIFY(player.start({big}));
        const bool importing = waitUntil([&] { return QFileInfo(database + ".new").size() > 2 * 1024 * 1024; }, 60000);
        if (!importing)
            player.showLog();
        QVERIFY(importing);
        player.kill();
    }
    QVERIFY(QFile::exists(database + ".new"));
    QCOMPARE(titles(database, one), expected);
    QCOMPARE(titles(database, two), QStringList());

    // Started again as usual (the large file is gone meanwhile): the guide
    // is the previous one, whole; its source, kept with the channel list,
    // is asked whether it changed and is not read again.
    QVERIFY(QFile::remove(big));
    {
        Player player(home.path());
        QVERIFY(player.start());
        QCOMPARE(titles(database, one), expected);
        QVERIFY(waitUntil([&] { return server.hits("/guide.xml") >= 3; }, 60000));
        QTest::qWait(2000);
        QCOMPARE(server.bodiesSent("/guide.xml"), 1);
        QCOMPARE(titles(database, one), expected);
        QCOMPARE(EpgStore(database).count(), qint64(expected.size()));
        QVERIFY(player.quit());
    }
}

QTEST_MAIN(GuideTest)
#include "tst_e2e_guide.moc"
