#pragma once

#include "coreplayer_pictureoutput.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QRect>
#include <QWidget>

#include <atomic>

struct SwsContext;

// The picture output without OpenGL: the refresh thread converts each
// picture with the scaler straight to its place's size and the window's
// pixel format (overlays blended in), and the GUI thread only copies the
// ready image into the window's backing store, which the toolkit sends to
// the X server through shared memory. No GL context or GL-capable surface
// is ever made, so the GL driver is never loaded.
class CorePlayerRasterRenderer : public QWidget, public CorePlayerPictureOutput
{
    Q_OBJECT

public:
    explicit CorePlayerRasterRenderer(QWidget* parent = nullptr);
    ~CorePlayerRasterRenderer() override;

    Kind kind() const override { return Kind::Raster; }
    QWidget* widget() override { return this; }

    CoreplayerTexture* createTexture(int width, int height, CoreplayerTexturePixelFormat format,
                                     bool blend = false) override;
    void destroyTexture(CoreplayerTexture* texture) override;
    void renderTexture(CoreplayerTexture* texture, QRect* source, QRect* destination) override;
    void updateYUVPlanarTexture(CoreplayerTexture* texture, QRect* rect, uint8_t* y, size_t yLineSize,
                                uint8_t* u, size_t uLineSize, uint8_t* v, size_t vLineSize) override;
    void updateNV12Texture(CoreplayerTexture* texture, QRect* rect, uint8_t* y, size_t yLineSize,
                           uint8_t* uv, size_t uvLineSize) override;
    void updateRGBA8888PackedTexture(CoreplayerTexture* texture, QRect* rect, uint8_t* data,
                                     int rowLength) override;
    void setPictureFrame(CoreplayerTexture* texture, const AVFrame* frame,
                         const CoreplayerColorConversion& conversion) override;
    void releaseTexturesLater() override;
    // Composes on the calling thread (the refresh thread), then asks the
    // GUI thread to paint.
    void present() override;
    bool containTexture(CoreplayerTexture* texture, int width, int height,
                        CoreplayerTexturePixelFormat format) override;

    QSize displaySize() const override { return QSize(m_displayWidth, m_displayHeight); }
    double presentLag() const override { return m_presentLag; }
    int64_t picturesSwapped() const override { return m_picturesFlushed; }

    double getFPS() const override { return m_fps; }
    void getGraphicAdapterInformation(QHash<QString, QString>& info) const override;
    void drawTextXY(const QList<QStringList>& rows) override;
    void clearText() override;

Q_SIGNALS:
    // A new picture reached the screen (its paint was sent to the X server).
    void pictureOnScreen();
    void startPresent();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private Q_SLOTS:
    void notePictureFlushed();

private:
    // Refresh thread, render lock held: the picture converted into m_back
    // at its place, the overlays blended over it, and the result handed to
    // the GUI thread.
    void compose();
    bool convertPicture(CoreplayerTexture* picture, const QSize& size);
    void blendOverlay(CoreplayerTexture* overlay, const QRect& pictureRect);

    QMutex m_renderMutex;
    QList<CoreplayerTexture*> m_textures;

    // Refresh thread only.
    SwsContext* m_scaler = nullptr;
    int m_scalerColorSpace = -1;
    int m_scalerFullRange = -1;
    QImage m_back;

    // The composed picture and where it goes; a new one not painted yet.
    QMutex m_frameMutex;
    QImage m_front;
    QRect m_frontRect;
    bool m_frontIsNew = false;

    // The format of the window's backing store (QImage::Format), learnt
    // when painting: pictures are converted straight into it.
    std::atomic<int> m_storeFormat{QImage::Format_RGB32};

    // GUI thread.
    QList<QStringList> m_textRows;
    bool m_textHidden = true;
    bool m_newPicturePainted = false;
    QElapsedTimer m_fpsTimer;
    double m_frameCount = 0;
    double m_fps = 0;

    std::atomic<int> m_displayWidth{0};
    std::atomic<int> m_displayHeight{0};
    std::atomic<double> m_presentAskedAt{0};
    std::atomic<double> m_presentLag{0};
    std::atomic<int64_t> m_picturesFlushed{0};
};
