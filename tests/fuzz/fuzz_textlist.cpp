// The text list reader ("name,url[,group[,logo[,number]]]" lines, any code
// page).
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
        if (item.number < 0 || item.number > ProgramListFiles::kMaxChannelNumber)
            abort();
        // What the writer makes of a field reads back as the same field.
        const QString number = item.number > 0 ? QString::number(item.number) : QString();
        if (ProgramListFiles::parseChannelNumber(number) != item.number)
            abort();
        const QStringList fields = {item.name, item.url, item.group, item.logo, number};
        QStringList escaped;
        for (const QString& field : fields)
            escaped.append(ProgramListFiles::escapeField(field));
        if (ProgramListFiles::splitFields(escaped.join(QLatin1Char(','))) != fields)
            abort();
    }
    return 0;
}
