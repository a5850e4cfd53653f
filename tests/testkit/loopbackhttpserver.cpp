#include "loopbackhttpserver.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

LoopbackHttpServer::LoopbackHttpServer(const QString& filePath, qint64 dieAfterBytes)
    : m_dieAfter(dieAfterBytes)
    , m_name(QFileInfo(filePath).fileName())
{
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly))
        m_body = file.readAll();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    quit();
    wait();
}

QString LoopbackHttpServer::start()
{
    QThread::start();
    while (!m_ready)
        QThread::msleep(1);
    return m_port ? QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(m_name) : QString();
}

void LoopbackHttpServer::run()
{
    QTcpServer server;
    if (server.listen(QHostAddress::LocalHost, 0))
        m_port = server.serverPort();
    m_ready = true;
    if (!m_port)
        return;

    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, &server] {
                const QByteArray request = socket->peek(8192);
                if (!request.contains("\r\n\r\n"))
                    return;
                socket->readAll();
                ++m_requests;
                qint64 from = 0;
                const QRegularExpressionMatch range =
                    QRegularExpression(QStringLiteral("Range: bytes=(\\d+)-"),
                                       QRegularExpression::CaseInsensitiveOption)
                        .match(QString::fromLatin1(request));
                if (range.hasMatch())
                    from = qMin<qint64>(range.captured(1).toLongLong(), m_body.size());
                QByteArray head = range.hasMatch() ? "HTTP/1.1 206 Partial Content\r\n"
                                                   : "HTTP/1.1 200 OK\r\n";
                head += "Content-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\n";
                head += "Content-Length: " + QByteArray::number(m_body.size() - from) + "\r\n";
                if (range.hasMatch())
                    head += "Content-Range: bytes " + QByteArray::number(from) + '-'
                        + QByteArray::number(m_body.size() - 1) + '/'
                        + QByteArray::number(m_body.size()) + "\r\n";
                head += "Connection: close\r\n\r\n";
                socket->write(head);
                if (m_dieAfter >= 0 && from + (m_body.size() - from) > m_dieAfter) {
                    // Part of the body, then the server is gone for good.
                    socket->write(m_body.mid(int(from), int(qMax<qint64>(0, m_dieAfter - from))));
                    socket->flush();
                    socket->waitForBytesWritten(2000);
                    socket->abort();
                    server.close();
                    return;
                }
                socket->write(m_body.mid(int(from)));
                socket->disconnectFromHost();
            });
        }
    });
    exec();
}
