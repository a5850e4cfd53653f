#pragma once

#include <QAudioInput>
#include <QByteArray>
#include <QObject>
#include <QVector>

#include <memory>

// Captures the test sink's monitor inside this process, stamping each piece
// with the monotonic time it arrived (av_gettime_relative's clock, in
// seconds), so what was heard can be put on the same time line as the
// player's clocks. The earliest arrival bounds the time of the first frame
// from above; the estimate is late by at most the capture's own delay.
class MonitorCapture : public QObject
{
    Q_OBJECT

public:
    MonitorCapture();
    ~MonitorCapture() override;

    // false when the monitor cannot be opened (why says what failed).
    bool start(QString* why = nullptr);
    void stop();

    // Seconds (monotonic) at which frame `frame` was heard.
    double timeOfFrame(int frame) const { return m_firstFrameTime + double(frame) / 48000; }
    // Stereo 16-bit frames at 48 kHz.
    const QVector<qint16>& samples() const { return m_samples; }
    int frames() const { return m_samples.size() / 2; }
    // Frames where a sound starts after at least minSilence seconds of quiet.
    QVector<int> onsets(int threshold = 1000, double minSilence = 0.2) const;

private:
    std::unique_ptr<QAudioInput> m_input;
    QIODevice* m_source = nullptr;
    QVector<qint16> m_samples;
    double m_firstFrameTime = 1e300;
};
