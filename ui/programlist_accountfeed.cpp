/*
 * Turns the accounts of the store into entries of the program tree and keeps them fresh. Each
 * account needs its password and its cache file, which arrive separately; whenReady() goes on once
 * both are in, shows the cached catalogue and refreshes it when it is stale, absent or asked for.
 * Replies of the account's ProviderClient change its kept data, which then goes to the model and
 * back to the cache file. Callbacks hold an account's id and look it up in m_accounts again, since
 * the account may be gone by then. start() must be called to connect the store and load the
 * accounts.
 */
#include "programlist_accountfeed.h"

#include "logging.h"
#include "programlist_model.h"
#include "providercatalogue.h"
#include "providerclient.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

using namespace ProviderApi;

ProviderAccountFeed::ProviderAccountFeed(ProviderAccountStore* store, ProgramListModel* model,
                                         const QString& cacheFolder, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_model(model)
    , m_cacheFolder(cacheFolder)
{
    // Lets queued signal connections carry a FilmInfo, which they can only do for types registered
    // at run time.
    qRegisterMetaType<ProviderApi::FilmInfo>();
    // With one thread the cache jobs run one after another in the order they were queued.
    // saveCache() and removeCache() rely on this: two writes never overlap, and a removal cannot
    // overtake a write.
    m_cacheIo.setMaxThreadCount(1);
    connect(m_model, &ProgramListModel::folderWanted, this, &ProviderAccountFeed::onFolderWanted);
    connect(m_model, &ProgramListModel::filterChanged, this, &ProviderAccountFeed::onFilterChanged);
}

// m_cacheIo's end waits for the writes and removals still queued.
ProviderAccountFeed::~ProviderAccountFeed() = default;

// The catalogues can be fetched again, so they go to the cache location, which may be emptied;
// when a file cannot be loaded, whenReady() asks for a refresh instead.
QString ProviderAccountFeed::defaultCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/accounts");
}

void ProviderAccountFeed::start()
{
    connect(m_store, &ProviderAccountStore::accountsChanged, this, &ProviderAccountFeed::sync, Qt::UniqueConnection);
    connect(m_store, &ProviderAccountStore::refreshRequested, this, &ProviderAccountFeed::refresh,
            Qt::UniqueConnection);
    connect(m_store, &ProviderAccountStore::passwordRead, this,
            [this](const QString& id, const QString& password, bool found) {
                auto it = m_accounts.find(id);
                if (it == m_accounts.end())
                    return;
                // A password that was not found counts as read and empty, so the account's cached
                // entries can still be shown.
                const QString now = found ? password : QString();
                // The first answer is never a change: nothing has been published with another
                // password yet. A later answer is one only if the text differs, for example "a"
                // and then "b".
                const bool changed = it->passwordRead && now != it->password;
                it->passwordRead = true;
                it->password = now;
                if (it->client && changed) {
                    // Answers on their way for the old password are dropped.
                    it->client->setAccount(it->account.server, it->account.user, it->password);
                    // The replies this refresh waits for will not come any more. It is marked as
                    // wanted instead, and whenReady() below starts it again with the new password.
                    if (it->refreshing) {
                        it->refreshing = false;
                        it->refreshWanted = true;
                    }
                    // These marks are otherwise cleared by replies that are now dropped. A
                    // fetchingAllFilms left set would keep fetchAllFilms() from asking again, and
                    // leftover refetch entries would hold back refetchDone().
                    it->fetchingAllFilms = false;
                    it->refetchAllFilms = false;
                    it->refetchFilms.clear();
                    it->refetchEpisodes.clear();
                }
                if (changed && it->hasCatalogue && it->cacheRead) {
                    // The addresses carry the password.
                    publish();
                    Q_EMIT guidesChanged();
                }
                if (!found)
                    Q_EMIT message(tr("The password of account %1 was not found: edit the account in the "
                                      "preferences.")
                                       .arg(it->account.name));
                whenReady(id);
            });
    // Comes last because sync() asks the store for passwords, and an answer given before
    // passwordRead is connected would be lost.
    sync();
}

// Applies to the clients that exist and is remembered for those clientFor() makes later.
void ProviderAccountFeed::setFetchLimits(const HttpFetcher::Limits& limits)
{
    m_limits = limits;
    m_haveLimits = true;
    for (Account& account : m_accounts)
        if (account.client)
            account.client->setLimits(limits);
}

// The file is named after the id, so renaming an account keeps its cache.
QString ProviderAccountFeed::cachePath(const QString& id) const
{
    return m_cacheFolder + QLatin1Char('/') + id + QStringLiteral(".json");
}

ProviderCatalogue::Access ProviderAccountFeed::accessOf(const Account& account) const
{
    ProviderCatalogue::Access access;
    access.server = account.account.server;
    access.user = account.account.user;
    access.password = account.password;
    // Taken from the kept data and not from loginExtension, which is cleared when a refresh
    // starts; the addresses in use stay the same until a new catalogue has arrived.
    access.liveExtension = account.kept.liveExtension;
    return access;
}

// Brings m_accounts in line with the store: new accounts are loaded, a changed login starts from
// nothing, a changed name only alters the label, and accounts the store no longer has are dropped
// with their cache files.
void ProviderAccountFeed::sync()
{
    QStringList order;
    bool changed = false;
    for (const ProviderAccountStore::Account& stored : m_store->accounts()) {
        order.append(stored.id);
        auto it = m_accounts.find(stored.id);
        if (it == m_accounts.end()) {
            Account account;
            account.account = stored;
            // Inserted before its data is asked for, since both answers look the account up by id
            // and are ignored when it is not there.
            m_accounts.insert(stored.id, account);
            readCache(stored.id);
            m_store->readPassword(stored.id);
            continue;
        }
        if (it->account.server != stored.server || it->account.user != stored.user) {
            // Another login: what was fetched with the old one goes.
            Account account;
            account.account = stored;
            // The file on disk belongs to the old login and is removed below, so there is nothing
            // to wait for but the password. The mark also makes readCache() ignore a read still
            // under way.
            account.cacheRead = true;
            if (it->client)
                it->client->deleteLater();
            *it = account;
            removeCache(stored.id);
            m_store->readPassword(stored.id);
            changed = true;
        } else if (it->account.name != stored.name) {
            it->account = stored;
            // While passwordRead is false an earlier request is still to be answered, so no second
            // one is made.
            changed = true;
        } else if (it->passwordRead) {
            // The password may be new.
            m_store->readPassword(stored.id);
        }
    }
    for (auto it = m_accounts.begin(); it != m_accounts.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        removeCache(it.key());
        // Comes after removeCache(), which raises the number. Queued writes share ownership of the
        // counter, so they still see the raised number once the entry is gone here.
        m_cacheTickets.remove(it.key());
        if (it->client)
            it->client->deleteLater();
        it = m_accounts.erase(it);
        changed = true;
    }
    // Catches a mere change of order too: going from a, b to b, a touches no account but must move
    // the groups in the tree.
    if (order != m_order)
        changed = true;
    m_order = order;
    if (changed) {
        publish();
        Q_EMIT guidesChanged();
    }
}

// Loads the file on the cache thread and takes the result over on this object's thread, so
// m_accounts is not touched from the worker.
void ProviderAccountFeed::readCache(const QString& id)
{
    struct Read {
        bool ok = false;
        ProviderCatalogue::Kept kept;
    };
    auto* watcher = new QFutureWatcher<Read>(this);
    connect(watcher, &QFutureWatcher<Read>::finished, this, [this, watcher, id] {
        watcher->deleteLater();
        const Read read = watcher->result();
        auto it = m_accounts.find(id);
        // A set cacheRead means the login changed while the file was being read; its content is
        // the old login's and is dropped.
        if (it == m_accounts.end() || it->cacheRead)
            return;
        // Set even when loading failed, as whenReady() would otherwise wait for ever; without a
        // catalogue it then refreshes.
        it->cacheRead = true;
        if (read.ok && !it->hasCatalogue) {
            it->kept = read.kept;
            it->hasCatalogue = true;
        }
        whenReady(id);
    });
    // Worked out here so that the job holds just a string and does not reach into the feed from
    // another thread.
    const QString path = cachePath(id);
    watcher->setFuture(QtConcurrent::run(&m_cacheIo, [path] {
        Read read;
        read.ok = ProviderCatalogue::load(path, &read.kept);
        return read;
    }));
}

// The number of the account's latest cache job, created at 0 on first use. It is shared with the
// queued jobs and atomic, because this thread raises it while the cache thread compares it.
std::shared_ptr<std::atomic<quint64>> ProviderAccountFeed::cacheTicket(const QString& id)
{
    auto& ticket = m_cacheTickets[id];
    if (!ticket)
        ticket = std::make_shared<std::atomic<quint64>>(0);
    return ticket;
}

void ProviderAccountFeed::saveCache(const QString& id)
{
    const auto it = m_accounts.constFind(id);
    if (it == m_accounts.constEnd() || !it->hasCatalogue)
        return;
    const std::shared_ptr<std::atomic<quint64>> ticket = cacheTicket(id);
    // Three saves in quick succession get 1, 2 and 3. If the counter is at 3 when the jobs run,
    // the first two return and only the third writes its file.
    const quint64 mine = ++*ticket;
    // The job takes its own copy of the kept data, so the account may change while the file is
    // being written.
    QtConcurrent::run(&m_cacheIo, [path = cachePath(id), kept = it->kept, ticket, mine] {
        // A newer copy is queued behind this one: that one is written.
        if (*ticket != mine)
            return;
        if (!ProviderCatalogue::save(path, kept))
            qCWarning(lcList) << "an account's catalogue cannot be kept in" << path;
    });
}

void ProviderAccountFeed::removeCache(const QString& id)
{
    // Writes still queued for the account skip themselves; one under way
    // ends before this runs.
    ++*cacheTicket(id);
    // A save made after this gets a higher number and is queued behind the removal, so its file
    // stays.
    QtConcurrent::run(&m_cacheIo, [path = cachePath(id)] { QFile::remove(path); });
}

// Called after the password and after the cache file, in whichever order they come; the first of
// the two calls returns here. Later password answers run it again.
void ProviderAccountFeed::whenReady(const QString& id)
{
    auto it = m_accounts.find(id);
    if (it == m_accounts.end() || !it->passwordRead || !it->cacheRead)
        return;
    if (it->hasCatalogue) {
        publish();
        Q_EMIT accountShown(id);
        Q_EMIT guidesChanged();
        // onFilterChanged() passes over accounts that are not ready, so a filter set before this
        // moment is caught up with here.
        if (m_model->isFiltering())
            fetchAllFilms(*it);
    }
    // The cached catalogue is already on show by now, so a refresh of a stale one runs behind it.
    // refreshWanted stands for a refresh asked for too early or broken off by a new password.
    if (it->refreshWanted || !it->hasCatalogue || ProviderCatalogue::isStale(it->kept.fetched, m_refreshSeconds))
        refresh(id);
}

// Hands the model the complete list in the store's order. An account that is not ready is left out
// and appears with the publish() of a later step.
void ProviderAccountFeed::publish()
{
    QList<ProviderAccountView> views;
    for (const QString& id : qAsConst(m_order)) {
        // sync() keeps an entry in m_accounts for each id in m_order, so this lookup does not
        // create one.
        const Account& account = m_accounts[id];
        if (!account.passwordRead || !account.hasCatalogue)
            continue;
        ProviderAccountView view;
        view.id = id;
        view.name = account.account.name;
        view.access = accessOf(account);
        view.catalogue = account.kept.catalogue;
        view.films = account.kept.films;
        view.allFilms = account.kept.allFilms;
        view.episodes = account.kept.episodes;
        views.append(view);
    }
    m_model->setAccounts(views);
}

// Makes the account's client on first need and connects it once; later calls return the same one.
// Limits and login are set before it is handed out, as callers send requests straight away.
ProviderClient* ProviderAccountFeed::clientFor(Account& account)
{
    if (account.client)
        return account.client;
    auto* client = new ProviderClient(this);
    if (m_haveLimits)
        client->setLimits(m_limits);
    client->setAccount(account.account.server, account.account.user, account.password);
    // The handlers capture the id and not the account, because the reference would dangle once
    // sync() erases the entry.
    const QString id = account.account.id;
    connect(client, &ProviderClient::filmsFinished, this, [this, id](const QString& categoryId, const QList<Entry>& films) {
        auto it = m_accounts.find(id);
        if (it == m_accounts.end())
            return;
        it->kept.films.insert(categoryId, films);
        // A reply to a refetch behind a refresh only ticks off its category; refetchDone()
        // publishes when the last one is in. A folder the user opened goes to the model at once.
        if (it->refetchFilms.remove(categoryId)) {
            refetchDone(id);
            return;
        }
        m_model->addFilms(id, categoryId, films);
        saveCache(id);
    });
    connect(client, &ProviderClient::filmsFailed, this, [this, id](const QString& categoryId, const QString& reason) {
        auto it = m_accounts.find(id);
        if (it != m_accounts.end() && it->refetchFilms.remove(categoryId)) {
            // The copy kept from before the refresh stays.
            refetchDone(id);
            return;
        }
        m_model->folderFailed(id, false, categoryId);
        Q_EMIT message(tr("The films could not be fetched: %1").arg(reason));
    });
    connect(client, &ProviderClient::allFilmsFinished, this,
            [this, id](const QHash<QString, QList<Entry>>& byCategory) {
                auto it = m_accounts.find(id);
                if (it == m_accounts.end())
                    return;
                it->fetchingAllFilms = false;
                // The complete list replaces the categories fetched one by one, and allFilms
                // records that no category needs asking for again.
                it->kept.films = byCategory;
                it->kept.allFilms = true;
                if (it->refetchAllFilms) {
                    it->refetchAllFilms = false;
                    refetchDone(id);
                    return;
                }
                publish();
                saveCache(id);
            });
    connect(client, &ProviderClient::allFilmsFailed, this, [this, id](const QString& reason) {
        auto it = m_accounts.find(id);
        if (it == m_accounts.end())
            return;
        it->fetchingAllFilms = false;
        // A failed refetch is not reported: the films from before the refresh are still there and
        // stay in use.
        if (it->refetchAllFilms) {
            it->refetchAllFilms = false;
            refetchDone(id);
            return;
        }
        Q_EMIT message(tr("The films could not be fetched: %1").arg(reason));
    });
    connect(client, &ProviderClient::episodesFinished, this,
            [this, id](const QString& seriesId, const QList<ProviderApi::Episode>& episodes) {
                auto it = m_accounts.find(id);
                if (it == m_accounts.end())
                    return;
                it->kept.episodes.insert(seriesId, episodes);
                // The same split as for films: a refetched series waits for the others, an opened
                // one is shown at once.
                if (it->refetchEpisodes.remove(seriesId)) {
                    refetchDone(id);
                    return;
                }
                m_model->addEpisodes(id, seriesId, episodes);
                saveCache(id);
            });
    connect(client, &ProviderClient::episodesFailed, this, [this, id](const QString& seriesId, const QString& reason) {
        auto it = m_accounts.find(id);
        if (it != m_accounts.end() && it->refetchEpisodes.remove(seriesId)) {
            refetchDone(id);
            return;
        }
        m_model->folderFailed(id, true, seriesId);
        Q_EMIT message(tr("The episodes could not be fetched: %1").arg(reason));
    });
    connect(client, &ProviderClient::loginFinished, this, [this, id](const LoginResult& result) {
        auto it = m_accounts.find(id);
        // Without a refresh under way the login answer has no use, for instance after a new
        // password broke the refresh off.
        if (it == m_accounts.end() || !it->refreshing)
            return;
        if (result.failure != LoginFailure::None) {
            it->refreshing = false;
            Q_EMIT message(tr("Account %1 not refreshed: %2").arg(it->account.name, ProviderClient::failureText(result)));
            Q_EMIT refreshFinished(id, false);
            return;
        }
        // Set aside until the catalogue has arrived, so a refresh that fails halfway leaves the
        // addresses in use as they were.
        it->loginExtension = liveExtension(result.state.outputFormats);
        it->client->refreshCatalogue();
    });
    connect(client, &ProviderClient::catalogueFinished, this, [this, id](const Catalogue& catalogue) {
        auto it = m_accounts.find(id);
        if (it == m_accounts.end())
            return;
        it->refreshing = false;
        ProviderCatalogue::Kept& kept = it->kept;
        kept.catalogue = catalogue;
        kept.fetched = QDateTime::currentDateTimeUtc();
        // A login that named no usable extension leaves the earlier one in place.
        if (!it->loginExtension.isEmpty())
            kept.liveExtension = it->loginExtension;
        it->hasCatalogue = true;
        // What was opened stays (next episode and the film details need
        // it) unless the provider dropped its category or series; it is
        // fetched again behind the refresh.
        if (!kept.allFilms) {
            QSet<QString> listed;
            for (const Category& category : catalogue.filmCategories)
                listed.insert(category.id);
            // With categories 3 and 7 kept and 3 and 9 listed, 7 is erased and 3 stays; 9 is not
            // added, as nobody opened it. erase() returns the next entry, so the loop must not
            // step on as well.
            for (auto film = kept.films.begin(); film != kept.films.end();)
                film = listed.contains(film.key()) ? std::next(film) : kept.films.erase(film);
        }
        QSet<QString> series;
        for (const Entry& entry : catalogue.series)
            series.insert(entry.id);
        for (auto episodes = kept.episodes.begin(); episodes != kept.episodes.end();)
            episodes = series.contains(episodes.key()) ? std::next(episodes) : kept.episodes.erase(episodes);
        saveCache(id);
        publish();
        // Comes after publish(), so the new catalogue shows at once with the older films and
        // episodes; their replacements follow in one go through refetchDone().
        refetchOpened(*it);
        Q_EMIT accountShown(id);
        Q_EMIT guidesChanged();
        // Tells that the catalogue is in; the refetches just started may still be running.
        Q_EMIT refreshFinished(id, true);
    });
    connect(client, &ProviderClient::catalogueFailed, this, [this, id](const QString& reason) {
        auto it = m_accounts.find(id);
        if (it == m_accounts.end())
            return;
        it->refreshing = false;
        Q_EMIT message(tr("Account %1 not refreshed: %2").arg(it->account.name, reason));
        Q_EMIT refreshFinished(id, false);
    });
    connect(client, &ProviderClient::filmInfoFinished, this, [this, id](const QString& filmId, const FilmInfo& info) {
        // Each address waiting for this film gets the answer under the address it asked with, and
        // then the entries are removed.
        for (const QString& wanted : m_filmInfoWanted.values(id + QLatin1Char('\n') + filmId))
            Q_EMIT filmInfo(wanted, info);
        m_filmInfoWanted.remove(id + QLatin1Char('\n') + filmId);
    });
    account.client = client;
    return client;
}

// Does nothing while a refresh is running. Before the password and the cache are read the wish is
// only noted, and whenReady() carries it out.
void ProviderAccountFeed::refresh(const QString& accountId)
{
    auto it = m_accounts.find(accountId);
    if (it == m_accounts.end() || it->refreshing)
        return;
    if (!it->passwordRead || !it->cacheRead) {
        it->refreshWanted = true;
        return;
    }
    it->refreshWanted = false;
    it->refreshing = true;
    // Keeps the extension of an earlier login from being stored with the new catalogue.
    it->loginExtension.clear();
    qCDebug(lcList) << "refreshing a provider account";
    // The login first: it says which live container the account allows.
    clientFor(*it)->login();
}

bool ProviderAccountFeed::isRefreshing(const QString& accountId) const
{
    const auto it = m_accounts.constFind(accountId);
    return it != m_accounts.constEnd() && it->refreshing;
}

// Asks again for what the account had opened before the refresh and notes each request. With films
// of two categories and one series kept, three replies are awaited before refetchDone() publishes.
void ProviderAccountFeed::refetchOpened(Account& account)
{
    ProviderClient* client = clientFor(account);
    const ProviderCatalogue::Kept& kept = account.kept;
    account.refetchFilms.clear();
    account.refetchEpisodes.clear();
    account.refetchAllFilms = false;
    if (kept.allFilms) {
        account.refetchAllFilms = true;
        // Also set here so that a filter typed meanwhile does not ask for the same list a second
        // time.
        account.fetchingAllFilms = true;
        client->fetchAllFilms();
    } else {
        for (auto it = kept.films.constBegin(); it != kept.films.constEnd(); ++it) {
            account.refetchFilms.insert(it.key());
            client->fetchFilms(it.key());
        }
    }
    for (auto it = kept.episodes.constBegin(); it != kept.episodes.constEnd(); ++it) {
        account.refetchEpisodes.insert(it.key());
        client->fetchEpisodes(it.key());
    }
}

// Called after each refetch reply, good or failed, and acts only when none is outstanding, so the
// tree is rebuilt and the file written once per refresh instead of once per reply.
void ProviderAccountFeed::refetchDone(const QString& id)
{
    auto it = m_accounts.find(id);
    if (it == m_accounts.end() || it->refetchAllFilms || !it->refetchFilms.isEmpty() || !it->refetchEpisodes.isEmpty())
        return;
    publish();
    saveCache(id);
}

// A filter can only find films that have been fetched, so the whole list is needed once. Nothing
// is sent when it is there, on its way, or the account has no film categories.
void ProviderAccountFeed::fetchAllFilms(Account& account)
{
    if (account.kept.allFilms || account.fetchingAllFilms || !account.hasCatalogue
        || account.kept.catalogue.filmCategories.isEmpty())
        return;
    account.fetchingAllFilms = true;
    qCDebug(lcList) << "fetching an account's whole film list for the filter";
    clientFor(account)->fetchAllFilms();
}

void ProviderAccountFeed::onFilterChanged(const QString& text)
{
    // Clearing the filter needs no films; what has been fetched stays.
    if (text.isEmpty())
        return;
    for (const QString& id : qAsConst(m_order)) {
        Account& account = m_accounts[id];
        if (account.passwordRead && account.cacheRead)
            fetchAllFilms(account);
    }
}

void ProviderAccountFeed::onFolderWanted(const QString& accountId, bool series, const QString& id)
{
    auto it = m_accounts.find(accountId);
    if (it == m_accounts.end()) {
        // No client will reply for an unknown account, so the model is told at once.
        m_model->folderFailed(accountId, series, id);
        return;
    }
    ProviderClient* client = clientFor(*it);
    if (series)
        client->fetchEpisodes(id);
    else
        client->fetchFilms(id);
}

QList<QUrl> ProviderAccountFeed::guideSources() const
{
    QList<QUrl> guides;
    for (const QString& id : m_order) {
        // In a const method operator[] returns a copy and inserts nothing; the const reference
        // keeps that copy alive for the loop body.
        const Account& account = m_accounts[id];
        // Stricter than publish(): an account with an empty password is shown in the tree but
        // gives no guide address.
        if (account.passwordRead && account.hasCatalogue && !account.password.isEmpty())
            guides.append(ProviderApi::guideUrl(account.account.server, account.account.user, account.password));
    }
    return guides;
}

QList<ProgramListItem> ProviderAccountFeed::guideChannels() const
{
    QList<ProgramListItem> channels;
    for (const QString& id : m_order) {
        const Account& account = m_accounts[id];
        if (account.passwordRead && account.hasCatalogue)
            channels += ProviderCatalogue::liveItems(account.kept.catalogue, accessOf(account), QString());
    }
    return channels;
}

// Answered from the model's tree, so it knows only episodes that have been handed to the model.
bool ProviderAccountFeed::nextEpisode(const QString& url, ProgramListItem* next) const
{
    return m_model->accountTree().nextEpisode(url, next);
}

// False when the address is no film of a known account, and nothing is asked then. True means the
// request was sent; the details come later with filmInfo(), under the same address.
bool ProviderAccountFeed::requestFilmInfo(const QString& url)
{
    QString accountId;
    QString filmId;
    if (!m_model->accountTree().filmOf(url, &accountId, &filmId))
        return false;
    auto it = m_accounts.find(accountId);
    if (it == m_accounts.end())
        return false;
    // The line break keeps the two ids apart: without it account "a1" with film "2" and account
    // "a" with film "12" would share the key "a12". The handler in clientFor() builds the same
    // key.
    m_filmInfoWanted.insert(accountId + QLatin1Char('\n') + filmId, url);
    clientFor(*it)->fetchFilmInfo(filmId);
    return true;
}
