/*
 * Checks the playback clocks and the timing decisions built on them: when a reading counts as
 * stale, how pause and speed act on it, which clock is master, and how long sound is held back at
 * the start. The simpler tests drive bare Clock objects, which need init_clock to bind them to a
 * serial before a value is set. The master, pause and step tests work on a VideoState obtained
 * from stream_open and handed back to stream_close, while the sound test fills in its own. Where
 * an exact reading matters the clock is paused first, since a running one moves between two calls.
 */
#include "coreplayer_audioplay_io.h"
#include "coreplayer_clock.h"
#include "coreplayer_state.h"
#include "coreplayer_videostate.h"

#include <QtTest>

#include <memory>

#include <cmath>

using C = CorePlayerClock;

// Qt Test runs each private slot as a test and finds its rows through the slot of the same name
// ending in _data, so the two must be renamed together. The class has no members, so the tests
// share no state through it.
class ClockTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshClockIsNaN();
    void staleSerialReadsNaN();
    void runningClockFollowsSystemTime();
    void pausedClockIsFrozen();
    void speedChangeIsContinuous();
    void syncToSlave_data();
    void syncToSlave();
    void masterKind_data();
    void masterKind();
    void pauseToggle();
    void playDuringAPausedSeekStep();
    void soundWaitsForTheFirstPicture_data();
    void soundWaitsForTheFirstPicture();
};

// A new clock carries serial -1 while its queue stands at 0, and it reads NaN until a value is
// set.
void ClockTest::freshClockIsNaN()
{
    std::atomic<int> queueSerial{0};
    Clock c;
    C::init_clock(&c, &queueSerial);
    QVERIFY(std::isnan(C::get_clock(&c)));
    QCOMPARE(c.serial.load(), -1);
    QCOMPARE(c.speed.load(), 1.0);

    // A clock bound to its own serial (the external clock) is never stale.
    Clock external;
    C::init_clock(&external, &external.serial);
    C::set_clock(&external, 3.0, 0);
    QVERIFY(std::fabs(C::get_clock(&external) - 3.0) < 0.05);
}

// A reading counts only while the clock's serial equals that of the queue it is bound to. Raising
// the queue to 2 invalidates the value set under 1 without touching the clock, and setting a value
// under 2 makes it readable again.
void ClockTest::staleSerialReadsNaN()
{
    std::atomic<int> queueSerial{1};
    Clock c;
    C::init_clock(&c, &queueSerial);
    C::set_clock(&c, 5.0, 1);
    QVERIFY(std::fabs(C::get_clock(&c) - 5.0) < 0.05);
    queueSerial = 2; // a seek flushed the queue
    QVERIFY(std::isnan(C::get_clock(&c)));
    C::set_clock(&c, 7.0, 2); // first picture of the new generation
    QVERIFY(std::fabs(C::get_clock(&c) - 7.0) < 0.05);
}

void ClockTest::runningClockFollowsSystemTime()
{
    Clock c;
    C::init_clock(&c, &c.serial);
    const double start = C::now();
    // Passing a set time in the past tests two seconds of running without waiting for them: 100.0
    // set at start - 2 must read 102.0 plus whatever has passed since start.
    C::set_clock_at(&c, 100.0, 0, start - 2.0); // set two seconds ago
    const double reading = C::get_clock(&c);
    QVERIFY2(std::fabs(reading - (102.0 + (C::now() - start))) < 0.05,
             qPrintable(QString::number(reading)));
}

void ClockTest::pausedClockIsFrozen()
{
    Clock c;
    C::init_clock(&c, &c.serial);
    C::set_clock(&c, 42.0, 0);
    // From here the clock returns its stored value; still running, it would read about 42.06 after
    // the wait.
    c.paused = 1;
    QTest::qWait(60);
    QCOMPARE(C::get_clock(&c), 42.0);
}

// A speed change must count from the moment it is made. The clock has run one second from 10.0 and
// reads about 11.0; applying 1.01 to that past second as well would make it jump by 0.01 s, twice
// what is allowed here.
void ClockTest::speedChangeIsContinuous()
{
    Clock c;
    C::init_clock(&c, &c.serial);
    C::set_clock_at(&c, 10.0, 0, C::now() - 1.0);
    const double before = C::get_clock(&c);
    C::set_clock_speed(&c, 1.01);
    const double after = C::get_clock(&c);
    QVERIFY2(std::fabs(after - before) < 0.005, qPrintable(QString::number(after - before)));
    QCOMPARE(c.speed.load(), 1.01);

    // From the change on it advances 1.01 seconds per second.
    const double t0 = C::now();
    const double r0 = C::get_clock(&c);
    // Over 200 ms the speeds 1.0 and 1.01 differ by 2 ms, so the 1 ms tolerance below still tells
    // them apart.
    QTest::qWait(200);
    const double elapsed = C::now() - t0;
    QVERIFY(std::fabs((C::get_clock(&c) - r0) - 1.01 * elapsed) < 0.001);
}

void ClockTest::syncToSlave_data()
{
    QTest::addColumn<double>("clock");
    QTest::addColumn<double>("slave");
    QTest::addColumn<bool>("moves");
    // The gap has to be more than 10 seconds, in either direction, before the clock is moved:
    // exactly 10.0 leaves it alone, 10.5 does not. A clock without a value takes the slave's, but
    // a slave without one is never copied.
    QTest::newRow("10.0 apart stays") << 0.0 << 10.0 << false;
    QTest::newRow("10.5 apart moves") << 0.0 << 10.5 << true;
    QTest::newRow("10.5 behind moves") << 20.5 << 10.0 << true;
    QTest::newRow("close stays") << 5.0 << 5.2 << false;
    QTest::newRow("NaN clock moves") << double(NAN) << 3.0 << true;
    QTest::newRow("NaN slave stays") << 1.0 << double(NAN) << false;
}

void ClockTest::syncToSlave()
{
    QFETCH(double, clock);
    QFETCH(double, slave);
    QFETCH(bool, moves);
    // Paused clocks read exactly their value.
    Clock c;
    Clock s;
    C::init_clock(&c, &c.serial);
    C::init_clock(&s, &s.serial);
    C::set_clock(&c, clock, 0);
    // The slave's serial differs from the clock's 0, so that a move can be seen to take over the
    // serial along with the value.
    C::set_clock(&s, slave, 7);
    c.paused = 1;
    s.paused = 1;
    C::sync_clock_to_slave(&c, &s);
    const double reading = c.value;
    if (moves) {
        QCOMPARE(reading, slave);
        QCOMPARE(c.serial.load(), 7);
    } else if (std::isnan(clock)) {
        QVERIFY(std::isnan(reading));
    } else {
        QCOMPARE(reading, clock);
    }
}

void ClockTest::masterKind_data()
{
    QTest::addColumn<int>("syncType");
    QTest::addColumn<bool>("hasVideo");
    QTest::addColumn<bool>("hasAudio");
    QTest::addColumn<int>("master");
    QTest::newRow("audio, audio open") << int(SyncAudioMaster) << true << true << int(SyncAudioMaster);
    // The fallbacks differ: audio without an audio stream goes to the external clock, video
    // without a video stream goes to audio.
    QTest::newRow("audio, no audio") << int(SyncAudioMaster) << true << false << int(SyncExternalClock);
    QTest::newRow("video, video open") << int(SyncVideoMaster) << true << true << int(SyncVideoMaster);
    QTest::newRow("video, no video") << int(SyncVideoMaster) << false << true << int(SyncAudioMaster);
    // Falling back from video does not look at whether audio is open, so audio is the answer even
    // with no stream at all.
    QTest::newRow("video, nothing open") << int(SyncVideoMaster) << false << false << int(SyncAudioMaster);
    QTest::newRow("external") << int(SyncExternalClock) << true << true << int(SyncExternalClock);
    QTest::newRow("unknown kind") << 7 << true << true << int(SyncExternalClock);
}

void ClockTest::masterKind()
{
    QFETCH(int, syncType);
    QFETCH(bool, hasVideo);
    QFETCH(bool, hasAudio);
    QFETCH(int, master);
    CorePlayerState state;
    VideoState* is = state.stream_open("test", nullptr);
    QVERIFY(is);
    AVStream stream{};
    is->sync_type = syncType;
    // Only whether these pointers are null matters to the choice, so one empty stream can stand
    // for both kinds.
    is->video_avstream = hasVideo ? &stream : nullptr;
    is->audio_avstream = hasAudio ? &stream : nullptr;
    QCOMPARE(C::get_master_sync_type(is), master);

    // The master clock is that clock's reading.
    C::set_clock(&is->external_clk, 11.0, 0);
    // Paused, so that the comparison with exactly 11.0 below holds.
    is->external_clk.paused = 1;
    is->audio_clk.paused = 1;
    const double reading = C::get_master_clock(is);
    if (master == SyncExternalClock)
        QCOMPARE(reading, 11.0);
    else
        QVERIFY(std::isnan(reading)); // audio and video clocks not set yet
    // The stream is a local variable the state does not own, so its address is taken out before
    // the state is closed.
    is->video_avstream = is->audio_avstream = nullptr;
    state.stream_close(is);
}

// Pausing must freeze all three clocks together, and resuming must neither jump the external clock
// nor lose the time spent paused.
void ClockTest::pauseToggle()
{
    CorePlayerState state;
    VideoState* is = state.stream_open("test", nullptr);
    C::set_clock(&is->video_clk, 1.0, is->videoq.serial);
    C::set_clock(&is->external_clk, 1.0, 0);
    // A recognisable value, to show below that resuming leaves the timer itself alone and records
    // the pause in frame_timer_shift.
    is->frame_timer = 50.0;

    CorePlayerState::stream_toggle_pause(is);
    QCOMPARE(is->paused.load(), 1);
    QCOMPARE(is->audio_clk.paused.load(), 1);
    QCOMPARE(is->video_clk.paused.load(), 1);
    QCOMPARE(is->external_clk.paused.load(), 1);
    const double frozen = C::get_clock(&is->external_clk);
    QTest::qWait(150);
    QCOMPARE(C::get_clock(&is->external_clk), frozen);

    CorePlayerState::stream_toggle_pause(is);
    QCOMPARE(is->paused.load(), 0);
    QCOMPARE(is->external_clk.paused.load(), 0);
    // The picture schedule moves on by the paused time (the refresh thread
    // owns it and takes the shift at its next pass).
    QCOMPARE(is->frame_timer, 50.0);
    // At least 0.14 s for a wait of 150 ms, which leaves room for timer inaccuracy.
    QVERIFY2(is->frame_timer_shift >= 0.14, qPrintable(QString::number(is->frame_timer_shift)));
    // The external clock resumes where it stopped.
    QVERIFY(std::fabs(C::get_clock(&is->external_clk) - frozen) < 0.01);
    state.stream_close(is);
}

void ClockTest::playDuringAPausedSeekStep()
{
    // A seek while paused plays on for one picture, then pauses again. The
    // user pressing play meanwhile means: go on playing.
    CorePlayerState state;
    VideoState* is = state.stream_open("test", nullptr);
    CorePlayerState::stream_toggle_pause(is);
    // Stepping lifts the pause until the picture has come, so paused alone cannot tell a step from
    // ordinary playback.
    CorePlayerState::step_to_next_frame(is);
    QCOMPARE(is->paused.load(), 0);
    QCOMPARE(is->step_mode.load(), 1);
    // With paused already 0, a plain toggle would pause here. During a step the press cancels the
    // step instead, and the result is the new paused state, 0.
    QCOMPARE(CorePlayerState::user_toggle_pause(is), 0);
    QCOMPARE(is->paused.load(), 0);
    QCOMPARE(is->step_mode.load(), 0);
    // The step's picture comes: nothing pauses any more.
    CorePlayerState::end_step(is);
    QCOMPARE(is->paused.load(), 0);
    // An ordinary press pauses.
    QCOMPARE(CorePlayerState::user_toggle_pause(is), 1);
    state.stream_close(is);
}

void ClockTest::soundWaitsForTheFirstPicture_data()
{
    QTest::addColumn<bool>("expectPicture");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("live");
    QTest::addColumn<double>("queued"); // seconds of sound in packets
    QTest::addColumn<qint64>("afterUs"); // since the first pull
    QTest::addColumn<bool>("waits");
    // Rows use the limit plus or minus 1000 microseconds and the full or half reserve, so they
    // follow the constants when those change.
    const qint64 limit = CorePlayerAudioPlayIO::kPictureWaitUs;
    const double reserve = CorePlayerAudioPlayIO::kLiveSoundReserveSeconds;
    QTest::newRow("picture coming") << true << false << false << false << 0.0 << qint64(0) << true;
    QTest::newRow("still coming") << true << false << false << false << 0.0 << limit - 1000 << true;
    QTest::newRow("waited long enough") << true << false << false << false << 0.0 << limit + 1000 << false;
    QTest::newRow("picture shown") << true << true << false << false << 0.0 << qint64(0) << false;
    QTest::newRow("no picture stream") << false << false << false << false << 0.0 << qint64(0) << false;
    QTest::newRow("paused") << true << false << true << false << 0.0 << qint64(0) << false;
    QTest::newRow("live, shown, reserve short")
        << true << true << false << true << reserve / 2 << qint64(0) << true;
    QTest::newRow("live, shown, reserve in") << true << true << false << true << reserve << qint64(0) << false;
    // A live input waits for its reserve even without a picture stream.
    QTest::newRow("live sound only, reserve short")
        << false << false << false << true << reserve / 2 << qint64(0) << true;
    // The time limit ends the wait for the reserve too, so a live input that never fills it still
    // gets its sound.
    QTest::newRow("live, reserve never comes")
        << true << true << false << true << 0.0 << limit + 1000 << false;
}

void ClockTest::soundWaitsForTheFirstPicture()
{
    QFETCH(bool, expectPicture);
    QFETCH(bool, shown);
    QFETCH(bool, paused);
    QFETCH(bool, live);
    QFETCH(double, queued);
    QFETCH(qint64, afterUs);
    QFETCH(bool, waits);
    // Freeing the context also frees the stream made in it, so the stream needs no release of its
    // own.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
        avformat_alloc_context(), [](AVFormatContext* c) { avformat_free_context(c); });
    AVStream* sound = avformat_new_stream(input.get(), nullptr);
    QVERIFY(sound);
    // The queue's duration is counted in this time base, hence the factor 90000 below: half a
    // second of sound is 45000.
    sound->time_base = AVRational{1, 90000};
    VideoState is;
    is.expect_picture = expectPicture;
    is.paused = paused;
    is.live = live;
    is.audio_avstream = sound;
    // Time is passed in as an argument, so the limit can be crossed without waiting.
    const int64_t start = 5000000;
    // The first pull starts the wait.
    const bool first = CorePlayerAudioPlayIO::soundMustWait(&is, start);
    // Nothing is shown or queued yet at this point, so the first answer depends only on whether
    // there is something to wait for. The row's shown and queued values are therefore applied
    // after this call, not before.
    QCOMPARE(first, (expectPicture || live) && !paused);
    is.first_picture_shown = shown;
    is.audioq.duration = int64_t(queued * 90000);
    QCOMPARE(CorePlayerAudioPlayIO::soundMustWait(&is, start + afterUs), waits);
    // Once the sound has started it never waits again.
    if (!waits && !paused) {
        // The reasons to wait are put back. In the "picture shown" row a picture is then expected,
        // not shown, and only 1000 microseconds have passed, so the answer can be no only because
        // the start was remembered. Paused rows are left out, as their no does not mean that sound
        // has started.
        is.first_picture_shown = 0;
        is.audioq.duration = 0;
        QVERIFY(!CorePlayerAudioPlayIO::soundMustWait(&is, start + afterUs + 1000));
    }
}

QTEST_GUILESS_MAIN(ClockTest)
#include "tst_clock.moc"
