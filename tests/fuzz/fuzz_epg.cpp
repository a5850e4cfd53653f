// The programme guide reader (XMLTV, plain or compressed).
#include "epgreader.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), int(size));
    buffer.open(QIODevice::ReadOnly);
    const QList<EpgChannel> channels = {
        {QStringLiteral("a"), QStringLiteral("a.id"), {QStringLiteral("Channel A")}, 0},
        {QStringLiteral("b"), QString(), {QStringLiteral("b")}, -3600},
    };
    EpgReader reader(channels, {QStringLiteral("de")});
    // Decompressed input stops early, so a small bomb stays small.
    reader.setMaxBytes(1 << 20);
    qint64 handed = 0;
    reader.read(&buffer, [&](const EpgProgramme& p) {
        if (p.channel != QLatin1String("a") && p.channel != QLatin1String("b"))
            abort();
        // A stop of -1 is let through. Any other stop must lie after the start, so even a
        // programme of zero length aborts.
        if (p.stop != -1 && p.stop <= p.start)
            abort();
        // The limit counts UTF-8 bytes, not characters: ten times "ä" is 20 bytes.
        if (p.description.toUtf8().size() > EpgReader::kMaxDescriptionBytes)
            abort();
        ++handed;
        return true;
    });
    // The callback returns true each time, so this count covers each programme handed over and
    // must match the reader's own.
    if (handed != reader.programmesKept())
        abort();
    return 0;
}
