#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

// What a recording of the sound server's sink holds: 16-bit interleaved PCM.
struct Recording {
    int sampleRate = 0;
    int channels = 0;
    QVector<qint16> samples; // interleaved

    int frames() const { return channels ? samples.size() / channels : 0; }
    // Seconds from the first to the last sample louder than the threshold.
    double audibleSeconds(int threshold = 500) const;
    // Frequency of one channel from its zero crossings, over the audible part.
    double frequency(int channel, int threshold = 500) const;
    // Largest absolute sample of one channel.
    int peak(int channel) const;
    // The part from one time to another (seconds from the start).
    Recording slice(double from, double to) const;
    // Seconds from the start to the first sample louder than the threshold;
    // -1 when there is none.
    double firstAudible(int threshold = 500) const;
    // The longest run of quiet frames (all channels below the threshold)
    // between the first and the last audible frame, in seconds.
    double longestGap(int threshold = 500) const;
};

// Records what is played into the test sound server's sink (its monitor),
// through parecord. The test script names the sink in $ZENTAVO_TEST_SINK.
class SinkRecorder
{
public:
    // Records `sink` (the test sink unless another is named).
    explicit SinkRecorder(const QString& sink = sinkName()) : m_sink(sink) {}
    ~SinkRecorder();

    // Whether a sink to record is configured; otherwise why not.
    static bool available(QString* why = nullptr);
    static QString sinkName();

    // Starts recording and returns once samples arrive.
    bool start(QString* error = nullptr);
    // Stops and reads back what was recorded.
    Recording stop();

private:
    QString m_sink;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_file;
};

// Parses a 16-bit PCM WAV file; an empty Recording when it is not one.
Recording readWav(const QString& path);
