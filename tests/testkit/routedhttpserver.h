#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

class QTcpSocket;

// An HTTP server on 127.0.0.1, in a thread of its own, that answers each
// path (with its query) as its route says: at once or after a delay, never,
// with a body that trickles in a byte at a time, or conditionally (304 when
// the request names the body's validators). Unknown paths get a 404. Routes
// may be changed while it runs. It counts the requests of every path, their
// order and time, keeps the head of the last request of each path, and how
// many requests were waiting for their answer at the same time.
//
// A request through a proxy names the whole address ("GET http://host/a"):
// that whole address is its path here, so the server serves as a proxy too.
class RoutedHttpServer : public QThread
{
public:
    enum class Mode { Answer, Silent, Trickle, Conditional };
    struct Route {
        Mode mode = Mode::Answer;
        // Answer: the whole response; Trickle: what goes out first.
        QByteArray response;
        // Answer: the wait before it; Trickle: between two bytes.
        int delayMs = 0;
        // Conditional: the body and its validators.
        QByteArray body;
        QByteArray etag;
        QByteArray lastModified;
    };

    RoutedHttpServer();
    ~RoutedHttpServer() override;

    void route(const QByteArray& path, const QByteArray& response, int delayMs = 0);
    void routeSilent(const QByteArray& path);
    void routeTrickle(const QByteArray& path, const QByteArray& head, int intervalMs = 50);
    // 200 with the body, "ETag" and "Last-Modified"; 304 when the request's
    // "If-None-Match" or "If-Modified-Since" names them.
    void routeConditional(const QByteArray& path, const QByteArray& body, const QByteArray& etag,
                          const QByteArray& lastModified);

    // A whole response: the status line, the headers given, a length unless
    // withLength is false, and the body.
    static QByteArray response(const QByteArray& body, const QByteArray& status = "200 OK",
                               const QByteArray& extraHeaders = QByteArray(), bool withLength = true);

    // The address of the server, "http://127.0.0.1:port", or empty.
    QString begin();
    quint16 port() const { return m_port; }

    int hits(const QByteArray& path) const;
    QList<QByteArray> order() const;
    // Milliseconds since begin() at each request of the path.
    QList<qint64> hitTimes(const QByteArray& path) const;
    // The head of the last request of the path.
    QByteArray lastRequest(const QByteArray& path) const;
    // Conditional routes: the answers that carried the body (not 304).
    int bodiesSent(const QByteArray& path) const;
    // Requests waiting for their answer now, and at most so far.
    int waiting() const { return m_waiting; }
    int mostWaiting() const { return m_mostWaiting; }
    void resetMostWaiting() { m_mostWaiting = m_waiting.load(); }

protected:
    void run() override;

private:
    void take(QTcpSocket* socket);

    mutable QMutex m_mutex;
    QHash<QByteArray, Route> m_routes;
    QHash<QByteArray, int> m_hits;
    QHash<QByteArray, QList<qint64>> m_hitTimes;
    QHash<QByteArray, QByteArray> m_lastRequests;
    QHash<QByteArray, int> m_bodies;
    QList<QByteArray> m_order;
    QElapsedTimer m_clock;
    std::atomic<quint16> m_port{0};
    std::atomic<bool> m_ready{false};
    std::atomic<int> m_waiting{0};
    std::atomic<int> m_mostWaiting{0};
};
