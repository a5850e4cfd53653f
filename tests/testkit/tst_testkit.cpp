#include "coreplayer_ffmpeg.h"
#include "sinkrecorder.h"
#include "testmedia.h"

#include <QFileInfo>
#include <QProcess>
#include <QtTest>

class TestKitTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void madeMediaHoldWhatWasAskedForAndAreMadeOnce();
    void failedRecipeReportsFfmpegsMessage();
    void recordingCatchesWhatIsPlayed();
};

void TestKitTest::madeMediaHoldWhatWasAskedForAndAreMadeOnce()
{
    QString error;
    const QStringList recipe = TestMedia::testPicture(320, 240, 25, 2)
        + TestMedia::sineTone(440, 44100, 2)
        + QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"};
    const QString path = TestMedia::make("clip.mp4", recipe, &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));

    AVFormatContextPtr input = openAndProbeInput(path, &error);
    QVERIFY2(input, qPrintable(error));
    QCOMPARE(input->nb_streams, 2u);
    QCOMPARE(input->streams[0]->codecpar->codec_id, AV_CODEC_ID_H264);
    QCOMPARE(input->streams[0]->codecpar->width, 320);
    QCOMPARE(input->streams[1]->codecpar->codec_id, AV_CODEC_ID_AAC);
    QVERIFY(qAbs(input->duration / double(AV_TIME_BASE) - 2.0) < 0.1);

    // Asked again: the same file, not made anew.
    const QDateTime made = QFileInfo(path).lastModified();
    QTest::qWait(20);
    QCOMPARE(TestMedia::make("clip.mp4", recipe), path);
    QCOMPARE(QFileInfo(path).lastModified(), made);

    // Another recipe under the same name is another file.
    const QString other = TestMedia::make("clip.mp4", TestMedia::testPicture(160, 120, 25, 1));
    QVERIFY(!other.isEmpty());
    QVERIFY(other != path);
}

void TestKitTest::failedRecipeReportsFfmpegsMessage()
{
    QString error;
    const QString path =
        TestMedia::make("broken.mp4", {"-f", "lavfi", "-i", "nosuchsource=x"}, &error);
    QVERIFY(path.isEmpty());
    QVERIFY2(error.contains("nosuchsource"), qPrintable(error));
}

void TestKitTest::recordingCatchesWhatIsPlayed()
{
    QString why;
    if (!SinkRecorder::available(&why))
        QSKIP(qPrintable(why));

    const QString tone = TestMedia::make(
        "tone1k.wav", TestMedia::sineTone(1000, 48000, 1) + QStringList{"-ac", "2"}, &why);
    QVERIFY2(!tone.isEmpty(), qPrintable(why));

    SinkRecorder recorder;
    QVERIFY2(recorder.start(&why), qPrintable(why));
    QProcess player;
    player.start("paplay", {"--device=" + SinkRecorder::sinkName(), tone});
    QVERIFY(player.waitForFinished(15000));
    QCOMPARE(player.exitCode(), 0);
    QTest::qWait(200);
    const Recording recording = recorder.stop();

    QCOMPARE(recording.sampleRate, 48000);
    QCOMPARE(recording.channels, 2);
    QVERIFY2(qAbs(recording.frequency(0) - 1000.0) < 10.0,
             qPrintable(QString::number(recording.frequency(0))));
    QVERIFY2(qAbs(recording.audibleSeconds() - 1.0) < 0.1,
             qPrintable(QString::number(recording.audibleSeconds())));
}

QTEST_GUILESS_MAIN(TestKitTest)
#include "tst_testkit.moc"
