#pragma once

#include "coreplayer_ffmpeg.h"

#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <cmath>
#include <cstdint>

struct PacketQueueEntry {
    AVPacket packet{}; // owns the packet's references
    PacketQueueEntry* next = nullptr;
    int serial = 0;
};

// Demuxed packets of one stream kind, from the demux thread to a decoder.
// The serial is the generation: it grows each time a flush marker is
// queued (a seek), so consumers can drop what came before.
//
// Counters and flags are also read without the lock by other threads (the
// demux thread's buffering decision, decoders comparing serials), hence
// atomic; every change still happens under the mutex.
struct PacketQueue {
    PacketQueueEntry* head = nullptr;
    PacketQueueEntry* tail = nullptr;
    std::atomic<int> packet_count{0};
    std::atomic<int> byte_size{0};
    std::atomic<int64_t> duration{0};
    std::atomic<int> abort_request{1};
    std::atomic<int> serial{0};
    // After an exact seek: what decodes to before this time (seconds) in
    // generation drop_serial is not shown or heard. Written under the mutex;
    // the serial is also read without it, so that decoders pay for the lock
    // only in that generation.
    double drop_before = 0.0;
    std::atomic<int> drop_serial{-1};
    QMutex mutex;
    QWaitCondition cond;
};

class CorePlayerPacketQueue
{
public:
    // Bytes counted per queued packet on top of its payload.
    static constexpr int kEntryOverhead = 104;

    // The flush marker: a packet without payload whose data pointer is its
    // own address. Never released.
    static AVPacket* flush_pkt();
    static bool is_flush_packet(const AVPacket* pkt) { return pkt->data == flush_pkt()->data; }

    static int packet_queue_init(PacketQueue* q);
    static void packet_queue_start(PacketQueue* q);
    // Takes over pkt's references (pkt is left blank). On failure releases
    // them, unless pkt is the flush marker.
    static int packet_queue_put(PacketQueue* q, AVPacket* pkt);
    static int packet_queue_put_nullpacket(PacketQueue* q, int stream_index);
    // 1: a packet was moved into pkt; 0: empty and not blocking; -1: aborted.
    static int packet_queue_get(PacketQueue* q, AVPacket* pkt, int block, int* serial);
    static void packet_queue_flush(PacketQueue* q);
    // Empties the queue and starts a new generation with the flush marker
    // (a seek). With a start time, the decoders drop what lies before it.
    static void packet_queue_restart(PacketQueue* q, double start = NAN);
    // The start time set for generation serial, or NaN.
    static double packet_queue_start_time(PacketQueue* q, int serial);
    static void packet_queue_abort(PacketQueue* q);
    static void packet_queue_destroy(PacketQueue* q);

private:
    static int put_locked(PacketQueue* q, AVPacket* pkt);
    static void flush_locked(PacketQueue* q);
};
