// Live inputs (UDP MPEG-TS from a real sender on 127.0.0.1) through the
// engine as the player wires it.

#include "coreplayer_ffmpeg.h"
#include "sinkrecorder.h"
#include "testenvironment.h"
#include "testengine.h"
#include "testmain.h"
#include "testmedia.h"
#include "udpstreamsender.h"

#include <QFile>
#include <QtTest>

#include <algorithm>

namespace {

// Ten seconds of a moving test picture (MPEG-2 at a constant 4 Mbit/s) and
// a 440 Hz tone (MP2), as a transport stream: cheap to send and to decode,
// and most of its bytes are picture.
QString liveStream(QString* error)
{
    return TestMedia::make(
        "live-4mbit.ts",
        TestMedia::testPicture(320, 240, 25, 10) + TestMedia::sineTone(440, 48000, 10)
            + QStringList{"-c:v", "mpeg2video", "-b:v", "4M", "-minrate", "4M", "-maxrate", "4M",
                          "-bufsize", "2M", "-g", "12", "-c:a", "mp2", "-b:a", "128k"},
        error);
}

// The largest packet of the file's streams, in bytes.
int largestPacket(const QString& path)
{
    AVFormatContextPtr input = openAndProbeInput(path);
    if (!input)
        return -1;
    AVPacket* packet = av_packet_alloc();
    int largest = 0;
    while (av_read_frame(input.get(), packet) >= 0) {
        largest = qMax(largest, packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return largest;
}

// This process's resident memory in KiB, from /proc.
qint64 residentKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Bytes in the three packet queues at one moment. The demux thread may
// move between them (drop from one, add to another) while they are read:
// the sizes are read twice over, and only a reading in which none of them
// changed counts. Each size then held over an interval, and the intervals
// share a moment.
qint64 queuedBytes(VideoState* is)
{
    for (;;) {
        const int first[] = {is->audioq.byte_size, is->videoq.byte_size, is->subtitleq.byte_size};
        const int again[] = {is->audioq.byte_size, is->videoq.byte_size, is->subtitleq.byte_size};
        if (std::equal(std::begin(first), std::end(first), std::begin(again)))
            return qint64(first[0]) + first[1] + first[2];
    }
}

} // namespace

class LiveInputTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pausedStreamStaysWithinTheQueueLimit();
    void streamThatStopsIsReported();
};

void LiveInputTest::streamThatStopsIsReported()
{
    // A channel whose sender goes away: the reader must not wait for ever
    // on a socket that brings nothing.
    QString why;
    const QString ts = liveStream(&why);
    QVERIFY2(!ts.isEmpty(), qPrintable(why));
    UdpStreamSender sender;
    const quint16 port = UdpStreamSender::freePort();
    QVERIFY(port);
    QVERIFY2(sender.start(ts, port, 60, &why), qPrintable(why));
    TestEngine engine;
    QCOMPARE(engine.open(sender.url()), 0);
    QTRY_VERIFY_WITH_TIMEOUT(engine.is()->videoq.packet_count + engine.is()->audioq.packet_count > 0, 10000);
    QTest::qWait(1000);
    QVERIFY(engine.playFailures.isEmpty());
    sender.stop();
    QElapsedTimer stopped;
    stopped.start();
    QVERIFY(engine.waitForFinished(15000));
    qInfo("reported %lld ms after the sender stopped: %s", stopped.elapsed(),
          qPrintable(engine.playFailures.value(0)));
    QCOMPARE(engine.playFailures.size(), 1);
    QVERIFY(engine.finished.isEmpty());
    engine.close();
}

void LiveInputTest::pausedStreamStaysWithinTheQueueLimit()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    const QString ts = liveStream(&why);
    QVERIFY2(!ts.isEmpty(), qPrintable(why));
    const int packet = largestPacket(ts);
    QVERIFY(packet > 0);

    UdpStreamSender sender;
    const quint16 port = UdpStreamSender::freePort();
    QVERIFY(port);
    // Longer than the test needs: it stops by itself if something hangs.
    QVERIFY2(sender.start(ts, port, 60, &why), qPrintable(why));

    const qint64 limit = 2 * 1024 * 1024;
    TestEngine engine;
    QCOMPARE(engine.open(sender.url(), [limit](CorePlayerOptions& o) { o.live_queue_limit = limit; }), 0);
    QTRY_VERIFY_WITH_TIMEOUT(engine.is()->audio_stream >= 0 && engine.is()->video_stream >= 0, 15000);
    QVERIFY(engine.failures.isEmpty());
    QTest::qWait(2000);

    VideoState* is = engine.is();
    CorePlayerState::stream_toggle_pause(is);
    const qint64 rssAtPause = residentKiB();
    qint64 most = 0;
    QStringList perSecond;
    QElapsedTimer paused;
    paused.start();
    for (int sample = 1; sample <= 150; ++sample) {
        const qint64 queued = queuedBytes(is);
        most = qMax(most, queued);
        if (sample % 10 == 0)
            perSecond << QString::number(queued / 1024);
        QTest::qWait(100);
    }
    const qint64 rssAfter = residentKiB();
    qInfo("paused %.1f s: queued KiB each second %s; at most %lld KiB (limit %lld KiB, "
          "largest packet %d bytes)",
          paused.elapsed() / 1000.0, qPrintable(perSecond.join(' ')), most / 1024, limit / 1024,
          packet);
    qInfo("resident memory: %lld KiB when paused, %lld KiB %.1f s later (%+lld KiB)", rssAtPause,
          rssAfter, paused.elapsed() / 1000.0, rssAfter - rssAtPause);

    SinkRecorder recorder;
    QVERIFY2(recorder.start(&why), qPrintable(why));
    CorePlayerState::stream_toggle_pause(is);
    QTest::qWait(3000);
    const Recording recording = recorder.stop();
    const bool stillOpen = engine.failures.isEmpty() && engine.finished.isEmpty();
    engine.close();
    const double heard = recording.firstAudible();
    qInfo("sound again %.2f s after the resume", heard);

    QVERIFY2(most <= limit + packet + CorePlayerPacketQueue::kEntryOverhead,
             qPrintable(QString("%1 bytes queued, limit %2").arg(most).arg(limit)));
    QVERIFY(stillOpen);
    QVERIFY2(heard >= 0 && heard < 2.0, qPrintable(QString::number(heard)));
}

ZENTAVO_TEST_GUILESS_MAIN(LiveInputTest)
#include "tst_liveinput.moc"
