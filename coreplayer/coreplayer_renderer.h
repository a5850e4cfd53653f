#pragma once

#include "coreplayer_pictureoutput.h"
#include "coreplayer_texture.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QRect>
#include <QStringList>
#include <QThread>

#include <atomic>

class QOpenGLShader;
class QOpenGLShaderProgram;
class QOpenGLTexture;

struct AVFrame;

// The widget every picture is drawn on. The GL context belongs to the GUI
// thread, and the video refresh thread never waits for it: making a
// texture, handing it a picture and placing it only change the texture's
// CPU side (under its lock); the GUI thread makes the GL objects and
// uploads what is new when it paints. So a GUI thread that is busy (or
// waits for the refresh thread to end) holds up nothing but the painting.
class CorePlayerRenderer : public QOpenGLWidget, public CorePlayerPictureOutput, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    explicit CorePlayerRenderer(QWidget* parent = nullptr);
    ~CorePlayerRenderer() override;

    Kind kind() const override { return Kind::OpenGL; }
    QWidget* widget() override { return this; }

    // From any thread; none of these waits for the GUI thread.
    // A blended texture (an overlay such as subtitles) is drawn over the
    // others.
    CoreplayerTexture* createTexture(int width, int height, CoreplayerTexturePixelFormat format,
                                     bool blend = false) override;
    // The texture is gone for the caller at once; its GL objects go later.
    void destroyTexture(CoreplayerTexture* texture) override;
    // destination is in widget pixels; null source means the whole texture.
    void renderTexture(CoreplayerTexture* texture, QRect* source, QRect* destination) override;
    // These copy the region (null: all) of the planes into the texture; a
    // texture's own planes (filled under its lock) are just marked changed.
    void updateYUVPlanarTexture(CoreplayerTexture* texture, QRect* rect, uint8_t* y, size_t yLineSize,
                                uint8_t* u, size_t uLineSize, uint8_t* v, size_t vLineSize) override;
    void updateNV12Texture(CoreplayerTexture* texture, QRect* rect, uint8_t* y, size_t yLineSize,
                           uint8_t* uv, size_t uvLineSize) override;
    void updateRGBA8888PackedTexture(CoreplayerTexture* texture, QRect* rect, uint8_t* data,
                                     int rowLength) override;
    // A decoded 4:2:0 planar or NV12 picture of the texture's size, shown
    // without a copy (the texture holds a reference until it is uploaded).
    // Rows stored bottom-up (negative line sizes) are drawn upright.
    void setPictureFrame(CoreplayerTexture* texture, const AVFrame* frame,
                         const CoreplayerColorConversion& conversion) override;
    void releaseTexturesLater() override;
    void present() override;
    bool containTexture(CoreplayerTexture* texture, int width, int height,
                        CoreplayerTexturePixelFormat format) override;

    // The picture area in pixels, readable from any thread.
    QSize displaySize() const override { return QSize(m_displayWidth, m_displayHeight); }
    // How long a picture takes from present() to the end of its buffer swap
    // (seconds, smoothed; 0 until measured), readable from any thread.
    double presentLag() const override { return m_presentLag; }
    // How many new pictures have reached the screen (their swap ended),
    // readable from any thread.
    int64_t picturesSwapped() const override { return m_picturesSwapped; }

    double getFPS() const override { return fps; }
    void getGraphicAdapterInformation(QHash<QString, QString>& info) const override;

    // Text overlay (GUI thread).
    void drawTextXY(const QList<QStringList>& rows) override;
    void clearText() override;

Q_SIGNALS:
    // A new picture reached the screen (its swap ended).
    void pictureOnScreen();
    void startReleaseTexturesLater();
    void startPresent();
    void startDrawTextXY(const QList<QStringList> rows);

private Q_SLOTS:
    void doReleaseTexturesLater();
    void doPresent();
    void doDrawTextXY(const QList<QStringList> rows);
    void measurePresentLag();
    void notePictureSwapped();

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    // Steps shared by the kinds (coreplayer_renderer_texture.cpp).
    void initializeTexture(CoreplayerTexture* texture);
    // GUI thread, texture locked: GL objects made, what is new uploaded,
    // the vertices loaded.
    void prepareTexture(CoreplayerTexture* texture);
    void finalizeTexture(CoreplayerTexture* texture);
    void drawTexture(CoreplayerTexture* texture);
    bool buildProgram(CoreplayerTexture* texture, const QString& kind);
    void createPlane(CoreplayerTexture* texture, int plane, int width, int height, GLenum format,
                     const uint8_t* data);
    void uploadPlane(CoreplayerTexture* texture, int plane, int x, int y, int width, int height,
                     GLenum format, int rowLength, int alignment, const uint8_t* data);
    void setQuad(float (*vertices)[2], const QRectF& clip, const QRectF& texels);
    void loadVertices(CoreplayerTexture* texture);
    void bindVertexAttributes(QOpenGLShaderProgram* program);

    // The three kinds.
    void initializeYUVPlanar(CoreplayerTexture* texture);
    void initializeNV12(CoreplayerTexture* texture);
    void initializeRGBAPacked(CoreplayerTexture* texture);
    // Upload the texture's pending picture or changed planes.
    void uploadYUVPlanar(CoreplayerTexture* texture);
    void uploadNV12(CoreplayerTexture* texture);
    void uploadRGBAPacked(CoreplayerTexture* texture);
    void drawYUV(CoreplayerTexture* texture);
    void drawRGBAPacked(CoreplayerTexture* texture);

    // Text overlay (coreplayer_renderer_text.cpp).
    void initializeText();
    void finalizeText();
    void createTextTextureImage(const QList<QStringList>& rows);
    void uploadTextTexture();
    void drawText();
    // Sets the text quad to the part of the layer that holds text.
    void placeText();
    // A picture texture (not an overlay) got a new picture.
    void notePictureUploaded(const CoreplayerTexture* texture);

    Qt::HANDLE glThreadId = nullptr;
    QHash<QString, QString> adapterInformation;
    QMutex renderMutex;
    QList<CoreplayerTexture*> textureList;
    QList<CoreplayerTexture*> releaseList;

    QOpenGLShaderProgram* textShaderProgram = nullptr;
    QOpenGLShader* textVertexShader = nullptr;
    QOpenGLShader* textFragShader = nullptr;
    QOpenGLBuffer textVertexBuffer{QOpenGLBuffer::VertexBuffer};
    float textVertices[8][2] = {};
    QOpenGLTexture* textTexture = nullptr;
    unsigned textTextureId = 0;
    int textUniformLocation = -1;
    QImage textImage;
    QList<QStringList> textRows; // what textImage shows, kept to redraw it at a new size
    bool textHidden = true;
    bool textChanged = false; // textImage differs from what the GL texture holds
    QRect textBounds;         // where textImage holds text

    QElapsedTimer fpsTimer;
    double fps = 0;
    double frameCount = 0;
    float clearAlpha = 0.7f;
    std::atomic<int> m_displayWidth{0};
    std::atomic<int> m_displayHeight{0};
    // When the oldest present() not yet swapped was asked for (0: none).
    std::atomic<double> m_presentAskedAt{0};
    std::atomic<double> m_presentLag{0};
    // New pictures uploaded, and how many of them the last paint showed;
    // whether the swap now pending shows a new one (GUI thread only).
    int64_t m_picturesUploaded = 0;
    int64_t m_picturesPainted = 0;
    bool m_newPicturePainted = false;
    std::atomic<int64_t> m_picturesSwapped{0};
};
