// The programme guide in the real zentavo program: a channel list whose
// header names a guide served on 127.0.0.1, the guide read into the store
// in the cache folder, then the program killed (SIGKILL) in the middle of an
// import, and started again as usual.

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

} // namespace

class GuideTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedDuringImportServesPreviousGuide();
};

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
