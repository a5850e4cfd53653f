/*
 * Drives the packet queue and the frame queue directly, without a player, through their edge
 * cases: not yet started, empty, full, flushed and aborted. A packet queue starts out aborted, and
 * starting it queues a flush marker that raises its serial to 1; packets queued later come out
 * with the serial then in force. A frame queue is tied to a packet queue and follows its abort
 * flag, so frame tests that read or write normally start that queue first. Calls that block run on
 * a helper thread, which must be seen asleep before the test aborts the queue.
 */
#include "coreplayer_framequeue.h"
#include "coreplayer_packetqueue.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>

#include <sys/syscall.h>
#include <unistd.h>

using PQ = CorePlayerPacketQueue;
using FQ = CorePlayerFrameQueue;

namespace {

// The caller still frees the packet with av_packet_free after queuing it, whether the put
// succeeded or not. The duration of 40 is what the duration total is checked against.
AVPacket* makePacket(int size)
{
    AVPacket* pkt = av_packet_alloc();
    av_new_packet(pkt, size);
    pkt->duration = 40;
    return pkt;
}

// A started queue whose start marker was already taken.
void startEmpty(PacketQueue* q, AVPacket* out)
{
    PQ::packet_queue_init(q);
    PQ::packet_queue_start(q);
    // Taking the marker leaves no packets and no bytes, so totals checked afterwards come from the
    // test's own packets.
    PQ::packet_queue_get(q, out, 0, nullptr);
    av_packet_unref(out);
}

// Runs work on a thread of its own and tells whether it is waiting (asleep
// in the kernel, as a thread blocked on a wait condition is) and whether it
// has ended.
class Blocked
{
public:
    // The thread uses this object's members and whatever the work captured by reference. Declare a
    // Blocked after the queues and results it uses, so that it is destroyed, and its thread
    // joined, before they are.
    explicit Blocked(std::function<void()> work)
        : m_thread(QThread::create([this, work] {
            // The kernel's thread id names the directory under /proc/self/task. Until it is stored
            // the id is 0 and waiting() answers false.
            m_tid = pid_t(syscall(SYS_gettid));
            work();
            m_done = true;
        }))
    {
        m_thread->start();
    }
    ~Blocked()
    {
        // The work must have been released by now: Qt ends the program when a QThread is destroyed
        // while still running.
        m_thread->wait(5000);
        delete m_thread;
    }
    bool done() const { return m_done; }
    // Asleep inside the work: the only thing it can wait for is the queue.
    bool waiting() const
    {
        if (!m_tid || m_done)
            return false;
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(m_tid.load()));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // The state letter follows the thread name, which is in parentheses and may itself hold
        // spaces or parentheses, hence the search from the end. In "4711 (reader) S 1" the last
        // parenthesis is at 12 and the state at 14.
        const int end = line.lastIndexOf(')');
        return end > 0 && line.size() > end + 2 && line.at(end + 2) == 'S';
    }
    // Waits until it waits, up to limitMs.
    bool waitsWithin(int limitMs) const
    {
        QElapsedTimer timer;
        timer.start();
        // Work that ends without sleeping never satisfies this, so the call then runs to its limit
        // and returns false.
        while (!waiting()) {
            if (timer.elapsed() > limitMs)
                return false;
            QThread::msleep(1);
        }
        return true;
    }
    // Waits for the thread to end, up to limitMs.
    bool endsWithin(int limitMs) { return m_thread->wait(limitMs); }

private:
    // Written by the worker and read by the test thread, hence atomic.
    std::atomic<bool> m_done{false};
    std::atomic<pid_t> m_tid{0};
    QThread* m_thread;
};

} // namespace

class QueuesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newQueueRefusesUntilStarted();
    void startQueuesFlushMarkerWithSerialOne();
    void flushKeepsSerialAndMarkerRaisesIt();
    void flushMarkerIntoAbortedQueueIsNotReleased();
    void byteSizeCountsPayloadAndEntry();
    void getOnEmptyQueue();
    void blockedGetReturnsOnAbort();

    void capacityIsCappedAt16();
    void keepLastHoldsTheShownFrame();
    void ringOrderAndWrap();
    void blockedWriterAndReaderReleasedByAbort();
    void readerOnAbortedQueueDoesNotWait();
};

void QueuesTest::newQueueRefusesUntilStarted()
{
    PacketQueue q;
    QCOMPARE(PQ::packet_queue_init(&q), 0);
    QCOMPARE(q.abort_request.load(), 1);

    AVPacket* out = av_packet_alloc();
    // Get tells three cases apart: 1 for a packet, 0 for an empty queue when told not to wait, and
    // -1 for an aborted one.
    QCOMPARE(PQ::packet_queue_get(&q, out, 0, nullptr), -1);

    AVPacket* pkt = makePacket(100);
    QCOMPARE(PQ::packet_queue_put(&q, pkt), -1);
    // The refused packet was released.
    QVERIFY(!pkt->buf);
    QVERIFY(!pkt->data);
    QCOMPARE(q.packet_count.load(), 0);
    av_packet_free(&pkt);
    av_packet_free(&out);
}

void QueuesTest::startQueuesFlushMarkerWithSerialOne()
{
    PacketQueue q;
    PQ::packet_queue_init(&q);
    PQ::packet_queue_start(&q);
    QCOMPARE(q.serial.load(), 1);
    QCOMPARE(q.abort_request.load(), 0);

    AVPacket* pkt = makePacket(10);
    QCOMPARE(PQ::packet_queue_put(&q, pkt), 0);

    AVPacket* out = av_packet_alloc();
    // A value no serial here takes, so a get that left it unwritten would show.
    int serial = -5;
    QCOMPARE(PQ::packet_queue_get(&q, out, 0, &serial), 1);
    QVERIFY(PQ::is_flush_packet(out));
    QCOMPARE(serial, 1);
    av_packet_unref(out);

    QCOMPARE(PQ::packet_queue_get(&q, out, 0, &serial), 1);
    QVERIFY(!PQ::is_flush_packet(out));
    QCOMPARE(out->size, 10);
    QCOMPARE(serial, 1);
    av_packet_unref(out);
    av_packet_free(&out);
    av_packet_free(&pkt);
    PQ::packet_queue_destroy(&q);
}

void QueuesTest::flushKeepsSerialAndMarkerRaisesIt()
{
    PacketQueue q;
    PQ::packet_queue_init(&q);
    PQ::packet_queue_start(&q);
    for (int i = 0; i < 3; ++i) {
        AVPacket* pkt = makePacket(50);
        PQ::packet_queue_put(&q, pkt);
        av_packet_free(&pkt);
    }
    // Drops four entries: the three packets and the marker from the start. The serial stays at 1,
    // because only a queued marker raises it.
    PQ::packet_queue_flush(&q);
    QCOMPARE(q.serial.load(), 1);
    QCOMPARE(q.packet_count.load(), 0);
    QCOMPARE(q.byte_size.load(), 0);
    QCOMPARE(q.duration.load(), int64_t(0));

    // A seek: flush, then the marker, which starts generation 2.
    QCOMPARE(PQ::packet_queue_put(&q, PQ::flush_pkt()), 0);
    QCOMPARE(q.serial.load(), 2);
    AVPacket* pkt = makePacket(5);
    PQ::packet_queue_put(&q, pkt);
    av_packet_free(&pkt);

    AVPacket* out = av_packet_alloc();
    int serial = 0;
    QCOMPARE(PQ::packet_queue_get(&q, out, 0, &serial), 1);
    QVERIFY(PQ::is_flush_packet(out));
    QCOMPARE(serial, 2);
    av_packet_unref(out);
    QCOMPARE(PQ::packet_queue_get(&q, out, 0, &serial), 1);
    QCOMPARE(serial, 2);
    av_packet_free(&out);
    PQ::packet_queue_destroy(&q);
}

void QueuesTest::flushMarkerIntoAbortedQueueIsNotReleased()
{
    PacketQueue q;
    PQ::packet_queue_init(&q);
    AVPacket* marker = PQ::flush_pkt();
    uint8_t* const data = marker->data;
    QCOMPARE(PQ::packet_queue_put(&q, marker), -1);
    QCOMPARE(marker->data, data);
    // The marker is known by its data pointing at the packet itself. Unreferencing would clear
    // that pointer, so a refused marker must be left alone, unlike a refused ordinary packet.
    QCOMPARE(static_cast<void*>(marker->data), static_cast<void*>(marker));
    QCOMPARE(q.serial.load(), 0);
}

void QueuesTest::byteSizeCountsPayloadAndEntry()
{
    PacketQueue q;
    AVPacket* out = av_packet_alloc();
    startEmpty(&q, out);
    QCOMPARE(q.byte_size.load(), 0);

    AVPacket* pkt = makePacket(1000);
    PQ::packet_queue_put(&q, pkt);
    // 1000 bytes of payload plus 104 counted for the entry. The get below takes the same amount
    // off again.
    QCOMPARE(q.byte_size.load(), 1104);
    QCOMPARE(q.duration.load(), int64_t(40));
    QCOMPARE(q.packet_count.load(), 1);
    QCOMPARE(PQ::packet_queue_get(&q, out, 1, nullptr), 1);
    QCOMPARE(q.byte_size.load(), 0);
    QCOMPARE(q.duration.load(), int64_t(0));
    QCOMPARE(out->size, 1000);
    av_packet_free(&out);
    av_packet_free(&pkt);
}

void QueuesTest::getOnEmptyQueue()
{
    PacketQueue q;
    AVPacket* out = av_packet_alloc();
    startEmpty(&q, out);
    QCOMPARE(PQ::packet_queue_get(&q, out, 0, nullptr), 0);

    // End-of-stream markers carry no data but the stream index.
    QCOMPARE(PQ::packet_queue_put_nullpacket(&q, 3), 0);
    QCOMPARE(PQ::packet_queue_get(&q, out, 0, nullptr), 1);
    QVERIFY(!out->data);
    QCOMPARE(out->size, 0);
    QCOMPARE(out->stream_index, 3);
    av_packet_free(&out);
}

void QueuesTest::blockedGetReturnsOnAbort()
{
    PacketQueue q;
    AVPacket* out = av_packet_alloc();
    startEmpty(&q, out);

    std::atomic<int> result{99};
    Blocked reader([&] { result = PQ::packet_queue_get(&q, out, 1, nullptr); });
    // Without this the abort could come before the get, and the test would pass without a blocked
    // reader ever being woken.
    QVERIFY(reader.waitsWithin(20000));
    PQ::packet_queue_abort(&q);
    QVERIFY(reader.endsWithin(5000));
    QCOMPARE(result.load(), -1);
    av_packet_free(&out);
}

void QueuesTest::capacityIsCappedAt16()
{
    PacketQueue pq;
    FrameQueue f;
    QCOMPARE(FQ::frame_queue_init(&f, &pq, 20, 1), 0);
    QCOMPARE(f.capacity, 16);
    QCOMPARE(f.keep_last, 1);
    for (int i = 0; i < 16; ++i)
        QVERIFY(f.slots[i].frame);
    FQ::frame_queue_destroy(&f);

    FrameQueue small;
    // Any nonzero keep_last is stored as 1. Frames are allocated only for the slots in use, here 0
    // to 2.
    QCOMPARE(FQ::frame_queue_init(&small, &pq, 3, 7), 0);
    QCOMPARE(small.capacity, 3);
    QCOMPARE(small.keep_last, 1);
    QVERIFY(!small.slots[3].frame);
    FQ::frame_queue_destroy(&small);
}

void QueuesTest::keepLastHoldsTheShownFrame()
{
    PacketQueue pq;
    PQ::packet_queue_init(&pq);
    PQ::packet_queue_start(&pq);
    FrameQueue f;
    FQ::frame_queue_init(&f, &pq, 3, 1);

    Frame* slot = FQ::frame_queue_peek_writable(&f);
    QVERIFY(slot);
    slot->pts = 1.5;
    FQ::frame_queue_push(&f);
    QCOMPARE(FQ::frame_queue_peek_readable(&f)->pts, 1.5);
    // With keep_last the first next only marks the frame as shown: nothing remains to be read, yet
    // the frame still counts and stays reachable through peek_last.
    FQ::frame_queue_next(&f);

    QCOMPARE(FQ::frame_queue_nb_remaining(&f), 0);
    QCOMPARE(f.count.load(), 1);
    QCOMPARE(FQ::frame_queue_peek_last(&f)->pts, 1.5);

    // The kept frame takes a slot: only two new frames fit.
    for (int i = 0; i < 2; ++i) {
        slot = FQ::frame_queue_peek_writable(&f);
        slot->pts = 2.0 + i;
        FQ::frame_queue_push(&f);
    }
    QCOMPARE(f.count.load(), 3);
    QCOMPARE(FQ::frame_queue_nb_remaining(&f), 2);
    QCOMPARE(FQ::frame_queue_peek(&f)->pts, 2.0);
    QCOMPARE(FQ::frame_queue_peek_next(&f)->pts, 3.0);
    // Now the kept 1.5 is dropped and 2.0 becomes the shown frame, so the count falls from 3 to 2.
    FQ::frame_queue_next(&f);
    QCOMPARE(FQ::frame_queue_peek_last(&f)->pts, 2.0);
    QCOMPARE(f.count.load(), 2);
    FQ::frame_queue_destroy(&f);
}

void QueuesTest::ringOrderAndWrap()
{
    PacketQueue pq;
    PQ::packet_queue_init(&pq);
    PQ::packet_queue_start(&pq);
    FrameQueue f;
    FQ::frame_queue_init(&f, &pq, 4, 0);
    double next = 0;
    // Three frames a round through four slots: the second round starts at the last slot and wraps,
    // and later rounds wrap at other places.
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 3; ++i) {
            Frame* slot = FQ::frame_queue_peek_writable(&f);
            slot->pts = next++;
            FQ::frame_queue_push(&f);
        }
        for (int i = 0; i < 3; ++i) {
            // After the first round's writes next is 3, so the reads expect 0, 1 and 2.
            QCOMPARE(FQ::frame_queue_peek_readable(&f)->pts, next - 3 + i);
            FQ::frame_queue_next(&f);
        }
    }
    QCOMPARE(f.count.load(), 0);
    FQ::frame_queue_destroy(&f);
}

void QueuesTest::blockedWriterAndReaderReleasedByAbort()
{
    PacketQueue pq;
    PQ::packet_queue_init(&pq);
    PQ::packet_queue_start(&pq);

    FrameQueue full;
    FQ::frame_queue_init(&full, &pq, 2, 0);
    for (int i = 0; i < 2; ++i) {
        FQ::frame_queue_peek_writable(&full);
        FQ::frame_queue_push(&full);
    }
    FrameQueue empty;
    FQ::frame_queue_init(&empty, &pq, 2, 0);

    // A non-null value that is never dereferenced, so the null checked at the end must have come
    // from the released call.
    std::atomic<Frame*> written{reinterpret_cast<Frame*>(1)};
    std::atomic<Frame*> read{reinterpret_cast<Frame*>(1)};
    Blocked writer([&] { written = FQ::frame_queue_peek_writable(&full); });
    Blocked reader([&] { read = FQ::frame_queue_peek_readable(&empty); });
    QVERIFY(writer.waitsWithin(20000));
    QVERIFY(reader.waitsWithin(20000));

    // The abort goes before the signals: a thread woken with the flag still clear would find its
    // queue as full or as empty as before and wait again.
    PQ::packet_queue_abort(&pq);
    FQ::frame_queue_signal(&full);
    FQ::frame_queue_signal(&empty);
    QVERIFY(writer.endsWithin(5000));
    QVERIFY(reader.endsWithin(5000));
    QCOMPARE(written.load(), nullptr);
    QCOMPARE(read.load(), nullptr);
    FQ::frame_queue_destroy(&full);
    FQ::frame_queue_destroy(&empty);
}

void QueuesTest::readerOnAbortedQueueDoesNotWait()
{
    PacketQueue pq;
    PQ::packet_queue_init(&pq); // aborted
    FrameQueue f;
    FQ::frame_queue_init(&f, &pq, 3, 1);
    QCOMPARE(FQ::frame_queue_peek_readable(&f), nullptr);
    // Null although all three slots are free: the abort counts before the space does, so callers
    // must check the slot before writing to it.
    QCOMPARE(FQ::frame_queue_peek_writable(&f), nullptr);
    FQ::frame_queue_destroy(&f);
}

QTEST_GUILESS_MAIN(QueuesTest)
#include "tst_queues.moc"
