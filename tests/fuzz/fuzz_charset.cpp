// Character-set detection of subtitle files: any bytes at all, from a file
// found beside the medium.
#include "coreplayer_charset.h"

#include <QTextCodec>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QString charset = detectSubtitleCharacterSet(bytes);
    static const QStringList known = {QString(),          QStringLiteral("UTF-8"),
                                      QStringLiteral("UTF-16LE"), QStringLiteral("UTF-16BE"),
                                      QStringLiteral("GBK"),      QStringLiteral("GB2312"),
                                      QStringLiteral("CP936")};
    if (!known.contains(charset))
        abort();
    if (charset.isEmpty())
        return 0;
    // The name must be one the text codecs know, since the subtitle filter
    // and the decoder are given the same one.
    QTextCodec* codec = QTextCodec::codecForName(charset.toLatin1());
    if (!codec)
        abort();
    // UTF-8 without a byte-order mark is chosen only for text that is UTF-8
    // through and through: it must come back byte for byte. (Decoded with
    // its length: the QByteArray overload would stop at the first NUL.)
    if (charset == QLatin1String("UTF-8") && !bytes.startsWith("\xEF\xBB\xBF")
        && QString::fromUtf8(bytes.constData(), bytes.size()).toUtf8() != bytes)
        abort();
    // Asking twice gives the same answer: no state is carried between calls.
    if (detectSubtitleCharacterSet(bytes) != charset)
        abort();
    return 0;
}
