#pragma once

#include "epgreader.h"
#include "httpfetcher.h"
#include "programlist_item.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUrl>

class ConfigFile;
class EpgDownloader;
class EpgImporter;

// Keeps the programme guide of the loaded channels up to date, from every
// source at once: the guides the channel lists' headers name, the guide the
// user gave for each provider, and the guide files the user opened.
//
// The guide lives in one database (databasePath()). At start-up the stored
// one serves at once; an update fetches the remote guides (conditionally:
// an unchanged guide costs a "304 Not Modified" answer) and reads all the
// sources into a new database, in one pass, which replaces the old one
// whole; then guideChanged() tells the views to read it again. Nothing is
// read again unless a source, the channels or a setting that shapes the
// guide changed since the stored one was made. A source that cannot be
// fetched keeps its last good copy; a failed import keeps the previous
// guide. Either is said once (failed()), until that source or the import
// succeeds again.
//
// The transfers run on the caller's thread (the GUI thread) without
// blocking it; the reading on a thread of its own.
//
// Settings: "epg.refresh_hours", "epg.max_megabytes", "epg.catchup_days"
// and "iptv.guide_urls" (one per list address, "-" for none).
class EpgUpdater : public QObject
{
    Q_OBJECT

public:
    struct Settings {
        qint64 refreshMs = 12LL * 3600 * 1000;
        qint64 maxBytes = 2LL * 1024 * 1024 * 1024;
        int catchUpDays = 7;
        QStringList languages;
        // The guides the user named, one per provider.
        QList<QUrl> providerGuides;
    };

    // cacheFolder: the database, the downloaded guides and what the stored
    // guide was made of. localGuidesFile: the guide files the user opened,
    // one path a line.
    EpgUpdater(const QString& cacheFolder, const QString& localGuidesFile, QObject* parent = nullptr);
    // Ends the transfers and waits for an import on its way to stop (the
    // stored guide stays as it was).
    ~EpgUpdater() override;

    static Settings settingsFrom(const ConfigFile& config);
    // The languages a guide's titles are chosen by: the program's own, then
    // the desktop's.
    static QStringList guideLanguages(const ConfigFile& config);
    // "iptv.guide_urls": the user's guide for each list address, in the
    // order of "iptv.list_urls" (empty where there is none).
    static QStringList providerGuideUrls(const ConfigFile& config);
    static QString providerGuideText(const QStringList& urls);

    // An update follows when it changes anything.
    void setSettings(const Settings& settings);
    // Applies to the fetches started after it; the size cap is the
    // setting's.
    void setFetchLimits(const HttpFetcher::Limits& limits) { m_limits = limits; }
    // The channels of the loaded lists, and the "#EXTM3U" attributes of
    // their header (the guide addresses it names).
    void setChannels(const QList<ProgramListItem>& channels, const QMap<QString, QString>& header);
    // The channels of the provider accounts and their own guides (the
    // addresses carry the password: never shown or logged).
    void setAccountSources(const QList<ProgramListItem>& channels, const QList<QUrl>& guides);
    // A guide file the user opened: a source from now on, at the next
    // start too; an update follows.
    void addLocalGuide(const QString& path);
    const QStringList& localGuides() const { return m_localGuides; }
    // A file named .xml, .xml.gz or .xml.xz (the form is told by the
    // content when it is read).
    static bool looksLikeGuideFile(const QString& path);

    // The remote guides, in the order they are read: the header's, then
    // the user's.
    QList<QUrl> remoteSources() const;

    // The database the views read (it may not exist yet).
    QString databasePath() const;
    bool hasGuide() const;
    bool isUpdating() const { return m_state != State::Idle; }

    // The channels as the guide reader matches them: one per store key.
    static QList<EpgChannel> epgChannels(const QList<ProgramListItem>& channels);

public Q_SLOTS:
    // Starts an update now (or right after the one on its way).
    void updateNow();

Q_SIGNALS:
    // A new guide is in databasePath().
    void guideChanged();
    // During an import: bytes read of all the guides, their total size,
    // programmes kept so far.
    void progress(qint64 bytesRead, qint64 bytesTotal, qint64 kept);
    void updateStarted();
    // stored: a new guide replaced the old one.
    void updateFinished(bool stored);
    // Why a source or an update failed, for the user; names no address
    // beyond its server.
    void failed(const QString& reason);

private:
    enum class State { Idle, Fetching, Importing };

    void scheduleUpdate();
    void applyChannels();
    void onDownloaded(const QUrl& url, const QString& path, bool changed, const QString& errorText);
    void importIfChanged();
    void finish(bool stored);
    QByteArray signatureOf(const QStringList& files) const;
    QString signaturePath() const;
    void saveLocalGuides() const;
    void report(const QString& key, const QString& reason);

    QString m_cacheFolder;
    QString m_localGuidesFile;
    Settings m_settings;
    HttpFetcher::Limits m_limits{4 * 3600 * 1000, 30 * 1000, 0, 5};
    HttpFetcher* m_fetcher;
    EpgDownloader* m_downloader;
    EpgImporter* m_importer = nullptr;
    QList<EpgChannel> m_channels; // the list's and the accounts', as the reader matches them
    QList<ProgramListItem> m_listChannels;
    QMap<QString, QString> m_listHeader;
    QList<ProgramListItem> m_accountChannels;
    QList<QUrl> m_accountGuides;
    QList<QUrl> m_headerGuides;
    QStringList m_localGuides;
    QTimer m_refreshTimer;
    QTimer m_kick;

    State m_state = State::Idle;
    bool m_again = false;
    bool m_forceImport = false;
    QSet<QUrl> m_waiting;
    QHash<QUrl, QString> m_fetched; // address -> file of its guide
    QList<QUrl> m_round;            // the remote sources of this update
    QByteArray m_signature;
    qint64 m_totalBytes = 0;
    // Failures said and not yet mended, by source (or "import").
    QSet<QString> m_reported;
};
