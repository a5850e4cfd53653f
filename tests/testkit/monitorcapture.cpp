/*
 * Records what a sink plays by opening the sink's monitor as a Qt audio input and appending 48 kHz
 * stereo samples to one growing vector. start() picks the device and connects readyRead; from then
 * on the handler needs a running event loop in this object's thread to collect anything. The same
 * handler keeps refining the estimated time of frame 0, which places frame numbers on the
 * monotonic clock. onsets() only scans what has been stored so far.
 */
#include "monitorcapture.h"

#include "sinkrecorder.h"

#include <QAudioDeviceInfo>

extern "C" {
#include <libavutil/time.h>
}

#include <cstdlib>
#include <cstring>

MonitorCapture::MonitorCapture() = default;

MonitorCapture::~MonitorCapture()
{
    stop();
}

bool MonitorCapture::start(QString* why)
{
    QAudioDeviceInfo monitor;
    const QString name = SinkRecorder::sinkName() + QStringLiteral(".monitor");
    for (const QAudioDeviceInfo& device : QAudioDeviceInfo::availableDevices(QAudio::AudioInput))
        if (device.deviceName() == name)
            monitor = device;
    if (monitor.isNull()) {
        if (why)
            *why = QStringLiteral("no input named ") + name;
        return false;
    }
    QAudioFormat format;
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleSize(16);
    format.setSampleType(QAudioFormat::SignedInt);
    format.setByteOrder(QAudioFormat::LittleEndian);
    m_input.reset(new QAudioInput(monitor, format));
    // 48000 frames of 4 bytes are 192000 bytes a second, so 1920 bytes hold 480 frames.
    m_input->setBufferSize(1920); // 10 ms pieces
    m_source = m_input->start();
    if (!m_source) {
        if (why)
            *why = QStringLiteral("the monitor did not start");
        return false;
    }
    connect(m_source, &QIODevice::readyRead, this, [this] {
        const double now = av_gettime_relative() / 1e6;
        const QByteArray bytes = m_source->readAll();
        const int before = m_samples.size();
        m_samples.resize(before + bytes.size() / 2);
        std::memcpy(m_samples.data() + before, bytes.constData(), size_t(bytes.size() / 2 * 2));
        // Arrival time minus the length of all audio so far is never earlier than the true start,
        // so the smallest value is the best. 4800 frames by 10.15 s give 10.05; 9600 frames by
        // 10.22 s give 10.02, which replaces it.
        m_firstFrameTime = std::min(m_firstFrameTime, now - double(m_samples.size() / 2) / 48000);
    });
    return true;
}

void MonitorCapture::stop()
{
    if (m_input)
        m_input->stop();
}

QVector<int> MonitorCapture::onsets(int threshold, double minSilence) const
{
    QVector<int> found;
    const int quietFrames = int(minSilence * 48000);
    // Far enough back that a sound at frame 0 counts as an onset: the difference is then
    // quietFrames + 1.
    int lastLoud = -quietFrames - 1;
    for (int f = 0; f < frames(); ++f) {
        const bool loud = std::abs(m_samples[2 * f]) > threshold || std::abs(m_samples[2 * f + 1]) > threshold;
        if (!loud)
            continue;
        if (f - lastLoud > quietFrames)
            found << f;
        lastLoud = f;
    }
    return found;
}
