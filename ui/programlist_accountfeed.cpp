#include "programlist_accountfeed.h"

#include "logging.h"
#include "programlist_model.h"
#include "providercatalogue.h"
#include "providerclient.h"

#include <QDir>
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
    qRegisterMetaType<ProviderApi::FilmInfo>();
    connect(m_model, &ProgramListModel::folderWanted, this, &ProviderAccountFeed::onFolderWanted);
}

ProviderAccountFeed::~ProviderAccountFeed() = default;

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
                const QString now = found ? password : QString();
                const bool changed = it->passwordRead && now != it->password;
                it->passwordRead = true;
                it->password = now;
                if (it->client && changed) {
                    // Answers on their way for the old password are dropped.
                    it->client->setAccount(it->account.server, it->account.user, it->password);
                    if (it->refreshing) {
                        it->refreshing = false;
                        it->refreshWanted = true;
                    }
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
    sync();
}

void ProviderAccountFeed::setFetchLimits(const HttpFetcher::Limits& limits)
{
    m_limits = limits;
    m_haveLimits = true;
    for (Account& account : m_accounts)
        if (account.client)
            account.client->setLimits(limits);
}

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
    access.liveExtension = account.liveExtension;
    return access;
}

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
            m_accounts.insert(stored.id, account);
            readCache(stored.id);
            m_store->readPassword(stored.id);
            continue;
        }
        if (it->account.server != stored.server || it->account.user != stored.user) {
            // Another login: what was fetched with the old one goes.
            Account account;
            account.account = stored;
            account.cacheRead = true;
            if (it->client)
                it->client->deleteLater();
            *it = account;
            QFile::remove(cachePath(stored.id));
            m_store->readPassword(stored.id);
            changed = true;
        } else if (it->account.name != stored.name) {
            it->account = stored;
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
        QFile::remove(cachePath(it.key()));
        if (it->client)
            it->client->deleteLater();
        it = m_accounts.erase(it);
        changed = true;
    }
    if (order != m_order)
        changed = true;
    m_order = order;
    if (changed) {
        publish();
        Q_EMIT guidesChanged();
    }
}

void ProviderAccountFeed::readCache(const QString& id)
{
    struct Read {
        bool ok = false;
        Catalogue catalogue;
        QDateTime fetched;
    };
    auto* watcher = new QFutureWatcher<Read>(this);
    connect(watcher, &QFutureWatcher<Read>::finished, this, [this, watcher, id] {
        watcher->deleteLater();
        const Read read = watcher->result();
        auto it = m_accounts.find(id);
        if (it == m_accounts.end() || it->cacheRead)
            return;
        it->cacheRead = true;
        if (read.ok && !it->hasCatalogue) {
            it->catalogue = read.catalogue;
            it->fetched = read.fetched;
            it->hasCatalogue = true;
        }
        whenReady(id);
    });
    const QString path = cachePath(id);
    watcher->setFuture(QtConcurrent::run([path] {
        Read read;
        read.ok = ProviderCatalogue::load(path, &read.catalogue, &read.fetched);
        return read;
    }));
}

void ProviderAccountFeed::whenReady(const QString& id)
{
    auto it = m_accounts.find(id);
    if (it == m_accounts.end() || !it->passwordRead || !it->cacheRead)
        return;
    if (it->hasCatalogue) {
        publish();
        Q_EMIT accountShown(id);
        Q_EMIT guidesChanged();
    }
    if (it->refreshWanted || !it->hasCatalogue || ProviderCatalogue::isStale(it->fetched, m_refreshSeconds))
        refresh(id);
}

void ProviderAccountFeed::publish()
{
    QList<ProviderAccountView> views;
    for (const QString& id : qAsConst(m_order)) {
        const Account& account = m_accounts[id];
        if (!account.passwordRead || !account.hasCatalogue)
            continue;
        ProviderAccountView view;
        view.id = id;
        view.name = account.account.name;
        view.access = accessOf(account);
        view.catalogue = account.catalogue;
        view.films = account.films;
        view.episodes = account.episodes;
        views.append(view);
    }
    m_model->setAccounts(views);
}

ProviderClient* ProviderAccountFeed::clientFor(Account& account)
{
    if (account.client)
        return account.client;
    auto* client = new ProviderClient(this);
    if (m_haveLimits)
        client->setLimits(m_limits);
    client->setAccount(account.account.server, account.account.user, account.password);
    const QString id = account.account.id;
    connect(client, &ProviderClient::filmsFinished, this, [this, id](const QString& categoryId, const QList<Entry>& films) {
        auto it = m_accounts.find(id);
        if (it == m_accounts.end())
            return;
        it->films.insert(categoryId, films);
        m_model->addFilms(id, categoryId, films);
    });
    connect(client, &ProviderClient::filmsFailed, this, [this, id](const QString& categoryId, const QString& reason) {
        m_model->folderFailed(id, false, categoryId);
        Q_EMIT message(tr("The films could not be fetched: %1").arg(reason));
    });
    connect(client, &ProviderClient::episodesFinished, this,
            [this, id](const QString& seriesId, const QList<ProviderApi::Episode>& episodes) {
                auto it = m_accounts.find(id);
                if (it == m_accounts.end())
                    return;
                it->episodes.insert(seriesId, episodes);
                m_model->addEpisodes(id, seriesId, episodes);
            });
    connect(client, &ProviderClient::episodesFailed, this, [this, id](const QString& seriesId, const QString& reason) {
        m_model->folderFailed(id, true, seriesId);
        Q_EMIT message(tr("The episodes could not be fetched: %1").arg(reason));
    });
    connect(client, &ProviderClient::loginFinished, this, [this, id](const LoginResult& result) {
        auto it = m_accounts.find(id);
        if (it == m_accounts.end() || !it->refreshing)
            return;
        if (result.failure != LoginFailure::None) {
            it->refreshing = false;
            Q_EMIT message(tr("Account %1 not refreshed: %2").arg(it->account.name, ProviderClient::failureText(result)));
            Q_EMIT refreshFinished(id, false);
            return;
        }
        it->liveExtension = liveExtension(result.state.outputFormats);
        it->client->refreshCatalogue();
    });
    connect(client, &ProviderClient::catalogueFinished, this, [this, id](const Catalogue& catalogue) {
        auto it = m_accounts.find(id);
        if (it == m_accounts.end())
            return;
        it->refreshing = false;
        it->catalogue = catalogue;
        it->fetched = QDateTime::currentDateTimeUtc();
        it->hasCatalogue = true;
        // Films and episodes opened before are fetched again when next opened.
        it->films.clear();
        it->episodes.clear();
        const QString path = cachePath(id);
        const QDateTime fetched = it->fetched;
        QtConcurrent::run([path, catalogue, fetched] {
            if (!ProviderCatalogue::save(path, catalogue, fetched))
                qCWarning(lcList) << "an account's catalogue cannot be kept in" << path;
        });
        publish();
        Q_EMIT accountShown(id);
        Q_EMIT guidesChanged();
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
        for (const QString& wanted : m_filmInfoWanted.values(id + QLatin1Char('\n') + filmId))
            Q_EMIT filmInfo(wanted, info);
        m_filmInfoWanted.remove(id + QLatin1Char('\n') + filmId);
    });
    account.client = client;
    return client;
}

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
    qCDebug(lcList) << "refreshing a provider account";
    // The login first: it says which live container the account allows.
    clientFor(*it)->login();
}

bool ProviderAccountFeed::isRefreshing(const QString& accountId) const
{
    const auto it = m_accounts.constFind(accountId);
    return it != m_accounts.constEnd() && it->refreshing;
}

void ProviderAccountFeed::onFolderWanted(const QString& accountId, bool series, const QString& id)
{
    auto it = m_accounts.find(accountId);
    if (it == m_accounts.end()) {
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
        const Account& account = m_accounts[id];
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
            channels += ProviderCatalogue::liveItems(account.catalogue, accessOf(account), QString());
    }
    return channels;
}

bool ProviderAccountFeed::nextEpisode(const QString& url, ProgramListItem* next) const
{
    return m_model->accountTree().nextEpisode(url, next);
}

bool ProviderAccountFeed::requestFilmInfo(const QString& url)
{
    QString accountId;
    QString filmId;
    if (!m_model->accountTree().filmOf(url, &accountId, &filmId))
        return false;
    auto it = m_accounts.find(accountId);
    if (it == m_accounts.end())
        return false;
    m_filmInfoWanted.insert(accountId + QLatin1Char('\n') + filmId, url);
    clientFor(*it)->fetchFilmInfo(filmId);
    return true;
}
