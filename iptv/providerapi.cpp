/*
 * Turns the JSON answers of an IPTV provider's player API into typed lists and records, and builds
 * the addresses for its requests, guide and streams. Nothing is kept between calls. The parsers
 * first read the document, then take each field through readString() or readInteger(), since
 * panels differ in whether they send numbers, strings or booleans, and clean the text meant for
 * display. A list parser that returns false leaves its output as it was; single bad items are
 * skipped without failing the list. The address builders expect a server in the form
 * normalizedServer() gives, without a trailing slash.
 */
#include "providerapi.h"

#include "coreplayer_addresslogin.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QUrlQuery>

#include <cmath>

namespace ProviderApi {

namespace {

// Panels answer an empty list as [] or {} and a list as an array or as an
// object keyed by position; both read as the array of their values.
bool asArray(const QJsonDocument& document, QJsonArray* out)
{
    if (document.isArray()) {
        *out = document.array();
        return true;
    }
    if (document.isObject()) {
        const QJsonObject object = document.object();
        QJsonArray values;
        // QJsonObject goes through its keys in string order, so the value under "10" comes before
        // the one under "2". A caller that needs the numeric order has to sort.
        for (auto it = object.begin(); it != object.end(); ++it)
            values.append(it.value());
        *out = values;
        return true;
    }
    return false;
}

bool readDocument(const QByteArray& body, QJsonDocument* document, QString* error)
{
    QJsonParseError parseError;
    *document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QCoreApplication::translate("ProviderApi", "The server's answer is not readable (%1 at byte %2).")
                         .arg(parseError.errorString())
                         .arg(parseError.offset);
        return false;
    }
    return true;
}

bool readList(const QByteArray& body, QJsonArray* out, QString* error)
{
    QJsonDocument document;
    if (!readDocument(body, &document, error))
        return false;
    if (!asArray(document, out)) {
        if (error)
            *error = QCoreApplication::translate("ProviderApi", "The server's answer is not a list.");
        return false;
    }
    return true;
}

QString firstString(const QJsonObject& object, std::initializer_list<const char*> keys)
{
    // The order of the keys is the order of preference. A key that is missing, null or blank falls
    // through to the next one, so an empty "stream_icon" still lets "cover" be used.
    for (const char* key : keys) {
        const QString value = readString(object.value(QLatin1String(key))).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

} // namespace

QString readString(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // JSON numbers arrive as doubles. A whole one is printed through qint64, so that an id of
        // 1234567 reads "1234567" and not in exponent form; below 1e15 the conversion is exact.
        // Others keep up to 15 digits: 7.5 gives "7.5".
        if (std::floor(number) == number && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 15);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return QString();
    }
}

qint64 readInteger(const QJsonValue& value, qint64 fallback)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Converting a double outside the range of qint64 is undefined, so the size is checked
        // first. 9e15 lies just under 2^53, up to which a double holds each whole number exactly.
        return std::isfinite(number) && std::fabs(number) < 9e15 ? qint64(number) : fallback;
    }
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        bool ok = false;
        // A whole number is read directly, without the detour through double. Only when that fails
        // is the text tried as a real number and cut towards zero: "42" gives 42, "12.7" gives 12,
        // and "" or "abc" gives the fallback.
        const qint64 number = text.toLongLong(&ok);
        if (ok)
            return number;
        const double real = text.toDouble(&ok);
        if (ok && std::isfinite(real) && std::fabs(real) < 9e15)
            return qint64(real);
    }
    return fallback;
}

// Collapses each run of spaces, control and format characters into one space and drops those at
// either end. A run only sets a flag, and the space is written when the next visible character
// comes: " News \t 24 " gives "News 24". A run at the start sets no flag as out is still empty,
// and one at the end has no character after it.
QString cleanName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    bool blank = false;
    for (const QChar c : name) {
        const bool control = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
        if (control || c.isSpace()) {
            blank = !out.isEmpty();
            continue;
        }
        if (blank)
            out.append(QLatin1Char(' '));
        blank = false;
        out.append(c);
    }
    return out;
}

QString cleanIcon(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ? url.toString() : QString();
}

LoginResult parseLogin(const QByteArray& body)
{
    LoginResult result;
    QJsonDocument document;
    QString error;
    if (!readDocument(body, &document, &error) || !document.isObject()
        || !document.object().value(QLatin1String("user_info")).isObject()) {
        result.failure = LoginFailure::NotTheApi;
        result.detail = QCoreApplication::translate("ProviderApi", "The server answered, but not as an IPTV provider's player API does.");
        return result;
    }
    const QJsonObject user = document.object().value(QLatin1String("user_info")).toObject();
    // Without auth equal to 1 the rest of user_info is not read, and the result's state keeps its
    // defaults.
    if (readInteger(user.value(QLatin1String("auth"))) != 1) {
        result.failure = LoginFailure::WrongCredentials;
        return result;
    }
    AccountState& state = result.state;
    state.status = cleanName(readString(user.value(QLatin1String("status"))));
    const qint64 expiry = readInteger(user.value(QLatin1String("exp_date")), 0);
    // A missing, null or zero date leaves expiry invalid, which below means an account that does
    // not run out.
    if (expiry > 0)
        state.expiry = QDateTime::fromSecsSinceEpoch(expiry, Qt::UTC);
    state.trial = readInteger(user.value(QLatin1String("is_trial"))) != 0;
    // Clamped while still a qint64, so that the narrowing to int cannot overflow: a count of -1
    // becomes 0, and one of 5000000000 becomes 1048576.
    state.maxConnections = int(qBound<qint64>(0, readInteger(user.value(QLatin1String("max_connections"))), 1 << 20));
    state.activeConnections = int(qBound<qint64>(0, readInteger(user.value(QLatin1String("active_cons"))), 1 << 20));
    state.message = cleanName(readString(user.value(QLatin1String("message"))));
    const QJsonValue formats = user.value(QLatin1String("allowed_output_formats"));
    for (const QJsonValue& format : formats.toArray()) {
        // Lower case, because liveExtension() compares the names exactly.
        const QString name = readString(format).trimmed().toLower();
        if (!name.isEmpty())
            state.outputFormats.append(name);
    }
    const bool pastDate = state.expiry.isValid() && state.expiry < QDateTime::currentDateTimeUtc();
    // A panel that sends no status counts as active; the date alone decides then.
    const bool statusActive = state.status.isEmpty() || state.status.compare(QLatin1String("Active"), Qt::CaseInsensitive) == 0;
    state.active = statusActive && !pastDate;
    // A date that has passed outweighs the status: "Active" or "Banned" with a past date both give
    // Expired. "Banned" with a future date, or with none, gives Disabled.
    if (state.active)
        result.failure = LoginFailure::None;
    else if (pastDate || state.status.compare(QLatin1String("Expired"), Qt::CaseInsensitive) == 0)
        result.failure = LoginFailure::Expired;
    else
        result.failure = LoginFailure::Disabled;
    return result;
}

bool parseCategories(const QByteArray& body, QList<Category>* out, QString* error)
{
    QJsonArray list;
    if (!readList(body, &list, error))
        return false;
    out->clear();
    out->reserve(list.size());
    for (const QJsonValue& value : list) {
        const QJsonObject object = value.toObject();
        Category category;
        // Read the same way as an entry's category_id, so that a category sent as 5 and an entry
        // sent with "5" still match. An item that is not an object has no id and is skipped below.
        category.id = readString(object.value(QLatin1String("category_id"))).trimmed();
        category.name = cleanName(readString(object.value(QLatin1String("category_name"))));
        if (category.id.isEmpty())
            continue;
        if (category.name.isEmpty())
            category.name = category.id;
        out->append(category);
    }
    return true;
}

bool parseEntries(const QByteArray& body, Kind kind, QList<Entry>* out, QString* error)
{
    QJsonArray list;
    if (!readList(body, &list, error))
        return false;
    out->clear();
    out->reserve(list.size());
    const char* idKey = kind == Kind::Series ? "series_id" : "stream_id";
    for (const QJsonValue& value : list) {
        if (!value.isObject())
            continue;
        const QJsonObject object = value.toObject();
        Entry entry;
        entry.kind = kind;
        entry.id = readString(object.value(QLatin1String(idKey))).trimmed();
        entry.name = cleanName(readString(object.value(QLatin1String("name"))));
        // Ids go into addresses: anything but a plain token is refused.
        if (entry.id.isEmpty() || entry.name.isEmpty()
            || entry.id.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]"))))
            continue;
        entry.categoryId = readString(object.value(QLatin1String("category_id"))).trimmed();
        entry.icon = cleanIcon(firstString(object, {"stream_icon", "cover"}));
        entry.epgChannelId = readString(object.value(QLatin1String("epg_channel_id"))).trimmed();
        // The duration counts only when the channel has an archive at all; otherwise archiveDays
        // keeps its default.
        if (readInteger(object.value(QLatin1String("tv_archive"))) != 0)
            entry.archiveDays = int(qBound<qint64>(0, readInteger(object.value(QLatin1String("tv_archive_duration"))), 365));
        entry.extension = readString(object.value(QLatin1String("container_extension"))).trimmed().toLower();
        // The extension ends up in the stream's address, so one with other characters is dropped
        // while the entry stays; streamUrl() then adds no suffix.
        if (entry.extension.contains(QRegularExpression(QStringLiteral("[^a-z0-9]"))))
            entry.extension.clear();
        entry.rating = firstString(object, {"rating"});
        // The first key that has a value wins. Cutting to four characters leaves the year of a
        // release date that begins with it.
        entry.year = firstString(object, {"year", "releaseDate", "release_date"}).left(4);
        entry.plot = cleanName(firstString(object, {"plot"}));
        out->append(entry);
    }
    return true;
}

bool parseSeriesInfo(const QByteArray& body, QList<Episode>* out, QString* error)
{
    QJsonDocument document;
    if (!readDocument(body, &document, error))
        return false;
    if (!document.isObject()) {
        if (error)
            *error = QCoreApplication::translate("ProviderApi", "The server's answer is not a series.");
        return false;
    }
    // Episodes come grouped by season, keyed by its number, or as a list of
    // lists; each episode says its season again, which is what counts.
    QJsonArray groups;
    // Wrapping the value in a document lets asArray() read both shapes. When "episodes" is missing
    // or null, groups stays empty and the result is a series without episodes, not an error.
    asArray(QJsonDocument::fromVariant(document.object().value(QLatin1String("episodes")).toVariant()), &groups);
    out->clear();
    for (const QJsonValue& group : groups) {
        QJsonArray episodes;
        asArray(QJsonDocument::fromVariant(group.toVariant()), &episodes);
        for (const QJsonValue& value : episodes) {
            const QJsonObject object = value.toObject();
            Episode episode;
            episode.id = readString(object.value(QLatin1String("id"))).trimmed();
            if (episode.id.isEmpty() || episode.id.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]"))))
                continue;
            episode.season = int(qBound<qint64>(0, readInteger(object.value(QLatin1String("season"))), 100000));
            episode.number = int(qBound<qint64>(0, readInteger(object.value(QLatin1String("episode_num"))), 100000));
            episode.title = cleanName(readString(object.value(QLatin1String("title"))));
            // Two digits at least, padded with zeros: season 1, episode 5 gives "S01E05", and
            // episode 123 gives "S01E123".
            if (episode.title.isEmpty())
                episode.title = QStringLiteral("S%1E%2").arg(episode.season, 2, 10, QLatin1Char('0')).arg(episode.number, 2, 10, QLatin1Char('0'));
            episode.extension = readString(object.value(QLatin1String("container_extension"))).trimmed().toLower();
            if (episode.extension.contains(QRegularExpression(QStringLiteral("[^a-z0-9]"))))
                episode.extension.clear();
            episode.durationSecs = int(qBound<qint64>(
                0, readInteger(object.value(QLatin1String("info")).toObject().value(QLatin1String("duration_secs"))), 1 << 30));
            out->append(episode);
        }
    }
    // Needed because seasons keyed by number arrive in string order, "10" before "2". The sort is
    // stable, so episodes with the same season and number keep the order the server sent them in.
    std::stable_sort(out->begin(), out->end(), [](const Episode& a, const Episode& b) {
        return a.season != b.season ? a.season < b.season : a.number < b.number;
    });
    return true;
}

bool parseFilmInfo(const QByteArray& body, FilmInfo* out, QString* error)
{
    QJsonDocument document;
    if (!readDocument(body, &document, error))
        return false;
    if (!document.isObject()) {
        if (error)
            *error = QCoreApplication::translate("ProviderApi", "The server's answer is not a film.");
        return false;
    }
    // A part that is missing or not an object reads as an empty one, so the fields fall back to
    // empty text and the call still succeeds.
    const QJsonObject info = document.object().value(QLatin1String("info")).toObject();
    const QJsonObject data = document.object().value(QLatin1String("movie_data")).toObject();
    *out = FilmInfo();
    out->name = cleanName(firstString(info, {"name", "o_name"}));
    if (out->name.isEmpty())
        out->name = cleanName(firstString(data, {"name"}));
    out->plot = cleanName(firstString(info, {"plot", "description"}));
    out->year = firstString(info, {"releasedate", "release_date", "year"}).left(4);
    out->rating = firstString(info, {"rating"});
    out->genre = cleanName(firstString(info, {"genre"}));
    out->cover = cleanIcon(firstString(info, {"movie_image", "cover_big"}));
    out->durationSecs = int(qBound<qint64>(0, readInteger(info.value(QLatin1String("duration_secs"))), 1 << 30));
    return true;
}

QUrl normalizedServer(const QString& typed)
{
    QString text = typed.trimmed();
    if (text.isEmpty())
        return QUrl();
    // This has to come before parsing, as QUrl would otherwise take the "host" of "host:8080" for
    // a scheme.
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    QString path = url.path();
    const int api = path.indexOf(QLatin1String("player_api.php"));
    if (api >= 0)
        path.truncate(api);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    url.setQuery(QString());
    url.setFragment(QString());
    // The login is handed to the address builders separately, so one typed into the server address
    // is not kept.
    url.setUserInfo(QString());
    return url;
}

namespace {
QUrl withPath(const QUrl& server, const QString& tail)
{
    QUrl url = server;
    // The slash is added here, so a server path that ended in one would give two.
    url.setPath(server.path() + QLatin1Char('/') + tail);
    return url;
}
} // namespace

QUrl apiUrl(const QUrl& server, const QString& user, const QString& password, const QString& action,
            const QList<QPair<QString, QString>>& extra)
{
    QUrl url = withPath(server, QStringLiteral("player_api.php"));
    QUrlQuery query;
    // Encoded beforehand, so that characters with a meaning in a query stay part of the value:
    // "a&b+c" goes in as "a%26b%2Bc". The action is added as it is and has to be a plain word.
    query.addQueryItem(QStringLiteral("username"), QString::fromLatin1(QUrl::toPercentEncoding(user)));
    query.addQueryItem(QStringLiteral("password"), QString::fromLatin1(QUrl::toPercentEncoding(password)));
    if (!action.isEmpty())
        query.addQueryItem(QStringLiteral("action"), action);
    for (const auto& item : extra)
        query.addQueryItem(item.first, QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
    url.setQuery(query);
    return url;
}

QUrl guideUrl(const QUrl& server, const QString& user, const QString& password)
{
    // Takes the query with the login from apiUrl() and swaps only the path, which leaves the query
    // alone.
    QUrl url = apiUrl(server, user, password);
    url.setPath(server.path() + QStringLiteral("/xmltv.php"));
    return url;
}

QUrl streamUrl(const QUrl& server, const QString& user, const QString& password, Kind kind, const QString& id,
               const QString& extension)
{
    const char* folder = kind == Kind::Live ? "live" : kind == Kind::Film ? "movie" : "series";
    QString leaf = id;
    if (!extension.isEmpty())
        leaf += QLatin1Char('.') + extension;
    QUrl url = server;
    // User name and password are path segments here, so a slash in them must be encoded: user
    // "a/b", password "p", live id 12 and "ts" give "/live/a%2Fb/p/12.ts". TolerantMode keeps that
    // "%2F"; the default mode would encode its percent sign again. The id is not encoded, as the
    // parsers let only plain tokens through.
    url.setPath(server.path() + QLatin1Char('/') + QLatin1String(folder) + QLatin1Char('/')
                    + QString::fromLatin1(QUrl::toPercentEncoding(user)) + QLatin1Char('/')
                    + QString::fromLatin1(QUrl::toPercentEncoding(password)) + QLatin1Char('/') + leaf,
                QUrl::TolerantMode);
    return url;
}

// Prefers "ts" when it is allowed or when the provider named no formats, and takes "m3u8" only
// when "ts" is not offered. A list with neither, such as one with "rtmp" alone, gives "ts" too.
QString liveExtension(const QStringList& allowedFormats)
{
    if (allowedFormats.isEmpty() || allowedFormats.contains(QLatin1String("ts")))
        return QStringLiteral("ts");
    if (allowedFormats.contains(QLatin1String("m3u8")))
        return QStringLiteral("m3u8");
    return QStringLiteral("ts");
}

QString maskedAddress(const QString& address)
{
    // Addresses from apiUrl() and guideUrl() carry the login in the query, those from streamUrl()
    // in the path.
    return AddressLogin::masked(address, AddressLogin::Form::Display);
}

} // namespace ProviderApi
