#pragma once

#include <QMutex>
#include <QOpenGLBuffer>
#include <QRect>

#include <cstdint>
#include <memory>

class QOpenGLShader;
class QOpenGLShaderProgram;
class QOpenGLTexture;
struct AVFrame;

enum CoreplayerTexturePixelFormat {
    PixelFormatRGBA8888Packed = 11,
    PixelFormatYUVPlanar = 14,
    PixelFormatNV12 = 17,
};

// How a YUV picture's samples turn into RGB.
struct CoreplayerColorConversion {
    float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // column-major, for GLSL mat3
    float offset[3] = {0, 0, 0};
    // The same rule for the scaler: the colour space whose matrix is used
    // (AVColorSpace) and whether samples span the full byte.
    int colorSpace = 1; // AVCOL_SPC_BT709
    bool fullRange = false;

    // From the picture's colour space and range (FFmpeg's AVColorSpace and
    // AVColorRange); unspecified spaces are BT.709 for HD sizes and BT.601
    // below, unspecified ranges limited.
    static CoreplayerColorConversion forPicture(int colorSpace, int colorRange, int width,
                                                int height);
    // The colour space whose matrix a picture is shown with: its own when
    // known, else BT.709 for HD sizes and BT.601 (BT470BG) below.
    static int shownColorSpace(int colorSpace, int width, int height);
};

// One picture surface the renderer draws: a CPU copy in up to four planes,
// the GL objects that show it, and the lock between the thread that fills
// and places it and the GUI thread that uploads and paints it. Made by the
// renderer in the thread that asks for it; its GL objects are made, filled
// and destroyed by the renderer in the GUI thread only, when it paints.
class CoreplayerTexture
{
public:
    CoreplayerTexture(int width, int height, CoreplayerTexturePixelFormat format);
    ~CoreplayerTexture();
    CoreplayerTexture(const CoreplayerTexture&) = delete;
    CoreplayerTexture& operator=(const CoreplayerTexture&) = delete;

    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }
    // The CPU planes changed (within region; a null one is all of them).
    void setNeedUpload(bool need, const QRect& region = QRect());
    // A picture to show without a copy: the texture keeps a reference to
    // the frame until its planes are uploaded (or another picture comes).
    void setSourceFrame(const AVFrame* frame);
    void dropSourceFrame();
    // The CPU copy of the planes (zeros at first), made on first need: an
    // overlay has one from the start, a picture texture only when its
    // pictures are converted before they are sent.
    void ensurePlanes();
    // Locked: copy the region (null: all) of the given planes into the
    // texture's own and mark it changed; the texture's own planes (filled
    // in place) are only marked.
    void storeYUVPlanar(QRect* rect, uint8_t* y, size_t yLineSize, uint8_t* u, size_t uLineSize, uint8_t* v,
                        size_t vLineSize);
    void storeNV12(QRect* rect, uint8_t* y, size_t yLineSize, uint8_t* uv, size_t uvLineSize);
    void storeRGBA(QRect* rect, uint8_t* data, int rowLength);

    // Size of a chroma plane: half the picture, rounded up.
    int chromaWidth() const { return (width + 1) / 2; }
    int chromaHeight() const { return (height + 1) / 2; }

    QMutex mutex;
    std::unique_ptr<uint8_t[]> pixelData;
    uint8_t* planes[4] = {}; // null until ensurePlanes()
    uint64_t pixelDataSize = 0;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 1;
    CoreplayerTexturePixelFormat pixelFormat;
    QOpenGLShaderProgram* shaderProgram = nullptr;
    QOpenGLBuffer vertexBuffer{QOpenGLBuffer::VertexBuffer};
    float vertices[8][2] = {};
    int uniformLocations[4] = {-1, -1, -1, -1};
    QOpenGLTexture* textures[4] = {};
    unsigned textureIds[4] = {};
    QOpenGLShader* vertexShader = nullptr;
    QOpenGLShader* fragShader = nullptr;
    bool blendEnabled = false;
    // Colours already multiplied by their alpha (the text subtitle image).
    bool premultiplied = false;
    // Set by the thread that fills the texture, taken by the GUI thread:
    // the CPU planes hold what the GL planes do not (within uploadRegion,
    // all when it is null), or sourceFrame does; the vertices changed.
    bool needUpload = false;
    QRect uploadRegion;
    AVFrame* sourceFrame = nullptr;
    bool verticesChanged = false;
    // GUI thread: the GL objects exist.
    bool glReady = false;
    // A picture has been sent to the GL planes: until then they hold no
    // picture (zeros, which a YUV shader shows green) and are not drawn.
    bool hasPicture = false;
    // Rows stored bottom-up (a picture with negative line sizes).
    bool flipVertical = false;
    CoreplayerColorConversion colorConversion;
    // Raster output: where the texture is drawn (widget pixels), and
    // whether it holds something not composed yet.
    QRect destination;
    bool changed = false;
};
