// Character-set detection of lists and subtitle files: any bytes at all,
// from a file found beside the medium or a list downloaded.
#include "coreplayer_charset.h"

#include <QTextCodec>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QByteArray charset = TextCharset::detect(bytes);
    // Always a name the text codecs know: the text is decoded with it.
    QTextCodec* codec = QTextCodec::codecForName(charset);
    if (!codec)
        abort();
    // UTF-8 without a byte-order mark is chosen only for text that is UTF-8
    // through and through: it must come back byte for byte. (Decoded with
    // its length: the QByteArray overload would stop at the first NUL.)
    if (charset == "UTF-8" && !bytes.startsWith("\xEF\xBB\xBF")
        && QString::fromUtf8(bytes.constData(), bytes.size()).toUtf8() != bytes)
        abort();
    // A legacy code page is never taken for Unicode.
    const QByteArray legacy = TextCharset::detectLegacy(bytes);
    if (legacy.startsWith("UTF-") || !QTextCodec::codecForName(legacy))
        abort();
    // Asking twice gives the same answer: no state is carried between calls.
    if (TextCharset::detect(bytes) != charset)
        abort();
    // Decoding never fails, whatever the name.
    (void)TextCharset::decode(bytes, charset);
    (void)TextCharset::decode(bytes, "no such set");
    return 0;
}
