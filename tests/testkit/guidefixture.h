#pragma once

// A small XMLTV guide whose programmes are placed around a given time, read
// into a real store. Header only: the tests that use it link the iptv
// library, the test kit does not.

#include "epgchannelkey.h"
#include "epgstore.h"

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace GuideFixture {

struct Programme {
    QString channel; // the guide's channel id, also the list's tvg-id
    qint64 start = 0;
    qint64 stop = 0;
    QString title;
    QString description;
};

inline QByteArray xmltvTime(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1()
        + " +0000";
}

inline QByteArray escaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

inline QByteArray xmltv(const QList<Programme>& programmes)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    QStringList channels;
    for (const Programme& p : programmes) {
        if (!channels.contains(p.channel)) {
            channels.append(p.channel);
            xml += "<channel id=\"" + escaped(p.channel) + "\"><display-name>" + escaped(p.channel)
                + "</display-name></channel>\n";
        }
    }
    for (const Programme& p : programmes) {
        xml += "<programme start=\"" + xmltvTime(p.start) + "\" stop=\"" + xmltvTime(p.stop) + "\" channel=\""
            + escaped(p.channel) + "\"><title>" + escaped(p.title) + "</title>";
        if (!p.description.isEmpty())
            xml += "<desc>" + escaped(p.description) + "</desc>";
        xml += "</programme>\n";
    }
    return xml + "</tv>\n";
}

// The key a list channel whose tvg-id is the guide's channel id files
// its programmes under.
inline QString key(const QString& channel)
{
    return epgChannelKey(channel, QString(), QString());
}

// Imports the programmes into the store at path (replacing what it held),
// each channel matched by its id. True when it was stored.
inline bool import(const QString& path, const QList<Programme>& programmes, qint64 now)
{
    QList<EpgChannel> channels;
    QStringList seen;
    for (const Programme& p : programmes) {
        if (seen.contains(p.channel))
            continue;
        seen.append(p.channel);
        EpgChannel channel;
        channel.key = key(p.channel);
        channel.tvgId = p.channel;
        channels.append(channel);
    }
    QByteArray data = xmltv(programmes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    EpgStore store(path);
    return store.import(&buffer, channels, now).stored;
}

} // namespace GuideFixture
