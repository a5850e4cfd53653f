#pragma once

#include "coreplayer_videostate.h"

#include <QIODevice>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

// The device the audio output pulls PCM bytes from. Each pull takes decoded
// frames from the sample queue, converts them to the output format (nudging
// the sample count toward the master clock when audio is not master) and
// sets the audio clock to the time of the sample the listener hears.
class CorePlayerAudioPlayIO : public QIODevice
{
    Q_OBJECT

public:
    explicit CorePlayerAudioPlayIO(QObject* parent = nullptr);

    void setState(VideoState* state) { m_state = state; }
    // Bytes already handed out but not heard yet (the output's buffer and
    // the sound server's latency); the audio clock is set back by as much.
    void setQueuedBytesProbe(std::function<qint64()> probe) { m_queuedBytes = std::move(probe); }
    // The sound server's latency for this output (seconds, NaN when
    // unknown). The output's count of queued bytes is exact only once a
    // period and leaves out the device; the server's answer, asked now and
    // then, corrects it.
    void setServerLatencyProbe(std::function<double()> probe) { m_serverLatency = std::move(probe); }

    bool isSequential() const override { return true; }

    void audio_callback(VideoState* is, unsigned char* stream, int len);
    static int audio_decode_frame(VideoState* is);
    static int synchronize_audio(VideoState* is, int nb_samples);

    // Relative time (microseconds) at which the latest pull began.
    static std::atomic<int64_t> audio_callback_time;

    // Longest the sound of a new playback waits for its first picture.
    static constexpr int64_t kPictureWaitUs = 1500000;
    // Sound a live stream has in hand before it starts: it arrives no
    // faster than it plays, so without a reserve the first late packet is
    // heard as a gap.
    static constexpr double kLiveSoundReserveSeconds = 0.4;
    // Whether the pull at now (relative microseconds) still waits: for the
    // first picture, and on a live stream for the reserve of sound. The
    // first call starts the wait, which lasts kPictureWaitUs at most.
    static bool soundMustWait(VideoState* is, int64_t now);
    // Sound queued ahead of the pump: decoded frames and packets (seconds).
    static double queuedSoundSeconds(VideoState* is);

protected:
    qint64 readData(char* data, qint64 maxlen) override;
    qint64 writeData(const char* data, qint64 len) override;

    // The lead of the heard sample's time over the wall clock (seconds),
    // steadied over the pulls of the last second or two. A jump (a seek, a
    // gap) starts it afresh.
    class HeardLead
    {
    public:
        double update(double lead, int serial, double now);
        void reset() { m_current = NAN; }
        double value() const { return std::max(m_previous, m_current); }

        static constexpr double kWindowSeconds = 1.0;
        static constexpr double kJumpSeconds = 0.1;

    private:
        int m_serial = -1;
        double m_previous = NAN;
        double m_current = NAN;
        double m_windowStart = 0;
    };

private:
    // How often the server is asked, and the largest difference from the
    // output's count believed (more is another stream or a glitch).
    static constexpr double kLatencyQuerySeconds = 0.5;
    static constexpr double kLargestLatencyCorrection = 0.5;
    void updateLatencyCorrection(const VideoState* is, double now);

    VideoState* m_state = nullptr;
    std::function<qint64()> m_queuedBytes;
    std::function<double()> m_serverLatency;
    HeardLead m_heardLead;
    double m_lastLatencyQuery = NAN;
    double m_latencyCorrection = NAN; // server minus counted latency, seconds
};
