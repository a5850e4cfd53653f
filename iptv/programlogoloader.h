#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

class HttpFetch;
class HttpFetcher;
class QNetworkDiskCache;
class QUrl;

// Fetches the logos that channel lists name (an http or https address, a
// file:// address or an absolute local path) for the program tree, without
// ever holding up the window: transfers are asynchronous, and files are read
// and pictures decoded on a worker thread.
//
// What is fetched over the network is kept in a disk cache, so that a logo
// shown once is shown at the next start without its server. A cached logo
// is taken from the disk while it is fresh (for the time its server gave,
// or a week when it gave none); a stale one is checked with the server, and
// when the server cannot be reached the cached copy is shown all the same.
//
// At most a few logos are fetched at a time; the others wait. The tree asks
// for the logos of the entries that come into view, and a user scrolling a
// list of tens of thousands of channels asks for thousands of them on the
// way, most for entries long gone from the screen by the time a slot is
// free. So the newest request is served first, and the queue is bounded:
// when it is full, the oldest waiting request is dropped and forgotten, so
// that asking for that logo again later (its entry came back into view)
// queues it anew. Asking again for a logo that is waiting moves it to the
// front.
//
// A logo that cannot be had (no answer, an error status, a body that is not
// a picture, too big or too slow) gives no signal and is not tried again by
// this loader, nor is one that was loaded.
class ProgramLogoLoader : public QObject
{
    Q_OBJECT

public:
    // Logos are scaled down (never up) to fit in this square.
    static constexpr int IconSide = 64;
    // A body (or a file) longer than this is refused.
    static constexpr qint64 MaxBytes = 2 * 1024 * 1024;
    // A picture wider or higher than this is refused before it is decoded.
    static constexpr int MaxPictureSide = 4096;
    static constexpr int MaxRedirects = 5;
    static constexpr int DefaultTransferTimeout = 10000; // ms
    static constexpr int DefaultMaxActive = 4;
    static constexpr int DefaultMaxPending = 256;
    // How long a cached logo whose server gave no expiry is used without
    // asking the server again.
    static constexpr int DefaultFreshDays = 7;

    // cacheFolder: where fetched logos are kept between runs.
    explicit ProgramLogoLoader(const QString& cacheFolder, QObject* parent = nullptr);
    // Cancels the transfers and waits for a picture being decoded.
    ~ProgramLogoLoader() override;

    // Queues a logo. Each address is fetched at most once: one that was
    // loaded or failed is not fetched again, one waiting or on its way is
    // not queued twice. Returns at once; logoLoaded comes later.
    void request(const QString& logoUrl);

    // The longest a transfer may take in all (a server that trickles its
    // answer gets no more time than one that is silent), in milliseconds.
    void setTransferTimeout(int msecs);
    // How many logos are fetched at the same time.
    void setMaxActive(int count);
    // How many requests may wait; past that the oldest is dropped.
    void setMaxPending(int count);

Q_SIGNALS:
    // The logo of logoUrl, scaled down to fit IconSide x IconSide with its
    // aspect ratio kept.
    void logoLoaded(const QString& logoUrl, const QImage& image);
    // A waiting request was dropped to make room for newer ones: ask again
    // when its entry shows again.
    void logoDropped(const QString& logoUrl);

private:
    void schedulePump();
    void pump();
    void start(const QString& logoUrl);
    void startTransfer(const QString& logoUrl, bool cacheOnly);
    void transferFinished(HttpFetch* fetch, const QString& logoUrl, bool cacheOnly);
    // Ends a transfer that brought no logo; when mayUseCache, a copy kept
    // in the cache is read instead.
    void failTransfer(const QString& logoUrl, bool cacheOnly, bool mayUseCache);
    void keepFresh(const QUrl& url);
    // Decodes bytes, or the file at filePath when there is one, on the
    // worker thread.
    void startDecode(const QString& logoUrl, const QByteArray& bytes, const QString& filePath);
    void settle(const QString& logoUrl);

    HttpFetcher* m_fetcher = nullptr;
    QNetworkDiskCache* m_cache = nullptr;
    QThreadPool m_workers;
    int m_transferTimeout = DefaultTransferTimeout;
    int m_maxActive = DefaultMaxActive;
    int m_maxPending = DefaultMaxPending;

    // Waiting requests, the newest last.
    QStringList m_pending;
    // Logos on their way: transferred, read or decoded.
    QSet<QString> m_busy;
    // Logos loaded or failed.
    QSet<QString> m_settled;
    // Slots taken: transfers and file reads.
    int m_active = 0;
    bool m_pumpScheduled = false;
};
