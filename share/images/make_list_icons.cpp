// Draws the program list's icons: a coloured rounded square per group with a
// white sign on it, and a grey one for the entries. The PNG files are kept
// in share/images; run this again after changing a drawing:
//
//   cmake --build build --target zentavo_list_icons
//   build/zentavo_list_icons share/images

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

constexpr int kSize = 32;

// The sign is drawn on a 32 x 32 grid in white.
using Sign = std::function<void(QPainter&)>;

QImage badge(const QColor& colour, const Sign& sign)
{
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(1, 1, kSize - 2, kSize - 2), 6, 6);
    painter.setBrush(Qt::white);
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    sign(painter);
    return image;
}

void drawStar(QPainter& p)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 ? 4.6 : 11.0;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(16 + radius * std::cos(angle), 16.8 + radius * std::sin(angle));
        i ? path.lineTo(point) : path.moveTo(point);
    }
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.drawPath(path);
}

void drawClock(QPainter& p)
{
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(16, 16), 10, 10);
    p.drawLine(QPointF(16, 16), QPointF(16, 9));
    p.drawLine(QPointF(16, 16), QPointF(21, 19));
}

void drawNetwork(QPainter& p)
{
    const QPointF top(16, 8), left(8.5, 23), right(23.5, 23);
    p.drawLine(top, left);
    p.drawLine(top, right);
    p.drawLine(left, right);
    p.setPen(Qt::NoPen);
    for (const QPointF& node : {top, left, right})
        p.drawEllipse(node, 4, 4);
}

void drawFolder(QPainter& p)
{
    QPainterPath path;
    path.moveTo(6, 10);
    path.lineTo(13, 10);
    path.lineTo(15, 12.5);
    path.lineTo(26, 12.5);
    path.lineTo(26, 24);
    path.lineTo(6, 24);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.drawPath(path);
}

void drawDisc(QPainter& p)
{
    QPainterPath path;
    path.addEllipse(QPointF(16, 16), 11, 11);
    path.addEllipse(QPointF(16, 16), 3, 3);
    p.setPen(Qt::NoPen);
    p.drawPath(path); // odd-even fill leaves the hole
}

void drawTelevision(QPainter& p)
{
    p.drawLine(QPointF(12, 6.5), QPointF(16, 10.5));
    p.drawLine(QPointF(20, 6.5), QPointF(16, 10.5));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(5.5, 10.5, 21, 14.5), 2.5, 2.5);
}

void drawPlay(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({QPointF(12, 8.5), QPointF(24, 16), QPointF(12, 23.5)}));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const struct {
        const char* name;
        QColor colour;
        Sign sign;
    } icons[] = {
        {"favorite", QColor(0xE0, 0xA1, 0x00), drawStar},
        {"history", QColor(0x3B, 0x7D, 0xD8), drawClock},
        {"dlna", QColor(0x1A, 0x9E, 0x8F), drawNetwork},
        {"localfiles", QColor(0xC9, 0x7B, 0x2A), drawFolder},
        {"disk_image", QColor(0x7E, 0x57, 0xC2), drawDisc},
        {"program", QColor(0xD8, 0x4B, 0x3B), drawTelevision},
        {"program_item", QColor(0x6B, 0x77, 0x85), drawPlay},
    };
    for (const auto& icon : icons) {
        // Named without a suffix, as the resources refer to them.
        const QString path = QDir(folder).filePath(QLatin1String(icon.name));
        if (!badge(icon.colour, icon.sign).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
