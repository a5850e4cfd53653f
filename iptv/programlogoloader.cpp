#include "programlogoloader.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

// The logo cache may grow to this size before its oldest files go.
constexpr qint64 CacheBytes = 64 * 1024 * 1024;

// The bytes of a logo file, or nothing when it is not a regular file (a
// FIFO would block, a device never ends) or is too long.
QByteArray readLogoFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > ProgramLogoLoader::MaxBytes)
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // The file may have grown since it was looked at.
    const QByteArray bytes = file.read(ProgramLogoLoader::MaxBytes + 1);
    return bytes.size() > ProgramLogoLoader::MaxBytes ? QByteArray() : bytes;
}

// The picture in bytes, scaled down to an icon; a null image when the bytes
// are not a picture, or the picture is too large to decode safely (a few
// kilobytes of PNG can claim gigabytes of pixels).
QImage decodeLogo(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    const int maxSide = ProgramLogoLoader::MaxPictureSide;
    if (size.isEmpty() || size.width() > maxSide || size.height() > maxSide)
        return QImage();
    QImage image = reader.read();
    if (image.isNull() || image.width() > maxSide || image.height() > maxSide)
        return QImage();
    const int side = ProgramLogoLoader::IconSide;
    if (image.width() > side || image.height() > side) {
        // A strip of a picture keeps at least one pixel across.
        const QSize fit = image.size().scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        image = image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace

ProgramLogoLoader::ProgramLogoLoader(const QString& cacheFolder, QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_cache(new QNetworkDiskCache(m_network))
{
    m_cache->setCacheDirectory(cacheFolder);
    m_cache->setMaximumCacheSize(CacheBytes);
    m_network->setCache(m_cache);
    // One thread keeps decoding off the window's thread; logos are small.
    m_workers.setMaxThreadCount(1);
}

ProgramLogoLoader::~ProgramLogoLoader()
{
    m_pending.clear();
    m_workers.clear();
    // What has started is bounded: one file read and one capped decode.
    m_workers.waitForDone();
    const QList<QNetworkReply*> replies = m_transfers.keys();
    for (QNetworkReply* reply : replies) {
        reply->disconnect(this);
        reply->abort();
    }
    m_transfers.clear();
    delete m_network;
    m_network = nullptr;
}

void ProgramLogoLoader::setTransferTimeout(int msecs)
{
    m_transferTimeout = qMax(1, msecs);
}

void ProgramLogoLoader::setMaxActive(int count)
{
    m_maxActive = qMax(1, count);
    schedulePump();
}

void ProgramLogoLoader::setMaxPending(int count)
{
    m_maxPending = qMax(1, count);
    while (m_pending.size() > m_maxPending)
        Q_EMIT logoDropped(m_pending.takeFirst());
}

void ProgramLogoLoader::request(const QString& logoUrl)
{
    if (logoUrl.isEmpty() || m_settled.contains(logoUrl) || m_busy.contains(logoUrl))
        return;
    // A request made again is most likely one made lately: look from the end.
    const int waiting = m_pending.lastIndexOf(logoUrl);
    if (waiting >= 0) {
        m_pending.move(waiting, m_pending.size() - 1);
        return;
    }
    m_pending.append(logoUrl);
    while (m_pending.size() > m_maxPending)
        Q_EMIT logoDropped(m_pending.takeFirst());
    schedulePump();
}

// Requests are started from the event loop, never from request() itself: a
// burst of requests (a page of the tree coming into view) is queued whole
// before the newest of it is started.
void ProgramLogoLoader::schedulePump()
{
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(this, [this] { pump(); }, Qt::QueuedConnection);
}

void ProgramLogoLoader::pump()
{
    m_pumpScheduled = false;
    while (m_active < m_maxActive && !m_pending.isEmpty())
        start(m_pending.takeLast());
}

void ProgramLogoLoader::start(const QString& logoUrl)
{
    m_busy.insert(logoUrl);
    // A path is taken as it is: '#' and '%' are fine in file names.
    if (logoUrl.startsWith(QLatin1Char('/'))) {
        ++m_active;
        startDecode(logoUrl, QByteArray(), logoUrl);
        return;
    }
    const QUrl url(logoUrl);
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("file") && !url.toLocalFile().isEmpty()) {
        ++m_active;
        startDecode(logoUrl, QByteArray(), url.toLocalFile());
    } else if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty()) {
        ++m_active;
        startTransfer(logoUrl, false);
    } else {
        settle(logoUrl);
    }
}

void ProgramLogoLoader::startTransfer(const QString& logoUrl, bool cacheOnly)
{
    QNetworkRequest request{QUrl(logoUrl)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         cacheOnly ? QNetworkRequest::AlwaysCache : QNetworkRequest::PreferCache);
    // Pictures are compressed already; a compressed body would only let a
    // few bytes that pass the length cap inflate to any size.
    request.setRawHeader("Accept-Encoding", "identity");

    QNetworkReply* reply = m_network->get(request);
    Transfer transfer;
    transfer.logoUrl = logoUrl;
    transfer.cacheOnly = cacheOnly;
    transfer.deadline = new QTimer(reply);
    transfer.deadline->setSingleShot(true);
    transfer.deadline->setInterval(m_transferTimeout);
    m_transfers.insert(reply, transfer);

    connect(transfer.deadline, &QTimer::timeout, this, [this, reply] { failTransfer(reply, true); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { checkLength(reply); });
    connect(reply, &QIODevice::readyRead, this, [this, reply] { readBody(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { transferFinished(reply); });
    transfer.deadline->start();
}

void ProgramLogoLoader::checkLength(QNetworkReply* reply)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > MaxBytes)
        failTransfer(reply, false);
}

void ProgramLogoLoader::readBody(QNetworkReply* reply)
{
    const auto transfer = m_transfers.find(reply);
    if (transfer == m_transfers.end())
        return;
    // Never more than the cap (and a byte to tell it was passed) at once.
    transfer->body += reply->read(MaxBytes + 1 - transfer->body.size());
    if (transfer->body.size() > MaxBytes)
        failTransfer(reply, false);
}

void ProgramLogoLoader::transferFinished(QNetworkReply* reply)
{
    if (!m_transfers.contains(reply))
        return;
    if (reply->error() != QNetworkReply::NoError) {
        // A server that says the logo is not there (4xx) is believed; one
        // that cannot be reached, is too slow or fails (5xx) is no reason
        // not to show the copy kept from before.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        failTransfer(reply, status < 400 || status >= 500);
        return;
    }
    readBody(reply);
    if (!m_transfers.contains(reply))
        return; // over the cap
    keepFresh(reply->url());
    const Transfer transfer = m_transfers.take(reply);
    discard(reply, transfer);
    --m_active;
    schedulePump();
    startDecode(transfer.logoUrl, transfer.body, QString());
}

void ProgramLogoLoader::failTransfer(QNetworkReply* reply, bool mayUseCache)
{
    if (!m_transfers.contains(reply))
        return;
    const Transfer transfer = m_transfers.take(reply);
    discard(reply, transfer);
    if (mayUseCache && !transfer.cacheOnly && m_cache->metaData(QUrl(transfer.logoUrl)).isValid()) {
        // The slot goes on to the cached copy.
        startTransfer(transfer.logoUrl, true);
        return;
    }
    --m_active;
    schedulePump();
    settle(transfer.logoUrl);
}

void ProgramLogoLoader::discard(QNetworkReply* reply, const Transfer& transfer)
{
    transfer.deadline->stop();
    reply->disconnect(this);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

// A logo whose server says nothing of how long it stays valid would be
// asked for again at every start (and not shown while its server is slow);
// logos seldom change, so such a copy is taken as fresh for a few days.
void ProgramLogoLoader::keepFresh(const QUrl& url)
{
    QNetworkCacheMetaData metaData = m_cache->metaData(url);
    if (!metaData.isValid() || metaData.expirationDate().isValid())
        return;
    metaData.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(DefaultFreshDays));
    m_cache->updateMetaData(metaData);
}

void ProgramLogoLoader::startDecode(const QString& logoUrl, const QByteArray& bytes, const QString& filePath)
{
    // A file read holds its slot until it is over, as a transfer does.
    const bool holdsSlot = !filePath.isEmpty();
    m_workers.start([this, logoUrl, bytes, filePath, holdsSlot] {
        const QImage image = decodeLogo(filePath.isEmpty() ? bytes : readLogoFile(filePath));
        QMetaObject::invokeMethod(
            this,
            [this, logoUrl, image, holdsSlot] {
                if (holdsSlot) {
                    --m_active;
                    schedulePump();
                }
                settle(logoUrl);
                if (!image.isNull())
                    Q_EMIT logoLoaded(logoUrl, image);
            },
            Qt::QueuedConnection);
    });
}

void ProgramLogoLoader::settle(const QString& logoUrl)
{
    m_busy.remove(logoUrl);
    m_settled.insert(logoUrl);
}
