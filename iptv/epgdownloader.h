#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class HttpFetcher;

// Fetches guides over the program's HTTP fetcher into files of a folder
// (the cache), conditionally: a guide that did not change since it was last
// fetched costs its server a "304 Not Modified" answer and is not read
// again. The body goes to disk as it comes, never whole into memory; the
// file of the last good fetch stays until a new one is complete.
class EpgDownloader : public QObject
{
    Q_OBJECT

public:
    EpgDownloader(HttpFetcher* fetcher, const QString& folder, QObject* parent = nullptr);

    // Starts the download of a guide; downloaded() tells its end.
    void fetch(const QUrl& url);

    // Where the last good fetch of an address is kept (named by a hash of
    // the address, which may hold a password).
    QString keptPath(const QUrl& url) const;

Q_SIGNALS:
    // changed: a new guide is in path; otherwise path holds the one kept
    // before (empty when there is none) and errorText says why, unless the
    // server said it had not changed.
    void downloaded(const QUrl& url, const QString& path, bool changed, const QString& errorText);

private:
    QString filePath(const QUrl& url, const char* suffix) const;

    HttpFetcher* m_fetcher;
    QString m_folder;
};
