#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

class QTcpServer;

// Serves one file, or the files below a folder (an HLS stream, say), over
// HTTP on 127.0.0.1, from a thread of its own, so a test can play a network
// stream. Byte ranges ("Range: bytes=N-") are
// answered with 206. The server can be told to pace the body, to die
// part-way (drop the connection and stop listening for good), or to drop
// the connection once and answer the client's next request as usual.
class LoopbackHttpServer : public QThread
{
    Q_OBJECT

public:
    struct Options {
        // The port to listen on; 0: any free one. A server that died can
        // come back at the same address this way.
        quint16 port = 0;
        // The body goes out at this many bytes a second (from the offset a
        // request starts at), so a stream lasts as long as it plays; 0: as
        // fast as the connection takes it.
        qint64 bytesPerSecond = 0;
        // Once the file has been served up to this offset, the connection
        // is dropped and the server stops listening, with every other
        // connection it had; -1: never.
        qint64 dieAfterBytes = -1;
        // Once the file has been served up to this offset, the connection
        // is dropped, a single time; the server goes on listening; -1: never.
        qint64 dropOnceAfterBytes = -1;
        // Once the file has been served up to this offset, nothing more is
        // sent (the connection stays open, as a stalled server's does)
        // until release(), a single time; -1: never.
        qint64 holdAfterBytes = -1;
        // The body goes out as a broadcast's does: no length, no byte
        // ranges (a request for one gets the whole body), the end told only
        // by the connection's close.
        bool openEnded = false;
    };

    explicit LoopbackHttpServer(const QString& filePath, qint64 dieAfterBytes = -1);
    LoopbackHttpServer(const QString& filePath, const Options& options);
    ~LoopbackHttpServer() override;

    // Starts listening; the address to open (for a folder, its root ending
    // in "/"), or empty when it failed.
    QString start();
    int requests() const { return m_requests; }
    // The path of every request so far, in the order they came.
    QStringList requestLog() const
    {
        QMutexLocker locker(&m_logMutex);
        return m_log;
    }
    quint16 port() const { return m_port; }
    qint64 size() const { return m_body.size(); }
    // Connections dropped on purpose so far (the death included).
    int drops() const { return m_drops; }
    // Whether the server has died (stopped listening).
    bool dead() const { return m_dead; }
    // Whether it holds the body back now (holdAfterBytes), and the end of
    // that; callable from any thread.
    bool holding() const { return m_holding; }
    void release() { m_released = true; }

protected:
    void run() override;

private:
    QByteArray m_body;
    Options m_options;
    std::atomic<quint16> m_port{0};
    std::atomic<bool> m_ready{false};
    std::atomic<int> m_requests{0};
    std::atomic<int> m_drops{0};
    std::atomic<bool> m_dead{false};
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_released{false};
    QString m_name;
    QString m_folder;
    mutable QMutex m_logMutex;
    QStringList m_log;
};
