#pragma once

#include "coreplayer_ffmpeg.h"

#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>

struct PacketQueue;

// One decoded picture, audio frame or subtitle.
struct Frame {
    AVFrame* frame = nullptr;
    AVSubtitle subtitle{};
    int serial = 0;
    double pts = 0.0;      // seconds
    double duration = 0.0; // seconds
    int64_t pos = -1;      // byte position in the input, -1 unknown
    int width = 0;
    int height = 0;
    int format = 0;
    AVRational sample_aspect{0, 1};
    int uploaded = 0;
    int flip_vertical = 0;
};

// A fixed ring between one decoder thread (writer) and one reader. Blocks
// the writer when full and the reader when empty; aborting the watched
// packet queue (and signalling) releases both. With keep_last the frame
// shown last stays in the ring so it can be drawn again.
struct FrameQueue {
    static constexpr int kMaxSlots = 16;

    Frame slots[kMaxSlots];
    int read_index = 0;  // reader only
    int write_index = 0; // writer only
    std::atomic<int> count{0};
    int capacity = 0;
    int keep_last = 0;
    // Written by the reader only; the demux thread asks how many remain.
    std::atomic<int> read_index_shown{0};
    QMutex mutex;
    QWaitCondition cond;
    PacketQueue* packet_queue = nullptr;
};

class CorePlayerFrameQueue
{
public:
    static int frame_queue_init(FrameQueue* f, PacketQueue* pktq, int max_size, int keep_last);
    static void frame_queue_destroy(FrameQueue* f);
    static void frame_queue_unref_item(Frame* vp);
    static void frame_queue_signal(FrameQueue* f);
    static Frame* frame_queue_peek_writable(FrameQueue* f);
    static void frame_queue_push(FrameQueue* f);
    static Frame* frame_queue_peek_readable(FrameQueue* f);
    static Frame* frame_queue_peek(FrameQueue* f);
    static Frame* frame_queue_peek_next(FrameQueue* f);
    static Frame* frame_queue_peek_last(FrameQueue* f);
    static void frame_queue_next(FrameQueue* f);
    static int frame_queue_nb_remaining(FrameQueue* f);
};
