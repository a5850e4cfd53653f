#pragma once

#include "coreplayer_ffmpeg.h"

#include <cmath>
#include <deque>

// Where a live input starts playing. A live stream is joined wherever it
// happens to be, usually between two key frames: the pictures before the
// first key frame cannot be decoded, and the sound before it would play
// while no picture can be shown. So pictures start at the first key frame,
// and sound at the key frame's time: sound read before it is held back
// and then kept only from that time on. A stream that flags no key frame
// plays as it comes once the wait is over.
class CorePlayerLiveStart
{
public:
    CorePlayerLiveStart() = default;
    ~CorePlayerLiveStart();
    CorePlayerLiveStart(const CorePlayerLiveStart&) = delete;
    CorePlayerLiveStart& operator=(const CorePlayerLiveStart&) = delete;

    // Waits for a key frame of videoStream (with its time base), with
    // sound from audioStream (-1: none), for waitUs at most from nowUs.
    void begin(int videoStream, AVRational videoTimeBase, int audioStream,
               AVRational audioTimeBase, int64_t nowUs, int64_t waitUs);
    bool waiting() const { return m_waiting; }
    // Still sorting packets: waiting, or dropping the sound of before.
    bool active() const { return m_waiting || !std::isnan(m_soundFrom); }

    // Takes the packet (its reference moves into the gate) and appends to
    // out, in order, the packets that may be queued now; those of other
    // streams pass at once.
    void push(AVPacket* packet, int64_t nowUs, std::deque<AVPacket*>& out);
    // Ends the wait, handing out the held sound (the wait ran out, say).
    void release(std::deque<AVPacket*>& out);
    // Drops what is held and stops waiting.
    void reset();

    int droppedPictures() const { return m_droppedPictures; }
    int droppedSound() const { return m_droppedSound; }

private:
    static double seconds(const AVPacket* packet, AVRational timeBase, bool end);

    bool m_waiting = false;
    int m_videoStream = -1;
    int m_audioStream = -1;
    AVRational m_videoTimeBase{1, 1};
    AVRational m_audioTimeBase{1, 1};
    int64_t m_deadlineUs = 0;
    // After the key frame, until the first sound kept: sound that ends
    // before this time (seconds) is still dropped.
    double m_soundFrom = NAN;
    std::deque<AVPacket*> m_heldSound;
    int m_droppedPictures = 0;
    int m_droppedSound = 0;
};
