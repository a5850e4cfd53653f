/*
 * Runs a Python HTTP server as a child process and steers it through its /control path. start()
 * has to succeed first: it reads the port from the child's output and builds the address that
 * control() uses. setMode() and requests() are both thin readings of control()'s answer. The calls
 * block, control() in a nested event loop, so other events of the calling thread are still handled
 * meanwhile.
 */
#include "providerapiserver.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

ProviderApiServer::~ProviderApiServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        // The script ends when its input closes; a kill is the fallback.
        m_process.closeWriteChannel();
        // The second wait collects the killed process, so that QProcess is not destroyed with its
        // child still running.
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool ProviderApiServer::start(const QString& mode, const QString& mediaDir, const QStringList& extraArguments,
                              QString* error)
{
    QStringList arguments = {QStringLiteral(ZENTAVO_PROVIDER_API_SERVER), QStringLiteral("--mode"), mode};
    if (!mediaDir.isEmpty())
        arguments << QStringLiteral("--media-dir") << mediaDir;
    arguments << extraArguments;
    // The child's stderr goes to the caller's own stderr, so warnings stay visible and cannot mix
    // with the PORT line read below.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("python3"), arguments);
    if (!m_process.waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("python3 did not start: ") + m_process.errorString();
        return false;
    }
    QByteArray line;
    // The line may come in pieces. The 20 s apply to each wait, not to the whole line, and a child
    // that exits also ends the wait with false.
    while (!line.endsWith('\n')) {
        if (!m_process.waitForReadyRead(20000)) {
            if (error)
                *error = QStringLiteral("the provider API server said nothing");
            return false;
        }
        line += m_process.readAll();
    }
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() != 2 || words.at(0) != "PORT") {
        if (error)
            *error = QStringLiteral("the provider API server said: ") + QString::fromUtf8(line);
        return false;
    }
    m_address = QUrl(QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(words.at(1)));
    return true;
}

QByteArray ProviderApiServer::control(const QString& query)
{
    QNetworkAccessManager network;
    // An application-wide proxy would otherwise receive the control requests too.
    network.setProxy(QNetworkProxy::NoProxy);
    QUrl url = m_address;
    url.setPath(QStringLiteral("/control"));
    url.setQuery(query);
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // After a timeout or a network error the result is a null array: setMode() turns it into
    // false, requests() into an empty list.
    const QByteArray body = reply->isFinished() && reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    // The reply is a child of the local manager, so it has to be deleted before that goes out of
    // scope. Its signals are done with once the loop has returned, so a plain delete will do.
    reply->abort();
    delete reply;
    return body;
}

bool ProviderApiServer::setMode(const QString& mode)
{
    return !control(QStringLiteral("mode=") + mode).isNull();
}

QStringList ProviderApiServer::requests()
{
    return QString::fromUtf8(control(QString())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
