// The text layer: rows of text painted into an image the size of the
// widget, drawn over the whole picture.

#include "coreplayer_renderer.h"
#include "coreplayer_textrows.h"

#include "logging.h"

#include <QDebug>
#include <QOpenGLShader>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QPainter>


void CorePlayerRenderer::initializeText()
{
    qCDebug(lcVideo) << Q_FUNC_INFO << "initializing RGBA texture ...";
    // This quad maps the whole layer onto the whole window, which is right for any text already in
    // the image. placeText() later narrows it to the part that holds text.
    setQuad(textVertices, QRectF(QPointF(-1, -1), QPointF(1, 1)), QRectF(QPointF(0, 0), QPointF(1, 1)));
    textVertexBuffer.create();
    textVertexBuffer.bind();
    textVertexBuffer.allocate(textVertices, sizeof textVertices);
    textVertexBuffer.release();

    textVertexShader = new QOpenGLShader(QOpenGLShader::Vertex, this);
    textVertexShader->compileSourceFile(QStringLiteral(":/share/shaders/text/vertex.glsl"));
    textFragShader = new QOpenGLShader(QOpenGLShader::Fragment, this);
    textFragShader->compileSourceFile(QStringLiteral(":/share/shaders/text/frag.glsl"));
    textShaderProgram = new QOpenGLShaderProgram(this);
    textShaderProgram->addShader(textVertexShader);
    textShaderProgram->addShader(textFragShader);
    textShaderProgram->link();
    textUniformLocation = textShaderProgram->uniformLocation("u_texture");
    if (textShaderProgram->bind()) {
        textShaderProgram->setUniformValue(textUniformLocation, 0);
        textShaderProgram->release();
    }
    textTexture = new QOpenGLTexture(QOpenGLTexture::Target2D);
    textTexture->create();
    textTextureId = textTexture->textureId();
    // Text asked for before the widget was first shown stays: the next
    // paint lays it out at the widget's size.
    if (textImage.isNull()) {
        // A widget without a size yet would give a null image, so each side is at least one pixel.
        textImage = QImage(qMax(1, width()), qMax(1, height()), QImage::Format_RGBA8888);
        textImage.fill(Qt::transparent);
    }
}

// The GL context must be current. Each pointer is cleared after its delete, so a second call does
// nothing, and drawText() returns early once the program is gone.
void CorePlayerRenderer::finalizeText()
{
    if (textVertexBuffer.isCreated())
        textVertexBuffer.destroy();
    if (textTexture) {
        textTexture->destroy();
        delete textTexture;
        textTexture = nullptr;
    }
    delete textShaderProgram;
    textShaderProgram = nullptr;
    delete textVertexShader;
    textVertexShader = nullptr;
    delete textFragShader;
    textFragShader = nullptr;
}

void CorePlayerRenderer::drawTextXY(const QList<QStringList>& rows)
{
    Q_EMIT startDrawTextXY(rows);
}

void CorePlayerRenderer::doDrawTextXY(const QList<QStringList> rows)
{
    // placeText() writes to the vertex buffer, so the context has to be current before the lock's
    // block begins.
    makeCurrent();
    {
        // The image, its bounds and the quad change together under the lock; a quad from other
        // rows would cut the text off.
        QMutexLocker locker(&renderMutex);
        textRows = rows;
        createTextTextureImage(rows);
        placeText();
    }
    doneCurrent();
    update();
}

void CorePlayerRenderer::clearText()
{
    {
        QMutexLocker locker(&renderMutex);
        if (!textImage.isNull())
            textImage.fill(Qt::transparent);
        // This flag is what stops the drawing: the texture still holds the old text, as
        // textChanged is not set. The next rows clear the flag in createTextTextureImage().
        textHidden = true;
    }
    update();
}

void CorePlayerRenderer::createTextTextureImage(const QList<QStringList>& rows)
{
    const int w = width();
    const int h = height();
    if (textImage.isNull() || textImage.size() != QSize(w, h))
        textImage = QImage(w, h, QImage::Format_RGBA8888);
    // A widget with an empty side gives a null image. Nothing is marked as changed then, and
    // drawText() skips the layer.
    if (textImage.isNull())
        return;
    textHidden = false;
    textChanged = true;
    textBounds = QRect();
    textImage.fill(Qt::transparent);

    {
        QPainter painter(&textImage);
        // The painter lives in its own block so that it has finished before the image is used
        // elsewhere.
        textBounds = paintTextRows(painter, QSize(w, h), rows);
    }
    // A pixel of margin for the edges of the glyphs.
    textBounds = textBounds.adjusted(-1, -1, 1, 1) & textImage.rect();
}

// Turns the text's pixel bounds into a texture rectangle and a matching clip rectangle. In an 800
// x 600 image, bounds at (200, 450) of 400 x 60 give texels from 0.25 to 0.75 across and 0.75 to
// 0.85 down, and so clip x from -0.5 to 0.5 and y from -0.7 to -0.5.
void CorePlayerRenderer::placeText()
{
    // Only the part of the layer that holds text is drawn: the rest of it
    // is transparent, and blending it would cost a pass over the window.
    const QSizeF size = textImage.isNull() ? QSizeF(1, 1) : QSizeF(textImage.size());
    QRectF texels(0, 0, 1, 1);
    if (!textBounds.isEmpty())
        texels = QRectF(textBounds.x() / size.width(), textBounds.y() / size.height(),
                        textBounds.width() / size.width(), textBounds.height() / size.height());
    // Clip space grows upwards, the image downwards.
    const QRectF clip(QPointF(2 * texels.left() - 1, 1 - 2 * texels.bottom()),
                      QPointF(2 * texels.right() - 1, 1 - 2 * texels.top()));
    setQuad(textVertices, clip, texels);
    if (textVertexBuffer.isCreated()) {
        textVertexBuffer.bind();
        textVertexBuffer.write(0, textVertices, sizeof textVertices);
        textVertexBuffer.release();
    }
}

void CorePlayerRenderer::uploadTextTexture()
{
    // The layer is sent again only when its text or size changed.
    if (!textChanged || textImage.isNull() || textImage.width() < 64 || textImage.height() < 64)
        return;
    // Cleared only once the upload goes ahead; a layer skipped above for its size stays marked as
    // changed.
    textChanged = false;
    glBindTexture(GL_TEXTURE_2D, textTextureId);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, textImage.width());
    // The storage is specified anew each time, not updated in place, because the image may have a
    // new size.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, textImage.width(), textImage.height(), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, textImage.constBits());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Row length 0 and alignment 1 are the state createPlane() and uploadPlane() also leave
    // behind.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

void CorePlayerRenderer::drawText()
{
    if (textImage.isNull() || !textVertexBuffer.isCreated() || !textShaderProgram
        || !textShaderProgram->isLinked() || textHidden)
        return;
    textShaderProgram->bind();
    // The buffer must be bound before bindVertexAttributes(), which describes offsets into
    // whichever buffer is bound.
    textVertexBuffer.bind();
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // The image is RGBA8888 with straight alpha, so the colour is multiplied by alpha here.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    uploadTextTexture();
    bindVertexAttributes(textShaderProgram);
    glActiveTexture(GL_TEXTURE0);
    // Bound again because uploadTextTexture() usually returns before binding anything, when the
    // text is unchanged.
    glBindTexture(GL_TEXTURE_2D, textTextureId);
    textShaderProgram->setUniformValue(textUniformLocation, 0);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    textShaderProgram->disableAttributeArray("a_vertexCoord");
    textShaderProgram->disableAttributeArray("a_textureCoord");
    glDisable(GL_BLEND);
    textVertexBuffer.release();
    textShaderProgram->release();
}
