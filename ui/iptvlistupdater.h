#pragma once

#include "programlist_item.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

class ConfigFile;
class ProgramList;
class QNetworkAccessManager;
class QNetworkReply;

// Keeps the IPTV group of the program list in step with the channel lists
// the user's provider publishes: when switched on, every list address is
// fetched at once and again at each check interval, and the channels of all
// of them replace the group. A list that cannot be fetched keeps its last
// good channels; the group changes only when every list has some.
//
// Settings: "iptv.list_urls" (addresses separated by blanks),
// "iptv.auto_download" and "iptv.check_interval_seconds".
class IptvListUpdater : public QObject
{
    Q_OBJECT

public:
    IptvListUpdater(ProgramList* list, ConfigFile* config, QObject* parent = nullptr);
    ~IptvListUpdater() override;

    static QStringList listUrls(ConfigFile* config);

    // Limits of one fetch.
    static constexpr int kTimeoutMs = 15000;
    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

    bool isFetching() const { return !m_replies.isEmpty(); }

    // Fetches one list address the user opened, with the same limits, apart
    // from the configured lists: an HLS playlist is told as a medium, any
    // other body is read as a channel list. Headers written after "|" are
    // sent with the request.
    void fetchList(const QString& address);

public Q_SLOTS:
    // Fetches every list now (when switched on and not already fetching).
    void checkNow();
    // Rereads the settings; fetches at once when the addresses changed or
    // the switch was turned on.
    void reloadUserConfig();

Q_SIGNALS:
    // Once per failing address, until it is fetched again.
    void fetchFailed(const QString& url, const QString& reason);
    // The group was replaced with this many channels.
    void listUpdated(int channels);
    // A round of fetches ended (whatever came of it).
    void checkFinished();
    // What fetchList() found.
    void listFetched(const QString& address, const QList<ProgramListItem>& channels);
    void mediumFetched(const QString& address);
    void listFetchFailed(const QString& address, const QString& reason);

private:
    void onReplyFinished(QNetworkReply* reply);
    void finishRound();
    void finishSingle(QNetworkReply* reply);
    // The reason a reply brought no body to read; empty when it did.
    static QString failure(QNetworkReply* reply);
    QNetworkReply* get(const QString& url, const QList<QPair<QByteArray, QByteArray>>& headers = {});
    bool parse(const QString& url, const QByteArray& body, QList<ProgramListItem>& channels, QString* reason) const;

    ProgramList* m_list;
    ConfigFile* m_config;
    QNetworkAccessManager* m_network;
    QTimer m_timer;
    QStringList m_urls;
    bool m_enabled = false;
    QList<QNetworkReply*> m_replies;
    QList<QNetworkReply*> m_singles;
    QHash<QString, QList<ProgramListItem>> m_lastGood;
    QSet<QString> m_reportedFailures;
    bool m_roundChanged = false;
};
