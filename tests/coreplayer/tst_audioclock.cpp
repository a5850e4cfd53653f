#include "coreplayer_audioplay_io.h"
#include "coreplayer_serverlatency.h"
#include "monitorcapture.h"
#include "sinkrecorder.h"
#include "testenvironment.h"
#include "testengine.h"
#include "testmain.h"
#include "testmedia.h"
#include "toolrun.h"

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
    void slaveCorrectionLeavesSmallDifferencesAlone();
};

// The sound server is asked about this process's playback stream only, and
// only while it runs; with no server the answer is "unknown", and the
// server is not looked for again.
void AudioClockTest::serverLatencyOfOwnStream()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    const QString path = TestMedia::make(
        "tone.mka",
        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4", "-c:a", "pcm_s16le"},
        &why);
    QVERIFY2(!path.isEmpty(), qPrintable(why));

    // Another process's stream is not this one's (paplay reads WAV, not
    // Matroska).
    const QString wav = TestMedia::make("tone4s.wav", TestMedia::sineTone(440, 48000, 4) + QStringList{"-c:a", "pcm_s16le"},
                                        &why);
    QVERIFY2(!wav.isEmpty(), qPrintable(why));
    QProcess other;
    other.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + SinkRecorder::sinkName(), wav});
    QVERIFY(other.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!runTool("pactl", {"list", "short", "sink-inputs"}).isEmpty(), 10000);

    CorePlayerServerLatency latency;
    QVERIFY(latency.connect());
    QVERIFY(std::isnan(latency.query()));

    TestEngine engine;
    QCOMPARE(engine.open(path), 0);
    // Known once this process's stream runs.
    double playing = NAN;
    QTRY_VERIFY_WITH_TIMEOUT(!std::isnan(playing = latency.query()), 10000);
    engine.close();
    other.kill();
    other.waitForFinished();
    qInfo("server latency while playing: %.1f ms", playing * 1000);
    // The output holds 80 ms; the null sink adds at most its 10 ms block.
    QVERIFY2(playing > 0.0 && playing < 0.2, qPrintable(QString::number(playing)));
    QTRY_VERIFY(std::isnan(latency.query()));

    // Without a server: unknown, and not looked for again, not even once
    // the server is there. (The run's own server address goes back: later
    // tests and the tools they start find the server through it.)
    const bool hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    const QByteArray server = qgetenv("PULSE_SERVER");
    auto restore = qScopeGuard([&] {
        if (hadServer)
            qputenv("PULSE_SERVER", server);
        else
            qunsetenv("PULSE_SERVER");
    });
    qputenv("PULSE_SERVER", "unix:/nonexistent/zentavo-no-server");
    CorePlayerServerLatency none;
    QVERIFY(!none.connect());
    QVERIFY(std::isnan(none.query()));
    restore.dismiss();
    if (hadServer)
        qputenv("PULSE_SERVER", server);
    else
        qunsetenv("PULSE_SERVER");
    QVERIFY(!none.connect());
    CorePlayerServerLatency fresh;
    QVERIFY(fresh.connect());
}

void AudioClockTest::clockTracksWhatIsHeard()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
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

// When the sound follows another clock, a difference smaller than what the
// output holds is left alone (correcting it would bend the sound at every
// pull, for nothing anyone hears); a larger one is corrected a little at a
// time. The threshold is the one the engine sets for the real output.
void AudioClockTest::slaveCorrectionLeavesSmallDifferencesAlone()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    const QString path = TestMedia::make(
        "tone1s.mka", TestMedia::sineTone(440, 48000, 1) + QStringList{"-c:a", "pcm_s16le"}, &why);
    QVERIFY2(!path.isEmpty(), qPrintable(why));
    TestEngine engine;
    QCOMPARE(engine.open(path), 0);
    QTRY_VERIFY_WITH_TIMEOUT(engine.is()->audio_avstream, 10000);
    const double threshold = engine.is()->audio_diff_threshold;
    engine.close();
    qInfo("threshold: %.1f ms", threshold * 1000);
    QVERIFY2(threshold > 0.03 && threshold < 0.2, qPrintable(QString::number(threshold)));

    // The samples the output asks for, per 1024 decoded, once the average
    // of the difference has settled: the sound `difference` seconds ahead of
    // the clock it follows.
    auto samplesWanted = [threshold](double difference) {
        VideoState is;
        std::atomic<int> serial{0};
        CorePlayerClock::init_clock(&is.audio_clk, &serial);
        CorePlayerClock::init_clock(&is.external_clk, &serial);
        CorePlayerClock::set_clock(&is.external_clk, 10.0, 0);
        CorePlayerClock::set_clock(&is.audio_clk, 10.0 + difference, 0);
        // Stopped, so the difference stays what it was set to.
        is.audio_clk.paused = is.external_clk.paused = 1;
        is.sync_type = SyncExternalClock;
        is.audio_source_params.sample_rate = 48000;
        is.audio_diff_avg_coef = std::exp(std::log(0.01) / 20);
        is.audio_diff_threshold = threshold;
        int wanted = 0;
        for (int pull = 0; pull < 40; ++pull)
            wanted = CorePlayerAudioPlayIO::synchronize_audio(&is, 1024);
        return wanted;
    };
    // The jitter of a picture's time: left alone, either way.
    QCOMPARE(samplesWanted(0.02), 1024);
    QCOMPARE(samplesWanted(-0.02), 1024);
    // Twice what the output holds: stretched when ahead, shortened when
    // behind, by at most a tenth.
    const int ahead = samplesWanted(2 * threshold);
    const int behind = samplesWanted(-2 * threshold);
    QVERIFY2(ahead > 1024 && ahead <= 1024 * 110 / 100, qPrintable(QString::number(ahead)));
    QVERIFY2(behind < 1024 && behind >= 1024 * 90 / 100, qPrintable(QString::number(behind)));
}

ZENTAVO_TEST_GUILESS_MAIN(AudioClockTest)
#include "tst_audioclock.moc"
