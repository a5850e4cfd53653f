// 4:2:0 planar YUV pictures: three one-channel textures, converted to RGB
// in the fragment shader.

#include "coreplayer_renderer.h"

#include "logging.h"

#include <QDebug>
#include <QOpenGLShaderProgram>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdlib>

// The program has to be built first, because the uniform locations are read from it. Luma gets the
// full picture size, the two chroma planes the size that chromaWidth() and chromaHeight() give.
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

// With a sourceFrame, whole planes are uploaded using the frame's own row lengths. Without one,
// the pixels come from texture->planes, whose rows are exactly as long as the plane is wide, and a
// non-null uploadRegion limits the upload to that rectangle.
void CorePlayerRenderer::uploadYUVPlanar(CoreplayerTexture* texture)
{
    const int w = texture->width;
    const int h = texture->height;
    const int cw = texture->chromaWidth();
    const int ch = texture->chromaHeight();
    if (const AVFrame* frame = texture->sourceFrame) {
        // Bottom-up rows are uploaded from the last row up (and drawn
        // flipped).
        const uint8_t* planes[3];
        int rowLengths[3];
        for (int i = 0; i < 3; ++i) {
            const int rows = i == 0 ? h : ch;
            const int lineSize = frame->linesize[i];
            // With a negative line size, data[i] is the top row and later rows lie at lower
            // addresses. For -1920 and 1080 rows the start moves back 1920 * 1079 = 2071680 bytes,
            // to the lowest address in use.
            planes[i] = lineSize < 0 ? frame->data[i] + ptrdiff_t(lineSize) * (rows - 1) : frame->data[i];
            rowLengths[i] = std::abs(lineSize);
        }
        uploadPlane(texture, 0, 0, 0, w, h, GL_RED, rowLengths[0], 1, planes[0]);
        uploadPlane(texture, 1, 0, 0, cw, ch, GL_RED, rowLengths[1], 1, planes[1]);
        uploadPlane(texture, 2, 0, 0, cw, ch, GL_RED, rowLengths[2], 1, planes[2]);
    } else {
        const QRect region = texture->uploadRegion.isNull() ? QRect(0, 0, w, h) : texture->uploadRegion;
        const int cx = region.x() / 2;
        const int cy = region.y() / 2;
        // An odd width rounds up so that its last column keeps its chroma: x 10 and width 5 give
        // chroma columns 5 to 7. qMin stops the rectangle at the plane's edge.
        const int cwide = qMin(cw - cx, (region.width() + 1) / 2);
        const int chigh = qMin(ch - cy, (region.height() + 1) / 2);
        // The row length stays that of the full plane, while the pointer moves to the region's
        // first pixel.
        uploadPlane(texture, 0, region.x(), region.y(), region.width(), region.height(), GL_RED, w, 1,
                    texture->planes[0] + size_t(region.y()) * w + region.x());
        uploadPlane(texture, 1, cx, cy, cwide, chigh, GL_RED, cw, 1,
                    texture->planes[1] + size_t(cy) * cw + cx);
        uploadPlane(texture, 2, cx, cy, cwide, chigh, GL_RED, cw, 1,
                    texture->planes[2] + size_t(cy) * cw + cx);
    }
    texture->hasPicture = true;
    notePictureUploaded(texture);
}
