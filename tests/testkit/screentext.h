#pragma once

#include <QImage>
#include <QRect>
#include <QString>

// Reads the on-screen message text from a screenshot with the tesseract
// OCR tool. Only pixels of the message colour (yellow) are kept, as dark
// print on white, so the picture behind the text does not get in the way.
namespace ScreenText {

bool available(QString* why);
// The text found in `area` of `image` (the whole image when `area` is
// empty), lines separated by '\n'. *ok tells whether the OCR ran at all: a
// check that some text is absent must not pass because it failed.
QString read(const QImage& image, const QRect& area = QRect(), bool* ok = nullptr);
// Only the message-coloured pixels of `image`, black on white, enlarged.
QImage messagePixels(const QImage& image, const QRect& area = QRect());
// Where `words` are written, one after the other on one line, in plain
// dark-on-light (or light-on-dark) print such as a list's rows, in `area`
// of `image`; an empty rectangle when they are not found. The OCR reads a
// capital at a word's start as a small letter now and then ("mystery"), so
// case does not count; nor does a trailing ellipsis ("Preferences…").
QRect find(const QImage& image, const QRect& area, const QString& words);

} // namespace ScreenText
