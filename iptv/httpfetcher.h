#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QUrl>

class QAbstractNetworkCache;
class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class HttpFetch;

// Every download of the program goes through this class, so that each one
// has the same limits and says the same things when it fails:
//
// - a total deadline: a server that trickles its answer a byte at a time
//   gets no more time than one that is silent;
// - a stall timeout: the longest wait for the connection, the head or the
//   next piece of the body;
// - a size cap on the body (a declared length over it fails at the head);
// - a redirect limit (and never from https to http);
// - conditional requests: the validators ("ETag", "Last-Modified") a client
//   remembers for an address are sent with the next request for it, and a
//   "304 Not Modified" answer means the client's copy is still the one;
// - the application's proxy (the user's proxy setting), as for every
//   network access manager of the program.
//
// Transfers run on the thread of the fetcher (the GUI thread) and never
// block it; each request reports once, by its HttpFetch's finished().
class HttpFetcher : public QObject
{
    Q_OBJECT

public:
    struct Limits {
        // From the request to the last byte, in milliseconds.
        int totalTimeoutMs = 60000;
        // Without a byte from the server, in milliseconds.
        int stallTimeoutMs = 20000;
        // The body as the client reads it (after any decompression).
        qint64 maxBytes = 16 * 1024 * 1024;
        int maxRedirects = 5;
    };

    // What a server said of the version of the body it sent, to ask it
    // later whether that changed.
    struct Validators {
        QByteArray etag;
        QByteArray lastModified;
        bool isEmpty() const { return etag.isEmpty() && lastModified.isEmpty(); }
        bool operator==(const Validators& other) const
        {
            return etag == other.etag && lastModified == other.lastModified;
        }
    };

    struct Request {
        QUrl url;
        // Send the validators remembered for the address, if any.
        bool conditional = false;
        // Hand the body on in pieces as it comes (HttpFetch::received)
        // instead of keeping it whole; the cap counts all the same.
        bool streamBody = false;
        // Or write the body into this device as it comes (open for
        // writing, kept open by the caller until the fetch is finished);
        // a write that fails ends the fetch. A device whose bytesToWrite()
        // grows (one that writes on another thread) is waited for: the
        // transfer resumes at its bytesWritten().
        QIODevice* sink = nullptr;
        // A cache set with setCache() is used only when asked for here.
        QNetworkRequest::CacheLoadControl cacheLoad = QNetworkRequest::AlwaysNetwork;
        // Extra request headers.
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    explicit HttpFetcher(QObject* parent = nullptr);
    // Ends every transfer on its way, without a signal.
    ~HttpFetcher() override;

    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }
    // A cache for the requests that ask for one; the fetcher takes it over.
    void setCache(QAbstractNetworkCache* cache);

    // Starts a request and returns at once. The fetch belongs to the
    // fetcher: it emits finished() once, and is deleted after that.
    HttpFetch* get(const Request& request);

    // The validators remembered for an address: a client sets those of the
    // body it kept (and may set them again at its next start); empty ones
    // forget the address.
    Validators validators(const QUrl& url) const { return m_validators.value(url); }
    void setValidators(const QUrl& url, const Validators& validators);

    // An address as it may be shown or logged: the server's name and port
    // only, since the user name, the path and the query of a provider's
    // address often carry an account's password or token.
    static QString displayAddress(const QUrl& url);

    // "larger than 16 MiB"
    static QString sizeText(qint64 bytes);

private:
    friend class HttpFetch;
    void forget(HttpFetch* fetch) { m_active.remove(fetch); }

    QNetworkAccessManager* m_network = nullptr;
    Limits m_limits;
    QHash<QUrl, Validators> m_validators;
    QSet<HttpFetch*> m_active;
};

// One request of an HttpFetcher, from its start to its end.
class HttpFetch : public QObject
{
    Q_OBJECT

public:
    enum class Result { Pending, Fetched, NotModified, Failed };
    enum class Failure { None, Network, HttpStatus, TooLarge, Deadline, Stalled, Redirects, Sink };

    // The address asked for, and the one answered after redirects.
    const QUrl& url() const { return m_url; }
    QUrl finalUrl() const { return m_finalUrl; }
    Result result() const { return m_result; }
    Failure failure() const { return m_failure; }
    // The HTTP status of the last answer; 0 when none came.
    int status() const { return m_status; }
    // Why it failed, in words a user reads; never the address.
    const QString& errorText() const { return m_errorText; }
    // The body of a fetched answer (empty when it was streamed or written
    // into a sink).
    const QByteArray& body() const { return m_body; }
    qint64 bytesReceived() const { return m_received; }
    // The validators of a fetched answer.
    const HttpFetcher::Validators& validators() const { return m_answerValidators; }
    // The answer came from the cache (then it may be stale).
    bool fromCache() const { return m_fromCache; }

    // Ends the transfer without a signal.
    void abort();

Q_SIGNALS:
    // A piece of the body (for a request with streamBody), in order.
    void received(const QByteArray& piece);
    // The end, whatever came of it: see result().
    void finished();

private:
    friend class HttpFetcher;
    HttpFetch(HttpFetcher* fetcher, QNetworkReply* reply, const HttpFetcher::Request& request);

    void onMetaData();
    void onReadyRead();
    void onFinished();
    void takePieces();
    void concludeReply();
    void fail(Failure failure, const QString& text);
    void complete(Result result);
    void release();
    QString networkErrorText() const;

    HttpFetcher* m_fetcher;
    QNetworkReply* m_reply;
    HttpFetcher::Limits m_limits;
    QUrl m_url;
    QUrl m_finalUrl;
    bool m_stream;
    bool m_toSink;
    QPointer<QIODevice> m_sink;
    QTimer* m_deadline;
    QTimer* m_stall;
    QElapsedTimer m_lastActivity;
    Result m_result = Result::Pending;
    Failure m_failure = Failure::None;
    int m_status = 0;
    QString m_errorText;
    QByteArray m_body;
    qint64 m_received = 0;
    HttpFetcher::Validators m_answerValidators;
    bool m_fromCache = false;
    // The reply has all of the answer; some may still wait to be taken.
    bool m_replyFinished = false;
    bool m_moreQueued = false;
};
