#include "coreplayer.h"
#include "monitorcapture.h"
#include "sinkrecorder.h"
#include "testenvironment.h"
#include "testmain.h"
#include "testmedia.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

// Picture and sound together: a medium flashes white for one picture and
// beeps at the start of every second. When each white picture reached the
// screen (the first buffer swap after the video clock moved onto it) is
// compared with when its beep was heard (the sink's monitor, captured in
// this process on the same clock).
Q_DECLARE_METATYPE(CorePlayer::OutputKind)

class AvSyncTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void flashesMeetTheirBeeps();
    void playsOnThoughThePictureCannotBeSeen();
    void lateFramesDroppedOnlyWhenAudioIsMaster_data();
    void lateFramesDroppedOnlyWhenAudioIsMaster();
    void pictureTimeFollowsTheSound_data();
    void pictureTimeFollowsTheSound();

private:
    QString flashAndBeep();
    // A small player window, on screen.
    static bool showSmall(CorePlayer& player);
};

// Every test runs with each picture output.
void AvSyncTest::initTestCase_data()
{
    QTest::addColumn<CorePlayer::OutputKind>("output");
    QTest::newRow("opengl") << CorePlayer::OutputKind::OpenGL;
    QTest::newRow("raster") << CorePlayer::OutputKind::Raster;
}

bool AvSyncTest::showSmall(CorePlayer& player)
{
    player.resize(320, 240);
    player.show();
    return QTest::qWaitForWindowExposed(&player);
}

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
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    const QString path = flashAndBeep();
    QVERIFY(!path.isEmpty());

    MonitorCapture capture;
    QVERIFY2(capture.start(&why), qPrintable(why));
    QFETCH_GLOBAL(CorePlayer::OutputKind, output);
    CorePlayer player(nullptr, output);
    QVERIFY(showSmall(player));

    // New pictures on screen, in the GUI thread; picture changes, from a sampler.
    QVector<double> swaps;
    connect(&player, &CorePlayer::pictureOnScreen, this, [&] { swaps << CorePlayerClock::now(); });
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
    const double firstPictureTime = is->first_picture_time;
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

    // The start: the first picture is the medium's first, and its sound
    // (the first beep) is not heard before it is on screen, nor long after.
    QVERIFY(!pictures.isEmpty());
    QCOMPARE(pictures.first().second, 0.0);
    QVERIFY(!shownAt.isEmpty());
    const double firstBeep = capture.timeOfFrame(beeps.first());
    qInfo("first beep minus first picture: %+.1f ms", (firstBeep - shownAt.first()) * 1000);
    QVERIFY2(firstBeep > shownAt.first() - 0.040 && firstBeep < shownAt.first() + 0.3,
             qPrintable(QString::number((firstBeep - shownAt.first()) * 1000)));
    // The playback is timed from when its first picture reached the screen,
    // not from when it was handed over (the swap is recorded here a moment
    // after the engine learns of it).
    QVERIFY2(firstPictureTime >= shownAt.first() - 0.001,
             qPrintable(QString::number((firstPictureTime - shownAt.first()) * 1000)));

    std::sort(differences.begin(), differences.end());
    const double median = differences[differences.size() / 2];
    qInfo("picture minus sound: median %+.1f ms, from %+.1f to %+.1f ms over %d flashes",
          median * 1000, differences.first() * 1000, differences.last() * 1000,
          int(differences.size()));
    // Within half a picture: an offset the start left is closed, not kept.
    QVERIFY2(std::fabs(median) <= 0.020, qPrintable(QString::number(median * 1000)));
}

void AvSyncTest::playsOnThoughThePictureCannotBeSeen()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    QFETCH_GLOBAL(CorePlayer::OutputKind, output);
    CorePlayer player(nullptr, output);
    QVERIFY(showSmall(player));
    // A hidden window (minimised, say) never swaps a picture: the first
    // one is waited for a moment only, and the playback goes on.
    player.hide();
    QCOMPARE(player.open(flashAndBeep()), 0);
    VideoState* is = player.state()->video_state;
    QTRY_VERIFY_WITH_TIMEOUT(is->sound_started, 3000);
    QVERIFY(is->first_picture_shown);
    const double position = CorePlayerClock::get_master_clock(is);
    QTest::qWait(500);
    QVERIFY2(CorePlayerClock::get_master_clock(is) > position + 0.3,
             qPrintable(QString::number(CorePlayerClock::get_master_clock(is) - position)));
    player.close();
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
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    QFETCH_GLOBAL(CorePlayer::OutputKind, output);
    CorePlayer player(nullptr, output);
    QVERIFY(showSmall(player));
    QCOMPARE(player.open(flashAndBeep()), 0);
    VideoState* is = player.state()->video_state;
    is->sync_type = master;
    QTest::qWait(1000);
    // The refresh thread stalls (a busy machine): the pictures waiting to be
    // shown fall behind. (A stalled GUI thread no longer holds it up.)
    {
        QMutexLocker stall(&is->picture_frames.mutex);
        QThread::msleep(600);
    }
    QTest::qWait(1000);
    const int dropped = is->late_frame_drops;
    player.close();
    qInfo("late pictures dropped: %d", dropped);
    QCOMPARE(dropped > 0, drops);
}

void AvSyncTest::pictureTimeFollowsTheSound_data()
{
    QTest::addColumn<double>("duration"); // of the picture on screen
    QTest::addColumn<double>("ahead");    // picture clock minus sound clock
    QTest::addColumn<double>("lag");      // from choosing a picture to seeing it
    QTest::addColumn<double>("delay");    // before the next picture
    QTest::newRow("in step") << 0.033 << 0.0 << 0.0 << 0.033;
    QTest::newRow("behind: hurry") << 0.033 << -0.2 << 0.0 << 0.0;
    QTest::newRow("a little ahead: twice as long") << 0.033 << 0.05 << 0.0 << 0.066;
    // Far ahead: held until the sound gets there, not shown in slow motion.
    QTest::newRow("far ahead: held") << 0.033 << 0.5 << 0.0 << 0.533;
    QTest::newRow("long picture ahead: held") << 0.2 << 0.15 << 0.0 << 0.35;
    // Gaps smaller than a picture are closed a quarter at a time, both ways:
    // a start that happened to leave one must not keep it for good.
    QTest::newRow("slightly ahead: waits a little longer") << 0.04 << 0.02 << 0.0 << 0.045;
    QTest::newRow("slightly behind: comes a little sooner") << 0.04 << -0.02 << 0.0 << 0.035;
    // Pictures are chosen as much ahead as they take to reach the screen.
    QTest::newRow("ahead by the screen's lag: in step") << 0.04 << 0.005 << 0.005 << 0.04;
    QTest::newRow("in step but the screen lags") << 0.04 << 0.0 << 0.008 << 0.038;
}

void AvSyncTest::pictureTimeFollowsTheSound()
{
    QFETCH(double, duration);
    QFETCH(double, ahead);
    QFETCH(double, lag);
    QFETCH(double, delay);
    CorePlayerState state;
    VideoState* is = state.stream_open("test", nullptr);
    QVERIFY(is);
    AVStream stream{};
    is->video_avstream = is->audio_avstream = &stream;
    is->max_frame_duration = 10.0;
    is->present_lag = lag;
    CorePlayerClock::set_clock(&is->audio_clk, 10.0, is->audioq.serial);
    CorePlayerClock::set_clock(&is->video_clk, 10.0 + ahead, is->videoq.serial);
    is->audio_clk.paused = 1;
    is->video_clk.paused = 1;
    QCOMPARE(CorePlayerClock::get_master_sync_type(is), int(SyncAudioMaster));
    const double result = CorePlayerVideoPlayThread::compute_target_delay(duration, is);
    QVERIFY2(std::fabs(result - delay) < 1e-6, qPrintable(QString::number(result)));
    is->video_avstream = is->audio_avstream = nullptr;
    state.stream_close(is);
}

ZENTAVO_TEST_MAIN(AvSyncTest)
#include "tst_avsync.moc"
