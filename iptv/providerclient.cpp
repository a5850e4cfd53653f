/*
 * Asks a provider's player API about one account at a time and reports the answers as signals. A
 * body fetched through m_fetcher is parsed on a worker thread, and the result returns to the
 * client's own thread before a signal goes out. setAccount has to come first, since the addresses
 * are made from the login it stores. It also raises m_generation, by which answers to an earlier
 * account are recognised and dropped.
 */
#include "providerclient.h"

#include "logging.h"
#include "providercatalogue.h"

#include <QFutureWatcher>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

using namespace ProviderApi;

ProviderClient::ProviderClient(QObject* parent)
    : QObject(parent)
    , m_fetcher(new HttpFetcher(this))
{
    // Signals with these types can cross threads in a queued connection only once the types are
    // registered.
    qRegisterMetaType<ProviderApi::LoginResult>();
    qRegisterMetaType<ProviderApi::Catalogue>();
    qRegisterMetaType<ProviderApi::FilmInfo>();
    qRegisterMetaType<QList<ProviderApi::Entry>>();
    qRegisterMetaType<QList<ProviderApi::Episode>>();
    qRegisterMetaType<QHash<QString, QList<ProviderApi::Entry>>>();
    HttpFetcher::Limits limits;
    limits.totalTimeoutMs = 180000;
    limits.stallTimeoutMs = 30000;
    // A large account's channel list runs to tens of megabytes.
    limits.maxBytes = 256 * 1024 * 1024;
    m_fetcher->setLimits(limits);
}

ProviderClient::~ProviderClient() = default;

void ProviderClient::setAccount(const QUrl& server, const QString& user, const QString& password)
{
    m_server = server;
    m_user = user;
    m_password = password;
    // Requests under way are not stopped here. They hold the number they started with, so once it
    // goes from 4 to 5 their handlers return early and emit neither success nor failure.
    ++m_generation;
}

void ProviderClient::setLimits(const HttpFetcher::Limits& limits)
{
    m_fetcher->setLimits(limits);
}

QUrl ProviderClient::api(const QString& action, const QList<QPair<QString, QString>>& extra) const
{
    return apiUrl(m_server, m_user, m_password, action, extra);
}

QUrl ProviderClient::streamUrl(Kind kind, const QString& id, const QString& extension) const
{
    // The qualifier is needed because the plain name finds this member instead of the function in
    // ProviderApi. guideUrl below has the same clash.
    return ProviderApi::streamUrl(m_server, m_user, m_password, kind, id, extension);
}

QUrl ProviderClient::guideUrl() const
{
    return ProviderApi::guideUrl(m_server, m_user, m_password);
}

// Fetches the address, runs parse on a worker thread, then calls done on the client's thread, at
// most once. parse has to report failure through its error text, because the callbacks take an
// empty text as success. After a failed fetch, done gets a default Result with the fetch's error.
template <class Result>
void ProviderClient::fetchParsed(const QUrl& url, std::function<Result(const QByteArray&, QString*)> parse,
                                 std::function<void(const Result&, const QString&)> done)
{
    struct Parsed {
        Result result;
        QString error;
    };
    const quint64 generation = m_generation;
    HttpFetcher::Request request;
    request.url = url;
    HttpFetch* fetch = m_fetcher->get(request);
    connect(fetch, &HttpFetch::finished, this, [this, fetch, generation, parse, done] {
        if (generation != m_generation)
            return;
        if (fetch->result() != HttpFetch::Result::Fetched) {
            qCDebug(lcNetwork) << "provider call to" << HttpFetcher::displayAddress(fetch->url())
                               << "failed:" << fetch->errorText();
            done(Result(), fetch->errorText());
            return;
        }
        auto* watcher = new QFutureWatcher<Parsed>(this);
        // Connected before setFuture so that a parse that ends quickly is not missed. The
        // generation is checked again inside because the account can change while the worker is
        // parsing.
        connect(watcher, &QFutureWatcher<Parsed>::finished, this, [this, watcher, generation, done] {
            // Comes before the check so that the watcher of a dropped answer is freed too.
            watcher->deleteLater();
            if (generation != m_generation)
                return;
            const Parsed parsed = watcher->result();
            done(parsed.result, parsed.error);
        });
        // The task gets the body and the parser but not the client, so it reads no member that
        // setAccount could be changing.
        watcher->setFuture(QtConcurrent::run([body = fetch->body(), parse] {
            Parsed parsed;
            parsed.result = parse(body, &parsed.error);
            return parsed;
        }));
    });
}

// Emits loginFinished for success and failure alike; the receiver tells them apart by
// result.failure. It does without fetchParsed because it needs the HTTP status, which that does
// not pass on.
void ProviderClient::login()
{
    struct Login {
        LoginResult result;
        bool answered = false;
    };
    const quint64 generation = m_generation;
    HttpFetcher::Request request;
    request.url = api(QString());
    HttpFetch* fetch = m_fetcher->get(request);
    connect(fetch, &HttpFetch::finished, this, [this, fetch, generation] {
        if (generation != m_generation)
            return;
        if (fetch->result() != HttpFetch::Result::Fetched) {
            LoginResult result;
            const int status = fetch->status();
            // So 401 gives WrongCredentials, 404 gives NotTheApi, and 0, taken as no HTTP answer
            // at all, gives NoAnswer.
            if (status == 401 || status == 403)
                result.failure = LoginFailure::WrongCredentials;
            else if (status != 0)
                result.failure = LoginFailure::NotTheApi;
            else
                result.failure = LoginFailure::NoAnswer;
            result.detail = fetch->errorText();
            qCDebug(lcNetwork) << "login at" << HttpFetcher::displayAddress(fetch->url()) << "failed:" << fetch->errorText();
            Q_EMIT loginFinished(result);
            return;
        }
        auto* watcher = new QFutureWatcher<LoginResult>(this);
        connect(watcher, &QFutureWatcher<LoginResult>::finished, this, [this, watcher, generation] {
            watcher->deleteLater();
            if (generation != m_generation)
                return;
            const LoginResult result = watcher->result();
            qCDebug(lcNetwork) << "login at" << HttpFetcher::displayAddress(m_server) << "ended:" << int(result.failure);
            Q_EMIT loginFinished(result);
        });
        watcher->setFuture(QtConcurrent::run([body = fetch->body()] { return parseLogin(body); }));
    });
}

// The answers may arrive in any order. If setAccount is called in between, those still due are
// dropped, the count never reaches zero and neither signal is emitted.
void ProviderClient::refreshCatalogue()
{
    // Five calls; the refresh stands or falls as a whole, so that one that
    // fails never leaves a half-updated account behind.
    struct Pending {
        Catalogue catalogue;
        // Must equal the number of fetchParsed calls below. It is set in full beforehand so that
        // an early answer cannot bring it to zero.
        int left = 5;
        QString error;
    };
    // Shared by the five callbacks and freed with the last of them. They run on the client's
    // thread, so the count needs no lock.
    auto pending = std::make_shared<Pending>();
    auto finishOne = [this, pending](const QString& error) {
        // The first error to arrive is kept. If the second answer fails with "timeout" and the
        // fourth with another error, catalogueFailed("timeout") is emitted after the fifth.
        if (!error.isEmpty() && pending->error.isEmpty())
            pending->error = error;
        if (--pending->left > 0)
            return;
        if (pending->error.isEmpty())
            Q_EMIT catalogueFinished(pending->catalogue);
        else
            Q_EMIT catalogueFailed(pending->error);
    };
    using Categories = QList<Category>;
    using Entries = QList<Entry>;
    // The parser's return value can be dropped because fetchParsed hands the error text to the
    // callback.
    auto categories = [](const QByteArray& body, QString* error) {
        Categories out;
        parseCategories(body, &out, error);
        return out;
    };
    auto entries = [](Kind kind) {
        return [kind](const QByteArray& body, QString* error) {
            Entries out;
            parseEntries(body, kind, &out, error);
            return out;
        };
    };
    fetchParsed<Categories>(api(QStringLiteral("get_live_categories")), categories,
                            [pending, finishOne](const Categories& list, const QString& error) {
                                pending->catalogue.liveCategories = list;
                                finishOne(error);
                            });
    fetchParsed<Entries>(api(QStringLiteral("get_live_streams")), entries(Kind::Live),
                         [pending, finishOne](const Entries& list, const QString& error) {
                             pending->catalogue.liveStreams = list;
                             finishOne(error);
                         });
    fetchParsed<Categories>(api(QStringLiteral("get_vod_categories")), categories,
                            [pending, finishOne](const Categories& list, const QString& error) {
                                pending->catalogue.filmCategories = list;
                                finishOne(error);
                            });
    fetchParsed<Categories>(api(QStringLiteral("get_series_categories")), categories,
                            [pending, finishOne](const Categories& list, const QString& error) {
                                pending->catalogue.seriesCategories = list;
                                finishOne(error);
                            });
    fetchParsed<Entries>(api(QStringLiteral("get_series")), entries(Kind::Series),
                         [pending, finishOne](const Entries& list, const QString& error) {
                             pending->catalogue.series = list;
                             finishOne(error);
                         });
}

// The callback keeps the category id so that the signal can say which request it answers when
// several are under way. The film details and episodes below do the same with their ids.
void ProviderClient::fetchFilms(const QString& categoryId)
{
    fetchParsed<QList<Entry>>(
        api(QStringLiteral("get_vod_streams"), {{QStringLiteral("category_id"), categoryId}}),
        [](const QByteArray& body, QString* error) {
            QList<Entry> out;
            parseEntries(body, Kind::Film, &out, error);
            return out;
        },
        [this, categoryId](const QList<Entry>& films, const QString& error) {
            if (error.isEmpty())
                Q_EMIT filmsFinished(categoryId, films);
            else
                Q_EMIT filmsFailed(categoryId, error);
        });
}

// Grouping happens on the worker thread together with parsing, so a long list does not hold up the
// client's thread. Nothing is checked against the category list, so films of an unlisted category
// stay in.
void ProviderClient::fetchAllFilms()
{
    using ByCategory = QHash<QString, QList<Entry>>;
    fetchParsed<ByCategory>(
        api(QStringLiteral("get_vod_streams")),
        [](const QByteArray& body, QString* error) {
            QList<Entry> films;
            if (!parseEntries(body, Kind::Film, &films, error))
                return ByCategory();
            return ProviderCatalogue::filmsByCategory(films);
        },
        [this](const ByCategory& films, const QString& error) {
            if (error.isEmpty())
                Q_EMIT allFilmsFinished(films);
            else
                Q_EMIT allFilmsFailed(error);
        });
}

void ProviderClient::fetchFilmInfo(const QString& filmId)
{
    fetchParsed<FilmInfo>(
        api(QStringLiteral("get_vod_info"), {{QStringLiteral("vod_id"), filmId}}),
        [](const QByteArray& body, QString* error) {
            FilmInfo info;
            parseFilmInfo(body, &info, error);
            return info;
        },
        [this, filmId](const FilmInfo& info, const QString& error) {
            if (error.isEmpty())
                Q_EMIT filmInfoFinished(filmId, info);
            else
                Q_EMIT filmInfoFailed(filmId, error);
        });
}

// The episodes are passed on in the parser's order, and ProviderCatalogue::nextEpisode depends on
// the order of its list.
void ProviderClient::fetchEpisodes(const QString& seriesId)
{
    fetchParsed<QList<Episode>>(
        api(QStringLiteral("get_series_info"), {{QStringLiteral("series_id"), seriesId}}),
        [](const QByteArray& body, QString* error) {
            QList<Episode> out;
            parseSeriesInfo(body, &out, error);
            return out;
        },
        [this, seriesId](const QList<Episode>& episodes, const QString& error) {
            if (error.isEmpty())
                Q_EMIT episodesFinished(seriesId, episodes);
            else
                Q_EMIT episodesFailed(seriesId, error);
        });
}

QString ProviderClient::failureText(const LoginResult& result)
{
    switch (result.failure) {
    case LoginFailure::None:
        return QString();
    case LoginFailure::WrongCredentials:
        return tr("The server does not know this user name and password.");
    case LoginFailure::Expired:
        // The expiry is converted to local time before its date is taken: 23:30 UTC shows as the
        // following day at UTC+2.
        return result.state.expiry.isValid()
            ? tr("The account expired on %1.").arg(QLocale().toString(result.state.expiry.toLocalTime().date(), QLocale::ShortFormat))
            : tr("The account has expired.");
    case LoginFailure::Disabled:
        return tr("The account is not active (the server says \"%1\").").arg(result.state.status);
    case LoginFailure::NotTheApi:
        return tr("The server answered, but it is not an IPTV provider's player API.");
    case LoginFailure::NoAnswer:
        return result.detail.isEmpty() ? tr("The server did not answer.")
                                       : tr("The server did not answer: %1").arg(result.detail);
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new LoginFailure has no text.
    return QString();
}
