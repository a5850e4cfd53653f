// 4:2:0 planar YUV pictures: three one-channel textures, converted to RGB
// in the fragment shader.

#include "coreplayer_renderer.h"

#include "logging.h"

#include <QDebug>
#include <QOpenGLShaderProgram>

void CorePlayerRenderer::initializeYUVPlanar(CoreplayerTexture* texture)
{
    qCDebug(lcVideo) << Q_FUNC_INFO << "initializing YUV texture ...";
    buildProgram(texture, QStringLiteral("yuv_planar"));
    texture->uniformLocations[0] = texture->shaderProgram->uniformLocation("u_textureY");
    texture->uniformLocations[1] = texture->shaderProgram->uniformLocation("u_textureU");
    texture->uniformLocations[2] = texture->shaderProgram->uniformLocation("u_textureV");
    createPlane(texture, 0, texture->width, texture->height, GL_RED, texture->planes[0]);
    createPlane(texture, 1, texture->chromaWidth(), texture->chromaHeight(), GL_RED,
                texture->planes[1]);
    createPlane(texture, 2, texture->chromaWidth(), texture->chromaHeight(), GL_RED,
                texture->planes[2]);
}

void CorePlayerRenderer::doUpdateYUVPlanarTexture(CoreplayerTexture* texture, QRect* rect,
                                                  uint8_t* y, size_t yLineSize, uint8_t* u,
                                                  size_t uLineSize, uint8_t* v, size_t vLineSize)
{
    makeCurrent();
    texture->lock();
    QRect region = rect ? *rect : QRect(0, 0, texture->width, texture->height);
    region &= QRect(0, 0, texture->width, texture->height);
    uploadPlane(texture, 0, region.x(), region.y(), region.width(), region.height(), GL_RED,
                int(yLineSize), 1, y);
    // Chroma covers half the picture, rounded up, so odd sizes keep their
    // last column and row.
    const int cw = (region.width() + 1) / 2;
    const int ch = (region.height() + 1) / 2;
    uploadPlane(texture, 1, region.x() / 2, region.y() / 2, cw, ch, GL_RED, int(uLineSize), 1, u);
    uploadPlane(texture, 2, region.x() / 2, region.y() / 2, cw, ch, GL_RED, int(vLineSize), 1, v);
    texture->hasPicture = true;
    notePictureUploaded(texture);
    texture->setNeedUpload(false);
    texture->unlock();
    doneCurrent();
}
