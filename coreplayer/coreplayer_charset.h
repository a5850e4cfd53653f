#pragma once

#include <QByteArray>
#include <QString>

// The character set of a subtitle file's text: a byte-order mark decides,
// else the first of UTF-8 and the Chinese sets that decodes every byte. An
// empty name when none does. The names are ones both FFmpeg's "charenc" and
// QTextCodec know.
QString detectSubtitleCharacterSet(const QByteArray& bytes);
