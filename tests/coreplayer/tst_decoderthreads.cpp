#include "coreplayer_audiodecoder.h"
#include "coreplayer_videodecoder.h"
#include "testmedia.h"
#include "testplayback.h"

#include <QThread>
#include <QtTest>

namespace {

// abortDecoder on a thread of its own: true when it returned within the limit.
bool abortReturnsWithin(CorePlayerDecoder* decoder, FrameQueue* frames, int limitMs)
{
    QThread* aborter = QThread::create([=] { decoder->abortDecoder(frames); });
    aborter->start();
    const bool returned = aborter->wait(limitMs);
    if (!returned)
        qFatal("abortDecoder did not return: the decoder thread is stuck");
    delete aborter;
    return returned;
}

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

AudioParams stereo48k()
{
    AudioParams target;
    target.sample_rate = 48000;
    target.channels = 2;
    target.channel_layout = AV_CH_LAYOUT_STEREO;
    target.sample_format = AV_SAMPLE_FMT_S16;
    return target;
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
    QVERIFY2(playback.open(clip(), &error), qPrintable(error));
    QVERIFY2(playback.openStream(mediaType, &error, stereo48k()) >= 0, qPrintable(error));
    CorePlayerDecoder* decoder = mediaType == AVMEDIA_TYPE_VIDEO
        ? static_cast<CorePlayerDecoder*>(playback.state.video_decoder)
        : playback.state.audio_decoder;

    // Nothing fed: the decoder took the start marker and waits for more.
    QVERIFY(waitFor([&] { return playback.packetQueue(mediaType)->packet_count == 0; }));
    QTest::qWait(100);
    QVERIFY(decoder->isRunning());

    QVERIFY(abortReturnsWithin(decoder, playback.frameQueue(mediaType), 5000));
    QVERIFY(decoder->isFinished());
}

void DecoderThreadsTest::abortReleasesDecoderWaitingOnFullQueue_data()
{
    abortReleasesDecoderWaitingForPackets_data();
}

void DecoderThreadsTest::abortReleasesDecoderWaitingOnFullQueue()
{
    QFETCH(int, type);
    const AVMediaType mediaType = AVMediaType(type);
    TestPlayback playback;
    QString error;
    QVERIFY2(playback.open(clip(), &error), qPrintable(error));
    QVERIFY2(playback.openStream(mediaType, &error, stereo48k()) >= 0, qPrintable(error));
    CorePlayerDecoder* decoder = mediaType == AVMEDIA_TYPE_VIDEO
        ? static_cast<CorePlayerDecoder*>(playback.state.video_decoder)
        : playback.state.audio_decoder;
    playback.feed();

    // Nobody reads (a paused display): the queue fills and the decoder
    // waits for a free slot with packets still to decode.
    FrameQueue* frames = playback.frameQueue(mediaType);
    QVERIFY(waitFor([&] { return frames->count == frames->capacity; }));
    QTest::qWait(100);
    QVERIFY(playback.packetQueue(mediaType)->packet_count > 0);
    QVERIFY(decoder->isRunning());

    QVERIFY(abortReturnsWithin(decoder, frames, 5000));
    QVERIFY(decoder->isFinished());
    // The queue was flushed once the thread had ended.
    QCOMPARE(playback.packetQueue(mediaType)->packet_count.load(), 0);
}

QTEST_GUILESS_MAIN(DecoderThreadsTest)
#include "tst_decoderthreads.moc"
