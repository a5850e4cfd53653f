#pragma once

#include "httpfetcher.h"
#include "programlist_accounts.h"
#include "provideraccountstore.h"
#include "providerapi.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <memory>

class ProgramListModel;
class ProviderClient;

// Fills the program list with the user's provider accounts and keeps them
// fresh. At start each account shows what was fetched last (a copy kept in
// the cache folder, read off the window's thread) as soon as its password
// is read from the store; an account older than the refresh interval, or
// never fetched, is fetched again in the background. A refresh that fails
// keeps what was shown and says why. Film categories and series are fetched
// when the list opens them, and the whole film list when the list's filter
// is used, so that the filter finds any film; what was opened stays over a
// refresh (fetched again behind it) and a restart.
//
// The kept copies are written and removed on one worker thread of the
// feed's own, in the order asked for: a removal comes after every write
// asked for before it, and the feed's end waits for them.
class ProviderAccountFeed : public QObject
{
    Q_OBJECT

public:
    ProviderAccountFeed(ProviderAccountStore* store, ProgramListModel* model, const QString& cacheFolder,
                        QObject* parent = nullptr);
    ~ProviderAccountFeed() override;

    // The accounts of the store, now and whenever they change.
    void start();
    void setRefreshIntervalSeconds(int seconds) { m_refreshSeconds = seconds; }
    // For the calls made from now on.
    void setFetchLimits(const HttpFetcher::Limits& limits);

    // Fetches the account's catalogue again (does nothing while it is
    // being fetched).
    void refresh(const QString& accountId);
    bool isRefreshing(const QString& accountId) const;

    // The accounts' guides (xmltv.php; their addresses carry the password)
    // and their channels, for the guide updater.
    QList<QUrl> guideSources() const;
    QList<ProgramListItem> guideChannels() const;

    // The episode that follows the one with this address, when its series
    // has been opened (in this run or an earlier one).
    bool nextEpisode(const QString& url, ProgramListItem* next) const;
    // Asks the provider about the film with this address; filmInfo() follows.
    // False when the address is no film of an account.
    bool requestFilmInfo(const QString& url);

    // "~/.cache/Zentavo/zentavo/accounts"
    static QString defaultCacheFolder();

Q_SIGNALS:
    // Something the user should know (a refresh that failed), without any
    // address.
    void message(const QString& text);
    // An account's catalogue is shown (from the cache or fresh).
    void accountShown(const QString& accountId);
    void refreshFinished(const QString& accountId, bool ok);
    // The accounts' guides or channels changed.
    void guidesChanged();
    void filmInfo(const QString& url, const ProviderApi::FilmInfo& info);

private:
    struct Account {
        ProviderAccountStore::Account account;
        QString password;
        bool passwordRead = false;
        bool cacheRead = false;
        bool hasCatalogue = false;
        ProviderCatalogue::Kept kept;
        QPointer<ProviderClient> client;
        bool refreshing = false;
        bool refreshWanted = false;
        // The login's answer, taken on when the catalogue follows.
        QString loginExtension;
        bool fetchingAllFilms = false;
        // What was opened before a refresh, being fetched again behind it:
        // the answers replace the kept copies, together once all are in.
        QSet<QString> refetchFilms;    // category ids
        QSet<QString> refetchEpisodes; // series ids
        bool refetchAllFilms = false;
    };

    void sync();
    void readCache(const QString& id);
    // Shows the accounts whose password is known, in the store's order.
    void publish();
    void whenReady(const QString& id);
    ProviderClient* clientFor(Account& account);
    void onFolderWanted(const QString& accountId, bool series, const QString& id);
    void onFilterChanged(const QString& text);
    void fetchAllFilms(Account& account);
    void refetchOpened(Account& account);
    // One of the answers asked for by refetchOpened() is in (or failed).
    void refetchDone(const QString& id);
    QString cachePath(const QString& id) const;
    // Queue the account's copy for writing (a write still waiting is
    // dropped for it), or its removal.
    void saveCache(const QString& id);
    void removeCache(const QString& id);
    std::shared_ptr<std::atomic<quint64>> cacheTicket(const QString& id);
    ProviderCatalogue::Access accessOf(const Account& account) const;

    ProviderAccountStore* m_store;
    ProgramListModel* m_model;
    QString m_cacheFolder;
    int m_refreshSeconds = 24 * 3600;
    HttpFetcher::Limits m_limits;
    bool m_haveLimits = false;
    QHash<QString, Account> m_accounts;
    QStringList m_order;
    // Film addresses waiting for their details, by "ACCOUNT\nFILM".
    QMultiHash<QString, QString> m_filmInfoWanted;
    // Per account: the number of the last write or removal queued; a
    // queued write that is no longer the last skips itself.
    QHash<QString, std::shared_ptr<std::atomic<quint64>>> m_cacheTickets;
    // One thread: the kept copies' reads, writes and removals in order.
    QThreadPool m_cacheIo;
};
