// Packed RGBA pictures: the subtitle overlay, blended over the video.

#include "coreplayer_renderer.h"

#include "logging.h"

#include <QDebug>
#include <QOpenGLShaderProgram>

void CorePlayerRenderer::initializeRGBAPacked(CoreplayerTexture* texture)
{
    qCDebug(lcVideo) << Q_FUNC_INFO << "initializing RGBA texture ...";
    // A failure is only logged. The uniform lookup below then yields -1, and drawTexture leaves
    // out a texture whose program is not linked.
    if (!buildProgram(texture, QStringLiteral("rgba_packed")))
        qCDebug(lcVideo) << Q_FUNC_INFO << "can't link shader program";
    texture->uniformLocations[0] = texture->shaderProgram->uniformLocation("u_texture");
    createPlane(texture, 0, texture->width, texture->height, GL_RGBA, texture->planes[0]);
}

void CorePlayerRenderer::uploadRGBAPacked(CoreplayerTexture* texture)
{
    const QRect region = texture->uploadRegion.isNull() ? QRect(0, 0, texture->width, texture->height)
                                                        : texture->uploadRegion;
    // The row length stays the full texture width, so GL steps over the pixels beside the region.
    // With a width of 100, a region at (10, 2) starts at (2 * 100 + 10) * 4 = byte 840.
    uploadPlane(texture, 0, region.x(), region.y(), region.width(), region.height(), GL_RGBA,
                texture->width, 4,
                texture->planes[0] + (size_t(region.y()) * texture->width + region.x()) * 4);
    notePictureUploaded(texture);
}
