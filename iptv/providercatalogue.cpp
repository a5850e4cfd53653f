#include "providercatalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QFile>

using namespace ProviderApi;

namespace ProviderCatalogue {

QList<ProgramListItem> liveItems(const Catalogue& catalogue, const Access& access, const QString& fallbackGroup)
{
    QHash<QString, QString> categoryNames;
    for (const Category& category : catalogue.liveCategories)
        categoryNames.insert(category.id, category.name);
    QList<ProgramListItem> items;
    items.reserve(catalogue.liveStreams.size());
    for (const Entry& stream : catalogue.liveStreams) {
        ProgramListItem item;
        item.name = stream.name;
        item.url = streamUrl(access.server, access.user, access.password, Kind::Live, stream.id, access.liveExtension)
                       .toString(QUrl::FullyEncoded);
        item.logo = stream.icon;
        item.group = categoryNames.value(stream.categoryId, fallbackGroup);
        item.tvgId = stream.epgChannelId;
        if (stream.archiveDays > 0) {
            item.catchupMode = QStringLiteral("xc");
            item.catchupDays = stream.archiveDays;
        }
        items.append(item);
    }
    return items;
}

ProgramListItem filmItem(const Entry& film, const Access& access, const QString& group)
{
    ProgramListItem item;
    item.name = film.name;
    item.url = streamUrl(access.server, access.user, access.password, Kind::Film, film.id,
                         film.extension.isEmpty() ? QStringLiteral("mp4") : film.extension)
                   .toString(QUrl::FullyEncoded);
    item.logo = film.icon;
    item.group = group;
    return item;
}

ProgramListItem episodeItem(const Episode& episode, const Access& access, const QString& group)
{
    ProgramListItem item;
    item.name = episode.title;
    item.url = streamUrl(access.server, access.user, access.password, Kind::Episode, episode.id,
                         episode.extension.isEmpty() ? QStringLiteral("mp4") : episode.extension)
                   .toString(QUrl::FullyEncoded);
    item.group = group;
    return item;
}

QString nextEpisode(const QList<Episode>& episodes, const QString& id)
{
    for (int i = 0; i + 1 < episodes.size(); ++i)
        if (episodes.at(i).id == id)
            return episodes.at(i + 1).id;
    return QString();
}

namespace {

QJsonArray categoriesJson(const QList<Category>& categories)
{
    QJsonArray out;
    for (const Category& category : categories)
        out.append(QJsonObject{{QStringLiteral("category_id"), category.id},
                               {QStringLiteral("category_name"), category.name}});
    return out;
}

// The same field names as the API's, so that its parser reads them back.
QJsonArray entriesJson(const QList<Entry>& entries)
{
    QJsonArray out;
    for (const Entry& entry : entries) {
        QJsonObject object{{entry.kind == Kind::Series ? QStringLiteral("series_id") : QStringLiteral("stream_id"), entry.id},
                           {QStringLiteral("name"), entry.name},
                           {QStringLiteral("category_id"), entry.categoryId},
                           {QStringLiteral("stream_icon"), entry.icon},
                           {QStringLiteral("epg_channel_id"), entry.epgChannelId},
                           {QStringLiteral("tv_archive"), entry.archiveDays > 0 ? 1 : 0},
                           {QStringLiteral("tv_archive_duration"), entry.archiveDays},
                           {QStringLiteral("container_extension"), entry.extension},
                           {QStringLiteral("year"), entry.year},
                           {QStringLiteral("rating"), entry.rating},
                           {QStringLiteral("plot"), entry.plot}};
        out.append(object);
    }
    return out;
}

QByteArray part(const QJsonObject& root, const char* key)
{
    return QJsonDocument(root.value(QLatin1String(key)).toArray()).toJson(QJsonDocument::Compact);
}

} // namespace

bool save(const QString& path, const Catalogue& catalogue, const QDateTime& fetched)
{
    QJsonObject root{{QStringLiteral("fetched"), fetched.toUTC().toString(Qt::ISODate)},
                     {QStringLiteral("live_categories"), categoriesJson(catalogue.liveCategories)},
                     {QStringLiteral("live_streams"), entriesJson(catalogue.liveStreams)},
                     {QStringLiteral("vod_categories"), categoriesJson(catalogue.filmCategories)},
                     {QStringLiteral("series_categories"), categoriesJson(catalogue.seriesCategories)},
                     {QStringLiteral("series"), entriesJson(catalogue.series)}};
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) >= 0
        && file.commit();
}

bool load(const QString& path, Catalogue* catalogue, QDateTime* fetched)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return false;
    const QJsonObject root = document.object();
    Catalogue read;
    QString error;
    if (!parseCategories(part(root, "live_categories"), &read.liveCategories, &error)
        || !parseEntries(part(root, "live_streams"), Kind::Live, &read.liveStreams, &error)
        || !parseCategories(part(root, "vod_categories"), &read.filmCategories, &error)
        || !parseCategories(part(root, "series_categories"), &read.seriesCategories, &error)
        || !parseEntries(part(root, "series"), Kind::Series, &read.series, &error))
        return false;
    const QDateTime when = QDateTime::fromString(root.value(QLatin1String("fetched")).toString(), Qt::ISODate);
    if (!when.isValid())
        return false;
    *catalogue = read;
    *fetched = when;
    return true;
}

bool isStale(const QDateTime& fetched, int refreshIntervalSeconds, const QDateTime& now)
{
    // A time in the future (a clock set back) counts as stale too.
    return !fetched.isValid() || fetched > now || fetched.secsTo(now) >= refreshIntervalSeconds;
}

} // namespace ProviderCatalogue
