/*
 * Answers HTTP requests from an event loop on the object's own thread. start() waits until run()
 * has tried to listen; after that each request becomes a Transfer, and a timer keeps calling
 * serve() to send what is due until the body ends or a configured cut is reached. Transfers and
 * the one-time flags belong to the server thread and need no lock, while other threads see only
 * atomics and the log behind its mutex.
 */
#include "loopbackhttpserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

LoopbackHttpServer::LoopbackHttpServer(const QString& filePath, qint64 dieAfterBytes)
    : LoopbackHttpServer(filePath, [dieAfterBytes] {
        Options options;
        options.dieAfterBytes = dieAfterBytes;
        return options;
    }())
{
}

LoopbackHttpServer::LoopbackHttpServer(const QString& filePath, const Options& options)
    : m_options(options)
    , m_name(QFileInfo(filePath).fileName())
{
    // With a folder, files are read at each request instead, and the empty name makes the address
    // end in "/".
    if (QFileInfo(filePath).isDir()) {
        m_folder = filePath;
        m_name.clear();
        return;
    }
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly))
        m_body = file.readAll();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    quit();
    // The thread uses the members, so it must have ended before they are destroyed.
    wait();
}

QString LoopbackHttpServer::start()
{
    QThread::start();
    // m_port is stored before m_ready, so its value is final here; 0 means listening failed.
    while (!m_ready)
        QThread::msleep(1);
    return m_port ? QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(m_name) : QString();
}

namespace {

// One body on its way to a client.
struct Transfer {
    QByteArray body;
    qint64 from = 0; // where the request started
    // This and the other offsets count from the start of the body, also for a range request.
    qint64 pos = 0;  // next byte to send
    qint64 end = 0;
    qint64 cut = -1; // the connection is dropped at this offset
    bool dies = false; // ... and the server with it
    qint64 hold = -1; // nothing past this offset is sent until released
    QElapsedTimer clock;
};

} // namespace

void LoopbackHttpServer::run()
{
    QTcpServer server;
    if (server.listen(QHostAddress::LocalHost, m_options.port))
        m_port = server.serverPort();
    // Set on failure too, or start() would wait forever.
    m_ready = true;
    if (!m_port)
        return;

    bool dropDone = false;
    bool holdTaken = false;
    QHash<QTcpSocket*, Transfer> transfers;

    auto drop = [&](QTcpSocket* socket) {
        // abort() throws away unsent data, so what was promised up to the cut is pushed out first,
        // for at most 2 seconds a wait.
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->flush();
            socket->waitForBytesWritten(2000);
        }
        // Counted before the close, so a client that sees the end already
        // sees the drop counted.
        ++m_drops;
        transfers.remove(socket);
        socket->abort();
    };
    // Sends what is due of one transfer; false once it is over.
    auto serve = [&](QTcpSocket* socket) {
        // The reference ends with the entry, so the paths that remove it return without touching t
        // again.
        Transfer& t = transfers[socket];
        qint64 due = t.end;
        // Due is an offset worked out from the total time, so a late tick catches up: from 1000 at
        // 50000 bytes a second, 200 ms gives 11000.
        if (m_options.bytesPerSecond > 0)
            due = qMin(due, t.from + m_options.bytesPerSecond * t.clock.elapsed() / 1000);
        if (t.cut >= 0)
            due = qMin(due, t.cut);
        if (t.hold >= 0) {
            if (m_released) {
                t.hold = -1;
                m_holding = false;
            } else {
                due = qMin(due, t.hold);
                // Looks at what earlier calls sent, so holding() usually turns true one tick after
                // the last allowed byte was written.
                m_holding = t.pos >= t.hold;
            }
        }
        if (due > t.pos) {
            socket->write(t.body.constData() + t.pos, due - t.pos);
            t.pos = due;
        }
        if (t.cut >= 0 && t.pos >= t.cut) {
            if (t.dies) {
                // Gone for good, with every connection it had.
                m_dead = true;
                server.close();
                // A copy of the keys, since drop() removes entries. The list includes this socket.
                const QList<QTcpSocket*> all = transfers.keys();
                for (QTcpSocket* other : all)
                    drop(other);
                return false;
            }
            // Two connections may both carry a cut; the first to reach it uses up the single drop.
            if (!dropDone) {
                dropDone = true;
                drop(socket);
                return false;
            }
            t.cut = -1; // another connection took the one drop
        }
        if (t.pos >= t.end) {
            transfers.remove(socket);
            // Unlike abort(), this closes only after the queued bytes are written.
            socket->disconnectFromHost();
            return false;
        }
        return true;
    };

    QTimer pace;
    pace.setInterval(5);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        const QList<QTcpSocket*> sockets = transfers.keys();
        for (QTcpSocket* socket : sockets) {
            // An earlier socket in this round may have killed the server and removed the rest.
            if (transfers.contains(socket))
                serve(socket);
        }
    });
    pace.start();

    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [&transfers, socket] {
                transfers.remove(socket);
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                if (transfers.contains(socket)) {
                    socket->readAll(); // one request a connection
                    return;
                }
                // Peeking leaves an incomplete request in the buffer until its blank line arrives,
                // which must be within the first 8192 bytes.
                const QByteArray request = socket->peek(8192);
                if (!request.contains("\r\n\r\n"))
                    return;
                socket->readAll();
                // "GET /path HTTP/1.1".
                const QString path = QUrl::fromPercentEncoding(request.split(' ').value(1)).section('?', 0, 0);
                {
                    QMutexLocker locker(&m_logMutex);
                    m_log.append(path);
                }
                ++m_requests;
                QByteArray body = m_body;
                if (!m_folder.isEmpty()) {
                    // A file below the folder.
                    QFile file(m_folder + path);
                    if (path.contains(QLatin1String("..")) || !file.open(QIODevice::ReadOnly)) {
                        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                        socket->disconnectFromHost();
                        return;
                    }
                    body = file.readAll();
                }
                const qint64 size = body.size();
                qint64 from = 0;
                const QRegularExpressionMatch range =
                    QRegularExpression(QStringLiteral("Range: bytes=(\\d+)-"),
                                       QRegularExpression::CaseInsensitiveOption)
                        .match(QString::fromLatin1(request));
                const bool ranged = range.hasMatch() && !m_options.openEnded;
                // For a 1000-byte body, "bytes=500-" gives a length of 500 and the range
                // 500-999/1000. A start past the end is pulled back to the size.
                if (ranged)
                    from = qMin<qint64>(range.captured(1).toLongLong(), size);
                QByteArray head = ranged ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
                head += "Content-Type: application/octet-stream\r\n";
                if (!m_options.openEnded)
                    head += "Accept-Ranges: bytes\r\nContent-Length: " + QByteArray::number(size - from) + "\r\n";
                if (ranged)
                    head += "Content-Range: bytes " + QByteArray::number(from) + '-'
                        + QByteArray::number(size - 1) + '/' + QByteArray::number(size) + "\r\n";
                head += "Connection: close\r\n\r\n";
                socket->write(head);

                Transfer t;
                t.body = body;
                t.from = t.pos = from;
                t.end = size;
                const qint64 dropAt = m_options.dropOnceAfterBytes;
                // Only a request that passes the offset gets the cut: with 600 of 1000, one from 0
                // does and one from 700 does not. The -1 default never matches, as from is at
                // least 0.
                if (!dropDone && dropAt >= from && dropAt < size)
                    t.cut = dropAt;
                // A request for a part past that point (an index at the end
                // of the file, say) is answered while the server lives.
                const qint64 dieAt = m_options.dieAfterBytes;
                // With both a drop and a death ahead, the earlier offset wins, and a tie goes to
                // the death.
                if (dieAt >= from && dieAt < size && (t.cut < 0 || dieAt <= t.cut)) {
                    t.cut = dieAt;
                    t.dies = true;
                }
                const qint64 holdAt = m_options.holdAfterBytes;
                if (!holdTaken && holdAt >= from && holdAt < size) {
                    // Taken when the request arrives, not when the offset is reached, so later
                    // connections are not held.
                    holdTaken = true;
                    t.hold = holdAt;
                }
                t.clock.start();
                transfers.insert(socket, t);
                // Sends the first part now rather than at the next tick.
                serve(socket);
            });
        }
    });
    exec();
    // The sockets go with the server: their last signals must not reach
    // the handlers above, whose state is gone by then.
    pace.stop();
    for (QTcpSocket* socket : server.findChildren<QTcpSocket*>())
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
}
