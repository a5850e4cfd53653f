#include "coreplayer.h"
#include "monitorcapture.h"
#include "sinkrecorder.h"
#include "testmedia.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

// Picture and sound together: a medium flashes white for one picture and
// beeps at the start of every second. When each white picture reached the
// screen (the first buffer swap after the video clock moved onto it) is
// compared with when its beep was heard (the sink's monitor, captured in
// this process on the same clock).
class AvSyncTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void flashesMeetTheirBeeps();
    void lateFramesDroppedOnlyWhenAudioIsMaster_data();
    void lateFramesDroppedOnlyWhenAudioIsMaster();

private:
    QString flashAndBeep();
};

QString AvSyncTest::flashAndBeep()
{
    QString error;
    const QString path = TestMedia::make(
        "flash-beep.mkv",
        {"-f", "lavfi", "-i",
         "color=c=black:size=320x240:rate=25:duration=7,"
         "drawbox=c=white:t=fill:enable='lt(mod(n\\,25)\\,1)'",
         "-f", "lavfi", "-i",
         "aevalsrc=if(lt(mod(t\\,1)\\,0.05)\\,0.5*sin(2*PI*1000*t)\\,0):s=48000:d=7",
         "-c:v", "libx264", "-g", "25", "-c:a", "pcm_s16le"},
        &error);
    if (path.isEmpty())
        qWarning() << error;
    return path;
}

void AvSyncTest::flashesMeetTheirBeeps()
{
    QString why;
    if (!SinkRecorder::available(&why))
        QSKIP(qPrintable(why));
    const QString path = flashAndBeep();
    QVERIFY(!path.isEmpty());

    MonitorCapture capture;
    QVERIFY2(capture.start(&why), qPrintable(why));
    CorePlayer player;
    player.resize(320, 240);
    player.show();
    QVERIFY(QTest::qWaitForWindowExposed(&player));

    // Buffer swaps, in the GUI thread; picture changes, from a sampler.
    QVector<double> swaps;
    connect(player.renderer(), &QOpenGLWidget::frameSwapped, this,
            [&] { swaps << CorePlayerClock::now(); });
    QVector<QPair<double, double>> pictures; // (time the clock moved, its value)
    std::atomic<bool> sampling{true};
    QCOMPARE(player.open(path), 0);
    VideoState* is = player.state()->video_state;
    QThread* sampler = QThread::create([&] {
        double last = NAN;
        while (sampling) {
            const double value = is->video_clk.value;
            if (value != last && !std::isnan(value)) {
                pictures.append({is->video_clk.last_updated.load(), value});
                last = value;
            }
            QThread::usleep(500);
        }
    });
    sampler->start();
    QSignalSpy finished(&player, &CorePlayer::playFinished);
    QVERIFY(finished.wait(15000));
    sampling = false;
    sampler->wait();
    delete sampler;
    capture.stop();
    player.close();

    // White pictures are those at whole seconds.
    QVector<double> shownAt;
    for (const auto& [time, pts] : pictures) {
        if (std::fabs(pts - std::round(pts)) < 0.001) {
            const auto swap = std::lower_bound(swaps.begin(), swaps.end(), time);
            if (swap != swaps.end())
                shownAt << *swap;
        }
    }
    const QVector<int> beeps = capture.onsets(1000, 0.5);
    QVERIFY2(shownAt.size() >= 6, qPrintable(QString::number(shownAt.size())));
    QVERIFY2(beeps.size() >= 6, qPrintable(QString::number(beeps.size())));

    QVector<double> differences;
    for (double shown : qAsConst(shownAt)) {
        double best = 1e9;
        for (int beep : beeps) {
            const double d = shown - capture.timeOfFrame(beep);
            if (std::fabs(d) < std::fabs(best))
                best = d;
        }
        if (std::fabs(best) < 0.5)
            differences << best;
    }
    QVERIFY(differences.size() >= 6);
    std::sort(differences.begin(), differences.end());
    const double median = differences[differences.size() / 2];
    qInfo("picture minus sound: median %+.1f ms, from %+.1f to %+.1f ms over %d flashes",
          median * 1000, differences.first() * 1000, differences.last() * 1000,
          int(differences.size()));
    QVERIFY2(std::fabs(median) <= 0.040, qPrintable(QString::number(median * 1000)));
}

void AvSyncTest::lateFramesDroppedOnlyWhenAudioIsMaster_data()
{
    QTest::addColumn<int>("master");
    QTest::addColumn<bool>("drops");
    QTest::newRow("audio master") << int(SyncAudioMaster) << true;
    QTest::newRow("video master") << int(SyncVideoMaster) << false;
}

void AvSyncTest::lateFramesDroppedOnlyWhenAudioIsMaster()
{
    QFETCH(int, master);
    QFETCH(bool, drops);
    QString why;
    if (!SinkRecorder::available(&why))
        QSKIP(qPrintable(why));
    CorePlayer player;
    player.resize(320, 240);
    player.show();
    QVERIFY(QTest::qWaitForWindowExposed(&player));
    QCOMPARE(player.open(flashAndBeep()), 0);
    VideoState* is = player.state()->video_state;
    is->sync_type = master;
    QTest::qWait(1000);
    // The GUI thread stalls: the pictures waiting to be shown fall behind.
    QThread::msleep(600);
    QTest::qWait(1000);
    const int dropped = is->late_frame_drops;
    player.close();
    qInfo("late pictures dropped: %d", dropped);
    QCOMPARE(dropped > 0, drops);
}

QTEST_MAIN(AvSyncTest)
#include "tst_avsync.moc"
