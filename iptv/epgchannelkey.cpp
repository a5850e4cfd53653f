/*
 * Keys start with "id:" or "name:", so a tvg-id never meets an equal name; ids ignore case.
 */
#include "epgchannelkey.h"

#include "epgreader.h"

QString epgChannelKey(const QString& tvgId, const QString& tvgName, const QString& name)
{
    const QString id = tvgId.trimmed();
    if (!id.isEmpty())
        return QStringLiteral("id:") + id.toLower();
    return QStringLiteral("name:") + EpgReader::matchName(tvgName.trimmed().isEmpty() ? name : tvgName);
}
