/*
 * A linked list of packets under one mutex, filled at the tail by put_locked() and emptied at the
 * head by packet_queue_get(). A queue starts out aborted and refuses packets until
 * packet_queue_start(). Flush markers travel through the list like packets, and each raises the
 * serial stamped on itself and on what follows. packet_queue_abort() wakes blocked readers;
 * packet_queue_destroy() only empties the list.
 */
#include "coreplayer_packetqueue.h"

#include <new>

AVPacket* CorePlayerPacketQueue::flush_pkt()
{
    static AVPacket marker{};
    // Only the address matters; it stays the same for the life of the process.
    static const bool ready = [] {
        marker.pts = marker.dts = AV_NOPTS_VALUE;
        marker.pos = -1;
        // Never null, so a packet with no data at all, such as the null packet, is not taken for
        // the marker.
        marker.data = reinterpret_cast<uint8_t*>(&marker);
        return true;
    }();
    (void)ready;
    return &marker;
}

int CorePlayerPacketQueue::packet_queue_init(PacketQueue* q)
{
    q->abort_request = 1;
    return 0;
}

void CorePlayerPacketQueue::packet_queue_start(PacketQueue* q)
{
    QMutexLocker locker(&q->mutex);
    q->abort_request = 0;
    put_locked(q, flush_pkt());
}

// The caller holds q->mutex. On failure pkt is untouched and still the caller's.
int CorePlayerPacketQueue::put_locked(PacketQueue* q, AVPacket* pkt)
{
    if (q->abort_request)
        return -1;
    auto* entry = new (std::nothrow) PacketQueueEntry;
    if (!entry)
        return -1;

    const bool flush = is_flush_packet(pkt);
    if (flush) {
        entry->packet = *pkt; // the marker owns nothing: a plain copy
        // Raised before the entry is stamped: at serial 3 the marker itself gets 4, as do the
        // packets behind it.
        ++q->serial;
    } else {
        av_packet_move_ref(&entry->packet, pkt);
    }
    entry->serial = q->serial;

    if (q->tail)
        q->tail->next = entry;
    else
        q->head = entry;
    q->tail = entry;
    ++q->packet_count;
    // A payload of 1000 bytes counts as 1104, so many tiny packets still add up.
    // packet_queue_get() subtracts the same sum.
    q->byte_size += entry->packet.size + kEntryOverhead;
    q->duration += entry->packet.duration;
    q->cond.wakeAll();
    return 0;
}

int CorePlayerPacketQueue::packet_queue_put(PacketQueue* q, AVPacket* pkt)
{
    int result;
    {
        QMutexLocker locker(&q->mutex);
        result = put_locked(q, pkt);
    }
    // Unreferencing the marker would clear its data pointer, and is_flush_packet() could no longer
    // recognise it.
    if (result < 0 && !is_flush_packet(pkt))
        av_packet_unref(pkt);
    return result;
}

int CorePlayerPacketQueue::packet_queue_put_nullpacket(PacketQueue* q, int stream_index)
{
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return -1;
    pkt->stream_index = stream_index;
    const int result = packet_queue_put(q, pkt);
    av_packet_free(&pkt);
    return result;
}

int CorePlayerPacketQueue::packet_queue_get(PacketQueue* q, AVPacket* pkt, int block, int* serial)
{
    QMutexLocker locker(&q->mutex);
    for (;;) {
        // Checked before the list, so after an abort packets still queued are not handed out.
        if (q->abort_request)
            return -1;
        PacketQueueEntry* entry = q->head;
        if (entry) {
            q->head = entry->next;
            if (!q->head)
                q->tail = nullptr;
            --q->packet_count;
            // The counters have to be lowered before the move below, which blanks the entry's
            // packet.
            q->byte_size -= entry->packet.size + kEntryOverhead;
            q->duration -= entry->packet.duration;
            av_packet_move_ref(pkt, &entry->packet);
            if (serial)
                *serial = entry->serial;
            delete entry;
            return 1;
        }
        if (!block)
            return 0;
        // Waiting lets go of the mutex, and a wake-up may mean an abort or a packet another reader
        // took, so the loop checks everything again.
        q->cond.wait(&q->mutex);
    }
}

void CorePlayerPacketQueue::packet_queue_flush(PacketQueue* q)
{
    QMutexLocker locker(&q->mutex);
    flush_locked(q);
}

void CorePlayerPacketQueue::packet_queue_restart(PacketQueue* q, double start)
{
    QMutexLocker locker(&q->mutex);
    // Emptying and queuing the marker happen under one lock, so no packet can slip in between and
    // carry the old serial.
    flush_locked(q);
    if (put_locked(q, flush_pkt()) < 0)
        return;
    q->drop_before = start;
    // Serials start at 0 and grow, so -1 matches no generation and means no start time.
    q->drop_serial = std::isnan(start) ? -1 : int(q->serial);
}

double CorePlayerPacketQueue::packet_queue_start_time(PacketQueue* q, int serial)
{
    if (serial != q->drop_serial)
        return NAN;
    QMutexLocker locker(&q->mutex);
    // Compared again under the lock, since a restart may have changed both fields after the first
    // look.
    return serial == q->drop_serial ? q->drop_before : NAN;
}

// The caller holds q->mutex. The serial stays as it is; only a marker starts a new generation.
void CorePlayerPacketQueue::flush_locked(PacketQueue* q)
{
    PacketQueueEntry* entry = q->head;
    while (entry) {
        PacketQueueEntry* next = entry->next;
        av_packet_unref(&entry->packet);
        delete entry;
        entry = next;
    }
    q->head = q->tail = nullptr;
    q->packet_count = 0;
    q->byte_size = 0;
    q->duration = 0;
}

void CorePlayerPacketQueue::packet_queue_abort(PacketQueue* q)
{
    QMutexLocker locker(&q->mutex);
    q->abort_request = 1;
    q->cond.wakeAll();
}

void CorePlayerPacketQueue::packet_queue_destroy(PacketQueue* q)
{
    packet_queue_flush(q);
}
