#include "epgimporter.h"

#include <QDateTime>
#include <QFile>
#include <QThread>

EpgImporter::EpgImporter(const QString& databasePath, QObject* parent)
    : QObject(parent)
    , m_databasePath(databasePath)
{
    qRegisterMetaType<EpgStore::ImportResult>();
}

EpgImporter::~EpgImporter()
{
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
    if (m_thread)
        return false;
    m_cancel = false;
    const QString databasePath = m_databasePath;
    const int catchUpDays = m_catchUpDays;
    const qint64 maxBytes = m_maxBytes;
    const QStringList languages = m_languages;
    m_thread = QThread::create([=] {
        EpgStore::ImportResult result;
        QFile file(guidePath);
        if (!file.open(QIODevice::ReadOnly)) {
            result.status = EpgReader::Status::Malformed;
            result.errorText = file.errorString();
        } else {
            EpgStore store(databasePath);
            store.setCatchUpDays(catchUpDays);
            store.setMaxBytes(maxBytes);
            store.setLanguages(languages);
            result = store.import(
                &file, channels, QDateTime::currentSecsSinceEpoch(),
                [this](qint64 bytes, qint64 kept) {
                    // The importer outlives its thread (its destructor waits).
                    QMetaObject::invokeMethod(this, [this, bytes, kept] { Q_EMIT progress(bytes, kept); },
                                              Qt::QueuedConnection);
                },
                &m_cancel);
        }
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                stopThread();
                Q_EMIT finished(result);
            },
            Qt::QueuedConnection);
    });
    m_thread->start();
    return true;
}
