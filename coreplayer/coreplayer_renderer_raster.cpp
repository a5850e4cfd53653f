/*
 * Shows video in a plain widget, converting each picture in software to the size and pixel format
 * the window's memory wants. The update calls store planes or a frame in a texture under that
 * texture's lock. present() composes under the render lock: it scales the picture into the back
 * image, blends the overlays over it and swaps it with the front image under the frame lock. The
 * GUI thread then paints the front image, and learns there which format to convert to next. The
 * frame lock is taken inside the render lock, so nothing may take them the other way round.
 */
#include "coreplayer_renderer_raster.h"

#include "coreplayer_clock.h"
#include "coreplayer_statistics.h"
#include "coreplayer_textrows.h"
#include "logging.h"

#include <QBackingStore>
#include <QDebug>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// The scaler's output format for a backing store format (the window's
// pixels in memory, little-endian words).
AVPixelFormat scalerFormat(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB16:
        return AV_PIX_FMT_RGB565;
    case QImage::Format_RGB888:
        return AV_PIX_FMT_RGB24;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return AV_PIX_FMT_RGBA;
    default:
        // RGB32 and the ARGB32 kinds: B, G, R, A in memory. An opaque
        // source gets alpha 255, so premultiplied or not is the same.
        return AV_PIX_FMT_BGRA;
    }
}

// Goes through scalerFormat() so that the image and the scaler cannot disagree about the byte
// order. The results are opaque formats: a premultiplied ARGB32 store gives BGRA and so RGB32, and
// painting it is a plain copy without blending.
QImage::Format imageFormat(QImage::Format storeFormat)
{
    switch (scalerFormat(storeFormat)) {
    case AV_PIX_FMT_RGB565:
        return QImage::Format_RGB16;
    case AV_PIX_FMT_RGB24:
        return QImage::Format_RGB888;
    case AV_PIX_FMT_RGBA:
        return QImage::Format_RGBX8888;
    default:
        return QImage::Format_RGB32;
    }
}

} // namespace

CorePlayerRasterRenderer::CorePlayerRasterRenderer(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CorePlayerRenderer"));
    setMouseTracking(true);
    // Every pixel is painted (picture and bars): nothing to clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    lower();
    m_displayWidth = width();
    m_displayHeight = height();
    // The widget is the context object, so a signal emitted on the refresh thread is delivered in
    // the GUI thread, where update() must be called.
    connect(this, &CorePlayerRasterRenderer::startPresent, this, [this] { update(); });
}

CorePlayerRasterRenderer::~CorePlayerRasterRenderer()
{
    QMutexLocker locker(&m_renderMutex);
    qDeleteAll(m_textures);
    m_textures.clear();
    sws_freeContext(m_scaler);
}

CoreplayerTexture* CorePlayerRasterRenderer::createTexture(int width, int height,
                                                           CoreplayerTexturePixelFormat format, bool blend)
{
    auto* texture = new CoreplayerTexture(width, height, format);
    texture->blendEnabled = blend;
    QMutexLocker locker(&m_renderMutex);
    m_textures.append(texture);
    return texture;
}

void CorePlayerRasterRenderer::destroyTexture(CoreplayerTexture* texture)
{
    // Composing happens under the same lock: nothing uses it afterwards.
    QMutexLocker locker(&m_renderMutex);
    // A texture that is no longer in the list, such as one already released by
    // releaseTexturesLater(), is left alone and not deleted twice.
    if (m_textures.removeOne(texture))
        delete texture;
}

void CorePlayerRasterRenderer::releaseTexturesLater()
{
    {
        // The textures go first and the front image second. In the other order a compose between
        // the two blocks could put a picture back into m_front; with the list empty, compose()
        // returns early and the next paint is black.
        QMutexLocker locker(&m_renderMutex);
        qDeleteAll(m_textures);
        m_textures.clear();
    }
    {
        QMutexLocker locker(&m_frameMutex);
        m_front = QImage();
        m_frontIsNew = false;
    }
    Q_EMIT startPresent();
}

bool CorePlayerRasterRenderer::containTexture(CoreplayerTexture* texture, int width, int height,
                                              CoreplayerTexturePixelFormat format)
{
    if (!texture)
        return false;
    QMutexLocker locker(&m_renderMutex);
    // The pointer may belong to a texture deleted earlier, so it is looked up in the list before
    // anything is read through it.
    return m_textures.contains(texture) && texture->width == width && texture->height == height
        && texture->pixelFormat == format;
}

void CorePlayerRasterRenderer::renderTexture(CoreplayerTexture* texture, QRect*, QRect* destination)
{
    texture->lock();
    // The source rectangle is ignored: the whole picture is always converted. Without a
    // destination the texture covers the display as it is at this moment.
    texture->destination = destination ? *destination : QRect(QPoint(0, 0), displaySize());
    texture->unlock();
}

void CorePlayerRasterRenderer::updateYUVPlanarTexture(CoreplayerTexture* texture, QRect* rect, uint8_t* y,
                                                      size_t yLineSize, uint8_t* u, size_t uLineSize,
                                                      uint8_t* v, size_t vLineSize)
{
    texture->lock();
    texture->storeYUVPlanar(rect, y, yLineSize, u, uLineSize, v, vLineSize);
    texture->hasPicture = true;
    texture->changed = true;
    texture->unlock();
}

void CorePlayerRasterRenderer::updateNV12Texture(CoreplayerTexture* texture, QRect* rect, uint8_t* y,
                                                 size_t yLineSize, uint8_t* uv, size_t uvLineSize)
{
    texture->lock();
    texture->storeNV12(rect, y, yLineSize, uv, uvLineSize);
    texture->hasPicture = true;
    texture->changed = true;
    texture->unlock();
}

void CorePlayerRasterRenderer::updateRGBA8888PackedTexture(CoreplayerTexture* texture, QRect* rect,
                                                           uint8_t* data, int rowLength)
{
    texture->lock();
    texture->storeRGBA(rect, data, rowLength);
    // hasPicture is not set here. compose() takes only unblended textures with that flag as the
    // picture, and blendOverlay() looks at the plane itself instead.
    texture->changed = true;
    texture->unlock();
}

void CorePlayerRasterRenderer::setPictureFrame(CoreplayerTexture* texture, const AVFrame* frame,
                                               const CoreplayerColorConversion& conversion)
{
    texture->lock();
    texture->setSourceFrame(frame);
    texture->colorConversion = conversion;
    texture->flipVertical = frame->linesize[0] < 0;
    texture->hasPicture = texture->sourceFrame != nullptr;
    texture->changed = true;
    texture->unlock();
}

void CorePlayerRasterRenderer::present()
{
    double none = 0;
    // Stores the time only when none is pending, so several requests before one paint are measured
    // from the first. notePictureFlushed() takes the value and sets it back to 0.
    m_presentAskedAt.compare_exchange_strong(none, CorePlayerClock::now());
    {
        QMutexLocker locker(&m_renderMutex);
        compose();
    }
    Q_EMIT startPresent();
}

void CorePlayerRasterRenderer::compose()
{
    const QRect area(0, 0, m_displayWidth, m_displayHeight);
    CoreplayerTexture* picture = nullptr;
    for (CoreplayerTexture* texture : qAsConst(m_textures)) {
        // No break: when several unblended textures have a picture, the last one in the list is
        // shown.
        if (!texture->blendEnabled && texture->hasPicture)
            picture = texture;
    }
    if (!picture || area.isEmpty())
        return;

    picture->lock();
    const QRect placed = (picture->destination.isNull() ? area : picture->destination) & area;
    // Only a change of the picture itself makes the result fresh. Composing the same picture
    // again, say for a moved overlay, is painted but not counted as another picture shown.
    const bool fresh = picture->changed;
    picture->changed = false;
    const bool converted = !placed.isEmpty() && convertPicture(picture, placed.size());
    picture->unlock();
    if (!converted)
        return;
    for (CoreplayerTexture* texture : qAsConst(m_textures)) {
        if (texture->blendEnabled)
            blendOverlay(texture, placed);
    }

    QMutexLocker locker(&m_frameMutex);
    // Swapping keeps the frame lock short, as no pixels are copied. The old front image becomes
    // the next back image, and its memory is used again while size and format stay the same.
    std::swap(m_back, m_front);
    m_frontRect = placed;
    // The flag is kept if it was already set: a repeat composed before the GUI thread has painted
    // must not hide that a new picture is still waiting.
    m_frontIsNew = m_frontIsNew || fresh;
}

bool CorePlayerRasterRenderer::convertPicture(CoreplayerTexture* picture, const QSize& size)
{
    const uint8_t* data[4] = {};
    int lines[4] = {};
    AVPixelFormat format;
    if (const AVFrame* frame = picture->sourceFrame) {
        for (int i = 0; i < 4; ++i) {
            data[i] = frame->data[i];
            lines[i] = frame->linesize[i];
        }
        format = AVPixelFormat(frame->format);
    } else if (picture->planes[0]) {
        const int cw = picture->chromaWidth();
        data[0] = picture->planes[0];
        data[1] = picture->planes[1];
        lines[0] = picture->width;
        if (picture->pixelFormat == PixelFormatNV12) {
            // The stored planes have no padding. An interleaved chroma row holds two bytes per
            // pair, so a chroma width of 960 gives rows of 1920 bytes, while the planar kind has
            // 960 in each of its two planes.
            lines[1] = 2 * cw;
            format = AV_PIX_FMT_NV12;
        } else {
            data[2] = picture->planes[2];
            lines[1] = lines[2] = cw;
            format = AV_PIX_FMT_YUV420P;
        }
    } else {
        return false;
    }

    const auto storeFormat = QImage::Format(m_storeFormat.load());
    const QImage::Format outFormat = imageFormat(storeFormat);
    if (m_back.size() != size || m_back.format() != outFormat)
        m_back = QImage(size, outFormat);
    if (m_back.isNull())
        return false;

    // Made again only when a size or a format changes.
    SwsContext* scaler = sws_getCachedContext(m_scaler, picture->width, picture->height, format, size.width(),
                                              size.height(), scalerFormat(storeFormat), SWS_BILINEAR, nullptr,
                                              nullptr, nullptr);
    if (!scaler) {
        qCWarning(lcVideo) << "cannot convert" << av_get_pix_fmt_name(format) << "pictures for the raster output";
        return false;
    }
    const CoreplayerColorConversion& colour = picture->colorConversion;
    if (scaler != m_scaler || colour.colorSpace != m_scalerColorSpace || int(colour.fullRange) != m_scalerFullRange) {
        // The matrix and range the GL path's shaders use (the scaler's
        // colour space numbers are the library's AVColorSpace ones).
        const int* coefficients = sws_getCoefficients(colour.colorSpace);
        // The source range follows the picture; the RGB side is always full range (the 1 after the
        // second table). Brightness 0 and contrast and saturation of 1 << 16, which is 1.0 in
        // 16.16 fixed point, leave the picture otherwise unchanged.
        sws_setColorspaceDetails(scaler, coefficients, colour.fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16,
                                 1 << 16);
        m_scalerColorSpace = colour.colorSpace;
        m_scalerFullRange = colour.fullRange ? 1 : 0;
    }
    m_scaler = scaler;
    uint8_t* out[4] = {m_back.bits(), nullptr, nullptr, nullptr};
    // The image's own stride is used because QImage pads rows to 4 bytes: 5 pixels of RGB888 are
    // 15 bytes but take 16.
    const int outLines[4] = {int(m_back.bytesPerLine()), 0, 0, 0};
    // Called with the texture's lock held by compose(), since the scaler reads the frame or the
    // planes directly.
    sws_scale(scaler, data, lines, 0, picture->height, out, outLines);
    return true;
}

void CorePlayerRasterRenderer::blendOverlay(CoreplayerTexture* overlay, const QRect& pictureRect)
{
    overlay->lock();
    overlay->changed = false;
    if (overlay->planes[0] && !overlay->destination.isNull()) {
        // This image wraps the overlay's plane without copying it, so the overlay stays locked
        // until the painter is done.
        const QImage layer(overlay->planes[0], overlay->width, overlay->height, overlay->width * 4,
                           overlay->premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                                  : QImage::Format_RGBA8888);
        QPainter painter(&m_back);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Destinations are in widget coordinates, while m_back starts at the picture's corner. An
        // overlay at (100, 500) over a picture placed at (0, 60) is drawn at (100, 440); what
        // falls outside the image is clipped.
        painter.drawImage(overlay->destination.translated(-pictureRect.topLeft()), layer);
    }
    overlay->unlock();
}

void CorePlayerRasterRenderer::paintEvent(QPaintEvent* event)
{
    if (QBackingStore* store = backingStore()) {
        // The cast is valid only for an image device, hence the type check. With another kind of
        // device the last known format stays, RGB32 at the start.
        if (store->paintDevice() && store->paintDevice()->devType() == QInternal::Image)
            m_storeFormat = static_cast<QImage*>(store->paintDevice())->format();
    }
    m_frameCount += 1;
    if (!m_fpsTimer.isValid())
        m_fpsTimer.start();
    else if (m_fpsTimer.elapsed() > 1000) {
        // Averaged over slightly more than a second: 72 paints in 1200 ms give 60. Every paint
        // counts, also one that repeats a picture.
        m_fps = m_frameCount / (m_fpsTimer.elapsed() / 1000.0);
        m_frameCount = 0;
        m_fpsTimer.restart();
    }

    QPainter painter(this);
    {
        QMutexLocker locker(&m_frameMutex);
        // The widget promises to paint every pixel, so whatever the picture leaves uncovered is
        // filled with black. With no picture, that is the whole exposed rectangle.
        QRegion bars(event->rect());
        if (!m_front.isNull()) {
            bars -= m_frontRect;
            painter.drawImage(m_frontRect.topLeft(), m_front);
            CorePlayerStatistics::instance().notePaint();
            if (m_frontIsNew) {
                m_frontIsNew = false;
                m_newPicturePainted = true;
                ++CorePlayerStatistics::instance().framesShown;
            }
        }
        for (const QRect& bar : bars)
            painter.fillRect(bar, Qt::black);
    }
    if (!m_textHidden)
        paintTextRows(painter, size(), m_textRows);
    // The window's backing store is sent to the screen when this paint's
    // event ends: what is queued now runs after that.
    if (m_newPicturePainted)
        QMetaObject::invokeMethod(this, &CorePlayerRasterRenderer::notePictureFlushed, Qt::QueuedConnection);
}

void CorePlayerRasterRenderer::notePictureFlushed()
{
    // Two paints can queue two calls before the first one runs. The first clears the flag and the
    // second ends here, so a picture is counted once.
    if (!m_newPicturePainted)
        return;
    m_newPicturePainted = false;
    // As the GL output's swap: from present() to the screen, smoothed;
    // pictures are chosen that much early.
    constexpr double kLongestLag = 0.1;
    constexpr double kSmoothing = 0.1;
    const double now = CorePlayerClock::now();
    const double asked = m_presentAskedAt.exchange(0);
    if (asked > 0) {
        const double lag = now - asked;
        // A longer lag says the GUI thread was held up or the request was old; it would distort
        // the average, so it is dropped.
        if (lag >= 0 && lag <= kLongestLag) {
            const double smoothed = m_presentLag;
            // The first measurement is taken as it is. Later ones move the average by a tenth of
            // the difference: from 0.016 s, a lag of 0.020 s gives 0.0164 s.
            m_presentLag = smoothed > 0 ? smoothed + kSmoothing * (lag - smoothed) : lag;
        }
    }
    ++m_picturesFlushed;
    CorePlayerStatistics::instance().notePictureSwapped(now);
    Q_EMIT pictureOnScreen();
}

void CorePlayerRasterRenderer::resizeEvent(QResizeEvent* event)
{
    // Kept in atomics because compose() reads them on the refresh thread, where the widget's own
    // size should not be asked for.
    m_displayWidth = event->size().width();
    m_displayHeight = event->size().height();
    QWidget::resizeEvent(event);
}

void CorePlayerRasterRenderer::getGraphicAdapterInformation(QHash<QString, QString>& info) const
{
    info.clear();
    info.insert(QStringLiteral("vendor"), QStringLiteral("libswscale"));
    info.insert(QStringLiteral("model"), QStringLiteral("raster"));
    info.insert(QStringLiteral("version"), QString::fromLatin1(LIBSWSCALE_IDENT));
}

void CorePlayerRasterRenderer::drawTextXY(const QList<QStringList>& rows)
{
    // Served in the GUI thread, whoever asks.
    QMetaObject::invokeMethod(this, [this, rows] {
        // The rows were copied into the call, so the caller's list may go away before this runs.
        m_textRows = rows;
        m_textHidden = false;
        update();
    });
}

void CorePlayerRasterRenderer::clearText()
{
    QMetaObject::invokeMethod(this, [this] {
        // The rows stay stored but are not painted until drawTextXY() replaces them and shows the
        // text again.
        m_textHidden = true;
        update();
    });
}
