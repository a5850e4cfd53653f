#include "screentext.h"

#include "toolrun.h"

#include <QTemporaryDir>
#include <QVector>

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

namespace {

// The boxes of the words tesseract reads in a grey image, each with the
// line it is on.
struct Word {
    QString line;
    QString text;
    QRect box;
};

QVector<Word> readWords(const QImage& gray)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("screen.png"));
    if (!gray.save(path))
        return {};
    bool ran = false;
    // --psm 11: sparse text, every word with its box.
    const QString tsv = runTool(QStringLiteral("tesseract"),
                                {path, QStringLiteral("stdout"), QStringLiteral("--psm"), QStringLiteral("11"),
                                 QStringLiteral("tsv")},
                                &ran, 30000);
    QVector<Word> found;
    if (!ran)
        return found;
    for (const QString& row : tsv.split(QLatin1Char('\n'))) {
        const QStringList f = row.split(QLatin1Char('\t'));
        if (f.size() < 12 || f.at(0) != QLatin1String("5") || f.at(11).trimmed().isEmpty())
            continue;
        found.append({f.at(2) + QLatin1Char('.') + f.at(3) + QLatin1Char('.') + f.at(4), f.at(11).trimmed(),
                      QRect(f.at(6).toInt(), f.at(7).toInt(), f.at(8).toInt(), f.at(9).toInt())});
    }
    return found;
}

// A word without the ellipsis of a command that opens a dialog ("Add
// account…"), which the OCR reads as "…" or "...".
QString withoutEllipsis(QString word)
{
    if (word.endsWith(QChar(0x2026)))
        word.chop(1);
    else if (word.endsWith(QLatin1String("...")))
        word.chop(3);
    return word;
}

// Where the words follow each other on one line; an empty rectangle when
// they do not.
QRect wordsAt(const QVector<Word>& found, const QStringList& wanted)
{
    for (int i = 0; i + wanted.size() <= found.size(); ++i) {
        QRect box;
        bool match = true;
        for (int k = 0; k < wanted.size() && match; ++k) {
            const Word& word = found.at(i + k);
            match = word.line == found.at(i).line
                && withoutEllipsis(word.text).compare(withoutEllipsis(wanted.at(k)), Qt::CaseInsensitive) == 0;
            box |= word.box;
        }
        if (match && !wanted.isEmpty())
            return box;
    }
    return QRect();
}

} // namespace

QRect find(const QImage& image, const QRect& area, const QString& words)
{
    const QRect region = area.isEmpty() ? image.rect() : area;
    QImage gray = image.copy(region).convertToFormat(QImage::Format_Grayscale8);
    // Dark print on light reads best; a mostly dark picture is turned over
    // first. A screen holds both (light buttons and menus on a dark
    // picture): what is not found one way is looked for the other way too.
    qint64 sum = 0;
    for (int y = 0; y < gray.height(); ++y)
        for (int x = 0; x < gray.width(); ++x)
            sum += gray.constScanLine(y)[x];
    if (gray.width() * gray.height() > 0 && sum / (gray.width() * gray.height()) < 128)
        gray.invertPixels();
    constexpr int kScale = 3;
    gray = gray.scaled(gray.size() * kScale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QStringList wanted = words.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QRect box = wordsAt(readWords(gray), wanted);
    if (box.isEmpty()) {
        gray.invertPixels();
        box = wordsAt(readWords(gray), wanted);
    }
    if (box.isEmpty())
        return QRect();
    return QRect(box.x() / kScale, box.y() / kScale, box.width() / kScale, box.height() / kScale)
        .translated(region.topLeft());
}

} // namespace ScreenText
