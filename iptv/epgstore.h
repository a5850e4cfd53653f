#pragma once

#include "epgreader.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

class QIODevice;

// The programmes of the guide, in an SQLite database in the cache folder,
// indexed by channel and start.
//
// An import is written into a new file beside the database and renamed over
// it once complete, so that a crash or a kill during an import leaves the
// previous guide whole. Programmes that ended before the catch-up window
// are not kept.
//
// Each EpgStore holds its own connection and belongs to the thread that
// made it; import() and the queries block, so they run on a worker thread
// (EpgImporter for imports).
class EpgStore
{
public:
    struct NowNext {
        EpgProgramme now;
        EpgProgramme next;
        bool hasNow = false;
        bool hasNext = false;
    };

    struct ImportResult {
        EpgReader::Status status = EpgReader::Status::Complete;
        // Whether the new guide replaced the old one.
        bool stored = false;
        QString errorText;
        qint64 kept = 0;
        qint64 skipped = 0;
    };

    // path: the database file (created at the first import).
    explicit EpgStore(const QString& path);
    ~EpgStore();
    EpgStore(const EpgStore&) = delete;
    EpgStore& operator=(const EpgStore&) = delete;

    const QString& path() const { return m_path; }
    // The file an import is written into before it replaces the database.
    QString importPath() const { return m_path + QStringLiteral(".new"); }

    // Days before now whose programmes are still kept (catch-up).
    void setCatchUpDays(int days) { m_catchUpDays = days; }
    void setLanguages(const QStringList& languages) { m_languages = languages; }
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }

    // Reads a guide and, when anything could be read from it, makes it the
    // stored guide (a guide that stopped at a fault keeps what came before
    // it); a guide that gave nothing, was refused or could not be written
    // leaves the stored one as it was. now: seconds since the epoch.
    using Progress = std::function<void(qint64 bytesRead, qint64 kept)>;
    ImportResult import(QIODevice* guide, const QList<EpgChannel>& channels, qint64 now,
                        const Progress& progress = {}, const std::atomic<bool>* cancel = nullptr);
    // Several guides into one stored guide, read in their order; a channel
    // takes its programmes from the first guide that has any for it. The
    // status and the error are those of the first guide not read whole;
    // the new guide is stored unless nothing was kept from a guide with a
    // fault, the import was stopped or the database failed. bytesRead in
    // the progress counts all the guides.
    ImportResult import(const QList<QIODevice*>& guides, const QList<EpgChannel>& channels, qint64 now,
                        const Progress& progress = {}, const std::atomic<bool>* cancel = nullptr);

    // The programme on now and the one after it, for each of the channels
    // (keys) that has any, in one query.
    QHash<QString, NowNext> nowNext(const QStringList& channels, qint64 now);
    // The programmes of a channel that overlap [from, to), by start.
    QList<EpgProgramme> programmes(const QString& channel, qint64 from, qint64 to);
    // All the stored programmes.
    qint64 count();

private:
    bool openStored();
    void closeStored();

    QString m_path;
    QString m_connection;
    bool m_open = false;
    int m_catchUpDays = 7;
    qint64 m_maxBytes = 2LL * 1024 * 1024 * 1024;
    QStringList m_languages;
};
