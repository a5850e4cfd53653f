/*
 * Runs programme guides through time parsing, XML reading, decompression, import into SQLite,
 * querying and HTTP download, with every expectation tied to one fixed present, kNow. The helpers
 * build one awkward guide and a list of four channels, and the k... strings hold what the store
 * must answer for them. Tests compare those strings with summary(), which flattens a channel's
 * stored programmes into one line. Some tests call the store directly through importBytes(),
 * others go through EpgImporter and wait for its finished signal. Tests that store anything work
 * in their own temporary directory, so none depends on what another left behind.
 */
#include "epgdownloader.h"
#include "epgimporter.h"
#include "epgreader.h"
#include "epgsources.h"
#include "epgstore.h"
#include "httpfetcher.h"
#include "routedhttpserver.h"

#include <QBuffer>
#include <QDateTime>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/prctl.h>

namespace {

// The present of every test: 2026-06-01 12:30 UTC.
const qint64 kNow = QDateTime(QDate(2026, 6, 1), QTime(12, 30), Qt::UTC).toSecsSinceEpoch();

// Both arguments go into the markup unescaped, so they must not contain XML special characters
// such as & or <.
QByteArray channelXml(const char* id, const char* displayName)
{
    return QByteArray("  <channel id=\"") + id + "\"><display-name>" + displayName + "</display-name></channel>\n";
}

// The programmes of "one.de" are not in time order (the one without a stop
// is listed after the one that starts next), one has a bad start, one has a
// description beyond the cut, and "news-hd" is only known by its display
// name to the list.
QByteArray guideBody()
{
    // The line layout matters to severalGuides_data(), which takes the first five programme lines
    // as the whole of "one.de". Adding, splitting or moving a programme here changes that slice as
    // well as the expected strings below.
    QByteArray xml;
    xml += channelXml("one.de", "Das Erste");
    xml += channelXml("news-hd", "World  News HD");
    xml += channelXml("other", "Not Ours");
    xml += "  <programme start=\"20260601110000 +0000\" stop=\"20260601120000 +0000\" channel=\"one.de\">"
           "<title lang=\"en\">Morning</title><title lang=\"de\">Morgen</title></programme>\n";
    // Start and stop use different offsets: 14:00 +0200 is 12:00 UTC, so the programme runs
    // 12:00-13:00 and is on air at kNow. The two episode numbers agree, since xmltv_ns counts from
    // zero and 0.1 is season 1, episode 2.
    xml += "  <programme start=\"20260601140000 +0200\" stop=\"20260601130000 +0000\" channel=\"one.de\">"
           "<title>Midday</title><sub-title>Part 1</sub-title><desc lang=\"en\">About midday</desc>"
           "<category lang=\"en\">News</category><episode-num system=\"xmltv_ns\">0.1.0/1</episode-num>"
           "<episode-num system=\"onscreen\">S01E02</episode-num><icon src=\"http://127.0.0.1/m.png\"/>"
           "</programme>\n";
    // The repeated letter takes two bytes in UTF-8, so this description is 10000 bytes long and a
    // cut at an odd byte would split a character.
    xml += "  <programme start=\"20260601150000 +0000\" stop=\"20260601160000 +0000\" channel=\"one.de\">"
           "<title>Evening</title><desc>" + QString(5000, QChar(0x436)).toUtf8() + "</desc></programme>\n";
    // Without a stop the programme must end where the next one in time starts. That is Evening at
    // 15:00, which is listed before it, so the end can't be found by looking at the following
    // element.
    xml += "  <programme start=\"20260601130000\" channel=\"one.de\"><title>Open End</title></programme>\n";
    // Ten digits are too few for a time. This is the one programme that forms() expects to be
    // counted as skipped.
    xml += "  <programme start=\"2026060115\" stop=\"20260601160000\" channel=\"one.de\"><title>Bad</title>"
           "</programme>\n";
    // It ended eight days before kNow, outside the seven days kept, so it is missing from kNews.
    // Recent, five days back, stays.
    xml += "  <programme start=\"20260524100000 +0000\" stop=\"20260524110000 +0000\" channel=\"news-hd\">"
           "<title>Old</title></programme>\n";
    xml += "  <programme start=\"20260527100000 +0000\" stop=\"20260527110000 +0000\" channel=\"news-hd\">"
           "<title>Recent</title></programme>\n";
    // Headlines stops at 12:30, exactly kNow, and Weather starts there. This pins the boundary: a
    // stop is exclusive and a start inclusive, so Weather is the one on air.
    xml += "  <programme start=\"20260601113000 +0000\" stop=\"20260601123000 +0000\" channel=\"news-hd\">"
           "<title>Headlines</title></programme>\n";
    xml += "  <programme start=\"20260601123000 +0000\" stop=\"20260601133000 +0000\" channel=\"news-hd\">"
           "<title>Weather</title></programme>\n";
    xml += "  <programme start=\"20260601120000 +0000\" stop=\"20260601130000 +0000\" channel=\"other\">"
           "<title>Never</title></programme>\n";
    return xml;
}

// The document type has no declarations of its own and must be accepted. What gets a guide refused
// is an entity declaration, as in faults_data().
QByteArray guide()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv>\n" + guideBody()
        + "</tv>\n";
}

// The fields are the list's own id, the guide id it asks for, its display names and a shift in
// seconds. "ONE.DE" has to match "one.de", and "worldnews hd" has to match "World  News HD", so
// neither case nor spacing may count.
QList<EpgChannel> listChannels()
{
    EpgChannel ard{QStringLiteral("ard"), QStringLiteral("one.de"), {QStringLiteral("ARD")}, 0};
    // The same guide channel an hour later.
    EpgChannel shifted{QStringLiteral("ard+1"), QStringLiteral("ONE.DE"), {}, 3600};
    // Its tvg-id is not in the guide: its name finds it.
    EpgChannel news{QStringLiteral("news"), QStringLiteral("missing.id"), {QStringLiteral("worldnews hd")}, 0};
    // Its tvg-id is in the guide, so its name (another guide channel's) does not count.
    EpgChannel trap{QStringLiteral("trap"), QStringLiteral("news-hd"), {QStringLiteral("Das Erste")}, 0};
    return {ard, shifted, news, trap};
}

// A channel's programmes as one line: "Title dd hh:mm-hh:mm | ..." (UTC).
QString summary(EpgStore& store, const QString& channel)
{
    // The range of thirty days either side of kNow is wider than what is kept, so a programme that
    // should have been dropped would show up in the line.
    QStringList parts;
    for (const EpgProgramme& p : store.programmes(channel, kNow - 30 * 86400, kNow + 30 * 86400)) {
        auto time = [](qint64 t) { return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString("dd hh:mm"); };
        // The three texts are put in by one arg() call, so a title containing something like %2 is
        // not expanded again. mid(3) drops the day and space from the stop: "01 13:00" becomes
        // "13:00".
        parts << QStringLiteral("%1 %2-%3").arg(p.title, time(p.start), p.stop < 0 ? "?" : time(p.stop).mid(3));
    }
    return parts.join(" | ");
}

// Morgen, not Morning, because the imports ask for German. Open End has taken its stop from
// Evening, and the programmes come out in time order though the guide lists them otherwise.
const QString kArd = "Morgen 01 11:00-12:00 | Midday 01 12:00-13:00 | Open End 01 13:00-15:00 | Evening 01 15:00-16:00";
const QString kArdShifted =
    "Morgen 01 12:00-13:00 | Midday 01 13:00-14:00 | Open End 01 14:00-16:00 | Evening 01 16:00-17:00";
const QString kNews = "Recent 27 10:00-11:00 | Headlines 01 11:30-12:30 | Weather 01 12:30-13:30";

// Needs the named tool on the PATH. If it can't be started the result is empty, which callers
// should check before using it as a guide.
QByteArray compressed(const QByteArray& data, const QString& tool)
{
    QProcess process;
    process.start(tool, {"-c"});
    process.waitForStarted();
    process.write(data);
    // The tool reads standard input to its end, so without this it would wait for more data until
    // the timeout below.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return process.readAllStandardOutput();
}

// The file is closed and flushed when the local object goes, so a reader started after the return
// sees all the bytes.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The import has finished when this returns, which is why the buffer can live on the stack. The
// present is passed in as kNow, so unlike the importer tests these results don't depend on the
// clock.
EpgStore::ImportResult importBytes(EpgStore& store, const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    store.setLanguages({"de_DE"});
    return store.import(&buffer, listChannels(), kNow);
}

// Asks Linux to kill the child when its parent dies. A child blocked on its standard input would
// otherwise outlive a test run that crashed.
class KilledChild : public QProcess
{
protected:
    // Runs in the child between fork and exec; the setting survives the exec. Keep to plain system
    // calls here, since locks held by other threads at the fork stay locked in the child.
    void setupChildProcess() override { prctl(PR_SET_PDEATHSIG, SIGKILL); }
};

} // namespace

class EpgTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void times_data();
    void times();
    void forms_data();
    void forms();
    void faults_data();
    void faults();
    void brokenCompressedStreamEnds();
    void encodings_data();
    void encodings();
    void severalGuides_data();
    void severalGuides();
    void killedImportKeepsPreviousGuide();
    void served_data();
    void served();
    void headerAddresses_data();
    void headerAddresses();
};

void EpgTest::times_data()
{
    // The rows fix the accepted shape: 12 or 14 digits, then optionally a space and a signed
    // four-digit offset. The offset is subtracted to get UTC, so 09:00 -0330 becomes 12:30, and
    // 00:30 +0100 on 1 January falls on 31 December. Dates that don't exist are rejected, not
    // rolled over to the next day.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("utc");
    QTest::newRow("utc offset") << "20260601123000 +0000" << true << "2026-06-01T12:30:00";
    QTest::newRow("no offset is utc") << "20260601123000" << true << "2026-06-01T12:30:00";
    QTest::newRow("east") << "20260601143000 +0200" << true << "2026-06-01T12:30:00";
    QTest::newRow("west half hour") << "20260601090000 -0330" << true << "2026-06-01T12:30:00";
    QTest::newRow("no seconds") << "202606011230" << true << "2026-06-01T12:30:00";
    QTest::newRow("day before in utc") << "20260101003000 +0100" << true << "2025-12-31T23:30:00";
    QTest::newRow("leap day") << "20240229000000" << true << "2024-02-29T00:00:00";
    QTest::newRow("no leap day") << "20230229000000" << false << "";
    QTest::newRow("31 april") << "20260431120000" << false << "";
    QTest::newRow("minute 60") << "20260601126000" << false << "";
    QTest::newRow("13 digits") << "2026060112300" << false << "";
    QTest::newRow("short offset") << "20260601123000 +02" << false << "";
    QTest::newRow("zone name") << "20260601123000 UTC" << false << "";
    QTest::newRow("empty") << "" << false << "";
}

void EpgTest::times()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, utc);
    // The value is looked at only when parsing succeeds; the rejected rows make no claim about
    // what is left in it.
    qint64 seconds = -1;
    QCOMPARE(EpgReader::parseTime(text, &seconds), valid);
    if (valid)
        QCOMPARE(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate), utc + "Z");
}

void EpgTest::forms_data()
{
    QTest::addColumn<QString>("tool");
    // An empty tool name means the guide is written uncompressed.
    QTest::newRow("plain") << QString();
    QTest::newRow("gzip") << "gzip";
    QTest::newRow("xz") << "xz";
}

// The same guide in each form, read from a file on the importer's thread
// into the real store, and queried.
void EpgTest::forms()
{
    QFETCH(QString, tool);
    QTemporaryDir dir;
    // The name says nothing: the first bytes tell the form.
    const QString guidePath = dir.filePath("guide.dat");
    // An empty result here means the tool is missing, and the check below then fails before any
    // import is tried.
    const QByteArray data = tool.isEmpty() ? guide() : compressed(guide(), tool);
    QVERIFY(!data.isEmpty());
    QVERIFY(writeFile(guidePath, data));

    EpgImporter importer(dir.filePath("epg.sqlite"));
    importer.setLanguages({"de_DE", "en"});
    // Whatever the clock says, the test's present decides what is old.
    importer.setCatchUpDays(int((QDateTime::currentSecsSinceEpoch() - kNow) / 86400) + 7);
    QSignalSpy progress(&importer, &EpgImporter::progress);
    QSignalSpy finished(&importer, &EpgImporter::finished);
    QVERIFY(importer.importFile(guidePath, listChannels()));
    // A second import is turned down while the first is under way, and must not disturb it.
    QVERIFY(!importer.importFile(guidePath, listChannels()));
    QVERIFY(finished.wait(30000));
    const auto result = finished.first().first().value<EpgStore::ImportResult>();
    QCOMPARE(int(result.status), int(EpgReader::Status::Complete));
    QVERIFY(result.stored);
    QCOMPARE(result.skipped, 1);
    QVERIFY(!progress.isEmpty());
    // Progress counts the bytes of the file as stored, so for gzip and xz it ends at the
    // compressed size.
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(data.size()));
    QCOMPARE(progress.last().at(1).toLongLong(), result.kept);
    QVERIFY(!importer.busy());

    EpgStore store(dir.filePath("epg.sqlite"));
    QCOMPARE(summary(store, "ard"), kArd);
    QCOMPARE(summary(store, "ard+1"), kArdShifted);
    QCOMPARE(summary(store, "news"), kNews);
    // "trap" carries the name of "one.de" but gets the programmes of "news-hd": a matching tvg-id
    // beats a matching name.
    QCOMPARE(summary(store, "trap"), kNews);
    QCOMPARE(store.count(), result.kept);

    const auto nowNext = store.nowNext({"ard", "ard+1", "news", "nothing"}, kNow);
    // A channel without programmes gets no entry at all, so "nothing" is left out of the answer.
    QCOMPARE(nowNext.size(), 3);
    const EpgStore::NowNext ard = nowNext.value("ard");
    QVERIFY(ard.hasNow && ard.hasNext);
    QCOMPARE(ard.now.title, "Midday");
    QCOMPARE(ard.now.subTitle, "Part 1");
    QCOMPARE(ard.now.description, "About midday");
    QCOMPARE(ard.now.category, "News");
    QCOMPARE(ard.now.episode, "S01E02");
    QCOMPARE(ard.now.icon, "http://127.0.0.1/m.png");
    QCOMPARE(ard.next.title, "Open End");
    // The shifted channel is an hour behind: Morgen, 11:00-12:00 in the guide, runs 12:00-13:00
    // here and is on air at 12:30.
    QCOMPARE(nowNext.value("ard+1").now.title, "Morgen");
    QCOMPARE(nowNext.value("ard+1").next.title, "Midday");
    QCOMPARE(nowNext.value("news").now.title, "Weather");
    QVERIFY(!nowNext.value("news").hasNext);

    // 9000 seconds after 12:30 is 15:00. Open End stops at that very second and Evening starts
    // there, so a single result shows that a programme ending at the start of the range is left
    // out.
    const QList<EpgProgramme> evening = store.programmes("ard", kNow + 9000, kNow + 9001);
    QCOMPARE(evening.size(), 1);
    const QByteArray description = evening.first().description.toUtf8();
    QVERIFY2(description.size() <= EpgReader::kMaxDescriptionBytes && description.size() >= 4094,
             QByteArray::number(description.size()));
    // Rebuilding the text from half the byte count fails if the cut went through the middle of a
    // two-byte letter.
    QCOMPARE(evening.first().description, QString(description.size() / 2, QChar(0x436)));
}

void EpgTest::faults_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("ard");

    const QByteArray whole = guide();
    // The cut falls inside the title tag, leaving "<ti". Evening is therefore never completed, and
    // Open End, listed after it, is never reached, which leaves Morgen and Midday.
    const int cut = whole.indexOf("<title>Evening") + 3;
    QTest::newRow("cut off in the middle")
        << whole.left(cut) << true << int(EpgReader::Status::Malformed)
        << "Morgen 01 11:00-12:00 | Midday 01 12:00-13:00";
    QTest::newRow("mismatched tag") << whole.left(cut) + "</wrong></tv>" << true << int(EpgReader::Status::Malformed)
                                    << "Morgen 01 11:00-12:00 | Midday 01 12:00-13:00";
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [\n <!ENTITY a \"aaaaaaaaaa\">\n";
    // Each entity ten times the one before: 10^11 characters expanded.
    for (char c = 'b'; c <= 'k'; ++c)
        laughs += QByteArray(" <!ENTITY ") + c + " \"" + (QByteArray("&") + char(c - 1) + ';').repeated(10) + "\">\n";
    laughs += "]>\n<tv>\n" + guideBody().replace("<title>Midday</title>", "<title>&k;</title>") + "</tv>\n";
    // The declarations stand before the first programme, so refusing them leaves nothing to store
    // and the earlier guide remains.
    QTest::newRow("entity declarations") << laughs << false << int(EpgReader::Status::Refused) << kArd;
    QTest::newRow("not a guide") << QByteArray("hello, world\n") << false << int(EpgReader::Status::Malformed) << kArd;
    QTest::newRow("broken from the start") << QByteArray("<tv><programme start=") << false
                                           << int(EpgReader::Status::Malformed) << kArd;
    // Unlike the rows above, this guide is well formed and read to its end. It replaces the stored
    // one even though it holds nothing for the list, so the channel ends up empty.
    QTest::newRow("none of ours") << QByteArray("<tv>" + channelXml("x", "X") + "</tv>") << true
                                  << int(EpgReader::Status::Complete) << QString();
}

// A bad guide read over a good one: what it gives before its fault replaces
// the stored guide; one that gives nothing leaves the stored guide whole.
void EpgTest::faults()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, stored);
    QFETCH(int, status);
    QFETCH(QString, ard);
    QTemporaryDir dir;
    EpgStore store(dir.filePath("epg.sqlite"));
    // The good guide goes in first, so that a kept guide and a replaced one can be told apart
    // afterwards.
    QVERIFY(importBytes(store, guide()).stored);
    QCOMPARE(summary(store, "ard"), kArd);

    const EpgStore::ImportResult result = importBytes(store, data);
    QCOMPARE(int(result.status), status);
    QCOMPARE(result.stored, stored);
    // There is an error text exactly when the status is anything but Complete, even if part of the
    // guide was stored.
    QCOMPARE(result.errorText.isEmpty(), status == int(EpgReader::Status::Complete));
    QCOMPARE(summary(store, "ard"), ard);
    // The file an import is built in must be gone afterwards, whether its content was taken over
    // or thrown away.
    QVERIFY(!QFile::exists(store.importPath()));
}

// A compressed guide broken in its middle (one bit, as a bad download
// gives) ends the read with the fault said; it never keeps reading.
void EpgTest::brokenCompressedStreamEnds()
{
    QByteArray data = compressed(guide(), "xz");
    // Guards against a missing tool, and makes sure that the middle byte lies well inside the
    // stream.
    QVERIFY(data.size() > 100);
    data[data.size() / 2] = char(data.at(data.size() / 2) ^ 0x10);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("guide.xz"), data));
    EpgImporter importer(dir.filePath("epg.sqlite"));
    QSignalSpy finished(&importer, &EpgImporter::finished);
    QVERIFY(importer.importFile(dir.filePath("guide.xz"), listChannels()));
    // The limited wait is the real check: a reader that keeps going on a broken stream would never
    // send the signal.
    QVERIFY(finished.wait(30000));
    const auto result = finished.first().first().value<EpgStore::ImportResult>();
    QCOMPARE(int(result.status), int(EpgReader::Status::Malformed));
    QVERIFY(!result.errorText.isEmpty());
}

void EpgTest::encodings_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("title");
    QTest::newRow("windows-1251") << QByteArray("windows-1251") << QString::fromUtf8("Новости дня");
    QTest::newRow("iso-8859-1") << QByteArray("ISO-8859-1") << QString::fromUtf8("Café Crème");
}

void EpgTest::encodings()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QString, title);
    QTextCodec* codec = QTextCodec::codecForName(encoding);
    QVERIFY(codec);
    const QString xml = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<tv>"
        + channelXml("one.de", "Das Erste")
        + "<programme start=\"20260601120000\" stop=\"20260601130000\" channel=\"one.de\"><title>" + title
        + "</title></programme></tv>\n";
    const QByteArray bytes = codec->fromUnicode(xml);
    // Proves that the title is not UTF-8 in these bytes, so a reader that ignored the declared
    // encoding could not pass.
    QVERIFY(!bytes.contains(title.toUtf8()));
    QTemporaryDir dir;
    EpgStore store(dir.filePath("epg.sqlite"));
    QVERIFY(importBytes(store, bytes).stored);
    QCOMPARE(store.nowNext({"ard"}, kNow).value("ard").now.title, title);
}

// A kill -9 in the middle of an import (a child blocked on the rest of the
// guide) leaves the previous guide whole, and the next import starts clean.
void EpgTest::severalGuides_data()
{
    QTest::addColumn<QByteArrayList>("guides");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("ard");
    QTest::addColumn<QString>("news");

    const QByteArray refused = "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [<!ENTITY a \"x\">]>\n<tv>&a;</tv>\n";
    // A second guide with other programmes for both channels: only the
    // channel the first one lacks takes them.
    const QByteArray other = "<tv>" + channelXml("one.de", "Das Erste") + channelXml("news-hd", "World News HD")
        + "<programme start=\"20260601120000\" stop=\"20260601130000\" channel=\"one.de\"><title>Other</title>"
          "</programme><programme start=\"20260601120000\" stop=\"20260601130000\" channel=\"news-hd\">"
          "<title>Second</title></programme></tv>";
    // Takes the channel elements and the first five programme lines, all of "one.de". "news-hd" is
    // still declared but has no programmes, so the row shows that a declaration alone doesn't
    // claim a channel: the second guide still fills it.
    const QByteArray ardOnly = "<?xml version=\"1.0\"?>\n<tv>\n" + guideBody().left(guideBody().indexOf("<programme"))
        + guideBody().mid(guideBody().indexOf("<programme")).split('\n').mid(0, 5).join('\n') + "\n</tv>\n";
    QTest::newRow("the first guide has each channel")
        << QByteArrayList{guide(), other} << true << int(EpgReader::Status::Complete) << kArd << kNews;
    QTest::newRow("the second fills what the first lacks")
        << QByteArrayList{ardOnly, other} << true << int(EpgReader::Status::Complete) << kArd
        << "Second 01 12:00-13:00";
    // The status reports the refused guide even though the other one was read whole and stored, so
    // stored and status have to be checked separately.
    QTest::newRow("a refused guide leaves the others'")
        << QByteArrayList{refused, guide()} << true << int(EpgReader::Status::Refused) << kArd << kNews;
    QTest::newRow("nothing from any: the stored guide stays")
        << QByteArrayList{refused, "not xml"} << false << int(EpgReader::Status::Refused) << "Stored 01 10:00-11:00"
        << QString();
}

// Guides read together into one store: a channel takes its programmes from
// the first guide that has any for it.
void EpgTest::severalGuides()
{
    QFETCH(QByteArrayList, guides);
    QFETCH(bool, stored);
    QFETCH(int, status);
    QFETCH(QString, ard);
    QFETCH(QString, news);
    QTemporaryDir dir;
    EpgStore store(dir.filePath("epg.sqlite"));
    // A guide with a title found in no other row, to show whether the import below replaced it or
    // left it alone.
    QVERIFY(importBytes(store, "<tv>" + channelXml("one.de", "ARD")
                                   + "<programme start=\"20260601100000\" stop=\"20260601110000\" channel=\"one.de\">"
                                     "<title>Stored</title></programme></tv>")
                .stored);

    // The list of devices holds bare pointers. The buffers are allocated one by one so that those
    // pointers stay valid as the vector grows, and they must outlive the import.
    std::vector<std::unique_ptr<QBuffer>> buffers;
    QList<QIODevice*> devices;
    qint64 total = 0;
    for (const QByteArray& data : guides) {
        buffers.push_back(std::make_unique<QBuffer>());
        // The data has to be set before opening, as QBuffer doesn't take new data while open.
        buffers.back()->setData(data);
        buffers.back()->open(QIODevice::ReadOnly);
        devices << buffers.back().get();
        total += data.size();
    }
    qint64 lastBytes = -1;
    store.setLanguages({"de_DE"});
    const EpgStore::ImportResult result =
        store.import(devices, listChannels(), kNow, [&](qint64 bytes, qint64) { lastBytes = bytes; });
    QCOMPARE(result.stored, stored);
    QCOMPARE(int(result.status), status);
    QCOMPARE(summary(store, "ard"), ard);
    QCOMPARE(summary(store, "news"), news);
    // The progress counts the bytes of every guide read to its end.
    if (status == int(EpgReader::Status::Complete))
        QCOMPARE(lastBytes, total);
}

// The child builds its new guide in a file next to the stored one. It is killed once it has
// reported enough programmes but can't have finished, and then the store is opened again on what
// is left.
void EpgTest::killedImportKeepsPreviousGuide()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("epg.sqlite");
    {
        EpgStore store(path);
        QVERIFY(importBytes(store, guide()).stored);
    }

    KilledChild child;
    child.start(EPG_IMPORT_CHILD, {path, QString::number(kNow)});
    QVERIFY(child.waitForStarted());
    QByteArray head = "<?xml version=\"1.0\"?>\n<tv>\n" + channelXml("one.de", "Das Erste");
    child.write(head);
    // The closing tag is never sent and the write channel stays open, so the child ends up waiting
    // for more input and the import can't complete before the kill.
    for (int i = 0; i < 3000; ++i) {
        const qint64 start = kNow + i * 600;
        auto time = [](qint64 t) { return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString("yyyyMMddhhmmss"); };
        child.write(QString("<programme start=\"%1\" stop=\"%2\" channel=\"one.de\"><title>Replacement %3</title>"
                            "</programme>\n")
                        .arg(time(start), time(start + 600))
                        .arg(i)
                        .toUtf8());
    }
    QByteArray said;
    // The output is gathered across tries, because the awaited words may arrive in two pieces.
    QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("kept 2000"), 60000);
    QVERIFY(QFile::exists(path + ".new"));
    QVERIFY(!said.contains("done"));
    ::kill(pid_t(child.processId()), SIGKILL);
    // Waits until the child is gone, so that it no longer holds the database files when the store
    // opens them. A crash exit confirms that the signal ended it.
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    EpgStore store(path);
    QCOMPARE(summary(store, "ard"), kArd);
    QCOMPARE(summary(store, "news"), kNews);
    const EpgStore::ImportResult again = importBytes(store, guide());
    QVERIFY(again.stored);
    // The leftover file is still there when this import starts. An equal count shows that none of
    // the killed run's programmes got into the new guide.
    QCOMPARE(store.count(), again.kept);
    QVERIFY(!QFile::exists(path + ".new"));
}

void EpgTest::served_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("ard");
    const QByteArray whole = guide();
    QTest::newRow("plain") << "conditional" << whole << QString() << kArd;
    QTest::newRow("gzip") << "conditional" << compressed(whole, "gzip") << QString() << kArd;
    QTest::newRow("xz") << "conditional" << compressed(whole, "xz") << QString() << kArd;
    // Without a length the end of the connection ends the body: the guide
    // arrives cut, and what came before the cut is kept.
    QTest::newRow("cut off") << "unsized" << whole.left(whole.indexOf("<title>Evening") + 3) << QString()
                             << "Morgen 01 11:00-12:00 | Midday 01 12:00-13:00";
    // No route is set up for this mode, so the server's own answer to an unknown path is what gets
    // tested. For the rows with an error the last column is not used.
    QTest::newRow("404") << "missing" << QByteArray() << "404" << QString();
    QTest::newRow("stalled") << "silent" << QByteArray() << "nothing received" << QString();
}

// Guides served on 127.0.0.1, downloaded, imported into the real store and
// queried; an unchanged guide is not fetched again.
void EpgTest::served()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(QString, ard);
    RoutedHttpServer server;
    const QString base = server.begin();
    QVERIFY(!base.isEmpty());
    // The address holds a token that neither a message nor a file name shows.
    const QByteArray path = "/guide?token=SECRET";
    if (mode == "conditional")
        server.routeConditional(path, body, "\"v1\"", "Mon, 01 Jun 2026 10:00:00 GMT");
    else if (mode == "unsized")
        server.route(path, RoutedHttpServer::response(body, "200 OK", QByteArray(), false));
    else if (mode == "silent")
        server.routeSilent(path);

    QTemporaryDir dir;
    HttpFetcher fetcher;
    HttpFetcher::Limits limits;
    // A short stall limit lets the silent row fail after half a second and not hold up the run.
    limits.stallTimeoutMs = 500;
    fetcher.setLimits(limits);
    EpgDownloader downloader(&fetcher, dir.filePath("guides"));
    QSignalSpy downloaded(&downloader, &EpgDownloader::downloaded);
    const QUrl url(base + QString::fromLatin1(path));
    downloader.fetch(url);
    QVERIFY(downloaded.wait(20000));
    const QString guidePath = downloaded.first().at(1).toString();
    const bool changed = downloaded.first().at(2).toBool();
    const QString errorText = downloaded.first().at(3).toString();
    // The directory starts empty, so a first download either brings a new guide or fails with a
    // message.
    QCOMPARE(changed, error.isEmpty());
    QVERIFY2(error.isEmpty() ? errorText.isEmpty() : errorText.contains(error), qPrintable(errorText));
    QVERIFY(!errorText.contains("SECRET"));
    // Applies after failures too: a download that broke off must not leave its partial file
    // behind.
    for (const QString& name : QDir(dir.filePath("guides")).entryList(QDir::Files))
        QVERIFY2(!name.contains("SECRET") && !name.endsWith(".part"), qPrintable(name));
    // A failed download gives no path, so there is nothing to import.
    if (!changed) {
        QVERIFY(guidePath.isEmpty());
        return;
    }

    EpgImporter importer(dir.filePath("epg.sqlite"));
    importer.setLanguages({"de"});
    importer.setCatchUpDays(int((QDateTime::currentSecsSinceEpoch() - kNow) / 86400) + 7);
    QSignalSpy finished(&importer, &EpgImporter::finished);
    QVERIFY(importer.importFile(guidePath, listChannels()));
    QVERIFY(finished.wait(30000));
    QVERIFY(finished.first().first().value<EpgStore::ImportResult>().stored);
    EpgStore store(dir.filePath("epg.sqlite"));
    QCOMPARE(summary(store, "ard"), ard);

    if (mode == "conditional") {
        // A new downloader (a new start) asks with the validators it kept.
        HttpFetcher restarted;
        // It shares nothing with the first downloader but the directory, so what it knows about
        // the guide must come from the files there.
        EpgDownloader again(&restarted, dir.filePath("guides"));
        QSignalSpy second(&again, &EpgDownloader::downloaded);
        again.fetch(url);
        QVERIFY(second.wait(20000));
        // Unchanged is told apart from failed by the other two values: the path of the kept guide
        // is given and the error is empty.
        QCOMPARE(second.first().at(2).toBool(), false);
        QCOMPARE(second.first().at(1).toString(), guidePath);
        QCOMPARE(second.first().at(3).toString(), QString());
        QCOMPARE(server.hits(path), 2);
        // Two requests but one body: the second was answered without sending the guide again.
        QCOMPARE(server.bodiesSent(path), 1);
    }
}

void EpgTest::headerAddresses_data()
{
    QTest::addColumn<QString>("xTvgUrl");
    QTest::addColumn<QString>("urlTvg");
    QTest::addColumn<QStringList>("addresses");
    QTest::newRow("one") << "http://127.0.0.1/g.xml.gz" << "" << QStringList{"http://127.0.0.1/g.xml.gz"};
    QTest::newRow("commas and spaces")
        << "http://127.0.0.1/a.xml, http://127.0.0.1/b.xml.gz  https://127.0.0.1/c.xz" << ""
        << QStringList{"http://127.0.0.1/a.xml", "http://127.0.0.1/b.xml.gz", "https://127.0.0.1/c.xz"};
    // The addresses of x-tvg-url come first, and one repeated in url-tvg keeps its first place.
    QTest::newRow("both attributes, once each")
        << "http://127.0.0.1/a.xml" << "http://127.0.0.1/b.xml,http://127.0.0.1/a.xml"
        << QStringList{"http://127.0.0.1/a.xml", "http://127.0.0.1/b.xml"};
    // Dropped are an ftp address, a script, an http address without a host and a relative name. A
    // local file is accepted.
    QTest::newRow("only what can be fetched") << "ftp://127.0.0.1/a.xml javascript:x http:// guide.xml" << "file:///tmp/g.xml"
                                              << QStringList{"file:///tmp/g.xml"};
    QTest::newRow("none") << "" << "" << QStringList{};
}

void EpgTest::headerAddresses()
{
    QFETCH(QString, xTvgUrl);
    QFETCH(QString, urlTvg);
    QFETCH(QStringList, addresses);
    // QMap sorts by key, which puts url-tvg before x-tvg-url. Walking the map would give b.xml
    // before a.xml in the row with both, so the expected order requires looking the attributes up
    // by name. The shift must add no address.
    QMap<QString, QString> header{{"x-tvg-url", xTvgUrl}, {"url-tvg", urlTvg}, {"tvg-shift", "2"}};
    QStringList got;
    for (const QUrl& url : EpgSources::fromHeader(header))
        got << url.toString();
    QCOMPARE(got, addresses);
}

// A core application without a display is enough, and it supplies the event loop that the signal
// spies and processes wait on.
QTEST_GUILESS_MAIN(EpgTest)
#include "tst_epg.moc"
