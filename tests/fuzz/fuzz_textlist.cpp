// The text list reader ("name,url[,group[,logo]]" lines, any code page).
#include "fuzz_listfile.h"
#include "programlist_files.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QList<ProgramListItem> list;
    if (!ProgramListFiles::loadProgramListFileTXT(fuzzInputFile(bytes, "txt"), list))
        abort();
    for (const ProgramListItem& item : qAsConst(list)) {
        // What the writer makes of a field reads back as the same field.
        const QStringList fields = {item.name, item.url, item.group, item.logo};
        QStringList escaped;
        for (const QString& field : fields)
            escaped.append(ProgramListFiles::escapeField(field));
        if (ProgramListFiles::splitFields(escaped.join(QLatin1Char(','))) != fields)
            abort();
    }
    return 0;
}
