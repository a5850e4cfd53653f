#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>

class QTcpServer;

// Serves one file over HTTP on 127.0.0.1, from a thread of its own, so a
// test can play a network stream. It can be told to die part-way: after
// that many bytes it drops the connection and stops listening.
class LoopbackHttpServer : public QThread
{
    Q_OBJECT

public:
    explicit LoopbackHttpServer(const QString& filePath, qint64 dieAfterBytes = -1);
    ~LoopbackHttpServer() override;

    // Starts listening; the address to open, or empty when it failed.
    QString start();
    int requests() const { return m_requests; }

protected:
    void run() override;

private:
    QByteArray m_body;
    qint64 m_dieAfter;
    std::atomic<quint16> m_port{0};
    std::atomic<bool> m_ready{false};
    std::atomic<int> m_requests{0};
    QString m_name;
};
