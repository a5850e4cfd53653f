// Packed RGBA pictures: the subtitle overlay, blended over the video.

#include "coreplayer_renderer.h"

#include "logging.h"

#include <QDebug>
#include <QOpenGLShaderProgram>

void CorePlayerRenderer::initializeRGBAPacked(CoreplayerTexture* texture)
{
    qCDebug(lcVideo) << Q_FUNC_INFO << "initializing RGBA texture ...";
    if (!buildProgram(texture, QStringLiteral("rgba_packed")))
        qCDebug(lcVideo) << Q_FUNC_INFO << "can't link shader program";
    texture->uniformLocations[0] = texture->shaderProgram->uniformLocation("u_texture");
    createPlane(texture, 0, texture->width, texture->height, GL_RGBA, texture->planes[0]);
}

void CorePlayerRenderer::doUpdateRGBA8888PackedTexture(CoreplayerTexture* texture, QRect* rect,
                                                       uint8_t* data, int rowLength)
{
    makeCurrent();
    texture->lock();
    const QRect region = rect ? *rect : QRect(0, 0, texture->width, texture->height);
    uploadPlane(texture, 0, region.x(), region.y(), region.width(), region.height(), GL_RGBA,
                rowLength, 4, data);
    notePictureUploaded(texture);
    texture->setNeedUpload(false);
    texture->unlock();
    doneCurrent();
}
