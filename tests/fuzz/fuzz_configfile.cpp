// The key=value reader of the configuration and state files.
#include "configfile.h"

#include <QHash>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QHash<QString, QString> table;
    ConfigFile::parseConfigText(text, table);
    // A key ends at the first "=" and comments never become entries.
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        if (it.key().contains(QLatin1Char('=')) || it.key().startsWith(QLatin1Char('#')))
            abort();
    }
    // Read twice into the same table: every value becomes "old,new".
    QHash<QString, QString> twice = table;
    ConfigFile::parseConfigText(text, twice);
    if (twice.size() != table.size())
        abort();
    return 0;
}
