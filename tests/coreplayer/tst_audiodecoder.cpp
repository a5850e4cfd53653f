#include "coreplayer_audiodecoder.h"
#include "sinkrecorder.h"
#include "testmedia.h"
#include "testplayback.h"

#include <QtTest>

#include <cmath>

namespace {


// Counts the filter graph rebuilds the audio decoder reports.
QAtomicInt g_rebuilds;
QtMessageHandler g_previousHandler = nullptr;
void countRebuilds(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains("reconfigure audio filters"))
        g_rebuilds.ref();
    g_previousHandler(type, context, message);
}

} // namespace

class AudioDecoderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { g_previousHandler = qInstallMessageHandler(countRebuilds); }

    void formatComparison_data();
    void formatComparison();
    void validChannelLayout_data();
    void validChannelLayout();
    void surroundArrivesAsStereo16Bit();
    void rateChangeRebuildsOnce();
    void seekFlushQueuesNoOldGeneration_data();
    void seekFlushQueuesNoOldGeneration();
};

void AudioDecoderTest::formatComparison_data()
{
    QTest::addColumn<int>("fmt1");
    QTest::addColumn<int>("channels1");
    QTest::addColumn<int>("fmt2");
    QTest::addColumn<int>("channels2");
    QTest::addColumn<bool>("differ");
    QTest::newRow("mono planar vs interleaved float")
        << int(AV_SAMPLE_FMT_FLTP) << 1 << int(AV_SAMPLE_FMT_FLT) << 1 << false;
    QTest::newRow("mono planar vs interleaved s16")
        << int(AV_SAMPLE_FMT_S16P) << 1 << int(AV_SAMPLE_FMT_S16) << 1 << false;
    QTest::newRow("mono float vs s16") << int(AV_SAMPLE_FMT_FLTP) << 1 << int(AV_SAMPLE_FMT_S16) << 1
                                       << true;
    QTest::newRow("stereo planar vs interleaved")
        << int(AV_SAMPLE_FMT_FLTP) << 2 << int(AV_SAMPLE_FMT_FLT) << 2 << true;
    QTest::newRow("same format, other count")
        << int(AV_SAMPLE_FMT_FLTP) << 2 << int(AV_SAMPLE_FMT_FLTP) << 6 << true;
    QTest::newRow("same") << int(AV_SAMPLE_FMT_FLTP) << 6 << int(AV_SAMPLE_FMT_FLTP) << 6 << false;
}

void AudioDecoderTest::formatComparison()
{
    QFETCH(int, fmt1);
    QFETCH(int, channels1);
    QFETCH(int, fmt2);
    QFETCH(int, channels2);
    QFETCH(bool, differ);
    QCOMPARE(CorePlayerAudioDecoder::cmp_audio_fmts(AVSampleFormat(fmt1), channels1,
                                                    AVSampleFormat(fmt2), channels2)
                 != 0,
             differ);
}

void AudioDecoderTest::validChannelLayout_data()
{
    QTest::addColumn<qint64>("layout");
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("stereo, 2") << qint64(AV_CH_LAYOUT_STEREO) << 2 << qint64(AV_CH_LAYOUT_STEREO);
    QTest::newRow("stereo, 6") << qint64(AV_CH_LAYOUT_STEREO) << 6 << qint64(0);
    QTest::newRow("5.1, 6") << qint64(AV_CH_LAYOUT_5POINT1) << 6 << qint64(AV_CH_LAYOUT_5POINT1);
    QTest::newRow("unknown") << qint64(0) << 2 << qint64(0);
}

void AudioDecoderTest::validChannelLayout()
{
    QFETCH(qint64, layout);
    QFETCH(int, channels);
    QFETCH(qint64, expected);
    QCOMPARE(qint64(CorePlayerAudioDecoder::get_valid_channel_layout(layout, channels)), expected);
}

void AudioDecoderTest::surroundArrivesAsStereo16Bit()
{
    QString error;
    const QString path = TestMedia::make("surround-tones.mp4", TestMedia::surroundTones(2) + QStringList{"-c:a", "aac"},
                                         &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));

    TestPlayback playback;
    QVERIFY2(playback.open(path, &error), qPrintable(error));
    QCOMPARE(playback.is->format_context->streams[0]->codecpar->ch_layout.nb_channels, 6);
    QVERIFY2(playback.openStream(AVMEDIA_TYPE_AUDIO, &error) >= 0, qPrintable(error));
    // Built while opening, before the device format is known: the graph
    // keeps the source's channels.
    playback.feed();
    const QVector<QueuedFrame> frames = playback.drain(AVMEDIA_TYPE_AUDIO);
    QVERIFY(!frames.isEmpty());

    Recording stereo;
    stereo.sampleRate = 48000;
    stereo.channels = 2;
    for (const QueuedFrame& frame : frames) {
        QCOMPARE(frame.format, int(AV_SAMPLE_FMT_S16));
        QCOMPARE(frame.channels, 2);
        QCOMPARE(frame.sampleRate, 48000);
        QCOMPARE(frame.serial, 1);
        QVERIFY(std::fabs(frame.duration - frame.samples / 48000.0) < 1e-9);
        stereo.samples += frame.pcm;
    }
    // Two seconds of sound, give or take the encoder's padding.
    QVERIFY2(std::fabs(stereo.frames() / 48000.0 - 2.0) < 0.05, qPrintable(QString::number(stereo.frames())));
    for (int i = 1; i < frames.size(); ++i)
        QVERIFY(frames[i].pts > frames[i - 1].pts);
    // Every channel where the downmix puts it, at its level there.
    const QString levels = surroundDownmixFaults(stereo);
    QVERIFY2(levels.isEmpty(), qPrintable(levels));
}

void AudioDecoderTest::rateChangeRebuildsOnce()
{
    // Two MP3 streams back to back: 44.1 kHz, then 48 kHz. The first part is
    // long enough that probing the input never reaches the second.
    QString error;
    const QStringList mp3 = {"-c:a", "libmp3lame", "-write_xing", "0", "-id3v2_version", "0"};
    const QString first =
        TestMedia::make("part44.mp3", TestMedia::sineTone(440, 44100, 8) + mp3, &error);
    const QString second =
        TestMedia::make("part48.mp3", TestMedia::sineTone(440, 48000, 1) + mp3, &error);
    QVERIFY2(!first.isEmpty() && !second.isEmpty(), qPrintable(error));
    const QString path = TestMedia::folder() + "/rate-change.mp3";
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        for (const QString& part : {first, second}) {
            QFile in(part);
            QVERIFY(in.open(QIODevice::ReadOnly));
            out.write(in.readAll());
        }
    }

    TestPlayback playback;
    QVERIFY2(playback.open(path, &error), qPrintable(error));
    QCOMPARE(playback.is->format_context->streams[0]->codecpar->sample_rate, 44100);
    QVERIFY2(playback.openStream(AVMEDIA_TYPE_AUDIO, &error) >= 0, qPrintable(error));
    g_rebuilds = 0;
    playback.feed();
    const QVector<QueuedFrame> frames = playback.drain(AVMEDIA_TYPE_AUDIO);
    QVERIFY(!frames.isEmpty());

    // The first frame builds the graph for the device; the change of rate
    // rebuilds it once more.
    QCOMPARE(g_rebuilds.loadAcquire(), 2);
    int samples = 0;
    for (const QueuedFrame& frame : frames) {
        QCOMPARE(frame.sampleRate, 48000);
        QCOMPARE(frame.channels, 2);
        samples += frame.samples;
    }
    QVERIFY2(std::fabs(samples / 48000.0 - 9.0) < 0.1, qPrintable(QString::number(samples)));
}

void AudioDecoderTest::seekFlushQueuesNoOldGeneration_data()
{
    QTest::addColumn<bool>("exact");
    // The input is moved to the picture's key frame before 2 s, at 0 s: the
    // sound comes from there unless the seek is exact.
    QTest::newRow("to the key frame before") << false;
    QTest::newRow("exactly") << true;
}

void AudioDecoderTest::seekFlushQueuesNoOldGeneration()
{
    QFETCH(bool, exact);
    QString error;
    const QString path = TestMedia::make(
        "tone4s-one-keyframe.mkv",
        TestMedia::testPicture(160, 120, 25, 4) + TestMedia::sineTone(440, 48000, 4)
            + QStringList{"-c:v", "libx264", "-x264-params", "keyint=250:min-keyint=250:scenecut=0",
                          "-c:a", "libvorbis"},
        &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));

    TestPlayback playback;
    QVERIFY2(playback.start(path, AVMEDIA_TYPE_AUDIO, &error), qPrintable(error));
    playback.feed();
    QCOMPARE(playback.take(AVMEDIA_TYPE_AUDIO, 2).size(), 2);
    // The decoder fills the sample queue and waits.
    FrameQueue* queued = playback.frameQueue(AVMEDIA_TYPE_AUDIO);
    QTRY_VERIFY_WITH_TIMEOUT(queued->count == queued->capacity, 20000);

    g_rebuilds = 0;
    playback.seekTo(2.0, exact);
    playback.feed();
    const QVector<QueuedFrame> frames = playback.drain(AVMEDIA_TYPE_AUDIO);

    int old = 0;
    bool seenNew = false;
    double firstNewPts = -1;
    for (const QueuedFrame& frame : frames) {
        if (frame.serial == 1) {
            QVERIFY2(!seenNew, "an old audio frame came after the new generation began");
            ++old;
        } else {
            QCOMPARE(frame.serial, 2);
            if (!seenNew)
                firstNewPts = frame.pts;
            seenNew = true;
        }
    }
    // The ring holds 9 (one kept): at most 8 unread plus the one in hand.
    QVERIFY2(old <= 9, qPrintable(QString::number(old)));
    QVERIFY(seenNew);
    if (exact) // to the sample
        QVERIFY2(std::fabs(firstNewPts - 2.0) <= 1.0 / 48000, qPrintable(QString::number(firstNewPts, 'f', 6)));
    else
        QVERIFY2(firstNewPts < 0.1, qPrintable(QString::number(firstNewPts, 'f', 6)));
    // The new generation rebuilt the graph once.
    QCOMPARE(g_rebuilds.loadAcquire(), 1);
}

QTEST_GUILESS_MAIN(AudioDecoderTest)
#include "tst_audiodecoder.moc"
