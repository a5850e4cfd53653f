/*
 * Sorts a typed address by what opening it should do, and keeps the short list of addresses opened
 * before. CorePlayerAddress first tells local names from streams; path and query are then looked
 * at for HTTP(S) streams alone. The history reads its file once, on construction, and writes it
 * whole with each address it takes in. Reading and adding share one login test, so a line with
 * credentials is dropped even when it already stands in the file.
 */
#include "openaddress.h"

#include "configfile.h"
#include "coreplayer_address.h"
#include "coreplayer_addresslogin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>

namespace OpenAddress {

QString withoutHeaders(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Only a stream is cut: a local file name may contain "|" itself.
    if (CorePlayerAddress::classify(trimmed) != CorePlayerAddress::Stream)
        return trimmed;
    const int bar = trimmed.indexOf(QLatin1Char('|'));
    return bar < 0 ? trimmed : trimmed.left(bar);
}

Kind classify(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return Invalid;
    switch (CorePlayerAddress::classify(trimmed)) {
    case CorePlayerAddress::LocalPath:
    case CorePlayerAddress::FileUrl:
        return Local;
    case CorePlayerAddress::OtherUrl:
        return Invalid;
    case CorePlayerAddress::Stream:
        break;
    }
    // The header part goes before parsing: "list.m3u8|Referer=x" would otherwise not end in the
    // suffix "m3u8".
    const QUrl url(withoutHeaders(trimmed));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return Play;
    const QString path = url.path();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("m3u") || suffix == QLatin1String("m3u8"))
        return ChannelList;
    if (QFileInfo(path).fileName().toLower() == QLatin1String("get.php")) {
        const QString type = QUrlQuery(url).queryItemValue(QStringLiteral("type")).toLower();
        if (type == QLatin1String("m3u_plus") || type == QLatin1String("m3u"))
            return ChannelList;
    }
    return Play;
}

bool carriesCredentials(const QString& text)
{
    return AddressLogin::carried(text);
}

} // namespace OpenAddress

AddressHistory::AddressHistory(const QString& filePath) : m_path(filePath)
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    while (!file.atEnd() && m_entries.size() < kLimit) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.isEmpty() && !m_entries.contains(line) && !OpenAddress::carriesCredentials(line))
            m_entries << line;
    }
}

QString AddressHistory::defaultFilePath()
{
    return ConfigFile::userBasePath() + QStringLiteral("/data/addresshistory.txt");
}

bool AddressHistory::add(const QString& address)
{
    const QString entry = address.trimmed();
    if (entry.isEmpty() || entry.contains(QLatin1Char('\n')) || OpenAddress::carriesCredentials(entry))
        return false;
    // Removing first moves a repeated address to the top instead of listing it twice.
    m_entries.removeAll(entry);
    m_entries.prepend(entry);
    while (m_entries.size() > kLimit)
        m_entries.removeLast();
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // QSaveFile replaces the old file only on commit(): a write that fails leaves the previous
    // history in place.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(m_entries.join(QLatin1Char('\n')).toUtf8() + '\n');
    return file.commit();
}
