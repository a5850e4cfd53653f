// Draws the program's icon at the sizes desktops look for, the same drawing
// as zentavo.svg (a 64 x 64 grid): run at build time,
//
//   zentavo_app_icons <folder> <size>...
//
// writes <folder>/<size>x<size>/apps/zentavo.png for each size.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// Each shape is laid over the ones before it, so the drawing order decides what stays visible.
QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on the 64 grid. At size 128 the factor is 2, so the 56 wide square
    // covers 112 pixels and the 3 wide ring 6.
    painter.scale(size / 64.0, size / 64.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x0e, 0x74, 0x90));
    painter.drawRoundedRect(QRectF(4, 4, 56, 56), 12, 12);
    QColor ring(Qt::white);
    ring.setAlphaF(0.4);
    painter.setPen(QPen(ring, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(32, 32), 19, 19);
    QPainterPath play;
    play.moveTo(26, 20);
    play.lineTo(46, 32);
    play.lineTo(26, 44);
    play.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.fillPath(play, Qt::white);
    painter.setBrush(QColor(0xf5, 0x9e, 0x0b));
    // Drawn last because it overlaps the ring, whose lower right part it must cover.
    painter.drawEllipse(QPointF(48, 48), 6, 6);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s folder size...\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        // toInt() gives 0 for text that is not a number, so this one test refuses that as well as
        // zero and negative sizes. Icons for the sizes before it are already written.
        if (size <= 0)
            return 2;
        // The second arg() fills both places of %2, so 48 gives "48x48".
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        if (!QDir().mkpath(folder) || !drawIcon(size).save(folder + QStringLiteral("/zentavo.png"))) {
            std::fprintf(stderr, "cannot write the %d pixel icon in %s\n", size, qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
