// Steps every texture kind shares: program, plane textures, quad, draw and
// finalise dispatch.

#include "coreplayer_renderer.h"

#include "logging.h"

#include <QDebug>
#include <QOpenGLShader>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>

#include <cstring>
#include <functional>

namespace {

// Eight pairs of floats, 64 bytes: four corner positions followed by their four texture
// coordinates, as setQuad() writes them.
constexpr int kVertexBytes = 16 * sizeof(float);

} // namespace

// Compile errors are logged and the link is still tried; only its result is returned. The shaders
// and the program stay in the texture even on failure, so finalizeTexture() can free them.
bool CorePlayerRenderer::buildProgram(CoreplayerTexture* texture, const QString& kind)
{
    const QString folder = QStringLiteral(":/share/shaders/") + kind + QLatin1Char('/');
    texture->vertexShader = new QOpenGLShader(QOpenGLShader::Vertex, this);
    if (!texture->vertexShader->compileSourceFile(folder + QStringLiteral("vertex.glsl"))) {
        qCDebug(lcVideo) << Q_FUNC_INFO << "vertex shader is not compiled.";
        qCDebug(lcVideo) << Q_FUNC_INFO << "vertexShader->log: " << texture->vertexShader->log();
    }
    texture->fragShader = new QOpenGLShader(QOpenGLShader::Fragment, this);
    if (!texture->fragShader->compileSourceFile(folder + QStringLiteral("frag.glsl")))
        qCDebug(lcVideo) << Q_FUNC_INFO << "fragShader->log: " << texture->fragShader->log();
    texture->shaderProgram = new QOpenGLShaderProgram(this);
    texture->shaderProgram->addShader(texture->vertexShader);
    texture->shaderProgram->addShader(texture->fragShader);
    if (!texture->shaderProgram->link()) {
        qCDebug(lcVideo) << Q_FUNC_INFO << "shaderProgram->log: " << texture->shaderProgram->log();
        return false;
    }
    return true;
}

void CorePlayerRenderer::setQuad(float (*vertices)[2], const QRectF& clip, const QRectF& texels)
{
    // Bottom-left, top-left, top-right, bottom-right; texture row 0 is the
    // picture's first (top) row.
    const float x0 = float(clip.left()), x1 = float(clip.right());
    const float y0 = float(clip.top()), y1 = float(clip.bottom()); // y0 below y1
    const float u0 = float(texels.left()), u1 = float(texels.right());
    const float v0 = float(texels.top()), v1 = float(texels.bottom());
    // The corners run round the edge, as a triangle fan needs. The lower edge y0 is paired with
    // v1: for a full quad, clip (-1, -1) gets texel (0, 1), the bottom row of the picture.
    const float quad[8][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0},
                              {u0, v1}, {u0, v0}, {u1, v0}, {u1, v1}};
    std::memcpy(vertices, quad, sizeof quad);
}

// Replaces the contents of a buffer that initializeTexture() has already sized; before that there
// is nothing to write to, and the initial allocation takes the current vertices anyway.
void CorePlayerRenderer::loadVertices(CoreplayerTexture* texture)
{
    if (!texture->vertexBuffer.isCreated())
        return;
    texture->vertexBuffer.bind();
    texture->vertexBuffer.write(0, texture->vertices, kVertexBytes);
    texture->vertexBuffer.release();
}

// The caller must have bound the program and its vertex buffer. Positions start at byte 0 and
// texture coordinates at byte 32, after eight floats, both with a step of 8 bytes.
void CorePlayerRenderer::bindVertexAttributes(QOpenGLShaderProgram* program)
{
    program->enableAttributeArray("a_vertexCoord");
    program->setAttributeBuffer("a_vertexCoord", GL_FLOAT, 0, 2, 2 * sizeof(float));
    program->enableAttributeArray("a_textureCoord");
    program->setAttributeBuffer("a_textureCoord", GL_FLOAT, 8 * sizeof(float), 2, 2 * sizeof(float));
}

// The Qt object supplies the GL name and its later release; storage and parameters are set with
// plain GL calls. Null data reserves the storage and leaves its contents undefined.
void CorePlayerRenderer::createPlane(CoreplayerTexture* texture, int plane, int width, int height,
                                     GLenum format, const uint8_t* data)
{
    auto* object = new QOpenGLTexture(QOpenGLTexture::Target2D);
    object->create();
    texture->textures[plane] = object;
    texture->textureIds[plane] = object->textureId();
    glBindTexture(GL_TEXTURE_2D, object->textureId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const GLint internal = format == GL_RED ? GL_R8 : format == GL_RG ? GL_RG8 : GL_RGBA8;
    glTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, format, GL_UNSIGNED_BYTE, data);
    // GL's default minifying filter expects mipmaps, and without them the texture would be
    // incomplete. Clamping keeps the linear filter from mixing in the opposite edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// The data must point at the region's first texel, not the plane's, and the row length counts
// texels, not bytes. A plane that was never created or an empty region is skipped.
void CorePlayerRenderer::uploadPlane(CoreplayerTexture* texture, int plane, int x, int y, int width,
                                     int height, GLenum format, int rowLength, int alignment,
                                     const uint8_t* data)
{
    if (!texture->textures[plane] || width <= 0 || height <= 0)
        return;
    glBindTexture(GL_TEXTURE_2D, texture->textureIds[plane]);
    // One-byte planes need alignment 1: with 4, GL would read a row of 1921 bytes as 1924 and each
    // line would slip further sideways.
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, format, GL_UNSIGNED_BYTE, data);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

void CorePlayerRenderer::initializeTexture(CoreplayerTexture* texture)
{
    qCDebug(lcVideo) << Q_FUNC_INFO << "initialize texture ...";
    texture->vertexBuffer.create();
    texture->vertexBuffer.bind();
    texture->vertexBuffer.allocate(texture->vertices, kVertexBytes);
    texture->vertexBuffer.release();
    // The buffer has just been filled with the current vertices, so prepareTexture() need not
    // write them again.
    texture->verticesChanged = false;

    switch (texture->pixelFormat) {
    case PixelFormatYUVPlanar:
        initializeYUVPlanar(texture);
        break;
    case PixelFormatNV12:
        initializeNV12(texture);
        break;
    case PixelFormatRGBA8888Packed:
        initializeRGBAPacked(texture);
        break;
    default:
        qCDebug(lcVideo) << Q_FUNC_INFO << "unknown texture format.";
        break;
    }
    // Set even when the program failed or the format is unknown, so the set-up is not repeated for
    // each picture; drawTexture() checks the program instead.
    texture->glReady = true;
    qCDebug(lcVideo) << Q_FUNC_INFO << "texture is initialized.";
}

void CorePlayerRenderer::prepareTexture(CoreplayerTexture* texture)
{
    // Initializing comes first because uploadPlane() ignores planes that have no texture object
    // yet.
    if (!texture->glReady)
        initializeTexture(texture);
    if (texture->sourceFrame || texture->needUpload) {
        switch (texture->pixelFormat) {
        case PixelFormatYUVPlanar:
            uploadYUVPlanar(texture);
            break;
        case PixelFormatNV12:
            uploadNV12(texture);
            break;
        case PixelFormatRGBA8888Packed:
            uploadRGBAPacked(texture);
            break;
        default:
            break;
        }
        // The frame is let go only after the upload, which reads its memory directly. GL has taken
        // the pixels by the time the upload call returns.
        texture->dropSourceFrame();
        texture->setNeedUpload(false);
    }
    if (texture->verticesChanged) {
        loadVertices(texture);
        texture->verticesChanged = false;
    }
}

void CorePlayerRenderer::drawTexture(CoreplayerTexture* texture)
{
    if (!texture->shaderProgram || !texture->shaderProgram->isLinked())
        return;
    texture->shaderProgram->bind();
    // Bound here for both draw methods, since they set up their attributes from the bound buffer.
    texture->vertexBuffer.bind();
    switch (texture->pixelFormat) {
    case PixelFormatYUVPlanar:
    case PixelFormatNV12:
        drawYUV(texture);
        break;
    case PixelFormatRGBA8888Packed:
        drawRGBAPacked(texture);
        break;
    default:
        break;
    }
    texture->vertexBuffer.release();
    texture->shaderProgram->release();
}

void CorePlayerRenderer::drawYUV(CoreplayerTexture* texture)
{
    QOpenGLShaderProgram* program = texture->shaderProgram;
    glDisable(GL_BLEND);
    bindVertexAttributes(program);
    const CoreplayerColorConversion& conversion = texture->colorConversion;
    // QMatrix3x3 reads the array row by row; transposing it means each group of three floats in
    // conversion.matrix reaches the shader as a column.
    program->setUniformValue("u_yuvToRgb", QMatrix3x3(conversion.matrix).transposed());
    program->setUniformValue("u_yuvOffset",
                             QVector3D(conversion.offset[0], conversion.offset[1], conversion.offset[2]));
    for (int i = 0; i < 4; ++i) {
        // Unused plane slots are passed over, so one method serves both layouts: NV12 fills units
        // 0 and 1. The plane number is both the texture unit and the sampler's value.
        if (!texture->textures[i])
            continue;
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, texture->textureIds[i]);
        program->setUniformValue(texture->uniformLocations[i], i);
    }
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    // Uploads bind to whichever unit is active, so unit 0 is selected again for the code that
    // follows.
    glActiveTexture(GL_TEXTURE0);
    program->disableAttributeArray("a_vertexCoord");
    program->disableAttributeArray("a_textureCoord");
}

void CorePlayerRenderer::drawRGBAPacked(CoreplayerTexture* texture)
{
    QOpenGLShaderProgram* program = texture->shaderProgram;
    if (texture->blendEnabled) {
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // Premultiplied colour already contains its alpha: 200 at half opacity is stored as 100,
        // and GL_SRC_ALPHA would darken it again to 50. GL_ONE adds it as it is.
        glBlendFunc(texture->premultiplied ? GL_ONE : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    bindVertexAttributes(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture->textureIds[0]);
    program->setUniformValue(texture->uniformLocations[0], 0);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    program->disableAttributeArray("a_vertexCoord");
    program->disableAttributeArray("a_textureCoord");
    if (texture->blendEnabled)
        glDisable(GL_BLEND);
}

void CorePlayerRenderer::finalizeTexture(CoreplayerTexture* texture)
{
    qCDebug(lcVideo) << Q_FUNC_INFO << "finalizing texture ..." << texture->pixelFormat;
    if (texture->vertexBuffer.isCreated())
        texture->vertexBuffer.destroy();
    // Deleted now, while this renderer's context is current: deleted later,
    // their GL names could be freed in whichever context is current then.
    if (texture->shaderProgram) {
        // The shaders are detached from the program before it goes, and are deleted on their own
        // below.
        texture->shaderProgram->removeAllShaders();
        delete texture->shaderProgram;
        texture->shaderProgram = nullptr;
    }
    // The reference wrappers let the loop reach the texture's own pointers, so the null is stored
    // there and not in a copy.
    for (QOpenGLShader*& shader : {std::ref(texture->vertexShader), std::ref(texture->fragShader)}) {
        delete shader;
        shader = nullptr;
    }
    for (QOpenGLTexture*& object : texture->textures) {
        if (object) {
            object->destroy();
            delete object;
            object = nullptr;
        }
    }
}
