#pragma once

#include "coreplayer_ffmpeg.h"

#include <deque>

// Makes a seek to a position land before the key frame it needs. A
// container without an index of its key frames (MPEG-TS, say) is searched
// by timestamps, and the search lands on whatever packet comes near the
// target: often just after the key frame before it, so no picture can be
// decoded until the next key frame, which may lie past the end. After such
// a seek the packets are held until the picture stream shows a key frame
// at or before the target (the seek was good: they are handed out), or
// passes the target without one (they are dropped and the input is sought
// again further back: 1, 2, 4 … seconds before the target).
class CorePlayerKeyFrameSearch
{
public:
    enum class Outcome {
        Holding,  // keep reading
        Found,    // queue what was handed out, the search is over
        SeekBack, // drop nothing more, seek to seekTo() and read on
    };

    CorePlayerKeyFrameSearch() = default;
    ~CorePlayerKeyFrameSearch();
    CorePlayerKeyFrameSearch(const CorePlayerKeyFrameSearch&) = delete;
    CorePlayerKeyFrameSearch& operator=(const CorePlayerKeyFrameSearch&) = delete;

    // After a seek to targetUs (AV_TIME_BASE units, as the seek was asked
    // for); inputStartUs: where the input begins (no search goes before it).
    void begin(int videoStream, AVRational videoTimeBase, int64_t targetUs, int64_t inputStartUs);
    bool active() const { return m_videoStream >= 0; }

    // Takes the packet (its reference moves in). Found: out gets every
    // packet held, in order. SeekBack: what was held is dropped.
    Outcome push(AVPacket* packet, std::deque<AVPacket*>& out);
    // Where to seek on SeekBack (AV_TIME_BASE units).
    int64_t seekTo() const { return m_seekTo; }
    // Hands out what is held and ends the search (the input ended, say).
    void release(std::deque<AVPacket*>& out);
    // Drops what is held and ends the search.
    void reset();

private:
    void dropHeld();

    int m_videoStream = -1;
    AVRational m_timeBase{1, 1};
    int64_t m_targetUs = 0;
    int64_t m_inputStartUs = 0;
    int64_t m_backUs = 0;
    int64_t m_seekTo = 0;
    std::deque<AVPacket*> m_held;
};
