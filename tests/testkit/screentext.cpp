#include "screentext.h"

#include "toolrun.h"

#include <QTemporaryDir>

namespace ScreenText {

bool available(QString* why)
{
    bool ran = false;
    const QString languages = runTool(QStringLiteral("tesseract"), {QStringLiteral("--list-langs")}, &ran);
    if (!ran) {
        if (why)
            *why = QStringLiteral("tesseract is not installed");
        return false;
    }
    if (!languages.split(QLatin1Char('\n')).contains(QLatin1String("eng"))) {
        if (why)
            *why = QStringLiteral("tesseract has no English data (tesseract-ocr-eng)");
        return false;
    }
    return true;
}

QImage messagePixels(const QImage& image, const QRect& area)
{
    const QImage source = (area.isEmpty() ? image : image.copy(area)).convertToFormat(QImage::Format_RGB32);
    QImage print(source.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* out = print.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            // Yellow and its anti-aliased edges: much more red and green than blue.
            const int r = qRed(in[x]), g = qGreen(in[x]), b = qBlue(in[x]);
            const int strength = qMin(r, g) - b;
            out[x] = uchar(255 - qBound(0, strength * 2, 255));
        }
    }
    // The messages are small; the OCR reads best at about 30 pixels a line.
    return print.scaled(print.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QString read(const QImage& image, const QRect& area, bool* ok)
{
    if (ok)
        *ok = false;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("screen.png"));
    if (!messagePixels(image, area).save(path))
        return QString();
    // --psm 6: one block of text lines.
    bool ran = false;
    const QString text = runTool(QStringLiteral("tesseract"),
                                 {path, QStringLiteral("stdout"), QStringLiteral("--psm"), QStringLiteral("6")},
                                 &ran, 30000);
    if (!ran) {
        qWarning("tesseract failed");
        return QString();
    }
    if (ok)
        *ok = true;
    return text;
}

} // namespace ScreenText
