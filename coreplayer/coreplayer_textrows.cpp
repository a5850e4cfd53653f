// The on-screen message layer: rows of text, each with its place, size and
// colour, painted the same way by both picture outputs.

#include "coreplayer_textrows.h"

#include <QColor>
#include <QFont>
#include <QPainter>

namespace {

constexpr int kDefaultPosition = 20;
constexpr int kDefaultFontSize = 24;

// Names are matched first, in exact lower case. Anything else is read as a hexadecimal number, and
// a name that is neither gives yellow, so a bad setting still leaves the text visible.
QColor textColor(const QString& name)
{
    if (name == QLatin1String("red"))
        return Qt::red;
    if (name == QLatin1String("blue"))
        return Qt::blue;
    if (name == QLatin1String("green"))
        return Qt::green;
    if (name == QLatin1String("white"))
        return Qt::white;
    if (name.isEmpty() || name == QLatin1String("yellow") || name == QLatin1String("default"))
        return Qt::yellow;
    // "#rrggbb", "0xrrggbb" and "rrggbb" are the same colour.
    QString hex = name;
    hex.replace(QLatin1Char('#'), QLatin1String("0x"));
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    if (!ok)
        return Qt::yellow;
    // "#ff8000" has become "0xff8000" by now, which splits into red 255, green 128 and blue 0.
    return QColor((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

} // namespace

QRect paintTextRows(QPainter& painter, const QSize& area, const QList<QStringList>& rows)
{
    const int w = area.width();
    const int h = area.height();
    QRect bounds;
    for (const QStringList& row : rows) {
        // A row is exactly its settings and its text; one of another length is skipped and the
        // rest are still painted.
        if (row.size() != 2)
            continue;
        int x = kDefaultPosition;
        int y = kDefaultPosition;
        int fontSize = kDefaultFontSize;
        QString fontName;
        QString color;
        for (const QString& part : row.at(0).split(QLatin1Char(','))) {
            const QStringList pair = part.split(QLatin1Char('='));
            // A part that is not one key and one value leaves the default in force, as does an
            // unknown key.
            if (pair.size() != 2)
                continue;
            const QString& key = pair.at(0);
            const QString& value = pair.at(1);
            if (key == QLatin1String("x"))
                x = value.toInt();
            else if (key == QLatin1String("y"))
                y = value.toInt();
            else if (key == QLatin1String("fontsize"))
                fontSize = value.toInt();
            else if (key == QLatin1String("fontname"))
                fontName = value;
            else if (key == QLatin1String("color"))
                color = value;
        }
        // One unsigned comparison keeps sizes 8 to 256: 7 gives -1, which wraps to a huge number
        // and falls back to 24, as does 0 from a value that is no number.
        if (unsigned(fontSize - 8) > 248)
            fontSize = kDefaultFontSize;
        // With a width of 640 and size 24, x may be 0 to 616; beyond that the row starts at the
        // left edge.
        if (x < 0 || x > w - fontSize)
            x = 0;
        if (y < 0 || y > h - fontSize)
            y = 0;

        // Saved and restored for each row, so one row's font and pen do not carry over to the
        // next.
        painter.save();
        QFont font = painter.font();
        if (!fontName.isEmpty())
            font.setFamily(fontName);
        font.setPixelSize(fontSize);
        painter.setFont(font);
        painter.setPen(textColor(color));
        QRect drawn;
        painter.drawText(QRect(x, y, w, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, row.at(1), &drawn);
        painter.restore();
        bounds |= drawn;
    }
    return bounds;
}
