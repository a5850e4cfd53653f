#include "programlogoloader.h"

#include "httpfetcher.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkDiskCache>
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
    , m_fetcher(new HttpFetcher(this))
    , m_cache(new QNetworkDiskCache)
{
    m_cache->setCacheDirectory(cacheFolder);
    m_cache->setMaximumCacheSize(CacheBytes);
    m_fetcher->setCache(m_cache);
    // One thread keeps decoding off the window's thread; logos are small.
    m_workers.setMaxThreadCount(1);
}

ProgramLogoLoader::~ProgramLogoLoader()
{
    m_pending.clear();
    m_workers.clear();
    // What has started is bounded: one file read and one capped decode.
    m_workers.waitForDone();
    // Ends the transfers without a word.
    delete m_fetcher;
    m_fetcher = nullptr;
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
    HttpFetcher::Request request;
    request.url = QUrl(logoUrl);
    request.cacheLoad = cacheOnly ? QNetworkRequest::AlwaysCache : QNetworkRequest::PreferCache;
    // Pictures are compressed already; a compressed body would only let a
    // few bytes that pass the length cap inflate to any size.
    request.headers.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray("identity")));
    // A logo has one limit for all its time: the transfer timeout.
    m_fetcher->setLimits({m_transferTimeout, m_transferTimeout, MaxBytes, MaxRedirects});
    HttpFetch* fetch = m_fetcher->get(request);
    connect(fetch, &HttpFetch::finished, this,
            [this, fetch, logoUrl, cacheOnly] { transferFinished(fetch, logoUrl, cacheOnly); });
}

void ProgramLogoLoader::transferFinished(HttpFetch* fetch, const QString& logoUrl, bool cacheOnly)
{
    if (fetch->result() != HttpFetch::Result::Fetched) {
        // A server that says the logo is not there (4xx) is believed, and a
        // logo over the cap stays too big; one that cannot be reached, is
        // too slow or fails (5xx) is no reason not to show the copy kept
        // from before.
        const bool believed = (fetch->failure() == HttpFetch::Failure::HttpStatus && fetch->status() < 500)
            || fetch->failure() == HttpFetch::Failure::TooLarge;
        failTransfer(logoUrl, cacheOnly, !believed);
        return;
    }
    keepFresh(fetch->finalUrl());
    --m_active;
    schedulePump();
    startDecode(logoUrl, fetch->body(), QString());
}

void ProgramLogoLoader::failTransfer(const QString& logoUrl, bool cacheOnly, bool mayUseCache)
{
    if (mayUseCache && !cacheOnly && m_cache->metaData(QUrl(logoUrl)).isValid()) {
        // The slot goes on to the cached copy.
        startTransfer(logoUrl, true);
        return;
    }
    --m_active;
    schedulePump();
    settle(logoUrl);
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
