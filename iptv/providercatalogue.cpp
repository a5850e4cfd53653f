/*
 * Turns a parsed catalogue into playable list entries and keeps a copy of it on disk as JSON. The
 * entry builders join ids with the login in Access when they are called, so the kept copy needs no
 * stream addresses. save writes the lists under the player API's field names and load feeds them
 * back through the ProviderApi parsers, so writer and parsers have to agree on the keys. isStale
 * then judges by the kept fetch time whether a refresh is due.
 */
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
    // Two categories with the same id leave the later name here.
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
        // The fallback covers an id missing from the hash, not a listed category whose name is
        // empty.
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

// The address needs a container, so a film without one is asked for as mp4: id 12 with an empty
// extension ends in 12.mp4, with mkv in 12.mkv.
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

// Relies on the list being in playing order across seasons, since it compares ids and ignores
// season and number. With ids 7, 8, 9, asking for 8 gives 9, while 9 or an unknown id gives an
// empty string.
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
        // The kind shows only in the id's key, and load names it again for each section. The
        // archive days fill two fields: 7 becomes tv_archive 1 with duration 7, and 0 becomes 0 in
        // both.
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

// Episodes in the shape of get_series_info (a list of seasons' lists), so
// that its parser reads them back.
QJsonObject episodesJson(const QList<Episode>& episodes)
{
    QJsonArray list;
    for (const Episode& episode : episodes)
        list.append(QJsonObject{{QStringLiteral("id"), episode.id},
                                {QStringLiteral("season"), episode.season},
                                {QStringLiteral("episode_num"), episode.number},
                                {QStringLiteral("title"), episode.title},
                                {QStringLiteral("container_extension"), episode.extension},
                                {QStringLiteral("info"), QJsonObject{{QStringLiteral("duration_secs"), episode.durationSecs}}}});
    return QJsonObject{{QStringLiteral("episodes"), QJsonArray{list}}};
}

// The parsers take bytes, so a stored piece is turned back into text for them. A value that is
// neither object nor array becomes [], because toArray then returns an empty array.
QByteArray compact(const QJsonValue& value)
{
    return value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                            : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
}

QByteArray part(const QJsonObject& root, const char* key)
{
    return compact(root.value(QLatin1String(key)).toArray());
}

} // namespace

// kept.fetched must be valid: an invalid time is written as an empty string, and load then refuses
// the whole file.
bool save(const QString& path, const Kept& kept)
{
    const Catalogue& catalogue = kept.catalogue;
    QJsonObject films;
    for (auto it = kept.films.constBegin(); it != kept.films.constEnd(); ++it)
        films.insert(it.key(), entriesJson(it.value()));
    QJsonObject episodes;
    for (auto it = kept.episodes.constBegin(); it != kept.episodes.constEnd(); ++it)
        episodes.insert(it.key(), episodesJson(it.value()));
    QJsonObject root{{QStringLiteral("fetched"), kept.fetched.toUTC().toString(Qt::ISODate)},
                     {QStringLiteral("live_extension"), kept.liveExtension},
                     {QStringLiteral("live_categories"), categoriesJson(catalogue.liveCategories)},
                     {QStringLiteral("live_streams"), entriesJson(catalogue.liveStreams)},
                     {QStringLiteral("vod_categories"), categoriesJson(catalogue.filmCategories)},
                     {QStringLiteral("series_categories"), categoriesJson(catalogue.seriesCategories)},
                     {QStringLiteral("series"), entriesJson(catalogue.series)},
                     {QStringLiteral("films"), films},
                     {QStringLiteral("all_films"), kept.allFilms},
                     {QStringLiteral("episodes"), episodes}};
    QDir().mkpath(QFileInfo(path).path());
    // QSaveFile writes to a temporary file and replaces the target only in commit. A failed open
    // or write skips commit, so an earlier copy stays in place.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) >= 0
        && file.commit();
}

bool load(const QString& path, Kept* kept)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return false;
    const QJsonObject root = document.object();
    // Filled first and assigned to *kept at the very end, so that no early return leaves the
    // caller with half a copy.
    Kept read;
    Catalogue& catalogue = read.catalogue;
    QString error;
    // The first of these five sections that its parser rejects ends the load; the error text is
    // not passed on.
    if (!parseCategories(part(root, "live_categories"), &catalogue.liveCategories, &error)
        || !parseEntries(part(root, "live_streams"), Kind::Live, &catalogue.liveStreams, &error)
        || !parseCategories(part(root, "vod_categories"), &catalogue.filmCategories, &error)
        || !parseCategories(part(root, "series_categories"), &catalogue.seriesCategories, &error)
        || !parseEntries(part(root, "series"), Kind::Series, &catalogue.series, &error))
        return false;
    read.fetched = QDateTime::fromString(root.value(QLatin1String("fetched")).toString(), Qt::ISODate);
    if (!read.fetched.isValid())
        return false;
    // Copies written before the container was kept: what the API prefers.
    const QString extension = root.value(QLatin1String("live_extension")).toString();
    read.liveExtension = extension == QLatin1String("m3u8") ? extension : QStringLiteral("ts");
    const QJsonObject films = root.value(QLatin1String("films")).toObject();
    // A category whose films cannot be parsed is left out alone, and the rest still loads. The
    // episodes of a series are treated the same way below.
    for (auto it = films.constBegin(); it != films.constEnd(); ++it) {
        QList<Entry> list;
        if (parseEntries(compact(it.value()), Kind::Film, &list, &error))
            read.films.insert(it.key(), list);
    }
    read.allFilms = root.value(QLatin1String("all_films")).toBool();
    const QJsonObject episodes = root.value(QLatin1String("episodes")).toObject();
    for (auto it = episodes.constBegin(); it != episodes.constEnd(); ++it) {
        QList<Episode> list;
        if (parseSeriesInfo(compact(it.value()), &list, &error))
            read.episodes.insert(it.key(), list);
    }
    *kept = read;
    return true;
}

// Appending keeps the given order within each category, and a film without a category id lands
// under the empty key. It has to stay free of shared state, because ProviderClient::fetchAllFilms
// runs it on a worker thread.
QHash<QString, QList<Entry>> filmsByCategory(const QList<Entry>& films)
{
    QHash<QString, QList<Entry>> byCategory;
    for (const Entry& film : films)
        byCategory[film.categoryId].append(film);
    return byCategory;
}

// The limit itself counts as stale: with an interval of 3600, an age of 3599 seconds is fresh and
// 3600 is not. An interval of 0 or less makes every time stale.
bool isStale(const QDateTime& fetched, int refreshIntervalSeconds, const QDateTime& now)
{
    // A time in the future (a clock set back) counts as stale too.
    return !fetched.isValid() || fetched > now || fetched.secsTo(now) >= refreshIntervalSeconds;
}

} // namespace ProviderCatalogue
