#pragma once

#include "epgstore.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// Imports guide files into the store on a thread of its own, so the caller
// (the GUI thread) never waits; it hears of the progress and the end by
// signals, delivered on its own thread. Importers of the same database (in
// players that share the cache folder) take turns, under a lock file
// beside it.
class EpgImporter : public QObject
{
    Q_OBJECT

public:
    explicit EpgImporter(const QString& databasePath, QObject* parent = nullptr);
    // Stops an import on its way (the stored guide stays as it was).
    ~EpgImporter() override;

    void setCatchUpDays(int days) { m_catchUpDays = days; }
    void setLanguages(const QStringList& languages) { m_languages = languages; }
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }

    // Starts reading the guide in guidePath (plain, gzip or xz) against the
    // channels; false while another import runs.
    bool importFile(const QString& guidePath, const QList<EpgChannel>& channels);
    // Several guides into one stored guide (see EpgStore::import); a file
    // that cannot be opened is left out, and its error told when nothing
    // else is.
    bool importFiles(const QStringList& guidePaths, const QList<EpgChannel>& channels);
    bool busy() const { return m_thread != nullptr; }
    void cancel() { m_cancel = true; }

Q_SIGNALS:
    // Bytes read from the file so far, programmes kept so far.
    void progress(qint64 bytesRead, qint64 kept);
    void finished(const EpgStore::ImportResult& result);

private:
    void stopThread();

    QString m_databasePath;
    int m_catchUpDays = 7;
    qint64 m_maxBytes = 2LL * 1024 * 1024 * 1024;
    QStringList m_languages;
    QThread* m_thread = nullptr;
    std::atomic<bool> m_cancel{false};
};

Q_DECLARE_METATYPE(EpgStore::ImportResult)
