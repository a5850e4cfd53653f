/*
 * Runs guide imports on a worker thread, one at a time per object. The worker opens the files,
 * waits for the lock beside the database, lets an EpgStore do the import, then posts the result
 * back to the thread this object lives on. There the worker is joined and deleted before finished
 * is emitted. A non-null m_thread marks an import as running until that moment, and the atomic
 * m_cancel is what both threads share to end it early.
 */
#include "epgimporter.h"

#include <QDateTime>
#include <QFile>
#include <QLockFile>
#include <QThread>

#include <vector>

EpgImporter::EpgImporter(const QString& databasePath, QObject* parent)
    : QObject(parent)
    , m_databasePath(databasePath)
{
    // Queued connections and QVariant need the type registered before finished can carry it across
    // threads.
    qRegisterMetaType<EpgStore::ImportResult>();
}

EpgImporter::~EpgImporter()
{
    // Set before the wait, or the destructor would block until the whole import had run.
    m_cancel = true;
    stopThread();
}

void EpgImporter::stopThread()
{
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

bool EpgImporter::importFile(const QString& guidePath, const QList<EpgChannel>& channels)
{
    return importFiles({guidePath}, channels);
}

bool EpgImporter::importFiles(const QStringList& guidePaths, const QList<EpgChannel>& channels)
{
    if (m_thread)
        return false;
    // Clears a cancel left from an earlier run. The settings are copied next, so setters called
    // during an import affect only the following one.
    m_cancel = false;
    const QString databasePath = m_databasePath;
    const int catchUpDays = m_catchUpDays;
    const qint64 maxBytes = m_maxBytes;
    const QStringList languages = m_languages;
    m_thread = QThread::create([=] {
        EpgStore::ImportResult result;
        std::vector<std::unique_ptr<QFile>> files;
        QList<QIODevice*> guides;
        QString openError;
        for (const QString& path : guidePaths) {
            auto file = std::make_unique<QFile>(path);
            if (!file->open(QIODevice::ReadOnly)) {
                if (openError.isEmpty())
                    openError = file->errorString();
                continue;
            }
            guides.append(file.get());
            files.push_back(std::move(file));
        }
        // Players that share the cache folder take turns: each import is
        // written into the same file beside the database.
        // A lock that cannot be made at all (no folder) does not hold the
        // import up: the store says what is wrong.
        QLockFile lock(databasePath + QStringLiteral(".lock"));
        // Tells a cancelled wait from a lock that could not be made: only the former ends as
        // Stopped.
        bool waited = false;
        while (!guides.isEmpty() && !lock.tryLock(200) && lock.error() == QLockFile::LockFailedError) {
            waited = true;
            if (m_cancel)
                break;
        }
        if (guides.isEmpty()) {
            result.status = EpgReader::Status::Malformed;
            result.errorText = openError;
        } else if (waited && !lock.isLocked()) {
            result.status = EpgReader::Status::Stopped;
        } else {
            EpgStore store(databasePath);
            store.setCatchUpDays(catchUpDays);
            store.setMaxBytes(maxBytes);
            store.setLanguages(languages);
            result = store.import(
                guides, channels, QDateTime::currentSecsSinceEpoch(),
                [this](qint64 bytes, qint64 kept) {
                    // The importer outlives its thread (its destructor waits).
                    QMetaObject::invokeMethod(this, [this, bytes, kept] { Q_EMIT progress(bytes, kept); },
                                              Qt::QueuedConnection);
                },
                &m_cancel);
            // One unreadable file among several is still reported, though the others were
            // imported.
            if (result.errorText.isEmpty())
                result.errorText = openError;
        }
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                // Joined first, so a slot on finished may start the next import at once.
                stopThread();
                Q_EMIT finished(result);
            },
            Qt::QueuedConnection);
    });
    m_thread->start();
    return true;
}
