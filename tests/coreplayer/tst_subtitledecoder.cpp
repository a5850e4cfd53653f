/*
 * Runs subtitle streams through the decoder alone and checks what reaches the subtitle queue:
 * bitmap subtitles must arrive with the right times and boxes, text subtitles must leave it empty.
 * Each test makes a file, starts a TestPlayback on its subtitle stream, feeds the packets and then
 * drains the queue. The order matters, since draining returns what feeding has made available.
 */
#include "bitmapsubtitles.h"
#include "testmedia.h"
#include "testplayback.h"

#include <QFile>
#include <QtTest>

#include <cmath>

namespace {

// Two cues: 1.0 s to 2.0 s and 2.5 s to 3.5 s.
QString writeCues()
{
    const QString path = TestMedia::folder() + "/cues.srt";
    if (!QFile::exists(path)) {
        // Written under another name and renamed when complete, so that a file found under the
        // final name is never half written.
        QFile file(path + ".part");
        if (file.open(QIODevice::WriteOnly)) {
            file.write("1\n00:00:01,000 --> 00:00:02,000\nFirst line\n\n"
                       "2\n00:00:02,500 --> 00:00:03,500\nSecond line\n");
            file.close();
            QFile::rename(path + ".part", path);
        }
    }
    return path;
}

// A picture with a text subtitle stream.
QString makeWithSubtitles(const QString& name, const QString& subtitleCodec)
{
    QString error;
    const QString path = TestMedia::make(
        name,
        TestMedia::testPicture(720, 576, 25, 4)
            + QStringList{"-i", writeCues(), "-map", "0", "-map", "1", "-c:v", "libx264",
                          "-c:s", subtitleCodec},
        &error);
    if (path.isEmpty())
        qWarning() << error;
    // Empty when the file could not be made; the reason has then been logged, and callers must
    // check the path.
    return path;
}

} // namespace

class SubtitleDecoderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bitmapSubtitlesAreQueued();
    void textSubtitlesQueueNothing();
};

void SubtitleDecoderTest::bitmapSubtitlesAreQueued()
{
    QString error;
    // Each entry is start and end in seconds, then x, y, width and height. The first one must come
    // back as time 1.0 and QRect(100, 400, 300, 60).
    const QString path = TestMedia::makeBitmapSubtitles(
        "dvdsub.mkv", {{1.0, 2.0, 100, 400, 300, 60}, {2.5, 3.5, 60, 450, 400, 80}}, 720, 576,
        &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    TestPlayback playback;
    QVERIFY2(playback.start(path, AVMEDIA_TYPE_SUBTITLE, &error), qPrintable(error));
    QCOMPARE(playback.is->subtitle_dec.codec_context->codec_id, AV_CODEC_ID_DVD_SUBTITLE);
    playback.feed();
    const QVector<QueuedFrame> subtitles = playback.drain(AVMEDIA_TYPE_SUBTITLE);

    QCOMPARE(subtitles.size(), 2);
    const double starts[] = {1.0, 2.5};
    const QRect boxes[] = {QRect(100, 400, 300, 60), QRect(60, 450, 400, 80)};
    for (int i = 0; i < 2; ++i) {
        const QueuedFrame& sub = subtitles[i];
        QVERIFY2(std::fabs(sub.pts - starts[i]) < 0.01, qPrintable(QString::number(sub.pts)));
        // Format 0 is the library's value for graphic subtitles.
        QCOMPARE(sub.subtitleFormat, 0);
        // Nothing seeks after the start, so all subtitles belong to the first serial.
        QCOMPARE(sub.serial, 1);
        QVERIFY(sub.rects >= 1);
        QVERIFY(sub.rectsHaveBitmaps);
        QCOMPARE(sub.firstRect, boxes[i]);
        // Shown for a second from its time.
        QVERIFY2(std::abs(int(sub.endDisplayMs - sub.startDisplayMs) - 1000) <= 20,
                 qPrintable(QString("%1..%2").arg(sub.startDisplayMs).arg(sub.endDisplayMs)));
        // Bitmap coordinates refer to the decoder's picture size.
        QCOMPARE(sub.width, playback.is->subtitle_dec.codec_context->width);
        QCOMPARE(sub.height, playback.is->subtitle_dec.codec_context->height);
    }
}

void SubtitleDecoderTest::textSubtitlesQueueNothing()
{
    const QString path = makeWithSubtitles("subrip.mkv", "srt");
    QVERIFY(!path.isEmpty());
    TestPlayback playback;
    QString error;
    QVERIFY2(playback.start(path, AVMEDIA_TYPE_SUBTITLE, &error), qPrintable(error));
    QCOMPARE(playback.is->subtitle_dec.codec_context->codec_id, AV_CODEC_ID_SUBRIP);
    // Both cues must have gone in, or an empty queue at the end would prove nothing.
    QVERIFY(playback.feed() >= 2);
    const QVector<QueuedFrame> subtitles = playback.drain(AVMEDIA_TYPE_SUBTITLE);
    // The decoder went through the whole stream and kept nothing.
    QCOMPARE(playback.is->subtitle_dec.finished_serial.load(), 1);
    QVERIFY(subtitles.isEmpty());
    // Looks at the queue's own counter too, besides the list drained from it.
    QCOMPARE(playback.is->subtitle_frames.count.load(), 0);
}

QTEST_GUILESS_MAIN(SubtitleDecoderTest)
#include "tst_subtitledecoder.moc"
