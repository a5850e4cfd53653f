/*
 * Runs a ProviderClient against a local server whose mode picks normal, oddly typed, broken,
 * refusing or stalled answers, and checks what the client's signals carry. The usual path is to
 * start a Server, pass its address and the login to setAccount(), attach spies, make the request
 * and read the recorded arguments. Fetched catalogues are then followed into channel items and
 * into a copy kept on disk. The remaining tests call plain functions that build, mask and clean
 * addresses, read loosely typed JSON, judge staleness and find the next episode. No client or
 * server is shared between tests.
 */
#include "logcapture.h"
#include "providerapiserver.h"
#include "providercatalogue.h"
#include "providerclient.h"
#include "testenvironment.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using namespace ProviderApi;

// Lets the enum travel in a QVariant, which the test table's columns and QFETCH rely on. The macro
// has to stand outside any namespace, hence its place above the anonymous one.
Q_DECLARE_METATYPE(ProviderApi::LoginFailure)

namespace {

// The login the server accepts, taken from the server's own constants. catalogueBecomesChannels()
// spells both values out in the paths it expects, so a change at the server has to be repeated
// there.
const QString kUser = QString::fromLatin1(ProviderApiServer::kUser);
const QString kPassword = QString::fromLatin1(ProviderApiServer::kPassword);

// Reduces a start to the mode alone, without a media folder. The reason for a failed start is
// printed here because callers get only true or false.
struct Server {
    ProviderApiServer server;
    bool start(const QString& mode)
    {
        QString error;
        if (!server.start(mode, QString(), {}, &error)) {
            qWarning() << error;
            return false;
        }
        return true;
    }
};

// The pointer leads into the caller's list and is good only while that list lives unchanged. An
// unknown id gives null; catalogue() compares the whole id list before its lookups, so a missing
// stream ends that test before a null pointer is used.
const Entry* findEntry(const QList<Entry>& entries, const QString& id)
{
    for (const Entry& entry : entries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

QStringList ids(const QList<Entry>& entries)
{
    QStringList out;
    for (const Entry& entry : entries)
        out << entry.id;
    return out;
}

// Joins id and name into one text such as "1=News", so a single list comparison covers both fields
// and the order.
QStringList names(const QList<Category>& categories)
{
    QStringList out;
    for (const Category& category : categories)
        out << category.id + QLatin1Char('=') + category.name;
    return out;
}

} // namespace

class ProviderClientTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void login_data();
    void login();
    void noServerIsNoAnswer();
    void catalogue_data();
    void catalogue();
    void catalogueFailureSaysWhy_data();
    void catalogueFailureSaysWhy();
    void filmsEpisodesAndInfo_data();
    void filmsEpisodesAndInfo();
    void answersOfAnEarlierAccountAreDropped();
    void addresses();
    void maskedAddress_data();
    void maskedAddress();
    void normalizedServer_data();
    void normalizedServer();
    void lenientReaders();
    void catalogueBecomesChannels();
    void keptCatalogueReadsBack();
    void staleness_data();
    void staleness();
    void nextEpisode();
    void passwordNeverLogged();
};

void ProviderClientTest::login_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("password");
    QTest::addColumn<LoginFailure>("failure");
    QTest::newRow("active") << "normal" << kPassword << LoginFailure::None;
    QTest::newRow("numbers as strings and back") << "flipped" << kPassword << LoginFailure::None;
    QTest::newRow("wrong password") << "normal" << "not-it" << LoginFailure::WrongCredentials;
    QTest::newRow("server refuses everyone") << "wrongpass" << kPassword << LoginFailure::WrongCredentials;
    QTest::newRow("expired") << "expired" << kPassword << LoginFailure::Expired;
    QTest::newRow("a web page") << "notapi" << kPassword << LoginFailure::NotTheApi;
    QTest::newRow("cut-off JSON") << "brokenjson" << kPassword << LoginFailure::NotTheApi;
    QTest::newRow("stalls") << "stall" << kPassword << LoginFailure::NoAnswer;
}

void ProviderClientTest::login()
{
    QFETCH(QString, mode);
    QFETCH(QString, password);
    QFETCH(LoginFailure, failure);
    Server server;
    ZENTAVO_REQUIRE(server.start(mode), QStringLiteral("the provider API server (python3)"));

    ProviderClient client;
    HttpFetcher::Limits limits;
    // Has to stay well below the 20 seconds the spy waits: the "stalls" row must end with the
    // client's own NoAnswer, not with the test giving up.
    limits.stallTimeoutMs = 1500;
    client.setLimits(limits);
    client.setAccount(server.server.address(), kUser, password);
    QSignalSpy spy(&client, &ProviderClient::loginFinished);
    client.login();
    QVERIFY(spy.wait(20000));
    QCOMPARE(spy.count(), 1);
    const LoginResult result = spy.at(0).at(0).value<LoginResult>();
    QCOMPARE(result.failure, failure);
    const QString text = ProviderClient::failureText(result);
    // Both sides are booleans: a successful login must have no failure text, and each kind of
    // failure must have one.
    QCOMPARE(text.isEmpty(), failure == LoginFailure::None);
    QVERIFY(!text.contains(kPassword));

    if (failure == LoginFailure::None) {
        // The "normal" and "flipped" rows both come through here with the same expected values, so
        // a count sent as "2" has to end up equal to one sent as 2.
        QVERIFY(result.state.active);
        QCOMPARE(result.state.status, QStringLiteral("Active"));
        QCOMPARE(result.state.expiry, QDateTime::fromSecsSinceEpoch(4102444800, Qt::UTC));
        QCOMPARE(result.state.maxConnections, 2);
        QCOMPARE(result.state.activeConnections, 1);
        QCOMPARE(result.state.outputFormats, QStringList({"m3u8", "ts"}));
    }
    // A refusal for expiry still carries the account's details, so the date has to arrive together
    // with the failure.
    if (failure == LoginFailure::Expired) {
        QVERIFY(!result.state.active);
        QCOMPARE(result.state.expiry, QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC));
    }
}

void ProviderClientTest::noServerIsNoAnswer()
{
    // listen() without a port lets the system choose a free one. The socket closes at the end of
    // the block, which leaves a port number where nothing listens unless another process takes it
    // in the meantime.
    quint16 port;
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    ProviderClient client;
    client.setAccount(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), kUser, kPassword);
    QSignalSpy spy(&client, &ProviderClient::loginFinished);
    client.login();
    QVERIFY(spy.wait(20000));
    QCOMPARE(spy.at(0).at(0).value<LoginResult>().failure, LoginFailure::NoAnswer);
}

void ProviderClientTest::catalogue_data()
{
    // filmsEpisodesAndInfo_data() calls this too, so a mode added here runs through both tests.
    // Both modes must give identical results, which is why the tests have one set of expected
    // values.
    QTest::addColumn<QString>("mode");
    QTest::newRow("as most panels send it") << "normal";
    QTest::newRow("numbers as strings, strings as numbers") << "flipped";
}

void ProviderClientTest::catalogue()
{
    QFETCH(QString, mode);
    Server server;
    ZENTAVO_REQUIRE(server.start(mode), QStringLiteral("the provider API server (python3)"));
    ProviderClient client;
    client.setAccount(server.server.address(), kUser, kPassword);
    QSignalSpy done(&client, &ProviderClient::catalogueFinished);
    QSignalSpy failed(&client, &ProviderClient::catalogueFailed);
    client.refreshCatalogue();
    // Waits for either signal, so a failure ends the wait at once and shows in the next
    // comparison, not as a timeout after 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(done.count() + failed.count() > 0, 20000);
    QCOMPARE(failed.count(), 0);
    const Catalogue catalogue = done.at(0).at(0).value<Catalogue>();

    QCOMPARE(names(catalogue.liveCategories), QStringList({"1=News", "2=Sport"}));
    QCOMPARE(names(catalogue.filmCategories), QStringList({"10=Drama", "11=Comedy"}));
    QCOMPARE(names(catalogue.seriesCategories), QStringList({"20=Mystery"}));
    // In the server's order; the entry without an id is left out.
    QCOMPARE(ids(catalogue.liveStreams), QStringList({"101", "102", "103", "104"}));

    const Entry* alpha = findEntry(catalogue.liveStreams, "101");
    QCOMPARE(alpha->name, QStringLiteral("Alpha News"));
    QCOMPARE(alpha->categoryId, QStringLiteral("1"));
    QCOMPARE(alpha->epgChannelId, QStringLiteral("alpha.news"));
    QCOMPARE(alpha->archiveDays, 3);
    QCOMPARE(alpha->icon, server.server.address().toString() + "/logo/101.png");

    const Entry* beta = findEntry(catalogue.liveStreams, "102");
    QCOMPARE(beta->name, QStringLiteral("Beta News")); // control characters gone
    QCOMPARE(beta->icon, QString()); // a local file is no logo
    QCOMPARE(beta->archiveDays, 0);

    QCOMPARE(findEntry(catalogue.liveStreams, "103")->epgChannelId, QString()); // null
    QCOMPARE(findEntry(catalogue.liveStreams, "104")->name, QStringLiteral("24")); // a name sent as a number

    QCOMPARE(ids(catalogue.series), QStringList({"301"}));
    QCOMPARE(catalogue.series.at(0).year, QStringLiteral("2021"));
    QCOMPARE(catalogue.series.at(0).icon, server.server.address().toString() + "/logo/301.png");
}

void ProviderClientTest::catalogueFailureSaysWhy_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("cut-off JSON") << "brokenjson";
    QTest::newRow("a web page") << "notapi";
    QTest::newRow("stalls") << "stall";
    QTest::newRow("refused") << "wrongpass";
}

void ProviderClientTest::catalogueFailureSaysWhy()
{
    QFETCH(QString, mode);
    Server server;
    ZENTAVO_REQUIRE(server.start(mode), QStringLiteral("the provider API server (python3)"));
    ProviderClient client;
    HttpFetcher::Limits limits;
    limits.stallTimeoutMs = 1500;
    client.setLimits(limits);
    client.setAccount(server.server.address(), kUser, kPassword);
    QSignalSpy done(&client, &ProviderClient::catalogueFinished);
    QSignalSpy failed(&client, &ProviderClient::catalogueFailed);
    client.refreshCatalogue();
    QTRY_VERIFY_WITH_TIMEOUT(done.count() + failed.count() > 0, 20000);
    if (mode == "wrongpass") {
        // A refused account's lists are empty lists, not a failure: the
        // login is what tells the user why.
        QCOMPARE(done.count(), 1);
        QVERIFY(done.at(0).at(0).value<Catalogue>().liveStreams.isEmpty());
        return;
    }
    // The other three modes must end in a failure alone. A catalogue signal beside it would hand
    // the receiver a partial or empty list as if it were the real one.
    QCOMPARE(done.count(), 0);
    QCOMPARE(failed.count(), 1);
    const QString reason = failed.at(0).at(0).toString();
    QVERIFY(!reason.isEmpty());
    QVERIFY(!reason.contains(kPassword));
    // Reported once, however many of its calls failed.
    QTest::qWait(300);
    QCOMPARE(failed.count(), 1);
}

void ProviderClientTest::filmsEpisodesAndInfo_data()
{
    catalogue_data();
}

void ProviderClientTest::filmsEpisodesAndInfo()
{
    QFETCH(QString, mode);
    Server server;
    ZENTAVO_REQUIRE(server.start(mode), QStringLiteral("the provider API server (python3)"));
    ProviderClient client;
    client.setAccount(server.server.address(), kUser, kPassword);

    QSignalSpy films(&client, &ProviderClient::filmsFinished);
    client.fetchFilms("10");
    QVERIFY(films.wait(20000));
    // The first argument repeats the category that was asked for, so a receiver can match the
    // answer to its request. The entries follow as the second argument.
    QCOMPARE(films.at(0).at(0).toString(), QStringLiteral("10"));
    const auto drama = films.at(0).at(1).value<QList<Entry>>();
    QCOMPARE(ids(drama), QStringList({"201", "202"}));
    QCOMPARE(drama.at(0).extension, QStringLiteral("mkv"));
    QCOMPARE(drama.at(0).rating, QStringLiteral("7.4"));
    QCOMPARE(drama.at(0).year, QStringLiteral("2019"));
    QCOMPARE(drama.at(1).rating, QStringLiteral("6")); // sent as a number in the normal mode

    QSignalSpy episodes(&client, &ProviderClient::episodesFinished);
    client.fetchEpisodes("301");
    QVERIFY(episodes.wait(20000));
    const auto list = episodes.at(0).at(1).value<QList<Episode>>();
    // Writes each episode as season:number:id.extension, so "1:2:402.mp4" is season 1, episode 2,
    // id 402. The comparison also fixes the order, season 1 complete before season 2, which
    // matters because nextEpisode() goes by position in the list.
    QStringList order;
    for (const Episode& episode : list)
        order << QStringLiteral("%1:%2:%3.%4").arg(episode.season).arg(episode.number).arg(episode.id, episode.extension);
    QCOMPARE(order, QStringList({"1:1:401.mp4", "1:2:402.mp4", "2:1:411.mp4"}));
    QCOMPARE(list.at(0).durationSecs, 6);

    QSignalSpy info(&client, &ProviderClient::filmInfoFinished);
    client.fetchFilmInfo("201");
    QVERIFY(info.wait(20000));
    const auto film = info.at(0).at(1).value<FilmInfo>();
    QCOMPARE(film.plot, QStringLiteral("A walk that takes long."));
    QCOMPARE(film.year, QStringLiteral("2019"));
    QCOMPARE(film.durationSecs, 12);
}

void ProviderClientTest::answersOfAnEarlierAccountAreDropped()
{
    Server server;
    ZENTAVO_REQUIRE(server.start("normal"), QStringLiteral("the provider API server (python3)"));
    ProviderClient client;
    client.setAccount(server.server.address(), kUser, kPassword);
    QSignalSpy spy(&client, &ProviderClient::loginFinished);
    // Both logins are started before the event loop runs, so the first answer cannot be delivered
    // before the account changes. The first password is right and the second wrong, so the failure
    // code tells which of the two requests the one permitted signal belongs to.
    client.login();
    client.setAccount(server.server.address(), kUser, QStringLiteral("another"));
    client.login();
    QVERIFY(spy.wait(20000));
    // Leaves time for the first login's answer to turn up; a second signal would then break the
    // count below.
    QTest::qWait(500);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<LoginResult>().failure, LoginFailure::WrongCredentials);
}

void ProviderClientTest::addresses()
{
    const QUrl server(QStringLiteral("https://tv.example:8443/panel"));
    // User and password are each one path segment, so a slash inside them must be encoded: "p/w!"
    // becomes "p%2Fw%21". Left as it is, it would split the password in two and shift the parts
    // after it.
    QCOMPARE(ProviderApi::streamUrl(server, "u s", "p/w!", Kind::Live, "101", "ts").toString(QUrl::FullyEncoded),
             QStringLiteral("https://tv.example:8443/panel/live/u%20s/p%2Fw%21/101.ts"));
    // The path word does not follow the kind's name: a film goes under "movie" and an episode
    // under "series".
    QCOMPARE(ProviderApi::streamUrl(server, "u", "p", Kind::Film, "201", "mkv").toString(),
             QStringLiteral("https://tv.example:8443/panel/movie/u/p/201.mkv"));
    QCOMPARE(ProviderApi::streamUrl(server, "u", "p", Kind::Episode, "401", "mp4").toString(),
             QStringLiteral("https://tv.example:8443/panel/series/u/p/401.mp4"));
    // A password with & and + must reach the server as it is.
    const QUrl api = apiUrl(server, "u", "a&b+c=d", "get_series_info", {{"series_id", "3"}});
    QCOMPARE(QUrlQuery(api).queryItemValue("password", QUrl::FullyDecoded), QStringLiteral("a&b+c=d"));
    QCOMPARE(QUrlQuery(api).queryItemValue("series_id"), QStringLiteral("3"));
    // The "/panel" prefix of the server address has to stay in front of the script name, for
    // servers that do not sit at the root of their host.
    QCOMPARE(api.path(), QStringLiteral("/panel/player_api.php"));
    QCOMPARE(guideUrl(server, "u", "p").path(), QStringLiteral("/panel/xmltv.php"));

    // "ts" wins even when "m3u8" is listed first, "m3u8" is taken when "ts" is absent, and an
    // empty list falls back to "ts".
    QCOMPARE(liveExtension({"m3u8", "ts", "rtmp"}), QStringLiteral("ts"));
    QCOMPARE(liveExtension({"m3u8", "rtmp"}), QStringLiteral("m3u8"));
    QCOMPARE(liveExtension({}), QStringLiteral("ts"));
}

void ProviderClientTest::maskedAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("masked");
    QTest::newRow("live") << "http://h:8080/live/alice/Pw-7zq!x9K/101.ts" << "http://h:8080/live/***/***/101.ts";
    QTest::newRow("film under a prefix") << "https://h/p/movie/alice/secret/201.mkv"
                                         << "https://h/p/movie/***/***/201.mkv";
    QTest::newRow("series") << "http://h/series/alice/secret/401.mp4" << "http://h/series/***/***/401.mp4";
    QTest::newRow("api query") << "http://h/player_api.php?username=alice&password=secret&action=x"
                               << "http://h/player_api.php?username=***&password=***&action=x";
    QTest::newRow("user info") << "http://alice:secret@h/list.m3u" << "http://***:***@h/list.m3u";
    // This row and the next both contain "live" and must stay unchanged. Here no user and password
    // segments follow it; the file path does have the matching shape, live/a/b/c.ts, but is not a
    // web address. Neither the word nor the shape is enough on its own.
    QTest::newRow("plain address kept") << "http://h/live/news.m3u8" << "http://h/live/news.m3u8";
    QTest::newRow("a file") << "/home/u/live/a/b/c.ts" << "/home/u/live/a/b/c.ts";
}

void ProviderClientTest::maskedAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, masked);
    QCOMPARE(ProviderApi::maskedAddress(address), masked);
}

void ProviderClientTest::normalizedServer_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("server");
    // The surrounding spaces go, and an address without a scheme is taken as http.
    QTest::newRow("bare host and port") << " tv.example:8080 " << "http://tv.example:8080";
    QTest::newRow("https kept") << "https://tv.example/" << "https://tv.example";
    // Path and query are cut off, and with them the login they carry. The port stays because it
    // was typed, even though 80 is the default for http.
    QTest::newRow("api address pasted") << "http://tv.example:80/player_api.php?username=a&password=b"
                                        << "http://tv.example:80";
    QTest::newRow("user info dropped") << "http://a:b@tv.example" << "http://tv.example";
    // An address that cannot be used comes back as an empty URL, the same result as for empty
    // input.
    QTest::newRow("not http") << "ftp://tv.example" << "";
    QTest::newRow("empty") << "" << "";
}

void ProviderClientTest::normalizedServer()
{
    QFETCH(QString, typed);
    QFETCH(QString, server);
    QCOMPARE(ProviderApi::normalizedServer(typed).toString(), server);
}

void ProviderClientTest::lenientReaders()
{
    // JSON has one number type for whole and fractional values, so an id sent as 101 must not turn
    // into "101.0", while 7.5 keeps its fraction.
    QCOMPARE(readString(QJsonValue(101)), QStringLiteral("101"));
    QCOMPARE(readString(QJsonValue(7.5)), QStringLiteral("7.5"));
    QCOMPARE(readString(QJsonValue()), QString());
    QCOMPARE(readInteger(QJsonValue(QStringLiteral(" 42 "))), 42);
    QCOMPARE(readInteger(QJsonValue(QStringLiteral("3.0"))), 3);
    // The second argument is what comes back for text that is no number; -1 can be told apart from
    // a 0 that was really read.
    QCOMPARE(readInteger(QJsonValue(QStringLiteral("n/a")), -1), -1);
    QCOMPARE(readInteger(QJsonValue(true)), 1);
    // The two control characters after A become a single space, the double space before B shrinks
    // to one, and the zero-width space at the end goes together with the blank before it. Only the
    // escape character itself is dropped, so "[31m" stays as ordinary text.
    QCOMPARE(cleanName(QStringLiteral("\t A\x01\x1b[31m  B \u200b")), QStringLiteral("A [31m B"));
    QCOMPARE(cleanIcon(QStringLiteral("file:///etc/passwd")), QString());
    QCOMPARE(cleanIcon(QStringLiteral("/etc/passwd")), QString());
    // The scheme is accepted in any case and comes back in lower case.
    QCOMPARE(cleanIcon(QStringLiteral("HTTPS://cdn.example/a.png")), QStringLiteral("https://cdn.example/a.png"));

    // Whole answers of the wrong shape fail; single bad entries are skipped.
    QList<Entry> entries;
    QString error;
    QVERIFY(!parseEntries("{\"a\":", Kind::Live, &entries, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!parseEntries("\"text\"", Kind::Live, &entries, &error));
    // One of the four elements survives: 1 and null are not objects, and "../x" is no usable id,
    // since ids become part of a stream's path. The id 5, sent as a number, is read as "5".
    QVERIFY(parseEntries("[1, null, {\"stream_id\": \"../x\", \"name\": \"n\"}, {\"stream_id\": 5, \"name\": \"ok\"}]",
                         Kind::Live, &entries, &error));
    QCOMPARE(ids(entries), QStringList({"5"}));
    // An empty object counts as an empty list, not as an error. The list still holds id 5 from the
    // parse above, so finding it empty shows that parseEntries() replaces the contents and does
    // not append.
    QVERIFY(parseEntries("{}", Kind::Live, &entries, &error));
    QVERIFY(entries.isEmpty());
}

void ProviderClientTest::catalogueBecomesChannels()
{
    Server server;
    ZENTAVO_REQUIRE(server.start("normal"), QStringLiteral("the provider API server (python3)"));
    ProviderClient client;
    client.setAccount(server.server.address(), kUser, kPassword);
    QSignalSpy done(&client, &ProviderClient::catalogueFinished);
    client.refreshCatalogue();
    QVERIFY(done.wait(20000));
    Catalogue catalogue = done.at(0).at(0).value<Catalogue>();
    // A channel of a category the server does not list.
    Entry stray = catalogue.liveStreams.at(0);
    stray.id = "999";
    stray.categoryId = "77";
    stray.archiveDays = 0;
    catalogue.liveStreams.append(stray);

    ProviderCatalogue::Access access{server.server.address(), kUser, kPassword, "ts"};
    // The last argument is the group for streams whose category is not in the catalogue. Category
    // 77 is unknown, so the stray stream, appended as the fifth, lands in "Other".
    const QList<ProgramListItem> items = ProviderCatalogue::liveItems(catalogue, access, "Other");
    QCOMPARE(items.size(), 5);
    QCOMPARE(items.at(0).name, QStringLiteral("Alpha News"));
    QCOMPARE(items.at(0).group, QStringLiteral("News"));
    QCOMPARE(items.at(0).tvgId, QStringLiteral("alpha.news"));
    // A stream with archive days gets a catch-up mode and its number of days. The item after it
    // has 0 days and must have no mode.
    QCOMPARE(items.at(0).catchupMode, QStringLiteral("xc"));
    QCOMPARE(items.at(0).catchupDays, 3);
    QCOMPARE(items.at(0).logo, server.server.address().toString() + "/logo/101.png");
    QCOMPARE(items.at(1).catchupMode, QString());
    QCOMPARE(items.at(2).group, QStringLiteral("Sport"));
    QCOMPARE(items.at(4).group, QStringLiteral("Other"));

    // The address plays: the server serves what it names.
    QTemporaryDir media;
    QFile file(media.filePath("live-101.ts"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Ten transport stream packets' worth of data: a packet is 188 bytes long and begins with the
    // byte 'G' (0x47). That makes the 1880 bytes expected from the download.
    file.write(QByteArray(188 * 10, 'G'));
    file.close();
    // The media folder can only be given at the start, so a second server is needed. The catalogue
    // from the first one is used again; only the server address in access changes, and the item
    // addresses follow it.
    Server withMedia;
    QString error;
    QVERIFY2(withMedia.server.start("normal", media.path(), {}, &error), qPrintable(error));
    access.server = withMedia.server.address();
    const QUrl live(ProviderCatalogue::liveItems(catalogue, access, "Other").at(0).url);
    // path() returns the decoded form, so the password appears with its plain "!" whatever the
    // encoding in the full address.
    QCOMPARE(live.path(), QStringLiteral("/live/alice/Pw-7zq!x9K/101.ts"));
    HttpFetcher fetcher;
    HttpFetcher::Request request;
    request.url = live;
    HttpFetch* fetch = fetcher.get(request);
    QSignalSpy fetched(fetch, &HttpFetch::finished);
    QVERIFY(fetched.wait(20000));
    QCOMPARE(fetch->status(), 200);
    QCOMPARE(fetch->body().size(), 1880);

    Entry film;
    film.id = "201";
    film.name = "The Long Walk";
    film.extension = "mkv";
    QCOMPARE(QUrl(ProviderCatalogue::filmItem(film, access, "Drama").url).path(),
             QStringLiteral("/movie/alice/Pw-7zq!x9K/201.mkv"));
    // No extension is set on this episode, yet its address has to end in ".mp4".
    Episode episode;
    episode.id = "401";
    episode.title = "S01E01";
    QCOMPARE(QUrl(ProviderCatalogue::episodeItem(episode, access, "Fog Valley").url).path(),
             QStringLiteral("/series/alice/Pw-7zq!x9K/401.mp4"));
}

void ProviderClientTest::keptCatalogueReadsBack()
{
    Server server;
    ZENTAVO_REQUIRE(server.start("flipped"), QStringLiteral("the provider API server (python3)"));
    ProviderClient client;
    client.setAccount(server.server.address(), kUser, kPassword);
    QSignalSpy done(&client, &ProviderClient::catalogueFinished);
    client.refreshCatalogue();
    QVERIFY(done.wait(20000));
    const Catalogue fetched = done.at(0).at(0).value<Catalogue>();

    // With films and episodes opened, and an account that streams HLS.
    ProviderCatalogue::Kept kept;
    kept.catalogue = fetched;
    kept.fetched = QDateTime::fromSecsSinceEpoch(1790000000, Qt::UTC);
    // Chosen because it differs from "ts", which liveExtension() gives for an empty list, so a
    // value lost on the way to disk and back would show.
    kept.liveExtension = "m3u8";
    QSignalSpy films(&client, &ProviderClient::filmsFinished);
    QSignalSpy episodes(&client, &ProviderClient::episodesFinished);
    client.fetchFilms("10");
    client.fetchEpisodes("301");
    QVERIFY(films.wait(20000));
    // Both requests are under way together, so the episodes may have arrived during the wait for
    // the films. wait() looks only for a new signal and would then run into its timeout, hence the
    // count comes first.
    QVERIFY(episodes.count() == 1 || episodes.wait(20000));
    kept.films.insert("10", films.at(0).at(1).value<QList<Entry>>());
    kept.episodes.insert("301", episodes.at(0).at(1).value<QList<Episode>>());

    QTemporaryDir dir;
    // The "cache" folder does not exist yet, so save() has to create it.
    const QString path = dir.filePath("cache/account.json");
    QVERIFY(ProviderCatalogue::save(path, kept));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(QByteArray(ProviderApiServer::kPassword)));
    file.close();

    ProviderCatalogue::Kept loaded;
    QVERIFY(ProviderCatalogue::load(path, &loaded));
    QCOMPARE(loaded.fetched, kept.fetched);
    QCOMPARE(names(loaded.catalogue.liveCategories), names(fetched.liveCategories));
    QCOMPARE(names(loaded.catalogue.filmCategories), names(fetched.filmCategories));
    QCOMPARE(ids(loaded.catalogue.liveStreams), ids(fetched.liveStreams));
    QCOMPARE(ids(loaded.catalogue.series), ids(fetched.series));
    QCOMPARE(loaded.catalogue.liveStreams.at(0).archiveDays, 3);
    QCOMPARE(loaded.catalogue.liveStreams.at(0).icon, fetched.liveStreams.at(0).icon);
    QCOMPARE(loaded.catalogue.series.at(0).year, fetched.series.at(0).year);
    QCOMPARE(loaded.liveExtension, QString("m3u8"));
    QCOMPARE(loaded.films.keys(), QStringList{"10"});
    QCOMPARE(ids(loaded.films.value("10")), ids(kept.films.value("10")));
    QCOMPARE(loaded.films.value("10").at(0).extension, QString("mkv"));
    QCOMPARE(loaded.films.value("10").at(0).year, QString("2019"));
    // Only one category was fetched and the flag was never set, so it must come back false.
    QVERIFY(!loaded.allFilms);
    const QList<Episode> read = loaded.episodes.value("301");
    const QList<Episode> sent = kept.episodes.value("301");
    QCOMPARE(read.size(), 3);
    for (int i = 0; i < sent.size(); ++i) {
        QCOMPARE(read.at(i).id, sent.at(i).id);
        QCOMPARE(read.at(i).season, sent.at(i).season);
        QCOMPARE(read.at(i).number, sent.at(i).number);
        QCOMPARE(read.at(i).title, sent.at(i).title);
        QCOMPARE(read.at(i).durationSecs, sent.at(i).durationSecs);
    }

    // A damaged copy is no copy: the caller keeps what it has.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{\"fetched\": \"2026");
    file.close();
    QVERIFY(!ProviderCatalogue::load(path, &loaded));
    // loaded was filled by the successful read above and passed in again. Its old values show that
    // a failed load() does not leave a half-read copy in these fields.
    QCOMPARE(loaded.fetched, kept.fetched);
    QCOMPARE(loaded.liveExtension, QString("m3u8"));
}

void ProviderClientTest::staleness_data()
{
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<bool>("stale");
    QTest::newRow("just fetched") << qint64(0) << false;
    // 86340 seconds is 60 below the limit of 86400 and still fresh; the next row equals the limit
    // and already counts as stale.
    QTest::newRow("a minute short of a day") << qint64(86340) << false;
    QTest::newRow("a day") << qint64(86400) << true;
    // The negative age puts the fetch an hour after now, as happens when the clock is set back.
    // Counted as fresh, such a copy would not be renewed until the clock had caught up.
    QTest::newRow("from the future") << qint64(-3600) << true;
}

void ProviderClientTest::staleness()
{
    QFETCH(qint64, ageSeconds);
    QFETCH(bool, stale);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1790000000, Qt::UTC);
    // The current time is passed in, so the result does not depend on when the test runs.
    QCOMPARE(ProviderCatalogue::isStale(now.addSecs(-ageSeconds), 86400, now), stale);
    // An invalid time, as when nothing was ever fetched, is stale as well.
    QVERIFY(ProviderCatalogue::isStale(QDateTime(), 86400, now));
}

void ProviderClientTest::nextEpisode()
{
    QList<Episode> episodes;
    // Only the ids are set, with no seasons or numbers, so position in the list alone decides what
    // comes next.
    for (const char* id : {"401", "402", "411"}) {
        Episode episode;
        episode.id = id;
        episodes << episode;
    }
    QCOMPARE(ProviderCatalogue::nextEpisode(episodes, "401"), QStringLiteral("402"));
    QCOMPARE(ProviderCatalogue::nextEpisode(episodes, "402"), QStringLiteral("411")); // into the next season
    // The last episode and an unknown id give the same empty answer, so a caller cannot tell the
    // two apart.
    QCOMPARE(ProviderCatalogue::nextEpisode(episodes, "411"), QString());
    QCOMPARE(ProviderCatalogue::nextEpisode(episodes, "nope"), QString());
}

void ProviderClientTest::passwordNeverLogged()
{
    // Debug output is switched on for the program's own categories and for Qt's network code,
    // because a search through a silent log would prove nothing.
    QLoggingCategory::setFilterRules(QStringLiteral("zentavo.*=true\nqt.network.*=true"));
    LogCapture log;
    // The modes cover a success, a timeout, unreadable answers and a refusal, since each may log
    // through different code.
    for (const char* mode : {"normal", "stall", "brokenjson", "wrongpass"}) {
        Server server;
        ZENTAVO_REQUIRE(server.start(mode), QStringLiteral("the provider API server (python3)"));
        ProviderClient client;
        HttpFetcher::Limits limits;
        limits.stallTimeoutMs = 1000;
        client.setLimits(limits);
        client.setAccount(server.server.address(), kUser, kPassword);
        QSignalSpy login(&client, &ProviderClient::loginFinished);
        QSignalSpy done(&client, &ProviderClient::catalogueFinished);
        QSignalSpy failed(&client, &ProviderClient::catalogueFailed);
        QSignalSpy films(&client, &ProviderClient::filmsFinished);
        QSignalSpy filmsFailed(&client, &ProviderClient::filmsFailed);
        client.login();
        client.refreshCatalogue();
        client.fetchFilms("10");
        // All three requests must have ended, one way or the other, before the client is destroyed
        // at the end of the pass. Otherwise the messages logged at their end could be missing from
        // the capture.
        QTRY_VERIFY_WITH_TIMEOUT(login.count() == 1 && done.count() + failed.count() == 1
                                     && films.count() + filmsFailed.count() == 1,
                                 20000);
    }
    // Filter rules apply to the whole process, so they are reset before the checks: a failing
    // check returns from the function at once.
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(log.lines().size() > 10); // the run did log
    // In an address the password may stand percent-encoded, with its "!" as "%21", and a search
    // for the plain text alone would miss that.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(kPassword));
    for (const QString& line : log.lines()) {
        QVERIFY2(!line.contains(kPassword) && !line.contains(encoded), qPrintable(line));
    }
}

QTEST_GUILESS_MAIN(ProviderClientTest)
#include "tst_providerclient.moc"
