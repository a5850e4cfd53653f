#pragma once

#include "httpfetcher.h"
#include "programlist_item.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>

class ConfigFile;
class QTimer;

// Keeps the IPTV channels in step with the channel lists the user's provider
// publishes. When switched on, every list address is fetched at once and
// then again at each check interval, each address on its own: a slow or
// failing server holds up no other list. The channels of all lists, in the
// order of their addresses, are handed on (channelsChanged) whenever one
// list changed.
//
// A list that cannot be fetched keeps the channels last fetched from it, at
// the next start too: each address's last good channels and the validators
// its server gave them are kept in a folder, one pair of files per address
// named by a hash of it (the address itself may carry a password). Requests
// are conditional, so an unchanged list costs a "304 Not Modified" answer.
// A failure is reported once (until the address is fetched again), and the
// address is tried again after a delay that doubles with every failure, up
// to the check interval.
//
// Downloads are bounded by the fetcher's limits; the lists are read from
// memory, and kept, on a worker thread.
//
// Settings: "iptv.list_urls" (addresses separated by blanks),
// "iptv.auto_download" and "iptv.check_interval_seconds".
class IptvListUpdater : public QObject
{
    Q_OBJECT

public:
    struct Settings {
        QStringList urls;
        bool enabled = false;
        // Between two fetches of a list; 0: fetched only when switched on
        // or asked (checkNow), and not tried again after a failure.
        qint64 intervalMs = 0;
    };
    struct Timing {
        HttpFetcher::Limits limits{90 * 1000, 30 * 1000, 16 * 1024 * 1024, 10};
        // The delay before the first retry after a failure.
        int firstRetryMs = 60 * 1000;
    };

    // keepFolder: where the lists' last good channels are kept.
    explicit IptvListUpdater(const QString& keepFolder, QObject* parent = nullptr);
    // Ends the transfers and waits for a list being read or kept.
    ~IptvListUpdater() override;

    static QStringList listUrls(const ConfigFile& config);
    static Settings settingsFrom(const ConfigFile& config);

    // Fetches one list address the user opened, with the same limits, apart
    // from the configured lists: an HLS playlist is told as a medium
    // (mediumFetched), any other body is read as a channel list
    // (listFetched). Headers written after "|" are sent with the request.
    void fetchList(const QString& address);

    // Applies to the fetches started after it.
    void setTiming(const Timing& timing);
    // Takes the addresses, the switch and the interval: a new address or the
    // switch turned on fetches at once; an address no longer listed takes
    // its channels with it.
    void setSettings(const Settings& settings);
    const Settings& settings() const { return m_settings; }

    bool isFetching() const;
    // The delay, in milliseconds, after which the address is fetched next,
    // as set at the end of its last fetch; -1 when none is set.
    qint64 nextFetchDelay(const QString& url) const;

public Q_SLOTS:
    // Fetches every list now that is not on its way already.
    void checkNow();

Q_SIGNALS:
    // Once per failing address, until it is fetched again. The reason is
    // for the user and names no address.
    void fetchFailed(const QString& url, const QString& reason);
    // One fetch of the address ended, whatever came of it.
    void fetchFinished(const QString& url);
    // The channels of all lists, in the order of their addresses: the IPTV
    // group is to be replaced with them. header: the lists' "#EXTM3U"
    // attributes (the guide addresses of all of them).
    void channelsChanged(const QList<ProgramListItem>& channels, const QMap<QString, QString>& header);
    // What fetchList() found. The reason is for the user and names no
    // address.
    void listFetched(const QString& address, const QList<ProgramListItem>& channels,
                     const QMap<QString, QString>& header);
    void mediumFetched(const QString& address);
    void listFetchFailed(const QString& address, const QString& reason);

private:
    enum class State { Loading, Idle, Fetching, Reading };
    struct Source {
        State state = State::Loading;
        // The channels last fetched (or kept from an earlier run); a list
        // never had is empty.
        QList<ProgramListItem> channels;
        QMap<QString, QString> header;
        int failures = 0;
        bool reported = false;
        qint64 nextDelay = -1;
        QTimer* timer = nullptr;
        QPointer<HttpFetch> fetch;
        // Tells a source apart from an earlier one with the same address.
        quint64 serial = 0;
    };
    struct ReadResult;
    struct Kept;

    void addSources(const QStringList& urls);
    void removeSource(const QString& url);
    void sourcesLoaded(const QHash<QString, Kept>& kept);
    void fetch(const QString& url);
    void onFetched(const QString& url, quint64 serial, HttpFetch* fetch);
    void onRead(const QString& url, quint64 serial, const ReadResult& result);
    void onListFetched(const QString& address, HttpFetch* fetch);
    void succeeded(const QString& url, Source& source);
    void failed(const QString& url, Source& source, const QString& reason);
    void schedule(Source& source, qint64 delayMs);
    void publish();
    QString keptPath(const QString& url, const char* suffix) const;

    QString m_keepFolder;
    HttpFetcher m_fetcher;
    Timing m_timing;
    Settings m_settings;
    QHash<QString, Source> m_sources;
    quint64 m_serials = 0;
    // A change waits for the sources still being loaded.
    bool m_publishPending = false;
    QThreadPool m_worker;
};
