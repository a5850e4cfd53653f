/*
 * Runs HTTP downloads on the event loop, holding each to limits on time, silence, size and
 * redirects. get() builds the network request and wraps its reply in an HttpFetch, which copies
 * the limits and reacts to the reply's signals and its own two timers. Body bytes pass through
 * onReadyRead(), which gathers them in memory or leaves them to takePieces() to hand on. Once the
 * reply has finished and nothing is left to read, concludeReply() turns status and error into a
 * result. Failures go through fail(), and both outcomes end in complete(), which lets go of the
 * reply before it emits finished(). The first result stands, because later events find it no
 * longer pending.
 */
#include "httpfetcher.h"

#include "logging.h"

#include <QAbstractNetworkCache>
#include <QDebug>
#include <QElapsedTimer>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace {

QString secondsText(int msecs)
{
    // Four significant digits without trailing zeros: 20000 gives "20", 1500 gives "1.5".
    return QString::number(msecs / 1000.0, 'g', 4);
}

// The reason phrase a server sent, as far as it is plain, short text.
QString reasonPhrase(const QNetworkReply* reply)
{
    const QByteArray phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray().left(40);
    for (const char c : phrase) {
        // One byte outside printable ASCII drops the whole phrase. Bytes from 0x80 up fail on
        // either kind of char: as negative values below 0x20 where it is signed, above 0x7e where
        // it is not.
        if (c < 0x20 || c > 0x7e)
            return QString();
    }
    return QString::fromLatin1(phrase).trimmed();
}

// A streamed body is taken a bounded amount at a time, so that one turn of
// the event loop never copies more than this, however fast the server is.
constexpr qint64 kPieceBytes = 256 * 1024;
// Four full pieces, after which takePieces() gives the event loop a turn.
constexpr qint64 kTurnBytes = 1024 * 1024;
// What the network layer holds for a streamed body before it stops reading
// from the socket (unbounded otherwise: a fast server fills memory).
constexpr qint64 kStreamBufferBytes = 4 * 1024 * 1024;
// A sink that lags behind this much is waited for.
constexpr qint64 kSinkBacklogBytes = 8 * 1024 * 1024;

} // namespace

HttpFetcher::HttpFetcher(QObject* parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    // No proxy is set here: the manager takes the application's proxy,
    // which is the user's proxy setting (or none).
}

HttpFetcher::~HttpFetcher()
{
    // Iterates over a copy, because release() calls forget(), which removes the fetch from
    // m_active. The fetches are children of this object and are deleted with it; by then release()
    // has cleared their reply pointers, so deleting the network manager first leaves them nothing
    // stale.
    const QSet<HttpFetch*> active = m_active;
    for (HttpFetch* fetch : active)
        fetch->release();
    m_active.clear();
    delete m_network;
    m_network = nullptr;
}

void HttpFetcher::setCache(QAbstractNetworkCache* cache)
{
    m_network->setCache(cache);
}

void HttpFetcher::setValidators(const QUrl& url, const Validators& validators)
{
    if (validators.isEmpty())
        m_validators.remove(url);
    else
        m_validators.insert(url, validators);
}

QString HttpFetcher::displayAddress(const QUrl& url)
{
    // The encoded form keeps an international host name in plain ASCII.
    QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        return tr("an unknown server");
    // Only an IPv6 host contains a colon. QUrl gives it without brackets, so they are put back to
    // keep the port apart: "::1" with port 8080 becomes "[::1]:8080".
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    // port() is -1 when the address names none, and then none is shown.
    return url.port() < 0 ? host : host + QLatin1Char(':') + QString::number(url.port());
}

QString HttpFetcher::sizeText(qint64 bytes)
{
    constexpr qint64 kMiB = 1024 * 1024;
    // A larger unit is used only when it divides evenly, so no text is rounded: 16777216 gives "16
    // MiB", 1572864 gives "1536 KiB", and 1500 stays "1500 bytes".
    if (bytes >= kMiB && bytes % kMiB == 0)
        return tr("%1 MiB").arg(bytes / kMiB);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return tr("%1 KiB").arg(bytes / 1024);
    return tr("%1 bytes").arg(bytes);
}

HttpFetch* HttpFetcher::get(const Request& request)
{
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    networkRequest.setMaximumRedirectsAllowed(m_limits.maxRedirects);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, request.cacheLoad);
    // AlwaysNetwork only stops reading from the cache; without this the answer would still be
    // saved into it.
    if (request.cacheLoad == QNetworkRequest::AlwaysNetwork)
        networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto& header : request.headers)
        networkRequest.setRawHeader(header.first, header.second);
    // Set after the request's own headers, so remembered validators replace a header of the same
    // name given there. With none remembered the request goes out plain and gets a full answer.
    if (request.conditional) {
        const Validators known = m_validators.value(request.url);
        if (!known.etag.isEmpty())
            networkRequest.setRawHeader("If-None-Match", known.etag);
        if (!known.lastModified.isEmpty())
            networkRequest.setRawHeader("If-Modified-Since", known.lastModified);
    }
    auto* fetch = new HttpFetch(this, m_network->get(networkRequest), request);
    m_active.insert(fetch);
    return fetch;
}

// The limits are copied here, so a later setLimits() leaves this fetch alone. m_toSink records
// that a sink was asked for, since the guarded m_sink turns null if the device is deleted, and
// takePieces() must tell that from having had no sink.
HttpFetch::HttpFetch(HttpFetcher* fetcher, QNetworkReply* reply, const HttpFetcher::Request& request)
    : QObject(fetcher)
    , m_fetcher(fetcher)
    , m_reply(reply)
    , m_limits(fetcher->limits())
    , m_url(request.url)
    , m_finalUrl(request.url)
    , m_stream(request.streamBody || request.sink)
    , m_toSink(request.sink != nullptr)
    , m_sink(request.sink)
    , m_deadline(new QTimer(this))
    , m_stall(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    m_stall->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        fail(Failure::Deadline, HttpFetcher::tr("not complete after %1 s").arg(secondsText(m_limits.totalTimeoutMs)));
    });
    connect(m_stall, &QTimer::timeout, this, [this] {
        // The timer is not restarted for every piece that comes (thousands
        // for a large body): it looks when the last one came.
        const qint64 quiet = m_lastActivity.elapsed();
        // With a limit of 20 s and the last byte at 15 s, the timer fires at 20 s, finds 5 s of
        // quiet and starts again for 15 s. It then fails at 35 s, exactly 20 s after that byte.
        if (quiet < m_limits.stallTimeoutMs) {
            m_stall->start(int(m_limits.stallTimeoutMs - quiet));
            return;
        }
        fail(Failure::Stalled, HttpFetcher::tr("nothing received for %1 s").arg(secondsText(m_limits.stallTimeoutMs)));
    });
    // Started before any signal can come, so that the stall check has a valid time to measure
    // from.
    m_lastActivity.start();
    // Whatever comes from the server shows it is still there.
    auto alive = [this] { m_lastActivity.start(); };
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this, alive] {
        alive();
        onMetaData();
    });
    connect(m_reply, &QNetworkReply::redirected, this, alive);
    connect(m_reply, &QNetworkReply::downloadProgress, this, alive);
    connect(m_reply, &QIODevice::readyRead, this, [this, alive] {
        alive();
        onReadyRead();
    });
    connect(m_reply, &QNetworkReply::finished, this, &HttpFetch::onFinished);
    if (m_stream)
        m_reply->setReadBufferSize(kStreamBufferBytes);
    // A sink that catches up lets the body flow again.
    if (m_sink) {
        // Progress of the sink counts as activity too, so a transfer paused for a slow device is
        // not taken for a silent server while that device keeps writing.
        connect(m_sink, &QIODevice::bytesWritten, this, [this, alive] {
            alive();
            onReadyRead();
        });
    }
    // A limit of zero or less does not switch a timer off: it becomes 1 ms.
    m_deadline->start(qMax(1, m_limits.totalTimeoutMs));
    m_stall->start(qMax(1, m_limits.stallTimeoutMs));
}

void HttpFetch::abort()
{
    // A fetch that has already ended is left as it is. Otherwise this does the work of complete()
    // without finished(), and the object is deleted once control is back in the event loop.
    if (m_result != Result::Pending)
        return;
    m_result = Result::Failed;
    m_failure = Failure::Network;
    m_errorText = HttpFetcher::tr("cancelled");
    release();
    deleteLater();
}

void HttpFetch::onMetaData()
{
    m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only a body that is wanted counts: a redirect's or an error page's is
    // dropped as it comes.
    if (m_status < 200 || m_status >= 300)
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // Without a declared length this check is passed over, and the cap is kept by counting the
    // bytes as they are read.
    if (length.isValid() && length.toLongLong() > m_limits.maxBytes)
        fail(Failure::TooLarge, HttpFetcher::tr("larger than %1").arg(HttpFetcher::sizeText(m_limits.maxBytes)));
}

void HttpFetch::onReadyRead()
{
    // Can be reached after the end, from a queued turn or a sink's signal, when release() has
    // already cleared m_reply.
    if (m_result != Result::Pending || !m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && (status < 200 || status >= 300)) {
        // Unwanted bytes must still be read: onFinished() concludes only when none are left, and a
        // full read buffer would hold up a streamed transfer.
        m_reply->readAll();
        return;
    }
    if (m_stream) {
        takePieces();
        return;
    }
    // Never more than the cap and a byte to tell it was passed.
    const qint64 room = m_limits.maxBytes + 1 - m_received;
    // With a cap of 10 and 8 received, room is 3. Reading all 3 makes 11 and fails, while a body
    // of exactly 10 passes.
    const qint64 available = qMin(m_reply->bytesAvailable(), room);
    if (available <= 0)
        return;
    // Straight into the body, without a copy in between.
    const int before = m_body.size();
    // Grown to what is available, then cut back to what was really read; a read error of -1 counts
    // as 0 bytes.
    m_body.resize(int(before + available));
    const qint64 read = qMax<qint64>(0, m_reply->read(m_body.data() + before, available));
    m_body.resize(int(before + read));
    m_received += read;
    if (m_received > m_limits.maxBytes)
        fail(Failure::TooLarge, HttpFetcher::tr("larger than %1").arg(HttpFetcher::sizeText(m_limits.maxBytes)));
}

void HttpFetch::takePieces()
{
    qint64 taken = 0;
    // The result is tested first on each round, because a slot on received() may call abort(),
    // which clears m_reply.
    while (m_result == Result::Pending && m_reply->bytesAvailable() > 0) {
        if (m_toSink && m_sink && m_sink->bytesToWrite() >= kSinkBacklogBytes)
            return; // on again at the sink's bytesWritten()
        if (taken >= kTurnBytes) {
            // The rest at the next turn: whatever else waits goes first.
            if (!m_moreQueued) {
                // Allows one queued turn at a time, though readyRead and the sink's signal may
                // each come here before it runs.
                m_moreQueued = true;
                QTimer::singleShot(0, this, [this] {
                    m_moreQueued = false;
                    onReadyRead();
                });
            }
            return;
        }
        // Never more than the cap and a byte to tell it was passed.
        const qint64 room = m_limits.maxBytes + 1 - m_received;
        const QByteArray piece = m_reply->read(qMin(kPieceBytes, room));
        taken += piece.size();
        m_received += piece.size();
        if (m_received > m_limits.maxBytes) {
            fail(Failure::TooLarge, HttpFetcher::tr("larger than %1").arg(HttpFetcher::sizeText(m_limits.maxBytes)));
            return;
        }
        if (piece.isEmpty())
            break;
        // A sink that was deleted, or that took only part of the piece, ends the fetch, since
        // going on would leave a gap in the stored data.
        if (m_toSink && (!m_sink || m_sink->write(piece) != piece.size())) {
            fail(Failure::Sink, HttpFetcher::tr("the download could not be stored"));
            return;
        }
        Q_EMIT received(piece);
    }
    // The answer ended while pieces of it were still waiting.
    if (m_replyFinished && m_result == Result::Pending && m_reply->bytesAvailable() == 0)
        concludeReply();
}

void HttpFetch::onFinished()
{
    if (m_result != Result::Pending)
        return;
    m_replyFinished = true;
    // This may conclude or fail the fetch by itself, so the result is tested again below;
    // otherwise finished() could be emitted twice.
    onReadyRead();
    // A streamed body may still be taken in pieces: the last one concludes.
    if (m_result == Result::Pending && m_reply && m_reply->bytesAvailable() == 0)
        concludeReply();
}

void HttpFetch::concludeReply()
{
    m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_finalUrl = m_reply->url();
    const QNetworkReply::NetworkError error = m_reply->error();
    // The order of these tests matters. Redirect errors come first, or their 3xx status would be
    // reported instead. Status comes before the general error, because Qt also sets an error for
    // answers such as 404 and the server's own words say more. The general error comes before
    // success, so a 200 whose connection broke halfway is not taken as fetched.
    if (error == QNetworkReply::TooManyRedirectsError) {
        fail(Failure::Redirects, HttpFetcher::tr("more than %1 redirects").arg(m_limits.maxRedirects));
    } else if (error == QNetworkReply::InsecureRedirectError) {
        fail(Failure::Redirects, HttpFetcher::tr("redirected from a secure address to one that is not"));
    } else if (m_status >= 300 && m_status != 304) {
        const QString phrase = reasonPhrase(m_reply);
        fail(Failure::HttpStatus, phrase.isEmpty() ? HttpFetcher::tr("the server answered %1").arg(m_status)
                                                   : HttpFetcher::tr("the server answered %1 %2").arg(m_status).arg(phrase));
    } else if (error != QNetworkReply::NoError) {
        fail(Failure::Network, networkErrorText());
    } else if (m_status == 304) {
        complete(Result::NotModified);
    } else if (m_status != 0 && m_status < 200) {
        fail(Failure::HttpStatus, HttpFetcher::tr("the server answered %1").arg(m_status));
    } else {
        m_fromCache = m_reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
        m_answerValidators.etag = m_reply->rawHeader("ETag");
        m_answerValidators.lastModified = m_reply->rawHeader("Last-Modified");
        complete(Result::Fetched);
    }
}

QString HttpFetch::networkErrorText() const
{
    // Qt's own error strings name the address: these do not.
    switch (m_reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        return HttpFetcher::tr("the server refused the connection");
    case QNetworkReply::RemoteHostClosedError:
        return HttpFetcher::tr("the server closed the connection");
    case QNetworkReply::HostNotFoundError:
        return HttpFetcher::tr("server %1 not found").arg(HttpFetcher::displayAddress(m_url));
    case QNetworkReply::TimeoutError:
        return HttpFetcher::tr("the connection timed out");
    case QNetworkReply::SslHandshakeFailedError:
        return HttpFetcher::tr("no secure connection could be made");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return HttpFetcher::tr("the network is not available");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return HttpFetcher::tr("the proxy cannot be reached");
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return HttpFetcher::tr("the proxy asks for a password");
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return HttpFetcher::tr("not an HTTP address");
    case QNetworkReply::OperationCanceledError:
        return HttpFetcher::tr("cancelled");
    case QNetworkReply::ProtocolFailure:
        return HttpFetcher::tr("the server's answer is not valid HTTP");
    default:
        // Gives only the number of the error, because Qt's text for it could carry the address.
        return HttpFetcher::tr("network error %1").arg(int(m_reply->error()));
    }
}

void HttpFetch::fail(Failure failure, const QString& text)
{
    // The first failure wins. After this call m_reply is null, so callers must return without
    // touching it.
    if (m_result != Result::Pending)
        return;
    m_failure = failure;
    m_errorText = text;
    complete(Result::Failed);
}

void HttpFetch::complete(Result result)
{
    m_result = result;
    // Part of a body must not be mistaken for a whole one.
    if (result == Result::Failed)
        m_body.clear();
    release();
    qCDebug(lcNetwork) << "fetch from" << HttpFetcher::displayAddress(m_url) << "ended:" << int(result) << m_status
                       << m_received << "bytes" << m_errorText;
    // Result, texts and body are all set by now, and deletion waits for the event loop, so a
    // directly connected slot can still read them.
    Q_EMIT finished();
    deleteLater();
}

void HttpFetch::release()
{
    m_deadline->stop();
    m_stall->stop();
    if (m_fetcher)
        m_fetcher->forget(this);
    if (!m_reply)
        return;
    // Must come before abort(), which emits finished() at once and would lead back into
    // onFinished(); in the fetcher's destructor the result is still pending and would not stop it.
    m_reply->disconnect(this);
    if (m_reply->isRunning())
        m_reply->abort();
    // Deleted later rather than now, since this often runs inside one of the reply's own signals.
    // The null pointer makes a second release() harmless.
    m_reply->deleteLater();
    m_reply = nullptr;
}
