#pragma once

#include <QByteArray>
#include <QString>

// The one character-set detector of the program, for channel lists and
// subtitle files alike. The names it gives are ones QTextCodec knows.
namespace TextCharset {

// The character set of a text: a byte-order mark decides (UTF-8, UTF-16LE,
// UTF-16BE), then text that is UTF-8 throughout is UTF-8, and anything else
// is taken for a legacy code page (detectLegacy).
QByteArray detect(const QByteArray& bytes);

// For bytes known not to be UTF-8: the legacy code page they read best in.
// GBK, Windows-1251 (Cyrillic), Windows-1252 (Western), Windows-1250 and
// ISO-8859-2 (Central European) are weighed on how words read in each; on
// long texts, other code pages the statistical detector is sure of (Big5,
// Shift_JIS, Greek, ...). When nothing reads well, the locale's code page
// (Windows-1252 under a UTF-8 locale).
QByteArray detectLegacy(const QByteArray& bytes);

// The text in the named character set, a byte-order mark dropped; with an
// empty or unknown name, in the detected one.
QString decode(const QByteArray& bytes, const QByteArray& charset = QByteArray());

} // namespace TextCharset
