#pragma once

#include "programlist_item.h"
#include "providerapi.h"

#include <QDateTime>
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

// The catalogue kept in a file (cacheFolder/ACCOUNT-ID.json) with the time
// it was fetched. It holds no address with the password in it: addresses
// are made from Access when the entries are.
bool save(const QString& path, const ProviderApi::Catalogue& catalogue, const QDateTime& fetched);
bool load(const QString& path, ProviderApi::Catalogue* catalogue, QDateTime* fetched);
// True when a catalogue fetched at `fetched` is due for a refresh.
bool isStale(const QDateTime& fetched, int refreshIntervalSeconds, const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace ProviderCatalogue
