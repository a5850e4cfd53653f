/*
 * Keeps TV programmes in an SQLite file, with one path for writing and one for reading. An import
 * streams the guides through EpgReader into a fresh database beside the stored one, fills in
 * missing stops, and then syncs the file and renames it into place. The queries share a read-only
 * connection that is opened at first need and closed when an import replaces the file. A missing
 * stop is -1 in an EpgProgramme and NULL in the table, and both paths convert between the two.
 */
#include "epgstore.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Qt looks database connections up by name across the whole process, so two stores must not share
// one. The counter is atomic because stores are made on different threads; names come out like
// epg-read-0 and epg-import-1.
QAtomicInt connectionCounter;

QString newConnectionName(const char* what)
{
    return QStringLiteral("epg-%1-%2").arg(QLatin1String(what)).arg(connectionCounter.fetchAndAddRelaxed(1));
}

// The longest programme the now/next query looks back for.
constexpr qint64 kLongestProgramme = 24 * 3600;

// The order is shared by three places: this list, the numbered binds in import and the value
// indexes in programmeFrom. A column added or moved must change in all of them.
const char kColumns[] = "channel, start, stop, title, sub_title, description, category, episode, icon";

EpgProgramme programmeFrom(const QSqlQuery& query)
{
    EpgProgramme p;
    p.channel = query.value(0).toString();
    p.start = query.value(1).toLongLong();
    // NULL has to be told apart before the conversion, since toLongLong would turn it into 0, a
    // stop at the epoch.
    p.stop = query.value(2).isNull() ? -1 : query.value(2).toLongLong();
    p.title = query.value(3).toString();
    p.subTitle = query.value(4).toString();
    p.description = query.value(5).toString();
    p.category = query.value(6).toString();
    p.episode = query.value(7).toString();
    p.icon = query.value(8).toString();
    return p;
}

// The import runs with synchronous=OFF, so SQLite itself has not forced the data out. This does it
// before the rename; otherwise a power cut could leave the stored name on a file whose contents
// never reached the disk.
bool syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Runs a statement; false (and the reason in *error) when it fails. The
// rows it removed are taken off *count.
bool exec(QSqlDatabase& db, const QString& statement, QString* error, qint64* count = nullptr)
{
    QSqlQuery query(db);
    if (query.exec(statement)) {
        // numRowsAffected gives -1 when the number is not known, and the floor of 0 keeps that
        // from raising the count. With 1000 counted and 40 rows deleted, 960 remain.
        if (count)
            *count -= qMax(0, query.numRowsAffected());
        return true;
    }
    *error = query.lastError().text();
    return false;
}

} // namespace

// Opens nothing: the file may not exist yet, and openStored tries again at each query until it
// does.
EpgStore::EpgStore(const QString& path)
    : m_path(path)
    , m_connection(newConnectionName("read"))
{
}

EpgStore::~EpgStore()
{
    closeStored();
}

bool EpgStore::openStored()
{
    if (m_open)
        return true;
    // SQLite would fail on a missing file opened read-only; asking first spares setting up a
    // connection. The failure is not remembered, so a guide stored later is found by the next
    // query.
    if (!QFileInfo::exists(m_path))
        return false;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    m_open = db.open();
    if (!m_open) {
        // The handle must let go of the connection before removeDatabase, which expects no
        // QSqlDatabase object to be using it any more.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }
    return m_open;
}

void EpgStore::closeStored()
{
    if (!m_open)
        return;
    {
        // Fetched with false so that the lookup does not open the connection, and in a block of
        // its own so that the handle is gone before removeDatabase below.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_open = false;
}

EpgStore::ImportResult EpgStore::import(QIODevice* guide, const QList<EpgChannel>& channels, qint64 now,
                                        const Progress& progress, const std::atomic<bool>* cancel)
{
    return import(QList<QIODevice*>{guide}, channels, now, progress, cancel);
}

EpgStore::ImportResult EpgStore::import(const QList<QIODevice*>& guides, const QList<EpgChannel>& channels,
                                        qint64 now, const Progress& progress, const std::atomic<bool>* cancel)
{
    ImportResult result;
    qint64 bytesBefore = 0; // of the guides read before the present one
    const QString target = importPath();
    // What a killed import left behind.
    QFile::remove(target);
    QFile::remove(target + QStringLiteral("-journal"));

    // A connection apart from the reading one, so the stored guide stays open and untouched while
    // the new one is built.
    const QString connection = newConnectionName("import");
    bool written = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(target);
        QString error;
        // The file is thrown away whole when anything goes wrong, so it
        // needs no journal of its own.
        bool ok = db.open() && exec(db, QStringLiteral("PRAGMA journal_mode=OFF"), &error)
            && exec(db, QStringLiteral("PRAGMA synchronous=OFF"), &error)
            && exec(db,
                    QStringLiteral("CREATE TABLE programmes (channel TEXT NOT NULL, start INTEGER NOT NULL, "
                                   "stop INTEGER, title TEXT, sub_title TEXT, description TEXT, "
                                   "category TEXT, episode TEXT, icon TEXT)"),
                    &error)
            && db.transaction();
        // exec fills in the error itself; a failed open or transaction leaves it empty, and the
        // text then comes from the connection.
        if (!ok && error.isEmpty())
            error = db.lastError().text();

        if (ok) {
            // The widening to qint64 comes before the multiplication. With 7 days the window is
            // 604800 seconds, so a now of 1000000 gives an oldest of 395200.
            const qint64 oldest = now - qint64(m_catchUpDays) * 86400;
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT INTO programmes (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                               .arg(QLatin1String(kColumns)));
            qint64 bytesRead = 0;
            // A channel an earlier guide gave programmes takes none from a
            // later one: two guides would fill its hours twice.
            QSet<QString> filled;
            // Channels met in the present guide wait here and join filled when that guide ends.
            // Put straight into filled, a channel would lose everything after its first programme.
            QSet<QString> filling;
            bool allComplete = true;
            bool stopped = false;
            // Programmes kept without a stop: only they need the passes
            // over the whole table below.
            qint64 openEnded = 0;
            for (QIODevice* guide : guides) {
                EpgReader reader(channels, m_languages);
                reader.setMaxBytes(m_maxBytes);
                const EpgReader::Status status = reader.read(
                    guide,
                    [&](const EpgProgramme& p) {
                        // Returning false ends the reading, here for a cancelled import and below
                        // for a failed insert. Returning true without inserting just passes over
                        // the programme.
                        if (cancel && cancel->load(std::memory_order_relaxed))
                            return false;
                        // A programme without a stop gets through whatever its age, because its
                        // end is not known until its successor has been read.
                        if (p.stop >= 0 && p.stop <= oldest)
                            return true;
                        if (filled.contains(p.channel))
                            return true;
                        filling.insert(p.channel);
                        if (p.stop < 0)
                            ++openEnded;
                        insert.bindValue(0, p.channel);
                        insert.bindValue(1, p.start);
                        // Bound as NULL so that the UPDATE after the last guide finds it by stop
                        // IS NULL.
                        insert.bindValue(2, p.stop < 0 ? QVariant() : QVariant(p.stop));
                        insert.bindValue(3, p.title);
                        insert.bindValue(4, p.subTitle);
                        insert.bindValue(5, p.description);
                        insert.bindValue(6, p.category);
                        insert.bindValue(7, p.episode);
                        insert.bindValue(8, p.icon);
                        if (!insert.exec()) {
                            error = insert.lastError().text();
                            return false;
                        }
                        ++result.kept;
                        if (progress && result.kept % 1000 == 0)
                            progress(bytesRead, result.kept);
                        return true;
                    },
                    [&](qint64 bytes) {
                        bytesRead = bytesBefore + bytes;
                        if (progress)
                            progress(bytesRead, result.kept);
                    });
                // The device's position after reading stands for the size of this guide's share,
                // so the next guide's progress carries on from there and does not fall back to
                // zero.
                bytesBefore += guide->pos();
                filled.unite(filling);
                filling.clear();
                result.skipped += reader.programmesSkipped();
                // The first guide that was not read whole tells the status.
                if (status != EpgReader::Status::Complete && allComplete) {
                    allComplete = false;
                    result.status = status;
                    result.errorText = reader.errorText();
                }
                // Being stopped ends the whole import and nothing is stored. Any other fault
                // concerns this guide alone, and the next one is still read.
                stopped = status == EpgReader::Status::Stopped;
                if (!error.isEmpty() || stopped)
                    break;
            }
            // Resets the prepared insert, so that no statement is still active on the connection
            // when the index is built and the transaction committed.
            insert.finish();
            if (!error.isEmpty())
                result.errorText = error;
            // A guide that stopped at a fault keeps what came before it; one
            // that gave nothing (refused, too large) leaves the others'.
            ok = error.isEmpty() && !stopped && (allComplete || result.kept > 0);
            // A programme without a stop ends where the next one of its
            // channel starts (the guide need not list them in order), and
            // may then have ended before the catch-up window. Both passes
            // read the whole table: a guide that gives every stop (the
            // others were dropped as they came) needs neither.
            ok = ok
                && exec(db, QStringLiteral("CREATE INDEX programmes_channel_start ON programmes (channel, start)"),
                        &error);
            // With starts 100 and 200 and no stops, the first programme gets stop 200 and the last
            // of the channel keeps NULL. The strict comparison skips programmes that share a
            // start, which would otherwise get a length of zero. The DELETE leaves NULL stops
            // alone, as a comparison with NULL is not true, and takes its rows off result.kept.
            // The index built just before serves the search for the next start.
            if (ok && openEnded > 0) {
                ok = exec(db,
                          QStringLiteral("UPDATE programmes SET stop = (SELECT MIN(later.start) FROM programmes "
                                         "AS later WHERE later.channel = programmes.channel AND later.start > "
                                         "programmes.start) WHERE stop IS NULL"),
                          &error)
                    && exec(db, QStringLiteral("DELETE FROM programmes WHERE stop <= %1").arg(oldest), &error,
                            &result.kept);
            }
            // A commit that fails counts as a failed import: written stays false and the file is
            // removed below.
            if (ok) {
                ok = db.commit();
                if (!ok)
                    error = db.lastError().text();
            } else {
                db.rollback();
            }
            if (!ok && result.errorText.isEmpty())
                result.errorText = error;
        } else {
            result.errorText = error;
        }
        db.close();
        written = ok;
    }
    // The handle and the query lived in the block above and are gone, as removeDatabase needs.
    QSqlDatabase::removeDatabase(connection);

    if (written && syncFile(target)) {
        // A connection left open would go on reading the replaced file, since a rename does not
        // disturb files already open. Closed here, this store's next query opens the new one;
        // other EpgStore objects on the same path have to be reopened by their owners.
        closeStored();
        // Both names lie in the same folder, so the rename swaps the guides in one step: whoever
        // opens the path gets the old guide or the new one, whole.
        written = std::rename(QFile::encodeName(target).constData(), QFile::encodeName(m_path).constData()) == 0;
        if (!written)
            result.errorText = QStringLiteral("cannot replace the stored guide");
    } else if (written) {
        written = false;
        result.errorText = QStringLiteral("cannot write the guide to disk");
    }
    if (!written)
        QFile::remove(target);
    result.stored = written;
    if (progress)
        progress(bytesBefore, result.kept);
    return result;
}

// Numbers each channel's programmes that have not ended by start and takes the first two. At 1000,
// rows 900 to 1100 and 1100 to 1200 become now and next; in a gap, with rows from 1050 and 1100,
// there is no now and the one from 1050 is next. Channels without a row are missing from the
// answer, and a failed query gives an empty one.
QHash<QString, EpgStore::NowNext> EpgStore::nowNext(const QStringList& channels, qint64 now)
{
    QHash<QString, NowNext> answer;
    if (channels.isEmpty() || !openStored())
        return answer;
    QString placeholders;
    // Three channels give ?,?,? and take positions 0 to 2; the two times then follow at 3 and 4.
    for (int i = 0; i < channels.size(); ++i)
        placeholders += i ? QStringLiteral(",?") : QStringLiteral("?");
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM (SELECT %1, ROW_NUMBER() OVER (PARTITION BY channel ORDER BY "
                                 "start) AS n FROM programmes WHERE channel IN (%2) AND start >= ? AND "
                                 "(stop IS NULL OR stop > ?)) WHERE n <= 2")
                      .arg(QLatin1String(kColumns), placeholders));
    for (int i = 0; i < channels.size(); ++i)
        query.bindValue(i, channels.at(i));
    // The lower bound on start keeps the search to a short stretch of the index on channel and
    // start, where otherwise the channel's whole past would be looked through.
    query.bindValue(channels.size(), now - kLongestProgramme);
    query.bindValue(channels.size() + 1, now);
    if (!query.exec())
        return answer;
    while (query.next()) {
        const EpgProgramme p = programmeFrom(query);
        NowNext& entry = answer[p.channel];
        if (p.start <= now && !entry.hasNow && !entry.hasNext) {
            entry.now = p;
            entry.hasNow = true;
        } else if (p.start > now && !entry.hasNext) {
            entry.next = p;
            entry.hasNext = true;
        }
    }
    return answer;
}

// Overlap means starting before to and ending after from. For 1000 to 2000, a programme from 900
// to 1000 is left out, one from 900 to 1001 is taken, and one starting at 2000 is left out. One
// without a stop counts as still running. No stored guide and a failed query both give an empty
// list.
QList<EpgProgramme> EpgStore::programmes(const QString& channel, qint64 from, qint64 to)
{
    QList<EpgProgramme> list;
    if (!openStored())
        return list;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM programmes WHERE channel = ? AND start >= ? AND start < ? "
                                 "AND (stop IS NULL OR stop > ?) ORDER BY start")
                      .arg(QLatin1String(kColumns)));
    query.bindValue(0, channel);
    query.bindValue(1, from - kLongestProgramme);
    query.bindValue(2, to);
    query.bindValue(3, from);
    if (query.exec()) {
        while (query.next())
            list.append(programmeFrom(query));
    }
    return list;
}

// A guide that is missing or cannot be read counts as 0, the same as an empty one.
qint64 EpgStore::count()
{
    if (!openStored())
        return 0;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM programmes")) || !query.next())
        return 0;
    return query.value(0).toLongLong();
}
