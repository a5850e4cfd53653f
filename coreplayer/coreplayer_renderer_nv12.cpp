// NV12 pictures: a one-channel luma texture and a two-channel texture of
// interleaved chroma pairs.

#include "coreplayer_renderer.h"

#include "logging.h"

#include <QDebug>
#include <QOpenGLShaderProgram>

void CorePlayerRenderer::initializeNV12(CoreplayerTexture* texture)
{
    qCDebug(lcVideo) << Q_FUNC_INFO << "initializing NV12 texture ...";
    buildProgram(texture, QStringLiteral("nv12"));
    texture->uniformLocations[0] = texture->shaderProgram->uniformLocation("u_textureY");
    texture->uniformLocations[1] = texture->shaderProgram->uniformLocation("u_textureUV");
    createPlane(texture, 0, texture->width, texture->height, GL_RED, texture->planes[0]);
    createPlane(texture, 1, texture->chromaWidth(), texture->chromaHeight(), GL_RG,
                texture->planes[1]);
}

void CorePlayerRenderer::doUpdateNV12Texture(CoreplayerTexture* texture, QRect* rect, uint8_t* y,
                                             int yLineSize, uint8_t* uv, int uvLineSize)
{
    makeCurrent();
    texture->lock();
    QRect region = rect ? *rect : QRect(0, 0, texture->width, texture->height);
    region &= QRect(0, 0, texture->width, texture->height);
    uploadPlane(texture, 0, region.x(), region.y(), region.width(), region.height(), GL_RED,
                yLineSize, 1, y);
    // Two bytes per chroma texel.
    uploadPlane(texture, 1, region.x() / 2, region.y() / 2, (region.width() + 1) / 2,
                (region.height() + 1) / 2, GL_RG, uvLineSize / 2, 1, uv);
    texture->hasPicture = true;
    notePictureUploaded(texture);
    texture->setNeedUpload(false);
    texture->unlock();
    doneCurrent();
}
