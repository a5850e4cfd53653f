#pragma once

#include "coreplayer_soundoutput.h"
#include "coreplayer_state.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QVector>

// What a test keeps of one queued frame.
struct QueuedFrame {
    double pts = 0;
    double duration = 0;
    int serial = 0;
    int width = 0;
    int height = 0;
    int format = -1;
    int channels = 0;
    int sampleRate = 0;
    int samples = 0;
    // Interleaved samples of an audio frame in signed 16-bit.
    QVector<qint16> pcm;
    // Subtitles
    int subtitleFormat = -1;
    int rects = 0;
    bool rectsHaveBitmaps = false;
    QRect firstRect;
    uint32_t startDisplayMs = 0;
    uint32_t endDisplayMs = 0;
};

// A sound output that takes a fixed format and never pulls: decoder tests
// take the decoded sound from the queue themselves.
class FixedFormatOutput : public CorePlayerSoundOutput
{
public:
    AudioParams format;

    void setState(VideoState*) override {}
    int setupAudioOutputDevice(int64_t, int, int, int, AudioParams* target) override
    {
        *target = format;
        return 0;
    }
    int heldBytes() const override { return 0; }
    void startAudioPlay() override {}
    void stopAudioPlay() override {}
};

// Plays the part of the demux thread for decoder tests: opens a file, opens
// chosen streams as the player does (its own stream opening), feeds their
// packet queues and collects what the decoders queue.
class CorePlayerDecoder;

class TestPlayback
{
public:
    TestPlayback();
    ~TestPlayback();

    CorePlayerState state;
    VideoState* is = nullptr;

    // The usual output device format: stereo, 48 kHz, signed 16-bit.
    static AudioParams stereo48k();

    bool open(const QString& path, QString* error);
    // open(), then the best picture stream opened (settings read, filters
    // set up, a device tried), decoder started.
    bool openVideoAsPlayer(const QString& path, QString* error);
    // open() and openStream() in one.
    bool start(const QString& path, AVMediaType type, QString* error,
               const AudioParams& target = stereo48k());
    // Opens the best stream of the type through the player's stream
    // opening, which starts its decoder; sound is delivered in target's
    // format. Returns the stream index or < 0.
    int openStream(AVMediaType type, QString* error, const AudioParams& target = stereo48k());

    // Reads packets of the open streams into their queues: up to maxPackets
    // (all when < 0), then the end-of-stream markers when the input ends.
    // Returns the number of packets queued.
    int feed(int maxPackets = -1);
    // A seek as the demux thread does it: flush the queues, queue the flush
    // marker (a new generation), move the input to the key frame before.
    // An exact one has the decoders drop what lies before the target.
    void seekTo(double seconds, bool exact = false);

    // Takes frames of the queue until its decoder has reached the end of
    // the current generation and everything queued was taken, or timeout.
    QVector<QueuedFrame> drain(AVMediaType type, int timeoutMs = 20000);
    // Takes up to count frames (waiting for each up to timeoutMs).
    QVector<QueuedFrame> take(AVMediaType type, int count, int timeoutMs = 5000);

    // Takes the next queued picture as an RGB image (null after timeoutMs);
    // its time in *pts.
    QImage takePicture(double* pts = nullptr, int timeoutMs = 5000);

    FrameQueue* frameQueue(AVMediaType type);
    // The decoder thread object of the type's open stream.
    CorePlayerDecoder* decoderThread(AVMediaType type);
    Decoder* decoder(AVMediaType type);
    PacketQueue* packetQueue(AVMediaType type);

private:
    bool takeOne(AVMediaType type, QueuedFrame* out);

    FixedFormatOutput m_output;
};
