#include "configfile.h"
#include "epgchannelkey.h"
#include "epgstore.h"
#include "epgupdater.h"
#include "routedhttpserver.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The present, on the hour: the programmes lie around it, inside the
// catch-up window whatever the day of the run.
const qint64 kNow = QDateTime::currentSecsSinceEpoch() / 3600 * 3600;

QString xmltvTime(qint64 t)
{
    return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString("yyyyMMddhhmmss") + " +0000";
}

// A guide with `hours` one-hour programmes "<prefix> 0".."<prefix> n-1" on
// each channel, from an hour ago.
QByteArray guide(const QList<QPair<QString, QString>>& channels, const QString& prefix, int hours = 3)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (const auto& channel : channels)
        xml += QString("<channel id=\"%1\"><display-name>%2</display-name></channel>\n")
                   .arg(channel.first, channel.second)
                   .toUtf8();
    for (const auto& channel : channels) {
        for (int i = 0; i < hours; ++i) {
            const qint64 start = kNow - 3600 + i * 3600;
            xml += QString("<programme start=\"%1\" stop=\"%2\" channel=\"%3\"><title>%4 %5</title></programme>\n")
                       .arg(xmltvTime(start), xmltvTime(start + 3600), channel.first, prefix)
                       .arg(i)
                       .toUtf8();
        }
    }
    return xml + "</tv>\n";
}

QByteArray gzipped(const QByteArray& data)
{
    QProcess gzip;
    gzip.start("gzip", {"-c"});
    gzip.waitForStarted();
    gzip.write(data);
    gzip.closeWriteChannel();
    gzip.waitForFinished(30000);
    return gzip.readAllStandardOutput();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The titles of a channel's programmes, by start, straight from the
// database file.
QStringList titles(const QString& database, const QString& key)
{
    EpgStore store(database);
    QStringList list;
    for (const EpgProgramme& p : store.programmes(key, kNow - 86400, kNow + 86400))
        list << p.title;
    return list;
}

quint64 inodeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

ProgramListItem channel(const QString& name, const QString& tvgId, const QString& tvgName = QString())
{
    ProgramListItem item;
    item.name = name;
    item.url = "http://127.0.0.1:9/" + name;
    item.tvgId = tvgId;
    item.tvgName = tvgName;
    return item;
}

// A few channels: one per guide, one found by its name only, two copies of
// one channel (they share its programmes) and one found in no guide.
QList<ProgramListItem> listChannels()
{
    return {channel("Alpha", "alpha.tv"), channel("Beta", "beta.tv"), channel("Gamma HD", QString(), "Gamma"),
            channel("Alpha SD", "alpha.tv"), channel("Nowhere", "nowhere.tv")};
}

const QString kAlpha = epgChannelKey("alpha.tv", QString(), "Alpha");
const QString kBeta = epgChannelKey("beta.tv", QString(), "Beta");
const QString kGamma = epgChannelKey(QString(), "Gamma", "Gamma HD");

// Waits for the end of the update on its way (or of the next one).
bool waitForUpdate(QSignalSpy& finished, int count)
{
    return QTest::qWaitFor([&] { return finished.count() >= count; }, 30000) && finished.count() == count;
}

} // namespace

class EpgUpdaterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void guidesOfAllSourcesMerged();
    void failedImportKeepsPreviousGuide();
    void providerGuideSetting();
    void titleInTheProgramsLanguage_data();
    void titleInTheProgramsLanguage();
};

// Two guides the list's header names, served on 127.0.0.1, and a local
// guide file: all their programmes in one store. Then: unchanged guides are
// not read again (304), a failing server keeps its last guide and is told
// once, and a new start serves the stored guide without reading anything.
void EpgUpdaterTest::guidesOfAllSourcesMerged()
{
    RoutedHttpServer server;
    const QString base = server.begin();
    QVERIFY(!base.isEmpty());
    // "Alpha" is in both served guides: the first guide named has it.
    server.routeConditional("/a.xml?token=SECRET", guide({{"alpha.tv", "Alpha"}}, "Alpha A"), "\"a1\"",
                            "Mon, 01 Jun 2026 10:00:00 GMT");
    server.routeConditional("/b.xml.gz", gzipped(guide({{"beta.tv", "Beta"}, {"alpha.tv", "Alpha"}}, "From B")),
                            "\"b1\"", "Mon, 01 Jun 2026 10:00:00 GMT");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString local = dir.filePath("mine.xml");
    QVERIFY(writeFile(local, guide({{"gamma-id", "gamma"}}, "Gamma L")));

    const QString cache = dir.filePath("cache");
    const QString localList = dir.filePath("state/guidefiles.txt");
    const QMap<QString, QString> header{
        {"x-tvg-url", base + "/a.xml?token=SECRET " + base + "/b.xml.gz"}, {"tvg-shift", "0"}};
    const QString database = cache + "/guide.sqlite";
    {
        EpgUpdater updater(cache, localList);
        HttpFetcher::Limits limits = {30000, 2000, 0, 5};
        updater.setFetchLimits(limits);
        QSignalSpy finished(&updater, &EpgUpdater::updateFinished);
        QSignalSpy changed(&updater, &EpgUpdater::guideChanged);
        QSignalSpy failed(&updater, &EpgUpdater::failed);
        QSignalSpy progress(&updater, &EpgUpdater::progress);
        updater.addLocalGuide(local);
        updater.setChannels(listChannels(), header);
        // The local guide alone may be read first; the update that follows
        // the channels brings all three.
        QTRY_VERIFY_WITH_TIMEOUT(titles(database, kBeta).size() == 3, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!updater.isUpdating(), 30000);
        QCOMPARE(titles(database, kAlpha), QStringList({"Alpha A 0", "Alpha A 1", "Alpha A 2"}));
        QCOMPARE(titles(database, kBeta), QStringList({"From B 0", "From B 1", "From B 2"}));
        QCOMPARE(titles(database, kGamma), QStringList({"Gamma L 0", "Gamma L 1", "Gamma L 2"}));
        QCOMPARE(EpgStore(database).count(), qint64(9));
        QVERIFY(changed.count() >= 1);
        QCOMPARE(failed.count(), 0);
        // The progress ends at all the bytes of the three guides.
        QVERIFY(!progress.isEmpty());
        const QList<QVariant> last = progress.last();
        QCOMPARE(last.at(0).toLongLong(), last.at(1).toLongLong());
        QCOMPARE(last.at(2).toLongLong(), qint64(9));

        // Nothing changed: both servers answer 304, and the stored guide is
        // not made again.
        const quint64 inode = inodeOf(database);
        const int changes = changed.count();
        const int updates = finished.count();
        updater.updateNow();
        QVERIFY(waitForUpdate(finished, updates + 1));
        QCOMPARE(finished.last().at(0).toBool(), false);
        QCOMPARE(changed.count(), changes);
        QCOMPARE(inodeOf(database), inode);
        QCOMPARE(server.bodiesSent("/a.xml?token=SECRET"), 1);
        QCOMPARE(server.bodiesSent("/b.xml.gz"), 1);
        QVERIFY(server.hits("/b.xml.gz") >= 2);

        // A guide that is gone (404) and a server that stalls: each is told
        // once, without the token, and their last guides stay.
        server.route("/a.xml?token=SECRET", RoutedHttpServer::response("gone", "404 Not Found"));
        server.routeSilent("/b.xml.gz");
        for (int round = 0; round < 2; ++round) {
            updater.updateNow();
            QVERIFY(waitForUpdate(finished, updates + 2 + round));
        }
        QCOMPARE(failed.count(), 2);
        QString said;
        for (const QList<QVariant>& signal : qAsConst(failed))
            said += signal.first().toString() + '\n';
        QVERIFY2(said.contains("404"), qPrintable(said));
        QVERIFY2(!said.contains("SECRET"), qPrintable(said));
        QCOMPARE(changed.count(), changes);
        QCOMPARE(inodeOf(database), inode);
        QCOMPARE(EpgStore(database).count(), qint64(9));

        // The servers are back with a new guide for "Alpha": read, and only
        // its programmes change.
        server.routeConditional("/a.xml?token=SECRET", guide({{"alpha.tv", "Alpha"}}, "New A", 2), "\"a2\"",
                                "Tue, 02 Jun 2026 10:00:00 GMT");
        server.routeConditional("/b.xml.gz", gzipped(guide({{"beta.tv", "Beta"}, {"alpha.tv", "Alpha"}}, "From B")),
                                "\"b1\"", "Mon, 01 Jun 2026 10:00:00 GMT");
        updater.updateNow();
        QVERIFY(waitForUpdate(finished, updates + 4));
        QCOMPARE(changed.count(), changes + 1);
        QCOMPARE(titles(database, kAlpha), QStringList({"New A 0", "New A 1"}));
        QCOMPARE(titles(database, kBeta), QStringList({"From B 0", "From B 1", "From B 2"}));
        QCOMPARE(titles(database, kGamma), QStringList({"Gamma L 0", "Gamma L 1", "Gamma L 2"}));
    }

    // A new start: the stored guide serves as it is; the guides are asked
    // for conditionally and nothing is read again.
    const quint64 inode = inodeOf(database);
    const int bodiesA = server.bodiesSent("/a.xml?token=SECRET");
    EpgUpdater restarted(cache, localList);
    QCOMPARE(restarted.localGuides(), QStringList{local});
    QVERIFY(restarted.hasGuide());
    QSignalSpy finished(&restarted, &EpgUpdater::updateFinished);
    QSignalSpy changed(&restarted, &EpgUpdater::guideChanged);
    restarted.setChannels(listChannels(), header);
    QVERIFY(waitForUpdate(finished, 1));
    QCOMPARE(finished.first().at(0).toBool(), false);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(inodeOf(database), inode);
    QCOMPARE(server.bodiesSent("/a.xml?token=SECRET"), bodiesA);
    // No file of the cache names the token.
    QDirIterator files(cache, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        QVERIFY2(!files.next().contains("SECRET"), qPrintable(files.filePath()));

    // Other channels: the guide is made again for them.
    QList<ProgramListItem> fewer = listChannels();
    fewer.removeFirst();
    fewer.removeLast();
    fewer.removeLast();
    restarted.setChannels(fewer, header);
    QVERIFY(waitForUpdate(finished, 2));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(titles(database, kAlpha), QStringList());
    QCOMPARE(titles(database, kBeta), QStringList({"From B 0", "From B 1", "From B 2"}));
}

// A guide that cannot be read keeps the one stored before, and says why once.
void EpgUpdaterTest::failedImportKeepsPreviousGuide()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString local = dir.filePath("mine.xml.gz");
    QVERIFY(writeFile(local, gzipped(guide({{"beta.tv", "Beta"}}, "Kept"))));
    EpgUpdater updater(dir.filePath("cache"), dir.filePath("guidefiles.txt"));
    QSignalSpy finished(&updater, &EpgUpdater::updateFinished);
    QSignalSpy failed(&updater, &EpgUpdater::failed);
    updater.setChannels(listChannels(), {});
    updater.addLocalGuide(local);
    QTRY_VERIFY_WITH_TIMEOUT(titles(updater.databasePath(), kBeta).size() == 3, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!updater.isUpdating(), 30000);
    const int updates = finished.count();

    // Entity declarations: refused before anything is expanded.
    QVERIFY(writeFile(local, "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [<!ENTITY a \"aaaaaaaa\">]>\n<tv>&a;</tv>\n"));
    for (int round = 0; round < 2; ++round) {
        updater.addLocalGuide(local);
        QVERIFY(waitForUpdate(finished, updates + 1 + round));
        QCOMPARE(finished.last().at(0).toBool(), false);
    }
    QCOMPARE(failed.count(), 1);
    QVERIFY2(failed.first().first().toString().contains("not updated"), qPrintable(failed.first().first().toString()));
    QCOMPARE(titles(updater.databasePath(), kBeta), QStringList({"Kept 0", "Kept 1", "Kept 2"}));
    QVERIFY(!QFile::exists(updater.databasePath() + ".new"));
}

// The user's guide of each provider, beside the list addresses, is a source.
void EpgUpdaterTest::providerGuideSetting()
{
    QCOMPARE(EpgUpdater::providerGuideText({"http://127.0.0.1/a.xml", "", "http://127.0.0.1/c.xml"}),
             QString("http://127.0.0.1/a.xml - http://127.0.0.1/c.xml"));
    QCOMPARE(EpgUpdater::providerGuideText({"", ""}), QString());

    RoutedHttpServer server;
    const QString base = server.begin();
    server.routeConditional("/p.xml", guide({{"beta.tv", "Beta"}}, "Provider"), "\"p\"", QByteArray());
    QTemporaryDir dir;
    EpgUpdater updater(dir.filePath("cache"), dir.filePath("guidefiles.txt"));
    EpgUpdater::Settings settings;
    settings.providerGuides = {QUrl(base + "/p.xml")};
    updater.setSettings(settings);
    updater.setChannels(listChannels(), {});
    QTRY_COMPARE_WITH_TIMEOUT(titles(updater.databasePath(), kBeta),
                              QStringList({"Provider 0", "Provider 1", "Provider 2"}), 30000);
    QCOMPARE(server.hits("/p.xml"), 1);

    // Asked again at each refresh, by itself.
    settings.refreshMs = 300;
    updater.setSettings(settings);
    updater.updateNow();
    QTRY_VERIFY_WITH_TIMEOUT(server.hits("/p.xml") >= 4, 30000);
    QCOMPARE(server.bodiesSent("/p.xml"), 1);
}

// A guide that gives each title in three languages: the one kept is in the
// language the program is set to, whatever the desktop's.
void EpgUpdaterTest::titleInTheProgramsLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::newRow("German") << "German" << "Nachrichten";
    QTest::newRow("Chinese") << "Chinese" << QString::fromUtf8("\xe6\x96\xb0\xe9\x97\xbb");
    QTest::newRow("English") << "English" << "News";
}

void EpgUpdaterTest::titleInTheProgramsLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, title);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("app.conf"), "language.i18n.en_US=English\nlanguage.i18n.zh_CN=Chinese\n"
                                                 "language.i18n.de_DE=German\n"));
    QVERIFY(writeFile(dir.filePath("user.conf"), "language=" + language.toUtf8() + "\n"));
    const ConfigFile config(ConfigFile::Paths{dir.filePath("app.conf"), dir.filePath("user.conf"), dir.path()});

    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv><channel id=\"beta.tv\">"
                     "<display-name>Beta</display-name></channel>\n";
    xml += QString("<programme start=\"%1\" stop=\"%2\" channel=\"beta.tv\"><title lang=\"de\">Nachrichten</title>"
                   "<title lang=\"en\">News</title><title lang=\"zh\">%3</title></programme>\n</tv>\n")
               .arg(xmltvTime(kNow - 600), xmltvTime(kNow + 600), QString::fromUtf8("\xe6\x96\xb0\xe9\x97\xbb"))
               .toUtf8();
    RoutedHttpServer server;
    const QString base = server.begin();
    QVERIFY(!base.isEmpty());
    server.routeConditional("/l.xml", xml, "\"l\"", QByteArray());
    EpgUpdater updater(dir.filePath("cache"), dir.filePath("guidefiles.txt"));
    EpgUpdater::Settings settings = EpgUpdater::settingsFrom(config);
    settings.providerGuides = {QUrl(base + "/l.xml")};
    updater.setSettings(settings);
    updater.setChannels(listChannels(), {});
    QTRY_COMPARE_WITH_TIMEOUT(titles(updater.databasePath(), kBeta), QStringList({title}), 30000);
}

QTEST_GUILESS_MAIN(EpgUpdaterTest)
#include "tst_epgupdater.moc"
