/*
 * Passes decoded frames from one writer to one reader through a fixed ring of slots. The writer
 * fills the slot it gets from peek_writable and then pushes it; the reader looks at slots with the
 * other peeks and releases them with next. Each index belongs to one side, so the mutex covers the
 * count and the waits. Aborting the packet queue ends a wait once frame_queue_signal wakes it.
 */
#include "coreplayer_framequeue.h"

#include "coreplayer_packetqueue.h"

int CorePlayerFrameQueue::frame_queue_init(FrameQueue* f, PacketQueue* pktq, int max_size,
                                           int keep_last)
{
    f->packet_queue = pktq;
    f->capacity = qMin(max_size, int(FrameQueue::kMaxSlots));
    f->keep_last = keep_last ? 1 : 0;
    f->read_index = f->write_index = f->read_index_shown = 0;
    f->count = 0;
    for (int i = 0; i < f->capacity; ++i) {
        f->slots[i].frame = av_frame_alloc();
        if (!f->slots[i].frame)
            return AVERROR(ENOMEM);
    }
    return 0;
}

void CorePlayerFrameQueue::frame_queue_destroy(FrameQueue* f)
{
    for (int i = 0; i < f->capacity; ++i) {
        frame_queue_unref_item(&f->slots[i]);
        av_frame_free(&f->slots[i].frame);
    }
}

void CorePlayerFrameQueue::frame_queue_unref_item(Frame* vp)
{
    av_frame_unref(vp->frame);
    avsubtitle_free(&vp->subtitle);
}

void CorePlayerFrameQueue::frame_queue_signal(FrameQueue* f)
{
    QMutexLocker locker(&f->mutex);
    f->cond.wakeAll();
}

Frame* CorePlayerFrameQueue::frame_queue_peek_writable(FrameQueue* f)
{
    QMutexLocker locker(&f->mutex);
    while (f->count >= f->capacity && !f->packet_queue->abort_request)
        f->cond.wait(&f->mutex);
    if (f->packet_queue->abort_request)
        return nullptr;
    return &f->slots[f->write_index];
}

void CorePlayerFrameQueue::frame_queue_push(FrameQueue* f)
{
    // The slot must be filled before this call: raising the count is what makes it visible to the
    // reader.
    if (++f->write_index == f->capacity)
        f->write_index = 0;
    QMutexLocker locker(&f->mutex);
    ++f->count;
    f->cond.wakeAll();
}

Frame* CorePlayerFrameQueue::frame_queue_peek_readable(FrameQueue* f)
{
    QMutexLocker locker(&f->mutex);
    while (f->count - f->read_index_shown <= 0 && !f->packet_queue->abort_request)
        f->cond.wait(&f->mutex);
    if (f->packet_queue->abort_request)
        return nullptr;
    // Skips the frame already shown: read_index 2 plus 1 in a ring of 3 gives slot 0.
    return &f->slots[(f->read_index + f->read_index_shown) % f->capacity];
}

Frame* CorePlayerFrameQueue::frame_queue_peek(FrameQueue* f)
{
    return &f->slots[(f->read_index + f->read_index_shown) % f->capacity];
}

Frame* CorePlayerFrameQueue::frame_queue_peek_next(FrameQueue* f)
{
    return &f->slots[(f->read_index + f->read_index_shown + 1) % f->capacity];
}

Frame* CorePlayerFrameQueue::frame_queue_peek_last(FrameQueue* f)
{
    return &f->slots[f->read_index];
}

void CorePlayerFrameQueue::frame_queue_next(FrameQueue* f)
{
    // The first call only marks the frame as shown and keeps it. Later calls free the kept frame
    // and leave the mark set, so the following frame becomes the kept one.
    if (f->keep_last && !f->read_index_shown) {
        f->read_index_shown = 1;
        return;
    }
    frame_queue_unref_item(&f->slots[f->read_index]);
    if (++f->read_index == f->capacity)
        f->read_index = 0;
    QMutexLocker locker(&f->mutex);
    --f->count;
    f->cond.wakeAll();
}

int CorePlayerFrameQueue::frame_queue_nb_remaining(FrameQueue* f)
{
    // Frames not yet shown: 3 queued with one kept gives 2.
    return f->count - f->read_index_shown;
}
