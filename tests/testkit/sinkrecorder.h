#pragma once

#include "testmedia.h"

#include <QMap>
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
    // Seconds of sound heard: from the first to the last audible frame,
    // less every quiet run longer than minGap (the output running dry). A
    // tone played whole gives its own length, however often the output
    // stalled on a busy machine; one with samples lost or doubled does not.
    double soundingSeconds(int threshold = 500, double minGap = 0.002) const;
    // Amplitude (in sample units) of the tone of `frequency` Hz in one
    // channel: what a lock-in on that frequency finds over the whole
    // recording (Hann window), so tones of other frequencies hardly count.
    double toneAmplitude(int channel, double frequency) const;

    // For a recording of TestMedia::steppingTone(): how long each second of
    // the medium was heard (the key: the second), counted in 40 ms pieces by
    // their tone (quiet frames left out, and a lone piece between others,
    // which holds the tones on both sides of a jump), and the seconds in the
    // order they were first heard. A playback that goes on where it was (after a pause,
    // a stall of the output) hears every second for its whole length and in
    // order; one that jumps cuts or repeats a second.
    struct StepSeconds {
        QMap<int, double> heard;
        QVector<int> order;
        // Every second as heard, one after the other (a second heard again
        // after a jump back is in it again).
        QVector<int> runs;
        QString toString() const;
    };
    StepSeconds stepSeconds(int channel = 0, int base = TestMedia::kStepBase,
                            int step = TestMedia::kStepWidth, int threshold = 500) const;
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

// What is wrong with a stereo downmix of TestMedia::surroundTones(): each
// channel's tone in each side against its share there (relative to that
// side's front channel, whose own level is checked too); empty when all is
// right. The shares heard are logged.
QString surroundDownmixFaults(const Recording& stereo);

// Parses a 16-bit PCM WAV file; an empty Recording when it is not one.
Recording readWav(const QString& path);
