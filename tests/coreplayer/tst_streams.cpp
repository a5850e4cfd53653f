/*
 * Plays small clips made on the spot and checks which streams end up open, what is heard of them,
 * and what happens when a device, a sound server or a codec cannot be had. Most tests open a file
 * in a TestEngine, let it play or finish, then compare the fields of its VideoState. Where sound
 * is judged, a SinkRecorder is started before the file is opened and stopped before the engine is
 * closed. Tests of settings install a ConfigFile from their own stack as the global instance and
 * take it away again. Chapter seeks need no open stream and use a TestPlayback instead.
 */
#include "configfile.h"
#include "logcapture.h"
#include "sinkrecorder.h"
#include "testenvironment.h"
#include "testengine.h"
#include "testmain.h"
#include "testmedia.h"
#include "testplayback.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

using TestMedia::makeOrWarn;
using TestMedia::writeOnce;

} // namespace

class StreamsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void audioCyclingSwitchesWhatIsHeard();
    void subtitleCyclingPastTheLastTurnsThemOff();
    void chapterSeeks();
    void setupReadsTheUserSettings_data();
    void setupReadsTheUserSettings();
    void unknownDeviceFallsBackToDefault();
    void surroundIsPlayedAsStereo();
    void withoutSoundServerVideoStillOpens();
    void unsupportedStreamReportsFailure();
};

void StreamsTest::audioCyclingSwitchesWhatIsHeard()
{
    // Filled in by the helpers with the reason when something cannot be done, so that the test
    // report can say it.
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    // In every second s, 300 + 40 s Hz on the first track and 1200 + 40 s Hz
    // on the second: what is heard tells the track and the second.
    const QString path = makeOrWarn(
        "two-stepping-tracks.mka",
        {"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*(300+40*floor(t))*t):s=48000:d=8", "-f", "lavfi",
         "-i", "aevalsrc=0.5*sin(2*PI*(1200+40*floor(t))*t):s=48000:d=8", "-map", "0", "-map", "1",
         "-c:a", "libvorbis"});
    QVERIFY(!path.isEmpty());
    SinkRecorder recorder;
    QVERIFY2(recorder.start(&why), qPrintable(why));
    TestEngine engine;
    QCOMPARE(engine.open(path), 0);
    // The first track has to play for longer than the slice examined below, which ends 0.7 s after
    // the first sound.
    QTest::qWait(2500);
    QCOMPARE(engine.is()->audio_stream, 0);
    QVERIFY(engine.changeStreams(StreamChange::CycleAudio, 3000));
    QCOMPARE(engine.is()->audio_stream, 1);
    QCOMPARE(CorePlayerState::stream_info(engine.is()).audio_stream, 1);
    QTest::qWait(1200);
    // Stopped while the engine still plays, so that the end of the recording is sound of the
    // second track and slices can be counted back from it.
    const Recording recording = recorder.stop();
    engine.close();

    const double start = recording.firstAudible();
    const double end = recording.frames() / 48000.0;
    // The slice lies wholly within second 0 of the first track, where the tone is 300 + 40 * 0 =
    // 300 Hz. A slice across a whole second would mix two frequencies.
    const double before = recording.slice(start + 0.1, start + 0.7).frequency(0);
    const double after = recording.slice(end - 0.4, end - 0.1).frequency(0);
    QVERIFY2(std::fabs(before - 300) < 5, qPrintable(QString::number(before)));
    // The second track, going on from about 3.5 s (not from its start).
    const double second = (after - 1200) / 40;
    // For example, 1320 Hz gives (1320 - 1200) / 40 = second 3. A track begun from its start would
    // have reached only second 0 or 1 after the 1.2 s wait, and the first track, at 580 Hz at
    // most, would give a negative number.
    QVERIFY2(second >= 2 && second <= 5, qPrintable(QString("%1 Hz").arg(after)));
}

void StreamsTest::subtitleCyclingPastTheLastTurnsThemOff()
{
    const QString cues = writeOnce("cues.srt", "1\n00:00:01,000 --> 00:00:02,000\nFirst line\n\n"
                                               "2\n00:00:02,500 --> 00:00:03,500\nSecond line\n");
    // The picture is mapped first and the cues second, so the subtitle stream has index 1, the
    // number compared below.
    const QString path = makeOrWarn(
        "subrip.mkv", TestMedia::testPicture(720, 576, 25, 4)
                          + QStringList{"-i", cues, "-map", "0", "-map", "1", "-c:v", "libx264",
                                        "-c:s", "srt"});
    QVERIFY(!path.isEmpty());
    TestEngine engine;
    QCOMPARE(engine.open(path,
                         [](CorePlayerOptions& o) {
                             o.autoexit = 0;
                             o.audio_disable = 1;
                         }),
             0);
    // The subtitle stream may be opened only after open() has returned, so its index is polled for
    // up to 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(engine.is()->subtitle_stream, 1, 5000);

    // There is one subtitle stream, so the step after it is "none" (-1), and the decoder object
    // goes with it. The second step wraps round to stream 1 and has to create a decoder again.
    QVERIFY(engine.changeStreams(StreamChange::CycleSubtitle, 3000));
    QCOMPARE(engine.is()->subtitle_stream, -1);
    QCOMPARE(engine.is()->last_subtitle_stream, -1);
    QVERIFY(!engine.state.subtitle_decoder);
    QVERIFY(engine.changeStreams(StreamChange::CycleSubtitle, 3000));
    QCOMPARE(engine.is()->subtitle_stream, 1);
    QVERIFY(engine.state.subtitle_decoder);
    engine.close();
}

void StreamsTest::chapterSeeks()
{
    // The time base is 1/1000, so START=3000 is 3 s. The tone lasts 9 s and is covered by three
    // chapters of 3 s each.
    const QString metadata = writeOnce(
        "chapters.ffmeta",
        ";FFMETADATA1\n"
        "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=3000\ntitle=one\n"
        "[CHAPTER]\nTIMEBASE=1/1000\nSTART=3000\nEND=6000\ntitle=two\n"
        "[CHAPTER]\nTIMEBASE=1/1000\nSTART=6000\nEND=9000\ntitle=three\n");
    // The chapter file is the second input: it gives no stream to the output, only its chapters,
    // through -map_chapters 1.
    const QString path = makeOrWarn("chapters.mka", TestMedia::sineTone(440, 48000, 9)
                                                        + QStringList{"-i", metadata, "-map", "0",
                                                                      "-map_chapters", "1", "-c:a",
                                                                      "libvorbis"});
    QVERIFY(!path.isEmpty());
    // No streams open: the external clock is master; pin it.
    TestPlayback playback;
    QString error;
    QVERIFY2(playback.open(path, &error), qPrintable(error));
    VideoState* is = playback.is;
    QCOMPARE(is->format_context->nb_chapters, 3u);
    // The position is in seconds and the expected target in microseconds: the chapter at 3 s is
    // 3000000.
    struct Case {
        double position;
        int incr;
        int64_t expected; // -1: nothing requested
    };
    // Stepping back differs in the last chapter. From 4.0 s, in the second, it goes to the chapter
    // before, at 0; from 7.0 s, in the third, it goes to the start of that same chapter, 6000000.
    const Case cases[] = {
        {1.0, +1, 3000000}, // next chapter
        {4.0, -1, 0},       // previous chapter
        {4.0, 0, 3000000},  // start of this chapter
        {7.0, +1, -1},      // past the last: nothing
        {7.0, -1, 6000000}, // back to the start of the last chapter
        {-1.0, -1, 0},      // before the first: chapter 0
    };
    for (const Case& c : cases) {
        CorePlayerClock::set_clock(&is->external_clk, c.position, 0);
        // A paused clock stays at the position just set; a running one would move on with real
        // time.
        is->external_clk.paused = 1;
        // The request and target of the case before are wiped, or the case that must request
        // nothing would find the old ones.
        is->seek_request = 0;
        is->seek_target = -1;
        playback.state.seek_chapter(is, c.incr);
        QCOMPARE(is->seek_target, c.expected);
        QCOMPARE(int(is->seek_request), c.expected >= 0 ? 1 : 0);
    }
}

// Each row gives the settings and the volume and sample rate that must come out of them. With
// nothing set these are 100 and the 48000 Hz that the test asks for.
void StreamsTest::setupReadsTheUserSettings_data()
{
    QTest::addColumn<QStringList>("settings"); // key=value pairs
    QTest::addColumn<int>("volume");
    QTest::addColumn<int>("rate");
    QTest::newRow("nothing set") << QStringList() << 100 << 48000;
    QTest::newRow("user volume") << QStringList{"user.audio.initial_volume=35"} << 35 << 48000;
    // Neither "default" nor an empty value counts as a volume, so the two entries together still
    // leave 100.
    QTest::newRow("user default, app empty")
        << QStringList{"user.audio.initial_volume=default", "app.audio.initial_volume="} << 100
        << 48000;
    QTest::newRow("app volume") << QStringList{"app.audio.initial_volume=60"} << 60 << 48000;
    QTest::newRow("rate override")
        << QStringList{"user.audio.sample_rate_convert_enable=1", "user.audio.sample_rate=44100"}
        << 100 << 44100;
    QTest::newRow("rate override of 0 ignored")
        << QStringList{"user.audio.sample_rate_convert_enable=1", "user.audio.sample_rate=0"}
        << 100 << 48000;
    // A usable rate alone is not enough; the switch beside it has to be 1 as well.
    QTest::newRow("rate override switched off")
        << QStringList{"user.audio.sample_rate_convert_enable=0", "user.audio.sample_rate=44100"}
        << 100 << 48000;
}

void StreamsTest::setupReadsTheUserSettings()
{
    QFETCH(QStringList, settings);
    QFETCH(int, volume);
    QFETCH(int, rate);
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    QTemporaryDir dir;
    ConfigFile store({dir.filePath("app.conf"), dir.filePath("user.conf"), dir.path()});
    // Split at the first "=" only: the key is what stands before it, the value all the rest.
    // "app.audio.initial_volume=" thus stores an empty value.
    for (const QString& setting : settings)
        store[setting.section('=', 0, 0)] = setting.section('=', 1);
    // The settings must be in place before the audio output is set up, since that is where they
    // are expected to take effect.
    ConfigFile::setInstance(&store);

    CorePlayerState state;
    state.options().reset();
    VideoState* is = state.stream_open("setup", nullptr);
    CorePlayerAudioPlay audio;
    audio.setState(is);
    AudioParams target;
    const int result = audio.setupAudioOutputDevice(AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16, 2,
                                                    48000, &target);
    // Taken away before the first comparison: a failing QCOMPARE returns at once and would leave
    // the global pointer on a store that is gone.
    ConfigFile::setInstance(nullptr);
    QCOMPARE(result, 0);
    QCOMPARE(state.options().startup_volume, volume);
    QCOMPARE(is->audio_volume.load(), volume);
    QCOMPARE(target.sample_rate, rate);
    QCOMPARE(target.channels, 2);
    QCOMPARE(target.sample_format, int(AV_SAMPLE_FMT_S16));
    // Two channels of 16 bits make 2 * 2 = 4 bytes a frame, and at 44100 Hz 176400 bytes a second.
    QCOMPARE(target.frame_bytes, 4);
    QCOMPARE(target.bytes_per_second, rate * 4);
    state.stream_close(is);
}

void StreamsTest::unknownDeviceFallsBackToDefault()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    QTemporaryDir dir;
    ConfigFile store({dir.filePath("app.conf"), dir.filePath("user.conf"), dir.path()});
    store["user.audio.output_device"] = "No Such Output";
    ConfigFile::setInstance(&store);

    const QString path = makeOrWarn("tone2s.mka", TestMedia::sineTone(440, 48000, 2)
                                                      + QStringList{"-c:a", "libvorbis"});
    // Capturing starts before the file is opened, because the message looked for below comes from
    // opening the output.
    LogCapture log;
    SinkRecorder recorder;
    QVERIFY2(recorder.start(&why), qPrintable(why));
    TestEngine engine;
    QCOMPARE(engine.open(path), 0);
    QVERIFY(engine.waitForFinished(10000));
    const Recording recording = recorder.stop();
    engine.close();
    ConfigFile::setInstance(nullptr);

    QVERIFY(log.contains("restore audioPlayPreferredDevice to default"));
    QCOMPARE(engine.audio->preferredDevice(), QString("default"));
    // The setting itself is left alone.
    QCOMPARE(store.value("user.audio.output_device"), QString("No Such Output"));
    // Falling back must not cost any sound: the whole tone of 2 s has to be heard, give or take
    // 0.1 s.
    QVERIFY2(std::fabs(recording.audibleSeconds() - 2.0) < 0.1,
             qPrintable(QString::number(recording.audibleSeconds())));
}

void StreamsTest::surroundIsPlayedAsStereo()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    const QString path = makeOrWarn("surround-tones.mka", TestMedia::surroundTones(2) + QStringList{"-c:a", "libvorbis"});
    QVERIFY(!path.isEmpty());
    SinkRecorder recorder;
    QVERIFY2(recorder.start(&why), qPrintable(why));
    TestEngine engine;
    // The stereo limit holds before anything is opened. After playing, the target parameters and
    // the output format must both agree with it.
    QCOMPARE(engine.audio->forcedChannelCount(), 2);
    QCOMPARE(engine.open(path), 0);
    QVERIFY(engine.waitForFinished(10000));
    QCOMPARE(engine.is()->audio_target_params.channels, 2);
    QCOMPARE(engine.audio->format().channelCount(), 2);
    const Recording recording = recorder.stop();
    engine.close();

    // Every channel heard where the downmix puts it, at its level there.
    const double start = recording.firstAudible();
    // Checked before the value is used as the start of a slice.
    QVERIFY(start >= 0);
    const QString levels = surroundDownmixFaults(recording.slice(start, start + recording.audibleSeconds()));
    QVERIFY2(levels.isEmpty(), qPrintable(levels));
}

// Runs twice: the parent starts the same program again with only this test, and the environment
// variable sends the child into the first branch, where the checks on the engine are made.
void StreamsTest::withoutSoundServerVideoStillOpens()
{
    // In a process of its own, pointed at a sound server that does not exist.
    if (qEnvironmentVariableIsSet("ZENTAVO_NO_SOUND_CHILD")) {
        const QString path = makeOrWarn("av.mkv", TestMedia::testPicture(320, 240, 25, 3)
                                                      + TestMedia::sineTone(440, 48000, 3)
                                                      + QStringList{"-c:v", "libx264", "-c:a", "aac"});
        TestEngine engine;
        QCOMPARE(engine.open(path, [](CorePlayerOptions& o) { o.autoexit = 0; }), 0);
        QTRY_VERIFY_WITH_TIMEOUT(engine.is()->video_stream >= 0, 5000);
        // Gives an audio stream time to appear after the video one; checking at once could pass
        // merely because it was too early.
        QTest::qWait(300);
        QCOMPARE(engine.is()->audio_stream, -1);
        QVERIFY(!engine.state.audio_decoder);
        QCOMPARE(CorePlayerClock::get_master_sync_type(engine.is()), int(SyncExternalClock));
        // The lost sound is not reported as a failure as long as the picture plays.
        QVERIFY(engine.failures.isEmpty());
        engine.close();
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZENTAVO_NO_SOUND_CHILD", "1");
    env.insert("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    child.setProcessEnvironment(env);
    // Log messages go to stderr and test results to stdout; merged, both are in the output
    // searched below.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"withoutSoundServerVideoStillOpens"});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    // A QtTest program exits with the number of failed tests, so 0 means that the child passed.
    // Otherwise the end of its output is shown.
    QVERIFY2(child.exitCode() == 0, output.right(3000).constData());
    // Shows that the child really met the missing output, and did not pass because some sound
    // server was found after all.
    QVERIFY(output.contains("nearestAudioFormat is unavailable"));
}

void StreamsTest::unsupportedStreamReportsFailure()
{
    // A picture stream whose codec nobody knows: rename the codec of a
    // Matroska file (the identifiers have the same length).
    const QString source = makeOrWarn("video-only.mkv", TestMedia::testPicture(160, 120, 25, 1)
                                                            + QStringList{"-c:v", "libx264"});
    QVERIFY(!source.isEmpty());
    QFile in(source);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    // Without this, a file lacking the name would pass through replace() unchanged and still be
    // playable.
    QVERIFY(bytes.contains("V_MPEG4/ISO/AVC"));
    // Both names have 15 characters. Matroska stores the length of each element, so another length
    // would damage the file instead of only hiding the codec.
    bytes.replace("V_MPEG4/ISO/AVC", "V_ZENTAVO/NONE1");
    const QString path = TestMedia::folder() + "/unknown-codec.mkv";
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    TestEngine engine;
    // Opening succeeds all the same; the failure is reported later, once the streams have been
    // looked at.
    QCOMPARE(engine.open(path), 0);
    QVERIFY(engine.waitForFinished(10000));
    // Exactly one failure and no normal finish: the two outcomes must not both be reported for one
    // file.
    QCOMPARE(engine.failures.size(), 1);
    QVERIFY(engine.finished.isEmpty());
    QCOMPARE(engine.is()->video_stream, -1);
    engine.close();
}

ZENTAVO_TEST_GUILESS_MAIN(StreamsTest)
#include "tst_streams.moc"
