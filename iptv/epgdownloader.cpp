/*
 * Downloads guides to disk and keeps, next to each, the validators its server sent, so that the
 * next request can be conditional. fetch() restores the validators, opens a BackgroundSaveFile and
 * gives it to the fetcher as the sink for the body. When the request finishes, the file is either
 * committed, with downloaded() waiting for committed(), or thrown away. The kept guide and its
 * validators have to match, which decides the order of the steps.
 */
#include "epgdownloader.h"

#include "backgroundsavefile.h"
#include "configfile.h"
#include "httpfetcher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

EpgDownloader::EpgDownloader(HttpFetcher* fetcher, const QString& folder, QObject* parent)
    : QObject(parent)
    , m_fetcher(fetcher)
    , m_folder(folder)
{
}

QString EpgDownloader::filePath(const QUrl& url, const char* suffix) const
{
    // Equal addresses give equal names, so a later run finds its files again; the suffix tells the
    // guide from its validators.
    const QByteArray hash = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir(m_folder).filePath(QStringLiteral("guide-%1%2").arg(QString::fromLatin1(hash), QLatin1String(suffix)));
}

QString EpgDownloader::keptPath(const QUrl& url) const
{
    return filePath(url, ".data");
}

void EpgDownloader::fetch(const QUrl& url)
{
    QDir().mkpath(m_folder);
    const QString kept = keptPath(url);
    const QString validatorsPath = filePath(url, ".validators");
    const bool haveKept = QFile::exists(kept);
    // Validators the fetcher already holds are left alone. Those on disk are read only when the
    // guide is there too.
    if (haveKept && m_fetcher->validators(url).isEmpty()) {
        QHash<QString, QString> table;
        ConfigFile::loadConfigFileToHash(validatorsPath, table);
        m_fetcher->setValidators(url, {table.value(QStringLiteral("etag")).toLatin1(),
                                       table.value(QStringLiteral("last_modified")).toLatin1()});
    }

    // Replaces the kept guide only once complete. Written and synced on a
    // thread of its own: a guide is hundreds of megabytes, and syncing it
    // takes a good part of a second.
    auto* file = new BackgroundSaveFile(kept, this);
    // No request has been made yet, and downloaded() is emitted before fetch() returns.
    if (!file->open(QIODevice::WriteOnly)) {
        delete file;
        Q_EMIT downloaded(url, haveKept ? kept : QString(), false,
                          tr("Guide from %1 not updated: it cannot be stored").arg(HttpFetcher::displayAddress(url)));
        return;
    }
    HttpFetcher::Request request;
    request.url = url;
    // Without a kept guide a "not modified" answer would leave nothing to show, so the whole body
    // is asked for.
    request.conditional = haveKept;
    request.sink = file;
    HttpFetch* fetch = m_fetcher->get(request);
    connect(fetch, &HttpFetch::finished, this, [this, fetch, file, url, kept, validatorsPath] {
        // Looked up again, as the file may have gone while the request ran.
        const bool stillKept = QFile::exists(kept);
        switch (fetch->result()) {
        case HttpFetch::Result::Fetched: {
            const HttpFetcher::Validators validators = fetch->validators();
            // Connected before commit() is called. The file is deleted only here, because its
            // destructor would cancel a commit not yet taken up.
            connect(file, &BackgroundSaveFile::committed, this, [this, file, url, kept, validators](bool saved) {
                file->deleteLater();
                if (!saved) {
                    Q_EMIT downloaded(url, QFile::exists(kept) ? kept : QString(), false,
                                      tr("Guide from %1 not updated: it cannot be stored")
                                          .arg(HttpFetcher::displayAddress(url)));
                    return;
                }
                // Only after the guide is stored; set earlier, a failed save would make the next
                // request claim a guide that was never kept.
                m_fetcher->setValidators(url, validators);
                Q_EMIT downloaded(url, kept, true, QString());
            });
            // The validators go before the guide they belong to changes, so
            // they never claim a guide that is not on the disk.
            file->commit([validatorsPath] { QFile::remove(validatorsPath); },
                         [validatorsPath, validators] {
                             // Runs on the writing thread once the guide is in place, so it uses
                             // only its own copies. If the program ends before this, the
                             // validators are missing and the next run fetches in full.
                             if (validators.isEmpty())
                                 return;
                             ConfigFile::saveHashToConfigFile(
                                 validatorsPath,
                                 {{QStringLiteral("etag"), QString::fromLatin1(validators.etag)},
                                  {QStringLiteral("last_modified"), QString::fromLatin1(validators.lastModified)}});
                         });
            return;
        }
        case HttpFetch::Result::NotModified:
            // Drops the unused new file; the kept guide is still the current one, so no error text
            // goes with it.
            file->cancelWriting();
            file->deleteLater();
            Q_EMIT downloaded(url, stillKept ? kept : QString(), false, QString());
            return;
        default:
            // Whatever part of the body has arrived is dropped, and the older guide is offered
            // along with the reason.
            file->cancelWriting();
            file->deleteLater();
            Q_EMIT downloaded(url, stillKept ? kept : QString(), false,
                              tr("Guide from %1 not updated: %2")
                                  .arg(HttpFetcher::displayAddress(url), fetch->errorText()));
            return;
        }
    });
}
