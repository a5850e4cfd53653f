/*
 * Checks that aborting a decoder thread ends it in the two states where it can be blocked: no
 * packets left to take, and no free slot for a decoded frame. Each test runs once for video and
 * once for audio, starts playback of a generated clip, polls until the queues show the wanted
 * state, then aborts from a helper thread under a time limit. The order matters: an abort sent
 * before the decoder blocks would not exercise the wake-up.
 */
#include "testmedia.h"
#include "testplayback.h"

#include "coreplayer_decoder.h"


#include <QThread>
#include <QtTest>

namespace {

// abortDecoder on a thread of its own: true when it returned within the limit.
bool abortReturnsWithin(CorePlayerDecoder* decoder, FrameQueue* frames, int limitMs)
{
    QThread* aborter = QThread::create([=] { decoder->abortDecoder(frames); });
    aborter->start();
    const bool returned = aborter->wait(limitMs);
    // qFatal ends the whole process, because a QThread must not be destroyed while it still runs,
    // so a stuck abort cannot be cleaned up as an ordinary failure.
    if (!returned)
        qFatal("abortDecoder did not return: the decoder thread is stuck");
    delete aborter;
    return returned;
}

// Polls every 5 ms without running an event loop, so the condition has to be made true by another
// thread.
bool waitFor(const std::function<bool()>& condition, int limitMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}


QString clip()
{
    return TestMedia::make("av.mkv",
                           TestMedia::testPicture(320, 240, 25, 3)
                               + TestMedia::sineTone(440, 48000, 3)
                               + QStringList{"-c:v", "libx264", "-c:a", "aac"});
}

} // namespace

class DecoderThreadsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void abortReleasesDecoderWaitingForPackets_data();
    void abortReleasesDecoderWaitingForPackets();
    void abortReleasesDecoderWaitingOnFullQueue_data();
    void abortReleasesDecoderWaitingOnFullQueue();
};

void DecoderThreadsTest::abortReleasesDecoderWaitingForPackets_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("video") << int(AVMEDIA_TYPE_VIDEO);
    QTest::newRow("audio") << int(AVMEDIA_TYPE_AUDIO);
}

void DecoderThreadsTest::abortReleasesDecoderWaitingForPackets()
{
    QFETCH(int, type);
    const AVMediaType mediaType = AVMediaType(type);
    TestPlayback playback;
    QString error;
    QVERIFY2(playback.start(clip(), mediaType, &error), qPrintable(error));
    CorePlayerDecoder* decoder = playback.decoderThread(mediaType);

    // Nothing fed: the decoder took the start marker and waits for more.
    QVERIFY(waitFor([&] { return playback.packetQueue(mediaType)->packet_count == 0; }));
    // The count reaches zero as the last packet is taken, so this pause lets the decoder get back
    // to its wait.
    QTest::qWait(100);
    QVERIFY(decoder->isRunning());

    QVERIFY(abortReturnsWithin(decoder, playback.frameQueue(mediaType), 5000));
    QVERIFY(decoder->isFinished());
}

void DecoderThreadsTest::abortReleasesDecoderWaitingOnFullQueue_data()
{
    // Reuses the video and audio rows, including the "type" column that QFETCH reads.
    abortReleasesDecoderWaitingForPackets_data();
}

void DecoderThreadsTest::abortReleasesDecoderWaitingOnFullQueue()
{
    QFETCH(int, type);
    const AVMediaType mediaType = AVMediaType(type);
    TestPlayback playback;
    QString error;
    QVERIFY2(playback.start(clip(), mediaType, &error), qPrintable(error));
    CorePlayerDecoder* decoder = playback.decoderThread(mediaType);
    playback.feed();

    // Nobody reads (a paused display): the queue fills and the decoder
    // waits for a free slot with packets still to decode.
    FrameQueue* frames = playback.frameQueue(mediaType);
    QVERIFY(waitFor([&] { return frames->count == frames->capacity; }));
    QTest::qWait(100);
    // Leftover packets show that the full frame queue is holding the decoder, not a lack of input.
    QVERIFY(playback.packetQueue(mediaType)->packet_count > 0);
    QVERIFY(decoder->isRunning());

    QVERIFY(abortReturnsWithin(decoder, frames, 5000));
    QVERIFY(decoder->isFinished());
    // The queue was flushed once the thread had ended.
    QCOMPARE(playback.packetQueue(mediaType)->packet_count.load(), 0);
}

QTEST_GUILESS_MAIN(DecoderThreadsTest)
#include "tst_decoderthreads.moc"
