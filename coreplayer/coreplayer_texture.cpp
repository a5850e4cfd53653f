#include "coreplayer_texture.h"

#include "logging.h"

#include <QDebug>
#include <QThread>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstring>

int CoreplayerColorConversion::shownColorSpace(int colorSpace, int width, int height)
{
    switch (colorSpace) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_FCC:
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
    case AVCOL_SPC_SMPTE240M:
        return colorSpace;
    default:
        return width < 1280 && height < 720 ? AVCOL_SPC_BT470BG : AVCOL_SPC_BT709;
    }
}

CoreplayerColorConversion CoreplayerColorConversion::forPicture(int colorSpace, int colorRange,
                                                                int width, int height)
{
    // Luma weights of the matrix in use.
    double kr = 0.2126;
    double kb = 0.0722;
    switch (shownColorSpace(colorSpace, width, height)) {
    case AVCOL_SPC_BT709:
        break;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_FCC:
        kr = 0.299;
        kb = 0.114;
        break;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        kr = 0.2627;
        kb = 0.0593;
        break;
    case AVCOL_SPC_SMPTE240M:
        kr = 0.212;
        kb = 0.087;
        break;
    default:
        break;
    }
    const double kg = 1.0 - kr - kb;

    // Samples arrive as byte / 255; limited range spans 16..235 (luma) and
    // 16..240 (chroma).
    const bool full = colorRange == AVCOL_RANGE_JPEG;
    const double yScale = full ? 1.0 : 255.0 / 219.0;
    const double cScale = full ? 1.0 : 255.0 / 224.0;
    const double yOffset = full ? 0.0 : 16.0 / 255.0;
    const double cOffset = 128.0 / 255.0;

    // R = Y + 2(1-kr) Cr; B = Y + 2(1-kb) Cb; G from the weights.
    const double rCr = 2.0 * (1.0 - kr);
    const double bCb = 2.0 * (1.0 - kb);
    const double gCb = -bCb * kb / kg;
    const double gCr = -rCr * kr / kg;

    CoreplayerColorConversion conversion;
    // Column-major: column 0 multiplies Y, column 1 U, column 2 V.
    const double m[9] = {yScale, yScale, yScale,
                         0.0, gCb * cScale, bCb * cScale,
                         rCr * cScale, gCr * cScale, 0.0};
    for (int i = 0; i < 9; ++i)
        conversion.matrix[i] = float(m[i]);
    conversion.offset[0] = float(yOffset);
    conversion.offset[1] = float(cOffset);
    conversion.offset[2] = float(cOffset);
    conversion.colorSpace = shownColorSpace(colorSpace, width, height);
    conversion.fullRange = full;
    return conversion;
}

CoreplayerTexture::CoreplayerTexture(int width, int height, CoreplayerTexturePixelFormat format)
    : pixelDataSize(uint64_t(width) * uint64_t(height) * 4)
    , width(width)
    , height(height)
    , bytesPerPixel(format == PixelFormatRGBA8888Packed ? 4 : 1)
    , pixelFormat(format)
{
    // An overlay starts transparent, so it needs its zeros; a picture
    // texture is drawn only once a picture was sent, and keeps a copy of
    // its own only for pictures that must be converted first.
    if (format == PixelFormatRGBA8888Packed)
        ensurePlanes();
    qCDebug(lcVideo) << Q_FUNC_INFO << QThread::currentThread() << "width=" << width << ",height=" << height
             << "bytesPerPixel=" << bytesPerPixel << "pixelDataSize=" << pixelDataSize;
}

void CoreplayerTexture::ensurePlanes()
{
    if (pixelData)
        return;
    pixelData.reset(new uint8_t[pixelDataSize]);
    std::memset(pixelData.get(), 0, pixelDataSize);
    for (int i = 0; i < 4; ++i)
        planes[i] = pixelData.get() + uint64_t(i) * uint64_t(width) * uint64_t(height);
}

void CoreplayerTexture::setNeedUpload(bool need, const QRect& region)
{
    if (!need) {
        needUpload = false;
        uploadRegion = QRect();
        return;
    }
    // Parts changed one after the other are uploaded together, as the
    // rectangle around them.
    const QRect whole(0, 0, width, height);
    QRect changed = region.isNull() ? whole : region & whole;
    if (changed.isEmpty())
        return;
    if (needUpload)
        changed |= uploadRegion.isNull() ? whole : uploadRegion;
    uploadRegion = changed == whole ? QRect() : changed;
    needUpload = true;
    dropSourceFrame();
}

void CoreplayerTexture::setSourceFrame(const AVFrame* frame)
{
    if (!sourceFrame)
        sourceFrame = av_frame_alloc();
    else
        av_frame_unref(sourceFrame);
    if (!sourceFrame || av_frame_ref(sourceFrame, frame) < 0) {
        av_frame_free(&sourceFrame);
        return;
    }
    // The planes copied before are older than this picture.
    needUpload = false;
    uploadRegion = QRect();
}

void CoreplayerTexture::dropSourceFrame()
{
    av_frame_free(&sourceFrame);
}

namespace {

// Copies a region of rows (bytes per row: width) into a plane of the given
// stride.
void copyRows(uint8_t* plane, int planeStride, int x, int y, int bytes, int rows, const uint8_t* data,
              size_t dataStride)
{
    if (!plane || !data || bytes <= 0)
        return;
    for (int row = 0; row < rows; ++row)
        std::memcpy(plane + size_t(y + row) * planeStride + x, data + row * dataStride, size_t(bytes));
}

} // namespace

void CoreplayerTexture::storeYUVPlanar(QRect* rect, uint8_t* y, size_t yLineSize, uint8_t* u, size_t uLineSize,
                                       uint8_t* v, size_t vLineSize)
{
    QRect region = rect ? *rect & QRect(0, 0, width, height)
                        : QRect(0, 0, width, height);
    if (y != planes[0] || !y) {
        ensurePlanes();
        const int cw = chromaWidth();
        // Chroma covers half the picture, rounded up, so odd sizes keep
        // their last column and row.
        const int cx = region.x() / 2;
        const int cy = region.y() / 2;
        const int cwide = qMin(cw - cx, (region.width() + 1) / 2);
        const int chigh = qMin(chromaHeight() - cy, (region.height() + 1) / 2);
        copyRows(planes[0], width, region.x(), region.y(), region.width(),
                 region.height(), y, yLineSize);
        copyRows(planes[1], cw, cx, cy, cwide, chigh, u, uLineSize);
        copyRows(planes[2], cw, cx, cy, cwide, chigh, v, vLineSize);
    }
    setNeedUpload(true, rect ? region : QRect());
}

void CoreplayerTexture::storeNV12(QRect* rect, uint8_t* y, size_t yLineSize, uint8_t* uv, size_t uvLineSize)
{
    QRect region = rect ? *rect & QRect(0, 0, width, height)
                        : QRect(0, 0, width, height);
    if (y != planes[0] || !y) {
        ensurePlanes();
        // Two bytes per chroma texel.
        const int cx = region.x() / 2;
        const int cy = region.y() / 2;
        const int cwide = qMin(chromaWidth() - cx, (region.width() + 1) / 2);
        const int chigh = qMin(chromaHeight() - cy, (region.height() + 1) / 2);
        copyRows(planes[0], width, region.x(), region.y(), region.width(),
                 region.height(), y, yLineSize);
        copyRows(planes[1], 2 * chromaWidth(), 2 * cx, cy, 2 * cwide, chigh, uv,
                 uvLineSize);
    }
    setNeedUpload(true, rect ? region : QRect());
}

void CoreplayerTexture::storeRGBA(QRect* rect, uint8_t* data, int rowLength)
{
    const QRect region = (rect ? *rect : QRect(0, 0, width, height))
        & QRect(0, 0, width, height);
    if (data != planes[0]) {
        ensurePlanes();
        // rowLength is in pixels of the source; the region may have been
        // clipped on its left or top.
        const int dx = rect ? region.x() - rect->x() : 0;
        const int dy = rect ? region.y() - rect->y() : 0;
        copyRows(planes[0], 4 * width, 4 * region.x(), region.y(), 4 * region.width(),
                 region.height(), data + (size_t(dy) * rowLength + dx) * 4, size_t(rowLength) * 4);
    }
    setNeedUpload(true, region);
}

CoreplayerTexture::~CoreplayerTexture()
{
    dropSourceFrame();
    qCDebug(lcVideo) << Q_FUNC_INFO << "finalizing texture done.";
}
