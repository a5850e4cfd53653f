#include "udpstreamsender.h"

#include <QElapsedTimer>
#include <QThread>
#include <QUdpSocket>

quint16 UdpStreamSender::freePort()
{
    // Bound the way a receiver binds (every address), and not shared, so a
    // port some other socket holds is not taken for free.
    QUdpSocket probe;
    if (!probe.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress))
        return 0;
    return probe.localPort();
}

bool UdpStreamSender::start(const QString& tsFile, quint16 port, int seconds, QString* error,
                            const QStringList& outputOptions)
{
    m_port = port;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("ffmpeg"),
                    QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                                QStringLiteral("-loglevel"), QStringLiteral("error"),
                                QStringLiteral("-re"), QStringLiteral("-stream_loop"), QStringLiteral("-1"),
                                QStringLiteral("-i"), tsFile, QStringLiteral("-t"), QString::number(seconds),
                                QStringLiteral("-c"), QStringLiteral("copy"),
                                // Full datagrams of seven packets, as a broadcaster sends them.
                                QStringLiteral("-flush_packets"), QStringLiteral("0")}
                        + outputOptions
                        + QStringList{QStringLiteral("-f"), QStringLiteral("mpegts"),
                                      QStringLiteral("udp://127.0.0.1:%1?pkt_size=1316").arg(port)});
    if (!m_process.waitForStarted(5000)) {
        if (error)
            *error = QStringLiteral("ffmpeg: ") + m_process.errorString();
        return false;
    }
    // A wrong file or address ends the tool at once.
    if (m_process.waitForFinished(500)) {
        if (error)
            *error = QStringLiteral("ffmpeg stopped at once: ") + QString::fromUtf8(m_process.readAll());
        return false;
    }
    return true;
}

void UdpStreamSender::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
