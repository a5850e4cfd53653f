#pragma once

#include "epgstore.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QThread;

// What the views ask of the stored guide. The store lives on a thread of
// its own; requests are posted to it and answered by signals on the
// caller's thread, so the GUI thread never waits on the database.
//
// Now and next are kept in memory per channel key: a painted row reads the
// table (cachedNowNext) and never queries. Keys it does not hold are asked
// for in one request; an entry is asked for again when its programme ends.
class EpgService : public QObject
{
    Q_OBJECT

public:
    using ProgrammeMap = QHash<QString, QList<EpgProgramme>>;

    // databasePath: the store's file; it need not exist yet.
    explicit EpgService(const QString& databasePath, QObject* parent = nullptr);
    ~EpgService() override;

    QString databasePath() const { return m_databasePath; }
    // Points at another store (and forgets everything held).
    void setDatabasePath(const QString& path);

    // The clock the service reads, in seconds since the epoch; the wall
    // clock by default.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    qint64 now() const { return m_clock(); }

    // The held now and next of a channel; null when it is not held yet
    // (requestNowNext asks for it) or has gone stale.
    const EpgStore::NowNext* cachedNowNext(const QString& key) const;
    // Whether the last answers found any programme at all: views keep
    // their plain look while there is no guide.
    bool hasProgrammes() const { return m_anyProgramme; }

    // Asks for the now and next of the keys that are neither held nor
    // asked for already, in one request; nowNextChanged answers.
    void requestNowNext(const QStringList& keys);
    // Asks for the programmes of the keys that overlap [from, to), by
    // start; programmesReady answers with the returned number.
    int requestProgrammes(const QStringList& keys, qint64 from, qint64 to);

public Q_SLOTS:
    // The stored guide was replaced: reopens it and asks again for every
    // key held; answers still on their way are dropped.
    void reload();

Q_SIGNALS:
    // The now and next of these keys are held (found or not).
    void nowNextChanged(const QStringList& keys);
    void programmesReady(int request, const EpgService::ProgrammeMap& programmes);
    // reload() is done with the old guide: whatever a view showed from it
    // is to be asked for again.
    void reloaded();

private:
    struct Entry {
        EpgStore::NowNext nowNext;
        // When it stops being true: the end of now, else the start of next.
        qint64 validUntil = 0;
    };

    void onNowNext(quint64 generation, const QStringList& keys, const QHash<QString, EpgStore::NowNext>& found,
                   qint64 at);
    void scheduleRefresh();
    void refreshExpired();
    void postNowNext(const QStringList& keys);

    QString m_databasePath;
    std::function<qint64()> m_clock;
    QThread* m_thread = nullptr;
    // Lives on m_thread; owns the store.
    QObject* m_worker = nullptr;
    quint64 m_generation = 0;
    int m_lastRequest = 0;
    QHash<QString, Entry> m_cache;
    QSet<QString> m_pending;
    QTimer m_refreshTimer;
    bool m_anyProgramme = false;
};

Q_DECLARE_METATYPE(EpgService::ProgrammeMap)
Q_DECLARE_METATYPE(EpgProgramme)
