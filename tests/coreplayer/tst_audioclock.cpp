#include "coreplayer_serverlatency.h"
#include "monitorcapture.h"
#include "sinkrecorder.h"
#include "testengine.h"
#include "testmain.h"
#include "testmedia.h"

#include <QScopeGuard>
#include <QtTest>

#include <cmath>

// How well the audio clock says what is being heard: a medium is silent
// for a second and then sounds a tone; the sink's monitor, captured in this
// process, tells when the tone was heard on the clock's own time line.
class AudioClockTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serverLatencyOfOwnStream();
    void clockTracksWhatIsHeard();
    void slaveCorrectionThresholdIsTheOutputBuffer();
};

// The sound server is asked about this process's playback stream only, and
// only while it runs; with no server the answer is "unknown" at once.
void AudioClockTest::serverLatencyOfOwnStream()
{
    QString why;
    if (!SinkRecorder::available(&why))
        QSKIP(qPrintable(why));
    const QString path = TestMedia::make(
        "tone.mka",
        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4", "-c:a", "pcm_s16le"},
        &why);
    QVERIFY2(!path.isEmpty(), qPrintable(why));

    // Another process's stream is not this one's.
    QProcess other;
    other.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + SinkRecorder::sinkName(), path});
    QVERIFY(other.waitForStarted());
    QTest::qWait(500);

    CorePlayerServerLatency latency;
    QVERIFY(latency.connect());
    QVERIFY(std::isnan(latency.query()));

    TestEngine engine;
    QCOMPARE(engine.open(path), 0);
    QTest::qWait(800);
    const double playing = latency.query();
    engine.close();
    other.kill();
    other.waitForFinished();
    qInfo("server latency while playing: %.1f ms", playing * 1000);
    // The output holds 80 ms; the null sink adds at most its 10 ms block.
    QVERIFY2(playing > 0.0 && playing < 0.2, qPrintable(QString::number(playing)));
    QTRY_VERIFY(std::isnan(latency.query()));

    // The run's own server address goes back afterwards: later tests and
    // the tools they start find the server through it.
    const bool hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    const QByteArray server = qgetenv("PULSE_SERVER");
    const auto restore = qScopeGuard([&] {
        if (hadServer)
            qputenv("PULSE_SERVER", server);
        else
            qunsetenv("PULSE_SERVER");
    });
    qputenv("PULSE_SERVER", "unix:/nonexistent/zentavo-no-server");
    CorePlayerServerLatency none;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!none.connect());
    QVERIFY(std::isnan(none.query()));
    QVERIFY(!none.connect()); // not tried again
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
}

void AudioClockTest::clockTracksWhatIsHeard()
{
    QString why;
    if (!SinkRecorder::available(&why))
        QSKIP(qPrintable(why));
    const QString path = TestMedia::make(
        "onset.mka",
        {"-f", "lavfi", "-i", "aevalsrc=if(gte(t\\,1)\\,0.5*sin(2*PI*440*t)\\,0):s=48000:d=3",
         "-c:a", "pcm_s16le"},
        &why);
    QVERIFY2(!path.isEmpty(), qPrintable(why));

    MonitorCapture capture;
    QVERIFY2(capture.start(&why), qPrintable(why));
    QTest::qWait(300);

    // The clock, read every millisecond on a thread of its own.
    TestEngine engine;
    QVector<QPair<double, double>> readings; // (time, clock)
    std::atomic<bool> sampling{true};
    QCOMPARE(engine.open(path), 0);
    QThread* sampler = QThread::create([&] {
        while (sampling) {
            if (VideoState* is = engine.is())
                readings.append({CorePlayerClock::now(), CorePlayerClock::get_clock(&is->audio_clk)});
            QThread::usleep(1000);
        }
    });
    sampler->start();
    QVERIFY(engine.waitForFinished(10000));
    QTest::qWait(300);
    sampling = false;
    sampler->wait();
    delete sampler;
    capture.stop();
    engine.close();

    const QVector<int> onsets = capture.onsets();
    QCOMPARE(onsets.size(), 1);
    const double heardAt = capture.timeOfFrame(onsets.first());

    // When the clock said 1.000 s.
    double clockAt = NAN;
    for (int i = 1; i < readings.size(); ++i) {
        const auto& [t0, c0] = readings[i - 1];
        const auto& [t1, c1] = readings[i];
        if (!std::isnan(c0) && !std::isnan(c1) && c0 < 1.0 && c1 >= 1.0) {
            clockAt = t0 + (1.0 - c0) / (c1 - c0) * (t1 - t0);
            break;
        }
    }
    QVERIFY(!std::isnan(clockAt));
    const double error = clockAt - heardAt;
    qInfo("audio clock minus heard sound at the tone onset: %+.1f ms", error * 1000);
    QVERIFY2(std::fabs(error) < 0.020, qPrintable(QString::number(error * 1000) + " ms"));
}

void AudioClockTest::slaveCorrectionThresholdIsTheOutputBuffer()
{
    // When the sound follows another clock, differences smaller than what
    // the output holds are left alone (a threshold of 0 would bend the
    // sound at every pull).
    QString why;
    if (!SinkRecorder::available(&why))
        QSKIP(qPrintable(why));
    const QString path = TestMedia::make(
        "tone1s.mka", TestMedia::sineTone(440, 48000, 1) + QStringList{"-c:a", "pcm_s16le"}, &why);
    QVERIFY2(!path.isEmpty(), qPrintable(why));
    TestEngine engine;
    QCOMPARE(engine.open(path), 0);
    QTRY_VERIFY_WITH_TIMEOUT(engine.is()->audio_avstream, 5000);
    const double buffered = double(CorePlayerAudioPlay::playableBufferSize(engine.audio->format()))
        / engine.is()->audio_target_params.bytes_per_second;
    QVERIFY2(buffered > 0.05 && buffered < 0.2, qPrintable(QString::number(buffered)));
    QCOMPARE(engine.is()->audio_diff_threshold, buffered);
    engine.close();
}

ZENTAVO_TEST_GUILESS_MAIN(AudioClockTest)
#include "tst_audioclock.moc"
