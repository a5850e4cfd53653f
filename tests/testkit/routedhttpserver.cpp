/*
 * Serves prepared HTTP responses from a thread with its own event loop. begin() starts the thread
 * and waits until run() is listening; run() passes every new connection to take(), which reads one
 * request, records it and answers as the path's route says. Routes and records are shared between
 * the calling threads and the server thread under m_mutex, while the port, the ready flag and the
 * waiting counts are atomics. A connection carries one request.
 */
#include "routedhttpserver.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// The value of a request header, by its name in any case.
QByteArray headerValue(const QByteArray& head, const QByteArray& name)
{
    const QList<QByteArray> lines = head.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0 && lines.at(i).left(colon).trimmed().toLower() == name.toLower())
            return lines.at(i).mid(colon + 1).trimmed();
    }
    return QByteArray();
}

} // namespace

RoutedHttpServer::RoutedHttpServer() = default;

RoutedHttpServer::~RoutedHttpServer()
{
    // The thread uses the members until run() returns, so it has to be finished before they are
    // destroyed.
    quit();
    wait();
}

void RoutedHttpServer::route(const QByteArray& path, const QByteArray& response, int delayMs)
{
    QMutexLocker lock(&m_mutex);
    Route route;
    route.response = response;
    route.delayMs = delayMs;
    // Replaces the whole route of that path. A request already taken keeps the copy it was given.
    m_routes.insert(path, route);
}

void RoutedHttpServer::routeSilent(const QByteArray& path)
{
    QMutexLocker lock(&m_mutex);
    Route route;
    route.mode = Mode::Silent;
    m_routes.insert(path, route);
}

void RoutedHttpServer::routeTrickle(const QByteArray& path, const QByteArray& head, int intervalMs)
{
    QMutexLocker lock(&m_mutex);
    Route route;
    route.mode = Mode::Trickle;
    route.response = head;
    route.delayMs = intervalMs;
    m_routes.insert(path, route);
}

void RoutedHttpServer::routeConditional(const QByteArray& path, const QByteArray& body, const QByteArray& etag,
                                        const QByteArray& lastModified)
{
    QMutexLocker lock(&m_mutex);
    Route route;
    route.mode = Mode::Conditional;
    route.body = body;
    route.etag = etag;
    route.lastModified = lastModified;
    m_routes.insert(path, route);
}

QByteArray RoutedHttpServer::response(const QByteArray& body, const QByteArray& status,
                                      const QByteArray& extraHeaders, bool withLength)
{
    // Nothing is put after extraHeaders, so each header in it must bring its own "\r\n".
    QByteArray head = "HTTP/1.1 " + status + "\r\n" + extraHeaders;
    // Without a length the client knows the body's end only by the closing of the connection.
    if (withLength)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return head + "Connection: close\r\n\r\n" + body;
}

QString RoutedHttpServer::begin()
{
    // Started before the thread, because take() reads it for the hit times.
    m_clock.start();
    QThread::start();
    // run() stores the port before it sets m_ready, so after this loop the port is final; 0 means
    // that listening failed.
    while (!m_ready)
        QThread::msleep(1);
    return m_port ? QStringLiteral("http://127.0.0.1:%1").arg(m_port) : QString();
}

int RoutedHttpServer::hits(const QByteArray& path) const
{
    QMutexLocker lock(&m_mutex);
    // value() gives 0 for a path never asked for and adds no entry.
    return m_hits.value(path);
}

QList<QByteArray> RoutedHttpServer::order() const
{
    QMutexLocker lock(&m_mutex);
    return m_order;
}

QList<qint64> RoutedHttpServer::hitTimes(const QByteArray& path) const
{
    QMutexLocker lock(&m_mutex);
    return m_hitTimes.value(path);
}

QByteArray RoutedHttpServer::lastRequest(const QByteArray& path) const
{
    QMutexLocker lock(&m_mutex);
    return m_lastRequests.value(path);
}

int RoutedHttpServer::bodiesSent(const QByteArray& path) const
{
    QMutexLocker lock(&m_mutex);
    return m_bodies.value(path);
}

void RoutedHttpServer::run()
{
    // Created inside run() so that the server and its sockets belong to this thread and its event
    // loop.
    QTcpServer server;
    // With no port given the system picks a free one, so several servers can run side by side.
    if (server.listen(QHostAddress::LocalHost))
        m_port = server.serverPort();
    m_ready = true;
    if (!m_port)
        return;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection())
            take(socket);
    });
    exec();
    // The sockets are children of the server and die with it just below. Cutting their connections
    // first keeps the disconnected handlers from running during that destruction.
    for (QTcpSocket* socket : server.findChildren<QTcpSocket*>())
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
}

void RoutedHttpServer::take(QTcpSocket* socket)
{
    struct Connection {
        bool requested = false;
        bool waiting = false;
    };
    // Shared by the handlers of this socket and freed with the last of them.
    auto connection = std::make_shared<Connection>();
    // Runs when the answer goes out and again at the disconnect; the flag makes sure that
    // m_waiting drops only once per request.
    auto answered = [this, connection] {
        if (connection->waiting)
            --m_waiting;
        connection->waiting = false;
    };
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, answered] {
        answered();
        socket->deleteLater();
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, connection, answered] {
        // Whatever follows the first request head is read and dropped.
        if (connection->requested) {
            socket->readAll();
            return;
        }
        // Peeking leaves an incomplete head in the buffer, so the next readyRead sees it from its
        // start again. The blank line must come within the first 16384 bytes.
        const QByteArray request = socket->peek(16384);
        const int end = request.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        socket->readAll();
        const QByteArray head = request.left(end);
        connection->requested = true;
        connection->waiting = true;
        // Three requests held together raise the maximum to 3, and it stays there after they are
        // answered.
        m_mostWaiting = qMax(m_mostWaiting.load(), ++m_waiting);
        // "GET /a?x=1 HTTP/1.1" gives "/a?x=1": the query is part of the key, so a route for "/a"
        // does not match it.
        const QByteArray path = head.split(' ').value(1);
        Route route;
        {
            QMutexLocker lock(&m_mutex);
            ++m_hits[path];
            m_hitTimes[path].append(m_clock.elapsed());
            m_lastRequests.insert(path, head);
            m_order.append(path);
            // Copied under the lock, so the answer can be built without holding it. An unknown
            // path yields a default Route, in Answer mode without delay, which only needs the 404
            // filled in.
            route = m_routes.value(path);
            if (!m_routes.contains(path))
                route.response = response(QByteArray(), "404 Not Found");
        }
        QByteArray answer = route.response;
        switch (route.mode) {
        case Mode::Conditional: {
            const QByteArray ifNoneMatch = headerValue(head, "If-None-Match");
            const QByteArray ifModifiedSince = headerValue(head, "If-Modified-Since");
            // The date counts only when no tag was sent: a stale tag with a matching date still
            // gets the full body. Both are compared as exact text.
            const bool same = (!ifNoneMatch.isEmpty() && ifNoneMatch == route.etag)
                || (ifNoneMatch.isEmpty() && !ifModifiedSince.isEmpty() && ifModifiedSince == route.lastModified);
            const QByteArray validators = "ETag: " + route.etag + "\r\nLast-Modified: " + route.lastModified + "\r\n";
            if (same) {
                answer = "HTTP/1.1 304 Not Modified\r\n" + validators + "Connection: close\r\n\r\n";
            } else {
                answer = response(route.body, "200 OK", validators);
                QMutexLocker lock(&m_mutex);
                ++m_bodies[path];
            }
        }
            // The finished answer leaves through the Answer branch, with the route's default delay
            // of 0.
            Q_FALLTHROUGH();
        case Mode::Answer:
            // The socket is the timer's context: if the client leaves and the socket is deleted
            // before the delay is over, nothing is written.
            QTimer::singleShot(route.delayMs, socket, [socket, answered, answer] {
                answered();
                socket->write(answer);
                socket->disconnectFromHost();
            });
            break;
        // The connection stays open and the request counts as waiting until the client gives up.
        case Mode::Silent:
            break;
        case Mode::Trickle: {
            socket->write(answer);
            // A child of the socket, so the dripping ends with the connection. answered() is not
            // called here, so a trickling request counts as waiting until then.
            auto* drip = new QTimer(socket);
            QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            drip->start(route.delayMs);
            break;
        }
        }
    });
}
