#pragma once

#include "programlist_item.h"
#include "providerapi.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

// What an account's catalogue becomes in the program list, and the copy of
// it kept between runs.
namespace ProviderCatalogue {

// Where an account's streams are: enough to build their addresses.
struct Access {
    QUrl server;
    QString user;
    QString password;
    QString liveExtension = QStringLiteral("ts");
};

// The live channels as list entries, in the server's order: each under its
// category's name (channels of an unknown category under "fallbackGroup"),
// its icon as the logo, epg_channel_id as the guide's channel id, and the
// provider's archive as catch-up of the "xc" kind.
QList<ProgramListItem> liveItems(const ProviderApi::Catalogue& catalogue, const Access& access,
                                 const QString& fallbackGroup);
// A film or an episode as an entry to play.
ProgramListItem filmItem(const ProviderApi::Entry& film, const Access& access, const QString& group);
ProgramListItem episodeItem(const ProviderApi::Episode& episode, const Access& access, const QString& group);
// The episode after `id` in the season's order (the next season's first
// after a season's last); an empty id when there is none.
QString nextEpisode(const QList<ProviderApi::Episode>& episodes, const QString& id);

// What is kept of an account between runs (cacheFolder/ACCOUNT-ID.json):
// the catalogue with the time it was fetched, the live container the
// account allows, and the films and episodes opened so far (so that a
// refresh or a restart keeps next episode and the film details working).
// It holds no address with the password in it: addresses are made from
// Access when the entries are.
struct Kept {
    ProviderApi::Catalogue catalogue;
    QDateTime fetched;
    QString liveExtension = QStringLiteral("ts");
    // Films by category id; with allFilms, the account's whole film list
    // (films of a category the server does not list included).
    QHash<QString, QList<ProviderApi::Entry>> films;
    bool allFilms = false;
    QHash<QString, QList<ProviderApi::Episode>> episodes; // by series id
};
bool save(const QString& path, const Kept& kept);
// False (and *kept untouched) when the file is missing or damaged.
bool load(const QString& path, Kept* kept);
// A whole film list (get_vod_streams without a category) by category id,
// each category's films in the server's order.
QHash<QString, QList<ProviderApi::Entry>> filmsByCategory(const QList<ProviderApi::Entry>& films);
// True when a catalogue fetched at `fetched` is due for a refresh.
bool isStale(const QDateTime& fetched, int refreshIntervalSeconds, const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace ProviderCatalogue
