#pragma once

#include "programlist_item.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

class ConfigFile;
class QNetworkAccessManager;
class QNetworkReply;

// Keeps the IPTV channels in step with the channel lists the user's provider
// publishes: when switched on, every list address is fetched at once and
// again at each check interval, and the channels of all of them are handed
// on to replace the IPTV group. A list that cannot be fetched keeps its last
// good channels; the group changes only when every list has some.
//
// Settings: "iptv.list_urls" (addresses separated by blanks),
// "iptv.auto_download" and "iptv.check_interval_seconds".
class IptvListUpdater : public QObject
{
    Q_OBJECT

public:
    IptvListUpdater(ConfigFile* config, QObject* parent = nullptr);
    ~IptvListUpdater() override;

    static QStringList listUrls(ConfigFile* config);

    // Limits of one fetch.
    static constexpr int kTimeoutMs = 15000;
    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

    bool isFetching() const { return !m_replies.isEmpty(); }

public Q_SLOTS:
    // Fetches every list now (when switched on and not already fetching).
    void checkNow();
    // Rereads the settings; fetches at once when the addresses changed or
    // the switch was turned on.
    void reloadUserConfig();

Q_SIGNALS:
    // Once per failing address, until it is fetched again.
    void fetchFailed(const QString& url, const QString& reason);
    // The channels of all lists, in the order of their addresses: the IPTV
    // group is to be replaced with them.
    void channelsChanged(const QList<ProgramListItem>& channels);
    // A round of fetches ended (whatever came of it).
    void checkFinished();

private:
    void onReplyFinished(QNetworkReply* reply);
    void finishRound();
    bool parse(const QString& url, const QByteArray& body, QList<ProgramListItem>& channels, QString* reason) const;

    ConfigFile* m_config;
    QNetworkAccessManager* m_network;
    QTimer m_timer;
    QStringList m_urls;
    bool m_enabled = false;
    QList<QNetworkReply*> m_replies;
    QHash<QString, QList<ProgramListItem>> m_lastGood;
    QSet<QString> m_reportedFailures;
    bool m_roundChanged = false;
};
