#include "sinkrecorder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <csignal>
#include <cstdlib>

double Recording::audibleSeconds(int threshold) const
{
    int first = -1;
    int last = -1;
    for (int i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > threshold) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0 || !channels || !sampleRate)
        return 0.0;
    return double(last / channels - first / channels) / sampleRate;
}

double Recording::frequency(int channel, int threshold) const
{
    int firstFrame = -1;
    int lastFrame = -1;
    for (int f = 0; f < frames(); ++f) {
        if (std::abs(samples[f * channels + channel]) > threshold) {
            if (firstFrame < 0)
                firstFrame = f;
            lastFrame = f;
        }
    }
    if (firstFrame < 0 || lastFrame <= firstFrame)
        return 0.0;
    int crossings = 0;
    for (int f = firstFrame + 1; f <= lastFrame; ++f) {
        const int before = samples[(f - 1) * channels + channel];
        const int now = samples[f * channels + channel];
        if ((before < 0) != (now < 0))
            ++crossings;
    }
    const double seconds = double(lastFrame - firstFrame) / sampleRate;
    return crossings / 2.0 / seconds;
}

int Recording::peak(int channel) const
{
    int peak = 0;
    for (int f = 0; f < frames(); ++f)
        peak = qMax(peak, std::abs(int(samples[f * channels + channel])));
    return peak;
}

Recording Recording::slice(double from, double to) const
{
    Recording part;
    part.sampleRate = sampleRate;
    part.channels = channels;
    const int first = qBound(0, int(from * sampleRate), frames());
    const int last = qBound(first, int(to * sampleRate), frames());
    part.samples = samples.mid(first * channels, (last - first) * channels);
    return part;
}

double Recording::firstAudible(int threshold) const
{
    for (int i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > threshold)
            return double(i / channels) / sampleRate;
    }
    return -1;
}

double Recording::longestGap(int threshold) const
{
    int longest = 0;
    int run = 0;
    bool started = false;
    for (int f = 0; f < frames(); ++f) {
        bool quiet = true;
        for (int c = 0; c < channels; ++c)
            quiet = quiet && std::abs(samples[f * channels + c]) <= threshold;
        if (!quiet) {
            if (started)
                longest = qMax(longest, run);
            started = true;
            run = 0;
        } else {
            ++run;
        }
    }
    return sampleRate ? double(longest) / sampleRate : 0;
}

Recording readWav(const QString& path)
{
    Recording recording;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return recording;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return recording;

    int bits = 0;
    int pos = 12;
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        quint32 size = qFromLittleEndian<quint32>(bytes.constData() + pos + 4);
        const int body = pos + 8;
        if (id == "fmt " && body + 16 <= bytes.size()) {
            recording.channels = qFromLittleEndian<quint16>(bytes.constData() + body + 2);
            recording.sampleRate = int(qFromLittleEndian<quint32>(bytes.constData() + body + 4));
            bits = qFromLittleEndian<quint16>(bytes.constData() + body + 14);
        } else if (id == "data") {
            // A recording cut short may leave the size unset: take what is there.
            if (size == 0 || size == 0xffffffffu || body + qint64(size) > bytes.size())
                size = quint32(bytes.size() - body);
            if (bits != 16)
                return Recording();
            recording.samples.resize(int(size / 2));
            for (int i = 0; i < recording.samples.size(); ++i)
                recording.samples[i] = qFromLittleEndian<qint16>(bytes.constData() + body + 2 * i);
            return recording;
        }
        pos = body + int(size) + int(size & 1);
    }
    return Recording();
}

SinkRecorder::~SinkRecorder()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

QString SinkRecorder::sinkName()
{
    return qEnvironmentVariable("ZENTAVO_TEST_SINK");
}

bool SinkRecorder::available(QString* why)
{
    if (sinkName().isEmpty()) {
        if (why)
            *why = QStringLiteral("no test sink: run the suite through scripts/test.sh");
        return false;
    }
    return true;
}

bool SinkRecorder::start(QString* error)
{
    m_file = m_dir.filePath(QStringLiteral("sink.wav"));
    m_process.start(QStringLiteral("parecord"),
                    {QStringLiteral("--device=") + m_sink + QStringLiteral(".monitor"),
                     QStringLiteral("--latency-msec=20"), QStringLiteral("--file-format=wav"),
                     QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                     QStringLiteral("--format=s16le"), m_file});
    if (!m_process.waitForStarted(5000)) {
        if (error)
            *error = QStringLiteral("parecord: ") + m_process.errorString();
        return false;
    }
    // The monitor delivers silence even when nothing plays, so a growing
    // file means the recording is live.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        if (QFileInfo(m_file).size() > 44 + 4800)
            return true;
        if (m_process.state() == QProcess::NotRunning)
            break;
        QThread::msleep(10);
    }
    if (error)
        *error = QStringLiteral("parecord recorded nothing: ")
            + QString::fromUtf8(m_process.readAllStandardError());
    return false;
}

Recording SinkRecorder::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        // SIGINT lets parecord finish the WAV header.
        ::kill(pid_t(m_process.processId()), SIGINT);
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    return readWav(m_file);
}
