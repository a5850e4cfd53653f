// The M3U reader ("#EXTINF" lines and their attributes).
#include "fuzz_listfile.h"
#include "programlist_files.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QList<ProgramListItem> list;
    QMap<QString, QString> attributes;
    if (!ProgramListFiles::loadProgramListFileM3U(fuzzInputFile(bytes, "m3u"), list, &attributes))
        abort();
    for (const ProgramListItem& item : qAsConst(list)) {
        // Only addresses are taken: never a directive or a bare word.
        if (item.url.isEmpty() || item.url.startsWith(QLatin1Char('#')))
            abort();
    }
    return 0;
}
