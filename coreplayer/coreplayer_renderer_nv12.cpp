// NV12 pictures: a one-channel luma texture and a two-channel texture of
// interleaved chroma pairs.

#include "coreplayer_renderer.h"

#include "logging.h"

#include <QDebug>
#include <QOpenGLShaderProgram>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdlib>

// Needs the renderer's GL context current. A failed build is not acted on here: the program object
// exists either way, and drawTexture skips a texture whose program is not linked.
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

void CorePlayerRenderer::uploadNV12(CoreplayerTexture* texture)
{
    const int w = texture->width;
    const int h = texture->height;
    const int cw = texture->chromaWidth();
    const int ch = texture->chromaHeight();
    if (const AVFrame* frame = texture->sourceFrame) {
        const int yLine = frame->linesize[0];
        const int uvLine = frame->linesize[1];
        // With a negative line size, data[0] is the row at the highest address. GL cannot step
        // backwards through memory, so the upload starts at the lowest address with a positive
        // stride: for h 1080 and a line size of -1920 that is data[0] - 1920 * 1079. Texture row 0
        // then holds the last row that data[0] counts to.
        const uint8_t* y = yLine < 0 ? frame->data[0] + ptrdiff_t(yLine) * (h - 1) : frame->data[0];
        const uint8_t* uv = uvLine < 0 ? frame->data[1] + ptrdiff_t(uvLine) * (ch - 1) : frame->data[1];
        uploadPlane(texture, 0, 0, 0, w, h, GL_RED, std::abs(yLine), 1, y);
        // Two bytes per chroma texel.
        uploadPlane(texture, 1, 0, 0, cw, ch, GL_RG, std::abs(uvLine) / 2, 1, uv);
    } else {
        const QRect region = texture->uploadRegion.isNull() ? QRect(0, 0, w, h) : texture->uploadRegion;
        const int cx = region.x() / 2;
        const int cy = region.y() / 2;
        // Odd sizes round up so that the last luma column keeps its chroma: a region 5 wide at x 0
        // takes 3 chroma texels. The clamp ends the update at the plane's edge.
        const int cwide = qMin(cw - cx, (region.width() + 1) / 2);
        const int chigh = qMin(ch - cy, (region.height() + 1) / 2);
        uploadPlane(texture, 0, region.x(), region.y(), region.width(), region.height(), GL_RED, w, 1,
                    texture->planes[0] + size_t(region.y()) * w + region.x());
        uploadPlane(texture, 1, cx, cy, cwide, chigh, GL_RG, cw, 1,
                    texture->planes[1] + (size_t(cy) * cw + cx) * 2);
    }
    texture->hasPicture = true;
    notePictureUploaded(texture);
}
