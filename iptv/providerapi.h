#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

class QJsonValue;

// The "player API" (player_api.php) most IPTV panels speak: what its answers
// mean, read without trusting their shape. Providers send numbers as strings
// and strings as numbers, leave fields out and put anything in names, so
// every field is read leniently and an entry without what it needs is
// skipped instead of failing the whole list.
namespace ProviderApi {

enum class Kind { Live, Film, Series, Episode };

// The account as the login answer describes it.
struct AccountState {
    QString status; // "Active", "Expired", "Banned", ... as the server says
    bool active = false;
    QDateTime expiry; // invalid: no expiry date given (unlimited)
    bool trial = false;
    int maxConnections = 0;
    int activeConnections = 0;
    QStringList outputFormats;
    QString message; // the provider's greeting, if any
};

enum class LoginFailure {
    None,
    WrongCredentials, // auth 0, or the server refused with 401/403
    Expired,          // known account past its date
    Disabled,         // known account, not active for another reason
    NotTheApi,        // something answered, but not this API
    NoAnswer,         // no connection, a stall, a timeout
};

struct LoginResult {
    LoginFailure failure = LoginFailure::NoAnswer;
    AccountState state;
    // More on the failure, in words for the user (never an address).
    QString detail;
};

struct Category {
    QString id;
    QString name;
};

// A live channel, a film or a series in a list.
struct Entry {
    Kind kind = Kind::Live;
    QString id;
    QString name;
    QString categoryId;
    QString icon; // http(s) only; empty otherwise
    QString epgChannelId;
    int archiveDays = 0; // live: the provider keeps this many days
    QString extension;   // films: the container to ask for
    QString year;
    QString rating;
    QString plot;
};

struct Episode {
    QString id;
    int season = 0;
    int number = 0;
    QString title;
    QString extension;
    int durationSecs = 0;
};

struct FilmInfo {
    QString name;
    QString plot;
    QString year;
    QString rating;
    QString genre;
    QString cover;
    int durationSecs = 0;
};

// Everything a refresh of an account brings (the films of a category come
// when it is opened).
struct Catalogue {
    QList<Category> liveCategories;
    QList<Entry> liveStreams;
    QList<Category> filmCategories;
    QList<Category> seriesCategories;
    QList<Entry> series;
};

// Lenient readers: a string, a number or a boolean for a string; a number
// or a numeric string for a number.
QString readString(const QJsonValue& value);
qint64 readInteger(const QJsonValue& value, qint64 fallback = 0);

// A name as it can be shown: control characters out, blanks collapsed.
QString cleanName(const QString& name);
// An icon address the program may fetch: http or https, else empty.
QString cleanIcon(const QString& address);

// The answer's meaning. The parsers return false and say why in *error when
// the answer as a whole is unusable (not JSON, not the expected shape);
// bad single entries are skipped.
LoginResult parseLogin(const QByteArray& body);
bool parseCategories(const QByteArray& body, QList<Category>* out, QString* error);
bool parseEntries(const QByteArray& body, Kind kind, QList<Entry>* out, QString* error);
bool parseSeriesInfo(const QByteArray& body, QList<Episode>* out, QString* error);
bool parseFilmInfo(const QByteArray& body, FilmInfo* out, QString* error);

// The server's base address from what a user typed: a scheme added when
// missing, the path up to player_api.php cut off. Invalid when unusable.
QUrl normalizedServer(const QString& typed);

QUrl apiUrl(const QUrl& server, const QString& user, const QString& password, const QString& action = QString(),
            const QList<QPair<QString, QString>>& extra = {});
QUrl guideUrl(const QUrl& server, const QString& user, const QString& password);
// SERVER/live/USER/PASS/ID.EXT, SERVER/movie/..., SERVER/series/...
QUrl streamUrl(const QUrl& server, const QString& user, const QString& password, Kind kind, const QString& id,
               const QString& extension);
// The live container the account allows: ts when allowed (or nothing is
// said), else m3u8.
QString liveExtension(const QStringList& allowedFormats);

// An address as the lists show it: its logins (a provider's stream path
// among them) replaced by "***" by AddressLogin's rules.
QString maskedAddress(const QString& address);

} // namespace ProviderApi

Q_DECLARE_METATYPE(ProviderApi::LoginResult)
Q_DECLARE_METATYPE(ProviderApi::Catalogue)
Q_DECLARE_METATYPE(ProviderApi::FilmInfo)
Q_DECLARE_METATYPE(ProviderApi::Entry)
Q_DECLARE_METATYPE(ProviderApi::Episode)
