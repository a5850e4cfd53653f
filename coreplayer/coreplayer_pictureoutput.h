#pragma once

#include "coreplayer_texture.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;
struct AVFrame;

// What the refresh thread hands its pictures to and the window draws: the
// OpenGL renderer, or the raster one for machines whose OpenGL is a
// software rasteriser. Both are widgets; the refresh thread only sees this.
class CorePlayerPictureOutput
{
public:
    enum class Kind { OpenGL, Raster };

    virtual ~CorePlayerPictureOutput() = default;

    virtual Kind kind() const = 0;
    virtual QWidget* widget() = 0;

    // From any thread; none of these waits for the GUI thread.
    // A blended texture (an overlay such as subtitles) is drawn over the
    // others.
    virtual CoreplayerTexture* createTexture(int width, int height, CoreplayerTexturePixelFormat format,
                                             bool blend = false) = 0;
    // The texture is gone for the caller at once; its resources go later.
    virtual void destroyTexture(CoreplayerTexture* texture) = 0;
    // destination is in widget pixels; null source means the whole texture.
    virtual void renderTexture(CoreplayerTexture* texture, QRect* source, QRect* destination) = 0;
    // These copy the region (null: all) of the planes into the texture; a
    // texture's own planes (filled under its lock) are just marked changed.
    virtual void updateYUVPlanarTexture(CoreplayerTexture* texture, QRect* rect, uint8_t* y,
                                        size_t yLineSize, uint8_t* u, size_t uLineSize, uint8_t* v,
                                        size_t vLineSize) = 0;
    virtual void updateNV12Texture(CoreplayerTexture* texture, QRect* rect, uint8_t* y, size_t yLineSize,
                                   uint8_t* uv, size_t uvLineSize) = 0;
    virtual void updateRGBA8888PackedTexture(CoreplayerTexture* texture, QRect* rect, uint8_t* data,
                                             int rowLength) = 0;
    // A decoded 4:2:0 planar or NV12 picture of the texture's size, shown
    // without a copy (the texture holds a reference until it is used).
    // Rows stored bottom-up (negative line sizes) are drawn upright.
    virtual void setPictureFrame(CoreplayerTexture* texture, const AVFrame* frame,
                                 const CoreplayerColorConversion& conversion) = 0;
    virtual void releaseTexturesLater() = 0;
    // Everything placed so far goes to the screen.
    virtual void present() = 0;
    virtual bool containTexture(CoreplayerTexture* texture, int width, int height,
                                CoreplayerTexturePixelFormat format) = 0;

    // The picture area in pixels, readable from any thread.
    virtual QSize displaySize() const = 0;
    // How long a picture takes from present() until it is on screen
    // (seconds, smoothed; 0 until measured), readable from any thread.
    virtual double presentLag() const = 0;
    // How many new pictures have reached the screen, readable from any thread.
    virtual int64_t picturesSwapped() const = 0;

    // GUI thread.
    virtual double getFPS() const = 0;
    virtual void getGraphicAdapterInformation(QHash<QString, QString>& info) const = 0;
    virtual void drawTextXY(const QList<QStringList>& rows) = 0;
    virtual void clearText() = 0;

    // "OpenGL" or "raster", as the information screen names it.
    static QString kindName(Kind kind);
};
