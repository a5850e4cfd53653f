/*
 * Drives provider accounts from store to screen. A test saves an account in a
 * ProviderAccountStore, lets a ProviderAccountFeed fetch its catalogue from the test server into
 * the model of a ProgramList, and reads the resulting tree back as text with dump() and find().
 * The feed answers through signals, so a test sets up its spies first and then starts the feed or
 * asks for a refresh. Tests share one folder, where they keep to subfolders of their own, and
 * mostly one server, whose request log keeps growing from test to test. The last test runs the
 * whole main window instead.
 */
#include "application.h"
#include "mainwindow.h"
#include "programlist.h"
#include "programlist_accountfeed.h"
#include "provideraccountstore.h"
#include "providerapiserver.h"
#include "testenvironment.h"
#include "testmain.h"
#include "testmedia.h"

#include <QDirIterator>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QtTest>

// Provider accounts in the program list, against the provider API test
// server, with no secret store (no session bus): passwords go into the
// store's private file.
class AccountDockTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this first and then the other slots in the order they are declared. The order
    // matters: catalogueShowsAsGroups() expects no film list request in the shared server's log
    // and foldersOpenOnDemand() expects exactly one, so a test that opens films must not be placed
    // before them.
    void initTestCase();
    void catalogueShowsAsGroups();
    void foldersOpenOnDemand();
    void filterFindsEveryKind();
    void failedRefreshKeepsWhatWasThere();
    void openedFoldersOutliveRefreshAndRestart();
    void keptCopyKeepsLiveFormat();
    void removedAccountLeavesNoCopy();
    void filmResumesAndEpisodesFollow();

private:
    // An account of the test server, kept in a store of its own folder.
    QString addAccount(ProviderAccountStore& store, const QString& name);
    // For tests that start a server of their own with special options, such as another stream
    // format or a huge catalogue.
    QString addAccount(ProviderAccountStore& store, const QString& name, const ProviderApiServer& server);
    // Declared before the server, so it is destroyed after it: the media files the server was
    // given stay in place as long as the server object exists.
    QTemporaryDir m_dir;
    ProviderApiServer m_server;
};

namespace {

using Model = ProgramListModel;

// Used both to save the accounts and to search tooltips, messages and files for a leaked login.
const QString kPassword = QString::fromLatin1(ProviderApiServer::kPassword);

// The rows under parent: "text" for a leaf, "text[children]" for a row
// that has (or may fetch) children.
QString dump(const QAbstractItemModel* model, const QModelIndex& parent)
{
    // An invalid parent means the top of the model, so dumping an account that was not found gives
    // the whole program list and not an empty text. Check the index first where an empty result is
    // expected.
    QStringList parts;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        QString text = index.data().toString();
        // hasChildren() and not rowCount() decides about the brackets, so a folder that was never
        // opened reads "Drama[]" while a film reads as its bare name. No fetchMore() is called
        // here, so a dump does not open folders by itself.
        if (model->hasChildren(index))
            text += QLatin1Char('[') + dump(model, index) + QLatin1Char(']');
        parts << text;
    }
    return parts.join(QStringLiteral(", "));
}

// The row of the account with this name at the top of the list.
QModelIndex accountRow(const Model* model, const QString& name)
{
    // Starts below the fixed groups, so a group with the same text is not taken for the account.
    // The result is a plain index that a filter or refresh may outdate; look the row up again
    // after either.
    for (int row = Model::GroupCount; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toString() == name)
            return model->index(row, 0);
    return QModelIndex();
}

// The row reached from parent by these texts, one per level.
QModelIndex find(const Model* model, QModelIndex parent, const QStringList& texts)
{
    // Goes down one level per text and sees only rows already in the model: an episode is not
    // found until its series was fetched. With no texts the parent itself comes back.
    for (const QString& text : texts) {
        QModelIndex found;
        for (int row = 0; row < model->rowCount(parent) && !found.isValid(); ++row)
            if (model->index(row, 0, parent).data().toString() == text)
                found = model->index(row, 0, parent);
        // Must stop here: an invalid index as the next parent would mean the top of the list, and
        // the remaining texts could then match an unrelated row.
        if (!found.isValid())
            return found;
        parent = found;
    }
    return parent;
}

QStringList apiActions(ProviderApiServer& server, const QString& action)
{
    // Matches by substring, so parameters after the action do not matter, but neither does a
    // longer action name: "get_series" would count "get_series_info" too. The count covers
    // everything the server was asked since it started, so later tests compare it with a count
    // taken beforehand.
    return server.requests().filter(QStringLiteral("?action=") + action);
}

} // namespace

void AccountDockTest::initTestCase()
{
    // Set before any test creates its store, so that the stores do not reach the session bus of
    // the desktop the tests run on.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zentavo-no-bus");
    QVERIFY(m_dir.isValid());
    QString error;
    const QString media = m_dir.filePath("media");
    QDir().mkpath(media);
    // Two short episodes, a film and a live channel for the server to serve.
    const QStringList clip = TestMedia::testPicture(160, 120, 25, 3) + TestMedia::sineTone(440, 48000, 3)
        + QStringList{"-c:v", "libx264", "-g", "10", "-c:a", "aac"};
    // Three seconds only, so that the step from one episode to the next comes soon in
    // filmResumesAndEpisodesFollow(). At 25 frames a second, a key frame every 10 frames means one
    // every 0.4 s.
    const QString episode = TestMedia::make("account-episode.mp4", clip, &error);
    ZENTAVO_REQUIRE(!episode.isEmpty(), error);
    // The number in a file name is the id in the catalogue's addresses: 401 here is the episode at
    // ".../401.mp4". Both episodes are the same clip, so they can be told apart by address and
    // name but not by content.
    for (const char* name : {"episode-401.mp4", "episode-402.mp4"})
        QVERIFY(QFile::copy(episode, QDir(media).filePath(name)));
    // Twenty seconds leave room to play past second 3, stop, and start again from there without
    // running into the end.
    const QString film = TestMedia::make("account-film.mkv",
                                         TestMedia::testPicture(160, 120, 25, 20) + TestMedia::sineTone(440, 48000, 20)
                                             + QStringList{"-c:v", "libx264", "-g", "10", "-c:a", "aac"},
                                         &error);
    ZENTAVO_REQUIRE(!film.isEmpty(), error);
    QVERIFY(QFile::copy(film, QDir(media).filePath("movie-201.mkv")));
    ZENTAVO_REQUIRE(m_server.start(QStringLiteral("normal"), media, {}, &error), error);
}

QString AccountDockTest::addAccount(ProviderAccountStore& store, const QString& name)
{
    return addAccount(store, name, m_server);
}

QString AccountDockTest::addAccount(ProviderAccountStore& store, const QString& name, const ProviderApiServer& server)
{
    // The spy has to exist before save(), which may emit the signal before it returns. For the
    // same reason the wait is skipped when a signal is already there: wait() only counts a new one
    // and would sit out its full 20 seconds.
    QSignalSpy saved(&store, &ProviderAccountStore::saved);
    ProviderAccountStore::Account account;
    account.name = name;
    account.server = server.address();
    account.user = QString::fromLatin1(ProviderApiServer::kUser);
    const QString id = store.save(account, kPassword);
    if (saved.isEmpty())
        saved.wait(20000);
    return id;
}

void AccountDockTest::catalogueShowsAsGroups()
{
    // Settings, list data and feed cache go into separate subfolders named after the test, so no
    // account or kept copy of another test shows up here.
    ProviderAccountStore store(m_dir.filePath("groups/etc"));
    addAccount(store, "Provider One");
    ProgramList list(nullptr, m_dir.filePath("groups/data"));
    ProviderAccountFeed feed(&store, list.programModel(), m_dir.filePath("groups/cache"));
    QSignalSpy shown(&feed, &ProviderAccountFeed::accountShown);
    feed.start();
    QVERIFY(shown.wait(20000));

    const Model* model = list.programModel();
    const QModelIndex account = accountRow(model, "Provider One");
    QVERIFY(account.isValid());
    QCOMPARE(model->kind(account), Model::AccountNode);
    // Live categories in the server's order (the channel without an id
    // skipped, a name with control characters cleaned); the film
    // categories and the series not opened yet.
    QCOMPARE(dump(model, account), QString("Live[News[Alpha News, Beta News], Sport[Gamma Sport, 24]], "
                                           "Films[Drama[], Comedy[]], Series[Mystery[Fog Valley[]]]"));
    // No film list is asked for before a category is opened.
    QVERIFY(apiActions(m_server, "get_vod_streams").isEmpty());

    const QModelIndex alpha = find(model, account, {"Live", "News", "Alpha News"});
    QCOMPARE(model->kind(alpha), Model::AccountEntryNode);
    const QString base = m_server.address().toString();
    QVERIFY(alpha.data(Model::UrlRole).toString().startsWith(base + "/live/"));
    // The login is part of the path, where special characters may be percent-encoded. Comparing
    // the decoded path makes the check independent of how the password is written in the address.
    QCOMPARE(QUrl(alpha.data(Model::UrlRole).toString()).path(QUrl::FullyDecoded), "/live/alice/" + kPassword + "/101.ts");
    QCOMPARE(alpha.data(Model::LogoRole).toString(), base + "/logo/101.png");
    QCOMPARE(alpha.data(Model::GuideKeyRole).toString(), QString("id:alpha.news"));
    QVERIFY(!alpha.data(Qt::ToolTipRole).toString().contains(kPassword));
    // An icon that points at a local file is not taken.
    QCOMPARE(find(model, account, {"Live", "News", "Beta News"}).data(Model::LogoRole).toString(), QString());

    // The guide gets the account's own guide and its channels, archive
    // included.
    QCOMPARE(feed.guideSources().size(), 1);
    QVERIFY(feed.guideSources().first().path().endsWith("/xmltv.php"));
    const QList<ProgramListItem> channels = feed.guideChannels();
    // One flat list over all categories: Alpha News, Beta News, Gamma Sport and 24, in the order
    // of the tree above.
    QCOMPARE(channels.size(), 4);
    QCOMPARE(channels.first().tvgId, QString("alpha.news"));
    // The first channel has a three-day archive and the second has none, so both outcomes are
    // covered.
    QCOMPARE(channels.first().catchupMode, QString("xc"));
    QCOMPARE(channels.first().catchupDays, 3);
    QCOMPARE(channels.at(1).catchupMode, QString());

    // Dragged to the favourites it keeps its address; the favourites show
    // it without the login.
    QMimeData* data = model->mimeData({alpha});
    QVERIFY(data);
    list.appendFavoritePrograms(Model::entriesFromMimeData(data));
    // No drag takes over this object, so it belongs to the test. It can go only after the entries
    // have been read from it.
    delete data;
    // The list started with an empty data folder, so the entry just added is the first favourite.
    const QModelIndex favourite = model->index(0, 0, list.groupIndex(Model::Favorite));
    QCOMPARE(favourite.data(Model::UrlRole), alpha.data(Model::UrlRole));
    QVERIFY(!favourite.data(Qt::ToolTipRole).toString().contains(kPassword));
    // Shows that the login was masked. The check before it alone would also pass with an empty
    // tooltip.
    QVERIFY(favourite.data(Qt::ToolTipRole).toString().contains("***"));

    // Nothing the feed wrote holds the password.
    QDirIterator files(m_dir.filePath("groups/cache"), QDir::Files, QDirIterator::Subdirectories);
    int written = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(kPassword.toUtf8()), qPrintable(file.fileName()));
        ++written;
    }
    // Without this the test would pass on an empty cache folder, having looked at no file at all.
    QVERIFY(written > 0);
}

void AccountDockTest::foldersOpenOnDemand()
{
    ProviderAccountStore store(m_dir.filePath("folders/etc"));
    addAccount(store, "Provider Two");
    ProgramList list(nullptr, m_dir.filePath("folders/data"));
    // Here the fetch has to come from the view when a folder is expanded; other tests call the
    // model's fetchMore() directly and need no visible list.
    list.show();
    ProviderAccountFeed feed(&store, list.programModel(), m_dir.filePath("folders/cache"));
    QSignalSpy shown(&feed, &ProviderAccountFeed::accountShown);
    feed.start();
    QVERIFY(shown.wait(20000));
    const Model* model = list.programModel();
    const QModelIndex account = accountRow(model, "Provider Two");

    // Opening a film category in the view fetches its films.
    const QModelIndex drama = find(model, account, {"Films", "Drama"});
    QVERIFY(drama.isValid());
    // Opened from the top down, as a user would do it, so that the category is a visible row when
    // its turn comes.
    list.expand(account);
    list.expand(find(model, account, {"Films"}));
    list.expand(drama);
    // The films arrive from the server later, so this keeps the event loop running until both rows
    // are in.
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(drama), 2, 20000);
    QCOMPARE(dump(model, drama), QString("The Long Walk, Quiet Harbour"));
    // Counts the whole log of the shared server: opening the account and "Films" asked for no
    // list, opening "Drama" asked for one.
    QCOMPARE(apiActions(m_server, "get_vod_streams").size(), 1);
    const QModelIndex film = model->index(0, 0, drama);
    QCOMPARE(model->kind(film), Model::AccountEntryNode);
    const QString tooltip = film.data(Qt::ToolTipRole).toString();
    QVERIFY2(tooltip.contains("2019") && tooltip.contains("7.4"), qPrintable(tooltip));
    QCOMPARE(QUrl(film.data(Model::UrlRole).toString()).path(QUrl::FullyDecoded), "/movie/alice/" + kPassword + "/201.mkv");
    // The other category is still unopened.
    QCOMPARE(model->rowCount(find(model, account, {"Films", "Comedy"})), 0);

    // A film's details come from the provider.
    QSignalSpy info(&feed, &ProviderAccountFeed::filmInfo);
    // The return value only says whether the address is a film of one of the accounts; the details
    // follow in the signal. A live channel is refused further down.
    QVERIFY(feed.requestFilmInfo(film.data(Model::UrlRole).toString()));
    QVERIFY(info.wait(20000));
    QCOMPARE(info.first().at(1).value<ProviderApi::FilmInfo>().plot, QString("A walk that takes long."));
    QVERIFY(!feed.requestFilmInfo(find(model, account, {"Live", "News", "Alpha News"}).data(Model::UrlRole).toString()));

    // A series opens into its seasons and episodes.
    const QModelIndex series = find(model, account, {"Series", "Mystery", "Fog Valley"});
    // True before anything was fetched, otherwise the view would offer no way to open the series.
    QVERIFY(model->hasChildren(series));
    list.expand(find(model, account, {"Series"}));
    list.expand(find(model, account, {"Series", "Mystery"}));
    list.expand(series);
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(series), 2, 20000);
    QCOMPARE(dump(model, series),
             QString("Season 1[Fog Valley S01E01, Fog Valley S01E02], Season 2[Fog Valley S02E01]"));
    const QModelIndex first = find(model, series, {"Season 1", "Fog Valley S01E01"});
    QCOMPARE(QUrl(first.data(Model::UrlRole).toString()).path(QUrl::FullyDecoded), "/series/alice/" + kPassword + "/401.mp4");

    // The next episode: within the season, then the next season's first.
    const struct {
        QStringList from;
        QString next;
    } steps[] = {{{"Season 1", "Fog Valley S01E01"}, "Fog Valley S01E02"},
                 {{"Season 1", "Fog Valley S01E02"}, "Fog Valley S02E01"},
                 {{"Season 2", "Fog Valley S02E01"}, QString()}};
    for (const auto& step : steps) {
        // A new item for each step. The last episode has no successor, and its expected empty name
        // would not hold if the item still carried "Fog Valley S02E01" from the step before.
        ProgramListItem next;
        const bool found = feed.nextEpisode(find(model, series, step.from).data(Model::UrlRole).toString(), &next);
        QCOMPARE(found, !step.next.isEmpty());
        QCOMPARE(next.name, step.next);
    }
    // A refresh keeps the tree open where it was.
    QSignalSpy refreshed(&feed, &ProviderAccountFeed::refreshFinished);
    feed.refresh(store.accounts().first().id);
    QVERIFY(refreshed.wait(20000));
    QCOMPARE(refreshed.first().at(1).toBool(), true);
    QVERIFY(list.isExpanded(find(model, account, {"Films"})));
}

void AccountDockTest::filterFindsEveryKind()
{
    ProviderAccountStore store(m_dir.filePath("filter/etc"));
    addAccount(store, "Provider Three");
    ProgramList list(nullptr, m_dir.filePath("filter/data"));
    ProviderAccountFeed feed(&store, list.programModel(), m_dir.filePath("filter/cache"));
    QSignalSpy shown(&feed, &ProviderAccountFeed::accountShown);
    feed.start();
    QVERIFY(shown.wait(20000));
    Model* model = list.programModel();
    QModelIndex account = accountRow(model, "Provider Three");
    // Earlier tests have already asked this server for film lists, so only the difference counts.
    const int filmListsBefore = apiActions(m_server, "get_vod_streams").size();

    // A film of a category never opened is found: the filter has the
    // account's whole film list fetched, once, in the background. A film
    // of a category the server does not list is found too.
    list.filterItems("laughing");
    // The first filter text has to wait for the film list. The account row is looked up inside the
    // expression, which is evaluated anew on each try, because filtering and arriving films change
    // the rows.
    QTRY_COMPARE_WITH_TIMEOUT(dump(model, accountRow(model, "Provider Three")), QString("Films[Comedy[Laughing Matter]]"),
                              20000);
    // No waiting this time: the whole film list is in the model by now, and the request count must
    // not move again.
    list.filterItems("lost reel");
    QCOMPARE(dump(model, accountRow(model, "Provider Three")), QString("Films[Other[Lost Reel]]"));
    QCOMPARE(apiActions(m_server, "get_vod_streams").size(), filmListsBefore + 1);
    list.filterItems(QString());
    account = accountRow(model, "Provider Three");
    const QModelIndex drama = find(model, account, {"Films", "Drama"});
    QCOMPARE(dump(model, find(model, account, {"Films"})),
             QString("Drama[The Long Walk, Quiet Harbour], Comedy[Laughing Matter], Other[Lost Reel]"));
    const QModelIndex film = find(model, drama, {"The Long Walk"});
    QCOMPARE(QUrl(film.data(Model::UrlRole).toString()).path(QUrl::FullyDecoded), "/movie/alice/" + kPassword + "/201.mkv");
    QVERIFY(film.data(Qt::ToolTipRole).toString().contains("2019"));
    const QModelIndex series = find(model, account, {"Series", "Mystery", "Fog Valley"});
    // Loads the episodes, so that the cases below can match one by its own name, such as "s02e01".
    model->fetchMore(series);
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(series), 2, 20000);

    // The match ignores case and may be anywhere in the name. Traced for "a": the channel "24" and
    // the film "Lost Reel" lack the letter and disappear, the latter together with its category
    // "Other", while "Fog Valley" has it and keeps all its episodes.
    const struct {
        const char* filter;
        const char* rows;
    } cases[] = {
        {"ALPHA", "Live[News[Alpha News]]"},
        {"harbour", "Films[Drama[Quiet Harbour]]"},
        // A series found by its name shows whole.
        {"fog", "Series[Mystery[Fog Valley[Season 1[Fog Valley S01E01, Fog Valley S01E02], "
                "Season 2[Fog Valley S02E01]]]]"},
        // By an episode: the series with that episode only.
        {"s02e01", "Series[Mystery[Fog Valley[Season 2[Fog Valley S02E01]]]]"},
        // Channels, films and series alike.
        {"a", "Live[News[Alpha News, Beta News], Sport[Gamma Sport]], Films[Drama[The Long Walk, Quiet Harbour], "
              "Comedy[Laughing Matter]], "
              "Series[Mystery[Fog Valley[Season 1[Fog Valley S01E01, Fog Valley S01E02], Season 2[Fog Valley S02E01]]]]"},
        {"nothing like it", ""},
    };
    for (const auto& test : cases) {
        list.filterItems(QString::fromUtf8(test.filter));
        account = accountRow(model, "Provider Three");
        // The account's row stays even when nothing in it matches. This also guards the last case,
        // where dump() must return an empty text for a valid row and would list the whole model
        // for an invalid one.
        QVERIFY2(account.isValid(), test.filter);
        QCOMPARE(dump(model, account), QString::fromUtf8(test.rows));
    }
    // Fetched once: neither the filter nor opening a category asks again.
    QCOMPARE(apiActions(m_server, "get_vod_streams").size(), filmListsBefore + 1);
}

void AccountDockTest::failedRefreshKeepsWhatWasThere()
{
    ProviderAccountStore store(m_dir.filePath("failed/etc"));
    const QString id = addAccount(store, "Provider Four");
    QString before;
    {
        // The block ends the list and the feed before the second half opens the same folders
        // again, which stands for a restart of the program.
        ProgramList list(nullptr, m_dir.filePath("failed/data"));
        ProviderAccountFeed feed(&store, list.programModel(), m_dir.filePath("failed/cache"));
        QSignalSpy shown(&feed, &ProviderAccountFeed::accountShown);
        feed.start();
        QVERIFY(shown.wait(20000));
        before = dump(list.programModel(), accountRow(list.programModel(), "Provider Four"));

        HttpFetcher::Limits limits;
        // One second instead of the default, so that the "stall" mode fails well within the 20
        // seconds waited below.
        limits.stallTimeoutMs = 1000;
        feed.setFetchLimits(limits);
        for (const char* mode : {"brokenjson", "notapi", "stall"}) {
            QVERIFY(m_server.setMode(mode));
            // New spies in each round, so first() is the outcome of this mode and not of the one
            // before.
            QSignalSpy finished(&feed, &ProviderAccountFeed::refreshFinished);
            QSignalSpy message(&feed, &ProviderAccountFeed::message);
            feed.refresh(id);
            QVERIFY2(finished.wait(20000), mode);
            QCOMPARE(finished.first().at(1).toBool(), false);
            QVERIFY2(!message.isEmpty() && message.first().first().toString().contains("Provider Four"), mode);
            QVERIFY(!message.first().first().toString().contains(kPassword));
            QCOMPARE(dump(list.programModel(), accountRow(list.programModel(), "Provider Four")), before);
        }
    }

    // The next start shows the kept copy at once; a fresh copy is not
    // fetched again, a stale one is, and its failure keeps the copy.
    QVERIFY(m_server.setMode("notapi"));
    // The "$" picks the requests without an action, which are the logins: "/player_api.php"
    // counts, "/player_api.php?action=get_vod_info" does not.
    const int loginsBefore = m_server.requests().filter(QRegularExpression("player_api.php$")).size();
    // With 3600 the copy written moments ago is fresh and start() leaves the server alone. With 0
    // it is already stale, so start() shows it and then refreshes, which fails because the server
    // is in "notapi" mode.
    for (int interval : {3600, 0}) {
        ProgramList list(nullptr, m_dir.filePath("failed/data"));
        ProviderAccountFeed feed(&store, list.programModel(), m_dir.filePath("failed/cache"));
        feed.setRefreshIntervalSeconds(interval);
        QSignalSpy shown(&feed, &ProviderAccountFeed::accountShown);
        QSignalSpy finished(&feed, &ProviderAccountFeed::refreshFinished);
        feed.start();
        QVERIFY(shown.wait(20000));
        QCOMPARE(dump(list.programModel(), accountRow(list.programModel(), "Provider Four")), before);
        if (interval == 0) {
            QVERIFY(finished.wait(20000));
            QCOMPARE(finished.first().at(1).toBool(), false);
            QCOMPARE(dump(list.programModel(), accountRow(list.programModel(), "Provider Four")), before);
        } else {
            // A request that must not happen has no signal to wait for, so an unwanted login gets
            // a moment to reach the server before the log is compared.
            QTest::qWait(300);
            QCOMPARE(m_server.requests().filter(QRegularExpression("player_api.php$")).size(), loginsBefore);
        }
    }
    // The server is shared, and the tests after this one need its normal answers.
    QVERIFY(m_server.setMode("normal"));
}

void AccountDockTest::openedFoldersOutliveRefreshAndRestart()
{
    ProviderAccountStore store(m_dir.filePath("kept/etc"));
    const QString id = addAccount(store, "Provider Six");
    const QString cache = m_dir.filePath("kept/cache");
    QString firstEpisode;
    QString film;
    // Can be true only if the feed knows the episodes of the series, so it tells whether an opened
    // series is still loaded. It captures by reference: firstEpisode is still empty here and is
    // filled in once the series was fetched.
    const auto followsFirst = [&](const ProviderAccountFeed& feed) {
        ProgramListItem next;
        return feed.nextEpisode(firstEpisode, &next) && next.name == QLatin1String("Fog Valley S01E02");
    };
    {
        ProgramList list(nullptr, m_dir.filePath("kept/data"));
        ProviderAccountFeed feed(&store, list.programModel(), cache);
        QSignalSpy shown(&feed, &ProviderAccountFeed::accountShown);
        feed.start();
        QVERIFY(shown.wait(20000));
        Model* model = list.programModel();
        const QModelIndex drama = find(model, accountRow(model, "Provider Six"), {"Films", "Drama"});
        model->fetchMore(drama);
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(drama), 2, 20000);
        // Kept as text, because the address has to outlive this model and be recognised by the
        // feed of the second run.
        film = find(model, drama, {"The Long Walk"}).data(Model::UrlRole).toString();
        const QModelIndex series = find(model, accountRow(model, "Provider Six"), {"Series", "Mystery", "Fog Valley"});
        model->fetchMore(series);
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(series), 2, 20000);
        firstEpisode = find(model, series, {"Season 1", "Fog Valley S01E01"}).data(Model::UrlRole).toString();
        QVERIFY(followsFirst(feed));

        // Right after a refresh the opened folders are still there; behind
        // it they are fetched again.
        const int seriesAsked = apiActions(m_server, "get_series_info").size();
        // One category and one series are open, so the refresh should raise each of the two counts
        // by exactly one.
        const int filmsAsked = apiActions(m_server, "get_vod_streams").size();
        QSignalSpy refreshed(&feed, &ProviderAccountFeed::refreshFinished);
        feed.refresh(id);
        QVERIFY(refreshed.wait(20000));
        QCOMPARE(refreshed.first().at(1).toBool(), true);
        // Checked straight after the refresh, without waiting for the folders to be fetched again:
        // what was opened has to be carried over into the new tree.
        QVERIFY(followsFirst(feed));
        QCOMPARE(dump(model, find(model, accountRow(model, "Provider Six"), {"Films", "Drama"})),
                 QString("The Long Walk, Quiet Harbour"));
        // The count rises when the server receives the request, which may be before the feed has
        // its answer. The episodes must be known throughout, hence the repeated check afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(apiActions(m_server, "get_series_info").size(), seriesAsked + 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(apiActions(m_server, "get_vod_streams").size(), filmsAsked + 1, 20000);
        QVERIFY(followsFirst(feed));
    }

    // The next run, its copy fresh: the same without asking the server.
    const int asked = m_server.requests().size();
    ProgramList list(nullptr, m_dir.filePath("kept/data"));
    ProviderAccountFeed feed(&store, list.programModel(), cache);
    // Has to be set before start(), which decides by the age of the copy whether to ask the
    // server.
    feed.setRefreshIntervalSeconds(3600);
    QSignalSpy shown(&feed, &ProviderAccountFeed::accountShown);
    feed.start();
    QVERIFY(shown.wait(20000));
    QVERIFY(followsFirst(feed));
    const Model* model = list.programModel();
    QCOMPARE(dump(model, find(model, accountRow(model, "Provider Six"), {"Films", "Drama"})),
             QString("The Long Walk, Quiet Harbour"));
    // The film is known as the account's (its details can be asked for).
    QSignalSpy info(&feed, &ProviderAccountFeed::filmInfo);
    QVERIFY(feed.requestFilmInfo(film));
    QVERIFY(info.wait(20000));
    // Looks only at requests made since the second run began. The one allowed is the film's
    // details just asked for; a login, a category or a series fetched again would add to the list.
    QCOMPARE(m_server.requests().mid(asked).filter("player_api"), QStringList{"/player_api.php?action=get_vod_info"});
}

void AccountDockTest::keptCopyKeepsLiveFormat()
{
    // An account that allows HLS only.
    ProviderApiServer server;
    QString error;
    // No media folder is needed, as nothing is played here.
    ZENTAVO_REQUIRE(server.start("normal", QString(), {"--formats", "m3u8"}, &error), error);
    ProviderAccountStore store(m_dir.filePath("format/etc"));
    addAccount(store, "Provider Seven", server);
    // The first run fetches the account and leaves the copy, the second has only that copy to
    // build its addresses from. The live format must therefore be part of the copy, or the second
    // run could not end its addresses in ".m3u8".
    for (int run : {1, 2}) {
        ProgramList list(nullptr, m_dir.filePath("format/data"));
        ProviderAccountFeed feed(&store, list.programModel(), m_dir.filePath("format/cache"));
        // The second run shows the kept copy and fetches nothing.
        feed.setRefreshIntervalSeconds(run == 1 ? 0 : 3600);
        QSignalSpy refreshed(&feed, &ProviderAccountFeed::refreshFinished);
        QSignalSpy shown(&feed, &ProviderAccountFeed::accountShown);
        feed.start();
        if (run == 1)
            QVERIFY(refreshed.wait(20000));
        else
            QVERIFY(shown.wait(20000));
        const Model* model = list.programModel();
        const QModelIndex alpha = find(model, accountRow(model, "Provider Seven"), {"Live", "News", "Alpha News"});
        QVERIFY2(alpha.data(Model::UrlRole).toString().endsWith("/101.m3u8"), qPrintable(QString::number(run)));
        QVERIFY(feed.guideChannels().first().url.endsWith("/101.m3u8"));
        // Checks both directions: the first run must have refreshed, the second must not.
        QVERIFY(refreshed.isEmpty() == (run == 2));
    }
}

void AccountDockTest::removedAccountLeavesNoCopy()
{
    // A catalogue large enough that writing its copy takes a while.
    ProviderApiServer server;
    QString error;
    ZENTAVO_REQUIRE(server.start("normal", QString(), {"--streams", "100000"}, &error), error);
    ProviderAccountStore store(m_dir.filePath("removed/etc"));
    const QString id = addAccount(store, "Provider Eight", server);
    const QString cache = m_dir.filePath("removed/cache");
    {
        ProgramList list(nullptr, m_dir.filePath("removed/data"));
        ProviderAccountFeed feed(&store, list.programModel(), cache);
        QSignalSpy refreshed(&feed, &ProviderAccountFeed::refreshFinished);
        feed.start();
        // Longer than elsewhere because of the 100000 streams.
        QVERIFY(refreshed.wait(60000));
        QCOMPARE(refreshed.first().at(1).toBool(), true);
        // Removed while its copy is being written.
        store.remove(id);
        // Nothing runs the event loop between the removal and this line, so the row has to be gone
        // by the time remove() returns.
        QVERIFY(accountRow(list.programModel(), "Provider Eight") == QModelIndex());
    }
    // Whatever is still running anywhere in the program has ended.
    QThreadPool::globalInstance()->waitForDone();
    // Looked at only after the feed is destroyed and the thread pool has finished, since a writer
    // still at work could put the file there after the check.
    QVERIFY(QDir(cache).entryList(QDir::Files).isEmpty());
}

void AccountDockTest::filmResumesAndEpisodesFollow()
{
    // The window's own store and feed, in this run's home.
    ProviderAccountStore* store = ProviderAccountStore::instance();
    // Saved before the window is created, so the account is already in the store when the window
    // starts.
    addAccount(*store, "Provider Five");
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Model* model = window.programDock()->programList()->programModel();
    QTRY_VERIFY_WITH_TIMEOUT(accountRow(model, "Provider Five").isValid(), 20000);

    // A film: its details on the information screen, and played again it
    // starts where it was left.
    const QModelIndex drama = find(model, accountRow(model, "Provider Five"), {"Films", "Drama"});
    model->fetchMore(drama);
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(drama), 2, 20000);
    const QString film = find(model, drama, {"The Long Walk"}).data(Model::UrlRole).toString();
    window.programDock()->programList()->onItemClicked(find(model, drama, {"The Long Walk"}));
    QCOMPARE(window.currentPlayURL(), film);
    // The details are fetched from the provider while the film plays, so they appear some time
    // after the click.
    QTRY_VERIFY_WITH_TIMEOUT(window.playingDetails().join('\n').contains("A walk that takes long."), 20000);
    QCOMPARE(window.playingDetails().first(), QString("The Long Walk"));
    QTRY_VERIFY_WITH_TIMEOUT(window.player()->currentPosition() >= 3, 20000);
    window.stopPlay();
    // Read after stopPlay(), as the position to resume from is the one where playback was left.
    const int64_t saved = MainWindow::savedPosition(film);
    QVERIFY2(saved >= 3, qPrintable(QString::number(saved)));
    window.stopStartPlay("The Long Walk", film);
    // Waits until the player reports a position at all. The check after it allows one second: with
    // 3 saved, the last key frame before it is at 2.8 s, so playback may rightly begin a little
    // below the saved value.
    QTRY_VERIFY_WITH_TIMEOUT(window.player()->currentPosition() >= 0, 20000);
    // From the key frame at or before it (0.4 s apart), not from the start.
    QVERIFY2(window.player()->currentPosition() >= saved - 1,
             qPrintable(QString::number(window.player()->currentPosition())));
    window.stopPlay();

    // Episodes: the next one plays when one ends.
    const QModelIndex series = find(model, accountRow(model, "Provider Five"), {"Series", "Mystery", "Fog Valley"});
    model->fetchMore(series);
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(series), 2, 20000);
    const QModelIndex first = find(model, series, {"Season 1", "Fog Valley S01E01"});
    const QString second = find(model, series, {"Season 1", "Fog Valley S01E02"}).data(Model::UrlRole).toString();

    // Created after the film was played, so it counts the episodes only: one opening for the click
    // and one for the episode that follows by itself.
    QSignalSpy opened(window.player(), &CorePlayer::opened);
    window.programDock()->programList()->onItemClicked(first);
    QTRY_COMPARE_WITH_TIMEOUT(window.currentPlayURL(), second, 20000);
    // The window's address changes before the player has opened the stream, so the second opening
    // is waited for separately.
    QTRY_VERIFY_WITH_TIMEOUT(opened.count() >= 2, 20000);
    QCOMPARE(opened.last().first().toString(), second);
    QCOMPARE(window.currentPlayName(), QString("Fog Valley S01E02"));
    // The login is in neither the title nor the history nor the file of the
    // item to start with.
    QVERIFY(!window.windowTitle().contains(kPassword));
    const QList<ProgramListItem>& history = window.programDock()->programList()->programLists().history();
    // Decoded before the search, because a percent-encoded password in an address would not be
    // found as plain text.
    for (const ProgramListItem& item : history)
        QVERIFY(!QUrl::fromPercentEncoding(item.url.toUtf8()).contains(kPassword));
    QFile last(MainWindow::basePath() + "/data/lastplay.txt");
    // The file need not exist; its content is checked only if it can be opened.
    if (last.open(QIODevice::ReadOnly))
        QVERIFY(!QUrl::fromPercentEncoding(last.readAll()).contains(kPassword));
}

// Runs in a new home folder, because the last test uses the program's own store, history and data
// files and must not touch those of the user.
ZENTAVO_TEST_MAIN_IN_NEW_HOME(Application, AccountDockTest)

#include "tst_accountdock.moc"
