#pragma once

#include "httpfetcher.h"
#include "providerapi.h"

#include <QHash>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

// Talks to one provider account's player API over the program's HTTP
// fetcher. Every call returns at once; answers are parsed on the thread
// pool (a provider may list a hundred thousand channels) and reported by a
// signal on the client's thread. Each signal carries either the result or
// a reason for the user; neither ever carries the password.
class ProviderClient : public QObject
{
    Q_OBJECT

public:
    explicit ProviderClient(QObject* parent = nullptr);
    ~ProviderClient() override;

    // Answers still on their way for an earlier account are dropped.
    void setAccount(const QUrl& server, const QString& user, const QString& password);
    QUrl server() const { return m_server; }

    // The fetcher's limits; the defaults allow large lists and slow panels.
    void setLimits(const HttpFetcher::Limits& limits);

    void login();
    // The categories, channels and series: all of them, or a failure that
    // leaves whatever the caller had untouched.
    void refreshCatalogue();
    void fetchFilms(const QString& categoryId);
    // The account's whole film list, by category (it may run to tens of
    // thousands: it is grouped on the thread pool too).
    void fetchAllFilms();
    void fetchFilmInfo(const QString& filmId);
    void fetchEpisodes(const QString& seriesId);

    // Addresses for this account (they carry the password: never show or
    // log them; ProviderApi::maskedAddress() is for that).
    QUrl streamUrl(ProviderApi::Kind kind, const QString& id, const QString& extension) const;
    QUrl guideUrl() const;

    // What a failed login means, in words for the user.
    static QString failureText(const ProviderApi::LoginResult& result);

Q_SIGNALS:
    void loginFinished(const ProviderApi::LoginResult& result);
    void catalogueFinished(const ProviderApi::Catalogue& catalogue);
    void catalogueFailed(const QString& reason);
    void filmsFinished(const QString& categoryId, const QList<ProviderApi::Entry>& films);
    void filmsFailed(const QString& categoryId, const QString& reason);
    void allFilmsFinished(const QHash<QString, QList<ProviderApi::Entry>>& byCategory);
    void allFilmsFailed(const QString& reason);
    void filmInfoFinished(const QString& filmId, const ProviderApi::FilmInfo& info);
    void filmInfoFailed(const QString& filmId, const QString& reason);
    void episodesFinished(const QString& seriesId, const QList<ProviderApi::Episode>& episodes);
    void episodesFailed(const QString& seriesId, const QString& reason);

private:
    // Fetches `url`; hands the body to `parse` on the thread pool and its
    // result to `done` here; or the fetch's failure to `failed`.
    template <class Result>
    void fetchParsed(const QUrl& url, std::function<Result(const QByteArray&, QString*)> parse,
                     std::function<void(const Result&, const QString& error)> done);
    QUrl api(const QString& action, const QList<QPair<QString, QString>>& extra = {}) const;

    HttpFetcher* m_fetcher;
    QUrl m_server;
    QString m_user;
    QString m_password;
    // Bumped by setAccount(): answers of an older account are dropped.
    quint64 m_generation = 0;
};
