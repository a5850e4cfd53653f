/*
 * Answers questions about the stored guide by posting them to a worker object on its own thread,
 * which owns the EpgStore, and taking the results back as queued calls on the service's thread.
 * The cache, the pending set, the generation number and the timer are touched on the service's
 * thread alone, so they need no lock. A key goes from requestNowNext to postNowNext, is pending
 * until onNowNext puts its answer in the cache, and is asked for again by refreshExpired when that
 * answer runs out. Raising the generation in reload makes answers from the former store count for
 * nothing.
 */
#include "epgservice.h"

#include <QDateTime>
#include <QThread>

#include <limits>
#include <memory>

namespace {

// Keys per query: well under SQLite's limit on bound values.
constexpr int kKeysPerQuery = 500;
// A programme without an end (the guide's last of a channel) is looked at
// again after this long.
constexpr qint64 kOpenEndRecheck = 3600;
// The refresh timer fires this long after the first programme ends, so a
// timer that fires a little early finds it ended.
constexpr int kRefreshSlackMs = 200;

// Owns the store on the service's thread; every use of it is posted there.
class EpgServiceWorker : public QObject
{
public:
    // The new store is built before the old one goes, so for a moment both exist; each EpgStore
    // takes a connection name of its own, which keeps them apart.
    void open(const QString& path) { m_store = std::make_unique<EpgStore>(path); }
    void close() { m_store.reset(); }
    EpgStore* store() { return m_store.get(); }

private:
    std::unique_ptr<EpgStore> m_store;
};

} // namespace

EpgService::EpgService(const QString& databasePath, QObject* parent)
    : QObject(parent)
    , m_databasePath(databasePath)
    , m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    qRegisterMetaType<EpgService::ProgrammeMap>();
    qRegisterMetaType<EpgProgramme>();
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &EpgService::refreshExpired);

    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("epg-service"));
    auto* worker = new EpgServiceWorker;
    worker->moveToThread(m_thread);
    m_worker = worker;
    m_thread->start();
    // The store is made on the thread that uses it: its connection belongs there.
    QMetaObject::invokeMethod(
        m_worker, [worker, path = m_databasePath] { worker->open(path); }, Qt::QueuedConnection);
}

EpgService::~EpgService()
{
    // Requests posted earlier run first, since the worker's queue is worked in order; quit() then
    // ends the event loop from inside and wait() returns.
    auto* worker = static_cast<EpgServiceWorker*>(m_worker);
    // Closed on its own thread, after whatever query runs now.
    QMetaObject::invokeMethod(
        m_worker,
        [worker] {
            worker->close();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread->wait();
    // The thread has ended by now, so no event can be running on the worker while it is deleted
    // from here.
    delete m_worker;
}

void EpgService::setDatabasePath(const QString& path)
{
    if (path == m_databasePath)
        return;
    m_databasePath = path;
    reload();
}

const EpgStore::NowNext* EpgService::cachedNowNext(const QString& key) const
{
    // The pointer leads into the hash and holds only until the cache next changes: a caller copies
    // what it wants to keep.
    const auto it = m_cache.constFind(key);
    return it == m_cache.constEnd() ? nullptr : &it->nowNext;
}

void EpgService::requestNowNext(const QStringList& keys)
{
    QStringList wanted;
    // m_pending is filled later, in postNowNext, so repeats within this one list need a set of
    // their own.
    QSet<QString> seen;
    for (const QString& key : keys) {
        if (key.isEmpty() || m_cache.contains(key) || m_pending.contains(key) || seen.contains(key))
            continue;
        seen.insert(key);
        wanted.append(key);
    }
    if (!wanted.isEmpty())
        postNowNext(wanted);
}

// Takes the keys unfiltered: expired and reloaded keys are still in the cache, and requestNowNext
// would pass over them. 1200 keys make three queries of 500, 500 and 200, each answered by its own
// onNowNext.
void EpgService::postNowNext(const QStringList& keys)
{
    auto* worker = static_cast<EpgServiceWorker*>(m_worker);
    const quint64 generation = m_generation;
    // One reading of the clock serves both the query and the expiry worked out from its answer.
    const qint64 at = now();
    for (int first = 0; first < keys.size(); first += kKeysPerQuery) {
        const QStringList chunk = keys.mid(first, kKeysPerQuery);
        for (const QString& key : chunk)
            m_pending.insert(key);
        QMetaObject::invokeMethod(
            m_worker,
            [this, worker, generation, chunk, at] {
                // Without a stored guide the answer is empty but is still sent, or the keys would
                // stay pending and later requests would skip them.
                QHash<QString, EpgStore::NowNext> found;
                if (worker->store())
                    found = worker->store()->nowNext(chunk, at);
                // The service outlives its thread (its destructor waits).
                QMetaObject::invokeMethod(
                    this, [=] { onNowNext(generation, chunk, found, at); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }
}

void EpgService::onNowNext(quint64 generation, const QStringList& keys,
                           const QHash<QString, EpgStore::NowNext>& found, qint64 at)
{
    // The keys are left in m_pending here: reload cleared it, so a key found there now belongs to
    // a newer request.
    if (generation != m_generation)
        return;
    for (const QString& key : keys) {
        m_pending.remove(key);
        Entry entry;
        // A key missing from found gets an empty entry that does not expire, so a channel without
        // programmes is not queried again before a reload.
        entry.nowNext = found.value(key);
        const EpgStore::NowNext& nn = entry.nowNext;
        if (nn.hasNow)
            entry.validUntil = nn.now.stop >= 0 ? nn.now.stop : at + kOpenEndRecheck;
        else if (nn.hasNext)
            entry.validUntil = nn.next.start;
        else
            entry.validUntil = std::numeric_limits<qint64>::max();
        // Asked at 1000, a programme ending at 2800 is good until 2800, and one without an end
        // until 1000 + 3600 = 4600. The floor of at + 1 keeps an entry from being expired the
        // moment it arrives.
        entry.validUntil = qMax(entry.validUntil, at + 1);
        m_cache.insert(key, entry);
    }
    Q_EMIT nowNextChanged(keys);
    scheduleRefresh();
}

void EpgService::scheduleRefresh()
{
    qint64 first = std::numeric_limits<qint64>::max();
    bool any = false;
    for (const Entry& entry : qAsConst(m_cache)) {
        first = qMin(first, entry.validUntil);
        any = any || entry.nowNext.hasNow || entry.nowNext.hasNext;
    }
    // Set before the early return below, so that it also falls to false when no held key has a
    // programme.
    m_anyProgramme = any;
    if (first == std::numeric_limits<qint64>::max()) {
        m_refreshTimer.stop();
        return;
    }
    // QTimer takes an int of milliseconds: a far end is looked at again later.
    const qint64 ms = qBound<qint64>(0, (first - now()) * 1000, 24LL * 3600 * 1000) + kRefreshSlackMs;
    // An end 10 seconds off gives 10200 ms, one already past gives 200, and the cap of a day gives
    // 86400200, which fits an int.
    m_refreshTimer.start(int(ms));
}

void EpgService::refreshExpired()
{
    const qint64 at = now();
    QStringList expired;
    for (auto it = m_cache.constBegin(); it != m_cache.constEnd(); ++it) {
        if (it->validUntil <= at && !m_pending.contains(it.key()))
            expired.append(it.key());
    }
    // There may be nothing to ask for when the timer was capped at a day or fired early: it is set
    // again. Otherwise onNowNext sets it once the answers are in.
    if (expired.isEmpty())
        scheduleRefresh();
    else
        postNowNext(expired);
}

int EpgService::requestProgrammes(const QStringList& keys, qint64 from, qint64 to)
{
    // The answer is queued back to this thread, so the caller has the number before
    // programmesReady can carry it. A reload in between drops the answer, and no signal comes for
    // that number.
    const int request = ++m_lastRequest;
    auto* worker = static_cast<EpgServiceWorker*>(m_worker);
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        m_worker,
        [this, worker, generation, request, keys, from, to] {
            ProgrammeMap programmes;
            if (worker->store()) {
                for (const QString& key : keys) {
                    if (key.isEmpty() || programmes.contains(key))
                        continue;
                    QList<EpgProgramme> list = worker->store()->programmes(key, from, to);
                    if (!list.isEmpty())
                        programmes.insert(key, list);
                }
            }
            QMetaObject::invokeMethod(
                this,
                [this, generation, request, programmes] {
                    if (generation == m_generation)
                        Q_EMIT programmesReady(request, programmes);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return request;
}

void EpgService::reload()
{
    // Raised before postNowNext below, so that the new requests carry the new number. The
    // reopening is queued ahead of them and therefore runs first.
    ++m_generation;
    m_pending.clear();
    auto* worker = static_cast<EpgServiceWorker*>(m_worker);
    QMetaObject::invokeMethod(
        m_worker, [worker, path = m_databasePath] { worker->open(path); }, Qt::QueuedConnection);
    // What is shown stays until the new guide's answers replace it.
    const QStringList held = m_cache.keys();
    if (!held.isEmpty())
        postNowNext(held);
    Q_EMIT reloaded();
}
