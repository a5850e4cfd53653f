#pragma once

#include "childprocess.h"

#include <QString>
#include <QStringList>

// Sends an MPEG-TS file to a UDP port of 127.0.0.1 at its own pace, over
// and over, as a live stream: the ffmpeg tool as a child process, which
// stops by itself after the given time and is killed sooner when the
// sender is destroyed (or the test process dies).
class UdpStreamSender
{
public:
    ~UdpStreamSender() { stop(); }

    // A UDP port of 127.0.0.1 that nothing is bound to at the moment.
    static quint16 freePort();

    // Starts sending `tsFile` to `port` for at most `seconds`; false (and
    // the tool's message in *error) when it did not start or stopped at once.
    // `outputOptions` go to the tool's output (e.g. "-output_ts_offset").
    bool start(const QString& tsFile, quint16 port, int seconds, QString* error = nullptr,
               const QStringList& outputOptions = {});
    void stop();
    // The address a receiver opens.
    QString url() const { return QStringLiteral("udp://127.0.0.1:%1").arg(m_port); }

private:
    ChildProcess m_process;
    quint16 m_port = 0;
};
