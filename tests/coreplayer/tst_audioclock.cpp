#include "sinkrecorder.h"
#include "testengine.h"
#include "testmedia.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QtTest>

#include <cmath>

// How well the audio clock says what is being heard: a medium is silent
// for a second and then sounds a tone. The sink's monitor is captured in
// this process, each piece stamped with the time it arrived, so the moment
// the tone reached the sink is known on the same time line as the clock.
class AudioClockTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clockTracksWhatIsHeard();
};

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

    QAudioDeviceInfo monitor;
    for (const QAudioDeviceInfo& device : QAudioDeviceInfo::availableDevices(QAudio::AudioInput))
        if (device.deviceName() == SinkRecorder::sinkName() + ".monitor")
            monitor = device;
    QVERIFY(!monitor.isNull());
    QAudioFormat format;
    format.setCodec("audio/pcm");
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleSize(16);
    format.setSampleType(QAudioFormat::SignedInt);
    format.setByteOrder(QAudioFormat::LittleEndian);
    QAudioInput input(monitor, format);
    input.setBufferSize(1920); // 10 ms pieces

    // The capture: every piece with its arrival time. The time of the first
    // frame is the earliest arrival minus what came before it.
    QByteArray captured;
    double firstFrameTime = INFINITY;
    QIODevice* source = input.start();
    QVERIFY(source);
    connect(source, &QIODevice::readyRead, this, [&] {
        const double now = CorePlayerClock::now();
        captured += source->readAll();
        firstFrameTime = qMin(firstFrameTime, now - captured.size() / 4 / 48000.0);
    });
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
    input.stop();
    engine.close();

    // When the tone was heard.
    const auto* samples = reinterpret_cast<const qint16*>(captured.constData());
    int onsetFrame = -1;
    for (int i = 0; i < captured.size() / 2; ++i) {
        if (std::abs(samples[i]) > 1000) {
            onsetFrame = i / 2;
            break;
        }
    }
    QVERIFY(onsetFrame >= 0);
    const double heardAt = firstFrameTime + onsetFrame / 48000.0;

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

QTEST_GUILESS_MAIN(AudioClockTest)
#include "tst_audioclock.moc"
