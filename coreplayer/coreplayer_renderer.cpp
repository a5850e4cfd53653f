/*
 * Draws video pictures, subtitle overlays and text in an OpenGL widget, and measures how long a
 * picture takes to reach the screen. Textures live in a list guarded by renderMutex, and each has
 * its own lock for its planes and vertices. Callers create, fill and place a texture, then ask for
 * a repaint through a signal; paintGL uploads and draws what is in the list. Textures no longer
 * wanted move to a second list, which is emptied with the GL context current. Upload, paint and
 * swap counters tell a new picture from a repaint of the old one.
 */
#include "coreplayer_renderer.h"

#include "coreplayer_clock.h"
#include "coreplayer_outputchoice.h"
#include "coreplayer_statistics.h"
#include "logging.h"

#include <QDebug>
#include <QMetaType>
#include <QOpenGLShaderProgram>
#include <QSurfaceFormat>

extern "C" {
#include <libavutil/frame.h>
}


CorePlayerRenderer::CorePlayerRenderer(QWidget* parent)
    : QOpenGLWidget(parent)
{
    // The row list is carried by startDrawTextXY, and Qt can only queue an argument to another
    // thread when its type is registered.
    qRegisterMetaType<QList<QStringList>>("QList<QStringList>");

    setObjectName(QStringLiteral("CorePlayerRenderer"));
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    lower();

    // No multisampling: the picture is one rectangle whose edges lie on
    // pixel boundaries, and every sample more is a full-size pass of the
    // fragment shader plus a resolve, per picture.
    QSurfaceFormat surface = format();
    surface.setSamples(0);
    surface.setDepthBufferSize(0);
    surface.setStencilBufferSize(0);
    surface.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    setFormat(surface);

    // Never blocking: the refresh thread does not wait for the GUI thread.
    connect(this, &CorePlayerRenderer::startReleaseTexturesLater, this,
            &CorePlayerRenderer::doReleaseTexturesLater, Qt::AutoConnection);
    // An automatic connection calls the slot directly when the signal comes from the widget's own
    // thread and queues it otherwise, so the same signal serves both cases.
    connect(this, &CorePlayerRenderer::startPresent, this, &CorePlayerRenderer::doPresent,
            Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection));
    connect(this, &CorePlayerRenderer::startDrawTextXY, this, &CorePlayerRenderer::doDrawTextXY,
            Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection));
    // Slots of one signal run in the order they were connected, so the lag is already updated when
    // notePictureSwapped emits pictureOnScreen.
    connect(this, &QOpenGLWidget::frameSwapped, this, &CorePlayerRenderer::measurePresentLag);
    connect(this, &QOpenGLWidget::frameSwapped, this, &CorePlayerRenderer::notePictureSwapped);
    qCDebug(lcVideo) << Q_FUNC_INFO << "threadID:" << QThread::currentThread();
}

// GL objects can only be deleted with their context current, hence makeCurrent before the lists
// are emptied. Both lists are walked, because textures still waiting for a queued release would
// otherwise leak.
CorePlayerRenderer::~CorePlayerRenderer()
{
    qCDebug(lcVideo) << Q_FUNC_INFO << "threadID:" << QThread::currentThread();
    makeCurrent();
    {
        QMutexLocker locker(&renderMutex);
        finalizeText();
        for (QList<CoreplayerTexture*>* list : {&textureList, &releaseList}) {
            while (!list->isEmpty()) {
                CoreplayerTexture* texture = list->takeFirst();
                finalizeTexture(texture);
                delete texture;
            }
        }
    }
    doneCurrent();
    qCDebug(lcVideo) << Q_FUNC_INFO << "renderer exited.";
}

void CorePlayerRenderer::initializeGL()
{
    glThreadId = QThread::currentThreadId();
    qCDebug(lcVideo) << Q_FUNC_INFO << "threadID:" << QThread::currentThread();
    initializeOpenGLFunctions();
    // glGetString returns null on failure, which becomes an empty string here.
    auto text = [this](GLenum name) {
        const auto* value = reinterpret_cast<const char*>(glGetString(name));
        return value ? QString::fromLatin1(value) : QString();
    };
    adapterInformation.insert(QStringLiteral("vendor"), text(GL_VENDOR));
    adapterInformation.insert(QStringLiteral("model"), text(GL_RENDERER));
    adapterInformation.insert(QStringLiteral("version"), text(GL_VERSION));
    adapterInformation.insert(QStringLiteral("shaderVersion"), text(GL_SHADING_LANGUAGE_VERSION));
    qCDebug(lcVideo) << "Graphic adapter vendor: " << adapterInformation.value(QStringLiteral("vendor"));
    qCDebug(lcVideo) << "Graphic adapter model: " << adapterInformation.value(QStringLiteral("model"));
    qCDebug(lcVideo) << "Graphic adapter version: " << adapterInformation.value(QStringLiteral("version"));
    qCDebug(lcVideo) << "Shader Version: " << adapterInformation.value(QStringLiteral("shaderVersion"));
    // A software rasteriser costs more than the raster output: later runs
    // on auto go without OpenGL.
    const QString model = adapterInformation.value(QStringLiteral("model"));
    // The order of the two calls matters: rememberRenderer runs for every adapter, while the
    // message needs it to return true and the adapter to be a software one.
    if (CorePlayerOutputChoice::rememberRenderer(model) && CorePlayerOutputChoice::isSoftwareRenderer(model))
        qCInfo(lcVideo).noquote() << "OpenGL is the software rasteriser" << model
                                  << "- from the next start, pictures are drawn without OpenGL (video.output=auto)";

    glFrontFace(GL_CW);
    glClearColor(0.0f, 0.0f, 0.0f, clearAlpha);
    // Layers are drawn back to front (picture, subtitles, text): no depth.
    glDisable(GL_DEPTH_TEST);
    initializeText();
    fpsTimer.start();
    // Until this point the display size is 0 x 0, and renderTexture then works with a size of 1 x
    // 1.
    m_displayWidth = width();
    m_displayHeight = height();
}

void CorePlayerRenderer::resizeGL(int width, int height)
{
    m_displayWidth = width;
    m_displayHeight = height;
}

void CorePlayerRenderer::paintGL()
{
    // Counts paints, not new pictures, so a resize or a text change adds to the rate too. After
    // more than a second the count is divided by the real elapsed time: 60 paints in 1010 ms give
    // about 59.4.
    frameCount += 1;
    if (fpsTimer.isValid() && fpsTimer.elapsed() > 1000) {
        fps = frameCount / (fpsTimer.elapsed() / 1000.0);
        frameCount = 0;
        fpsTimer.restart();
    }
    // The bars around the picture start afresh.
    glDisable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT);

    // Held to the end of the paint, so the list cannot change while it is walked. The order is
    // renderMutex first, then a texture's own lock; taking them the other way round elsewhere
    // could deadlock.
    QMutexLocker locker(&renderMutex);
    // Pictures first, then what is blended over them (subtitles), whatever
    // order the textures were created in; the text over everything.
    for (const bool overlays : {false, true}) {
        // Each texture is visited in both passes but prepared and drawn only in the one that
        // matches its blendEnabled.
        for (CoreplayerTexture* texture : qAsConst(textureList)) {
            texture->lock();
            if (texture->blendEnabled == overlays)
                prepareTexture(texture);
            // A picture texture with nothing in it yet would show its
            // zero planes as a green frame.
            const bool empty = texture->pixelFormat != PixelFormatRGBA8888Packed && !texture->hasPicture;
            if (texture->blendEnabled == overlays && !empty) {
                drawTexture(texture);
                if (!overlays) {
                    CorePlayerStatistics::instance().notePaint();
                    // With 5 pictures uploaded and 4 painted, the flag is set and the painted
                    // count becomes 5; a repaint then finds 5 and 5 and leaves the flag alone. It
                    // is cleared only after a swap, so a second paint before that swap does not
                    // lose it.
                    if (m_picturesPainted != m_picturesUploaded) {
                        m_picturesPainted = m_picturesUploaded;
                        m_newPicturePainted = true;
                    }
                }
            }
            texture->unlock();
        }
    }
    // Text drawn for another size (before the window was shown, or before
    // a resize) is laid out again in the widget's pixels.
    if (!textHidden && textImage.size() != size()) {
        createTextTextureImage(textRows);
        placeText();
    }
    drawText();
}

CoreplayerTexture* CorePlayerRenderer::createTexture(int width, int height,
                                                     CoreplayerTexturePixelFormat format, bool blend)
{
    qCDebug(lcVideo) << Q_FUNC_INFO << "create texture: width=" << width << ",height=" << height;
    auto* texture = new CoreplayerTexture(width, height, format);
    texture->blendEnabled = blend;
    // The whole widget until the picture is placed.
    setQuad(texture->vertices, QRectF(QPointF(-1, -1), QPointF(1, 1)), QRectF(QPointF(0, 0), QPointF(1, 1)));
    // The texture is fully set up before it joins the list, since a paint may pick it up as soon
    // as the lock is free.
    QMutexLocker locker(&renderMutex);
    textureList.append(texture);
    return texture;
}

void CorePlayerRenderer::destroyTexture(CoreplayerTexture* texture)
{
    qCDebug(lcVideo) << Q_FUNC_INFO << "destroy texture" << "threadID:" << QThread::currentThread();
    {
        QMutexLocker locker(&renderMutex);
        // A texture that is not in the list, such as one already destroyed, is ignored, so it
        // cannot enter releaseList twice and be deleted twice.
        if (!textureList.removeOne(texture))
            return;
        releaseList.append(texture);
    }
    Q_EMIT startReleaseTexturesLater();
}

void CorePlayerRenderer::renderTexture(CoreplayerTexture* texture, QRect* source,
                                       QRect* destination)
{
    // Widget pixels (origin top left) to clip space (origin centre, y up).
    const double w = qMax(1, int(m_displayWidth));
    // At least 1, because the size is 0 before the first initializeGL and is divided by below.
    const double h = qMax(1, int(m_displayHeight));
    texture->lock();
    // A missing destination also falls back to this rectangle, which puts the texture at the
    // widget's top left at one texel per pixel.
    const QRect whole(0, 0, texture->width, texture->height);
    const QRect& from = source ? *source : whole;
    const QRect& to = destination ? *destination : whole;
    // QRect's right() and bottom() name the last pixel inside, hence the + 1 for the outer edge.
    // In a 1920 x 1080 widget, a destination at y 140 that is 800 high has bottom() 939, so clip
    // space runs from 1 - 2 * 940 / 1080 = -0.74 up to 1 - 2 * 140 / 1080 = 0.74.
    const QRectF clip(QPointF(2.0 * to.left() / w - 1.0, 1.0 - 2.0 * (to.bottom() + 1) / h),
                      QPointF(2.0 * (to.right() + 1) / w - 1.0, 1.0 - 2.0 * to.top() / h));
    QRectF texels(QPointF(double(from.left()) / texture->width, double(from.top()) / texture->height),
                  QPointF(double(from.right() + 1) / texture->width,
                          double(from.bottom() + 1) / texture->height));
    // Swapping the top and bottom texture coordinates turns the picture over without touching its
    // rows.
    if (texture->flipVertical)
        texels = QRectF(QPointF(texels.left(), texels.bottom()), QPointF(texels.right(), texels.top()));
    setQuad(texture->vertices, clip, texels);
    texture->verticesChanged = true;
    texture->unlock();
}

void CorePlayerRenderer::updateYUVPlanarTexture(CoreplayerTexture* texture, QRect* rect, uint8_t* y,
                                                size_t yLineSize, uint8_t* u, size_t uLineSize,
                                                uint8_t* v, size_t vLineSize)
{
    texture->lock();
    texture->storeYUVPlanar(rect, y, yLineSize, u, uLineSize, v, vLineSize);
    texture->unlock();
}

void CorePlayerRenderer::updateNV12Texture(CoreplayerTexture* texture, QRect* rect, uint8_t* y,
                                           size_t yLineSize, uint8_t* uv, size_t uvLineSize)
{
    texture->lock();
    texture->storeNV12(rect, y, yLineSize, uv, uvLineSize);
    texture->unlock();
}

void CorePlayerRenderer::updateRGBA8888PackedTexture(CoreplayerTexture* texture, QRect* rect,
                                                     uint8_t* data, int rowLength)
{
    texture->lock();
    texture->storeRGBA(rect, data, rowLength);
    texture->unlock();
}

// The flip only takes effect when renderTexture next computes the vertices, so a picture whose row
// order differs from the last one has to be placed again after this call.
void CorePlayerRenderer::setPictureFrame(CoreplayerTexture* texture, const AVFrame* frame,
                                         const CoreplayerColorConversion& conversion)
{
    texture->lock();
    texture->setSourceFrame(frame);
    texture->colorConversion = conversion;
    texture->flipVertical = frame->linesize[0] < 0;
    texture->unlock();
}

// Empties the drawing list in one step: the next paint shows none of these textures, and
// containTexture returns false for them from now on.
void CorePlayerRenderer::releaseTexturesLater()
{
    {
        QMutexLocker locker(&renderMutex);
        releaseList.append(textureList);
        textureList.clear();
    }
    Q_EMIT startReleaseTexturesLater();
}

// Takes whatever has gathered in releaseList, so when several requests are queued the first does
// the work and the later ones find the list empty.
void CorePlayerRenderer::doReleaseTexturesLater()
{
    qCDebug(lcVideo) << Q_FUNC_INFO << "release textures ...";
    makeCurrent();
    {
        QMutexLocker locker(&renderMutex);
        while (!releaseList.isEmpty()) {
            CoreplayerTexture* texture = releaseList.takeFirst();
            finalizeTexture(texture);
            delete texture;
        }
    }
    doneCurrent();
    qCDebug(lcVideo) << Q_FUNC_INFO << "release textures done.";
}

void CorePlayerRenderer::present()
{
    double none = 0;
    // The time is stored only when none is pending, so several requests before one swap are
    // measured from the oldest. On failure the call overwrites the local variable, which is not
    // used again.
    m_presentAskedAt.compare_exchange_strong(none, CorePlayerClock::now());
    Q_EMIT startPresent();
}

void CorePlayerRenderer::measurePresentLag()
{
    // A picture reaches the screen this long after the refresh thread chose
    // it: the queued repaint, the drawing and the swap. Pictures are chosen
    // that much early so that they are seen on time.
    constexpr double kLongestLag = 0.1; // longer: the window was hidden or busy
    constexpr double kSmoothing = 0.1;
    // Reading and clearing in one step lets a present() arriving from another thread start the
    // next measurement without being lost. A swap nobody asked for, such as after a resize, finds
    // 0 and is not measured.
    const double asked = m_presentAskedAt.exchange(0);
    if (asked <= 0)
        return;
    const double lag = CorePlayerClock::now() - asked;
    if (lag < 0 || lag > kLongestLag)
        return;
    const double smoothed = m_presentLag;
    // The first measurement is taken as it is; later ones move the value a tenth of the way. With
    // 20 ms so far and a new lag of 30 ms, the result is 21 ms.
    m_presentLag = smoothed > 0 ? smoothed + kSmoothing * (lag - smoothed) : lag;
}

// Overlays are left out, so a changed subtitle does not count as a new picture. The counter is a
// plain integer and must stay on the GUI thread.
void CorePlayerRenderer::notePictureUploaded(const CoreplayerTexture* texture)
{
    if (texture->blendEnabled)
        return;
    ++m_picturesUploaded;
    ++CorePlayerStatistics::instance().framesShown;
}

void CorePlayerRenderer::notePictureSwapped()
{
    // Repaints of the same picture (a resize, text drawn over it) do not
    // start a new stay on screen.
    if (!m_newPicturePainted)
        return;
    m_newPicturePainted = false;
    ++m_picturesSwapped;
    CorePlayerStatistics::instance().notePictureSwapped(CorePlayerClock::now());
    Q_EMIT pictureOnScreen();
}

// update() only schedules a paint, and Qt merges several calls into one, so a burst of present()
// calls may lead to a single paint.
void CorePlayerRenderer::doPresent()
{
    update();
}

bool CorePlayerRenderer::containTexture(CoreplayerTexture* texture, int width, int height,
                                        CoreplayerTexturePixelFormat format)
{
    if (!texture)
        return false;
    QMutexLocker locker(&renderMutex);
    // The list is searched by address first, and the fields are read only when the pointer is
    // found, so a pointer to a texture already deleted is not followed.
    return textureList.contains(texture) && texture->width == width && texture->height == height
        && texture->pixelFormat == format;
}

// The table is filled in initializeGL, so the result is empty until the widget has its context.
void CorePlayerRenderer::getGraphicAdapterInformation(QHash<QString, QString>& info) const
{
    info = adapterInformation;
}
