#include "coreplayer.h"
#include "logcapture.h"
#include "loopbackhttpserver.h"
#include "sinkrecorder.h"
#include "testenvironment.h"
#include "testmain.h"
#include "testmedia.h"
#include "toolrun.h"

#include <QTcpServer>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TestMedia::makeOrWarn;

// 16:9, so that a 4:3 crop shows: 480 of 640 columns.
QString widePicture()
{
    return makeOrWarn("wide-white.mkv", {"-f", "lavfi", "-i", "color=c=white:size=640x360:rate=25:duration=10",
                                         "-c:v", "libx264", "-g", "5"});
}

QString pictureAndTone()
{
    return makeOrWarn("av4s.mkv", TestMedia::testPicture(320, 240, 25, 4)
                                      + TestMedia::sineTone(440, 48000, 4)
                                      + QStringList{"-c:v", "libx264", "-g", "10", "-c:a", "aac"});
}

// A second null sink in the test sound server for as long as it lives; the
// test sink is the default again afterwards.
class SecondSink
{
public:
    explicit SecondSink(const QString& name)
        : m_module(runTool("pactl", {"load-module", "module-null-sink", "sink_name=" + name, "rate=48000", "channels=2"}))
    {
    }
    ~SecondSink()
    {
        runTool("pactl", {"set-default-sink", SinkRecorder::sinkName()});
        if (!m_module.isEmpty())
            runTool("pactl", {"unload-module", m_module});
    }
    bool loaded() const { return !m_module.isEmpty(); }

private:
    QString m_module;
};

} // namespace

class CorePlayerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void busyWhileTheLockIsHeld();
    void idleResultsWithNothingOpen();
    void openWhileOpenIsRefused();
    void volumeSteps_data();
    void volumeSteps();
    void volumeThroughThePlayer();
    void positionWithUnknownDuration();
    void seekRelativeStopsAtTheStartTime();
    void startPositionCountsFromTheInputsStart();
    void subtitleCyclingAlternatesWithOff();
    void pausedSeekShowsOnePicture();
    void seekPastTheLastKeyFrameKeepsPlaying();
    void audioCyclingIsHeardAtOnce();
    void switchDuringAStalledReadReturnsAtOnce();
    void tracksAreListedAndChosenByIndex();
    void openFailureIsPassedOn();
    void openCutShortByACloseIsNoFailure();
    void closeRightAfterOpenReturns();
    void openAskedForDuringACloseComesAfterIt();
    void defaultDeviceChangeMovesTheSound();
    void cropEndsWithItsMedium();
    void togglesDoNotWaitForTheFilterGraph();

private:
    bool openAndShow(const QString& path);
    CorePlayer* m_player = nullptr;
};

void CorePlayerTest::init()
{
    m_player = new CorePlayer;
    m_player->resize(320, 240);
    m_player->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_player));
}

void CorePlayerTest::cleanup()
{
    m_player->close();
    delete m_player;
}

bool CorePlayerTest::openAndShow(const QString& path)
{
    if (path.isEmpty() || m_player->open(path) != 0)
        return false;
    QTest::qWait(600);
    return true;
}

void CorePlayerTest::busyWhileTheLockIsHeld()
{
    QVERIFY(openAndShow(pictureAndTone()));
    // As while a slow close holds the lock: queries answer at once.
    QMutexLocker busy(m_player->operationLock());
    QCOMPARE(m_player->isPaused(), true);
    QCOMPARE(m_player->currentPosition(), int64_t(-1));
    QCOMPARE(m_player->currentAudioLang(), QString("n/a"));
    QCOMPARE(m_player->currentSubtitleLang(), QString("n/a"));
    QCOMPARE(m_player->getVolume(), 0);
    QCOMPARE(m_player->getSize(), QString());
    int width = 5, height = 5;
    m_player->getMediaSize(width, height);
    QCOMPARE(width + height, 0);
    QCOMPARE(m_player->currentAudioIndex(), -1);
    QCOMPARE(m_player->currentVideoIndex(), -1);
    QCOMPARE(m_player->currentChapterIndex(), -1);
    double ratio = 5, duration = 5, position = 5;
    m_player->getPlayPosition(ratio, duration, position);
    QCOMPARE(ratio + duration + position, 0.0);
    bool paused = true;
    m_player->togglePause(paused);
    QCOMPARE(paused, true); // untouched
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("coreplayer is busy."));
    QCOMPARE(m_player->open(pictureAndTone()), -1);
    busy.unlock();
    // Free again: real answers.
    QCOMPARE(m_player->currentVideoIndex(), 0);
    QCOMPARE(m_player->getSize(), QString("320 x 240"));
    m_player->getMediaSize(width, height);
    QCOMPARE(QSize(width, height), QSize(320, 240));
    QVERIFY(m_player->currentPosition() >= 0);
}

void CorePlayerTest::idleResultsWithNothingOpen()
{
    QCOMPARE(m_player->isPaused(), true);
    QCOMPARE(m_player->currentPosition(), int64_t(-1));
    QCOMPARE(m_player->currentAudioLang(), QString("n/a"));
    QCOMPARE(m_player->getVolume(), 0);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("ignore the close request."));
    m_player->close();
}

void CorePlayerTest::openWhileOpenIsRefused()
{
    QVERIFY(openAndShow(pictureAndTone()));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("coreplayer is busy."));
    QCOMPARE(m_player->open(pictureAndTone()), -1);
    // Still playing the first.
    QCOMPARE(m_player->currentAudioIndex(), 1);
}

void CorePlayerTest::volumeSteps_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("to");
    QTest::newRow("0 up moves by one") << 0 << true << 1;
    QTest::newRow("100 up stays") << 100 << true << 100;
    QTest::newRow("100 down") << 100 << false << 92;
    QTest::newRow("50 up") << 50 << true << 55;
    QTest::newRow("1 down") << 1 << false << 0;
    QTest::newRow("0 down stays") << 0 << false << 0;
}

void CorePlayerTest::volumeSteps()
{
    QFETCH(int, from);
    QFETCH(bool, up);
    QFETCH(int, to);
    QCOMPARE(CorePlayer::volumeStep(from, up), to);
}

void CorePlayerTest::volumeThroughThePlayer()
{
    QVERIFY(openAndShow(pictureAndTone()));
    m_player->setVolume(0);
    QCOMPARE(m_player->getVolume(), 0);
    m_player->increaseVolume(1);
    QCOMPARE(m_player->getVolume(), 1);
    m_player->setVolume(150);
    QCOMPARE(m_player->getVolume(), 100);
    m_player->increaseVolume(1);
    QCOMPARE(m_player->getVolume(), 100);
    m_player->decreaseVolume(-1);
    QCOMPARE(m_player->getVolume(), 92);
}

void CorePlayerTest::positionWithUnknownDuration()
{
    const QString path = makeOrWarn("raw.h264", TestMedia::testPicture(320, 240, 25, 3)
                                                    + QStringList{"-c:v", "libx264", "-f", "h264"});
    QVERIFY(openAndShow(path));
    QTest::qWait(1000);
    double ratio = 5, duration = 5, position = 0;
    m_player->getPlayPosition(ratio, duration, position);
    // No duration, and so no share of one (it used to say 1 s, and a ratio
    // that soon read 100 %).
    QCOMPARE(duration, 0.0);
    QCOMPARE(ratio, 0.0);
    QVERIFY(position >= 0);
}

void CorePlayerTest::seekRelativeStopsAtTheStartTime()
{
    const QString path = makeOrWarn("offset.ts", TestMedia::testPicture(320, 240, 25, 3)
                                                     + QStringList{"-c:v", "libx264",
                                                                   "-output_ts_offset", "5"});
    QVERIFY(openAndShow(path));
    VideoState* is = m_player->state()->video_state;
    QTRY_VERIFY_WITH_TIMEOUT(is->format_context, 3000);
    const double start = is->format_context->start_time / 1e6;
    QVERIFY(start >= 5.0);
    is->seek_request = 0;
    m_player->seekRelative(-10);
    QCOMPARE(double(is->seek_target), start * 1e6);
    QCOMPARE(is->seek_relative, int64_t(-10000000));
}

void CorePlayerTest::startPositionCountsFromTheInputsStart()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    // A transport stream as broadcasts record them: timestamps from 1001.4 s
    // on, key frames 10 s apart, and 300 + 40 s Hz in second s: what is
    // heard tells where playback started. (Its index-less search by
    // timestamps lands just after the key frame of 60 s: no picture until
    // the next one, past the end.)
    const QString path = makeOrWarn(
        "offset-steps-picture.ts",
        TestMedia::plainPicture("0x203080", 320, 240, 25, 66)
            + QStringList{"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*(300+40*floor(t))*t):s=48000:d=66",
                          "-c:v", "libx264", "-g", "250", "-c:a", "mp2", "-b:a", "192k", "-output_ts_offset",
                          "1001.4"});
    QVERIFY(!path.isEmpty());
    SinkRecorder recorder;
    QVERIFY2(recorder.start(&why), qPrintable(why));
    QCOMPARE(m_player->open(path, 60), 0);
    VideoState* is = m_player->state()->video_state;
    // The position is told in the same count, and a picture of it is shown.
    // (The input's start is read once playing: the context is stored before
    // probing has found it.)
    QTRY_VERIFY_WITH_TIMEOUT(m_player->currentPosition() >= 60, 5000);
    QVERIFY2(m_player->currentPosition() < 63, qPrintable(QString::number(m_player->currentPosition())));
    QVERIFY(is->format_context);
    const double inputStart = is->format_context->start_time / 1e6;
    QVERIFY2(inputStart > 1001, qPrintable(QString::number(inputStart)));
    auto pictureAt = [is, inputStart] { return is->video_clk.value - inputStart; };
    QTRY_VERIFY2_WITH_TIMEOUT(pictureAt() >= 59.9, qPrintable(QString::number(pictureAt())), 5000);
    QVERIFY2(pictureAt() < 63, qPrintable(QString::number(pictureAt())));
    QTest::qWait(800);
    const Recording recording = recorder.stop();
    const double start = recording.firstAudible();
    QVERIFY(start >= 0);
    const double heard = recording.slice(start + 0.05, start + 0.45).frequency(0);
    const double second = (heard - 300) / 40;
    QVERIFY2(second > 59.9 && second < 60.3, qPrintable(QString("%1 Hz").arg(heard)));

    // A seek to a position counts the same way, between two key frames too.
    m_player->seek(35, 0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_player->currentPosition() >= 35 && m_player->currentPosition() < 38, 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(pictureAt() >= 34.9 && pictureAt() < 38, qPrintable(QString::number(pictureAt())),
                              5000);
}

void CorePlayerTest::subtitleCyclingAlternatesWithOff()
{
    QFile cues(TestMedia::folder() + "/player-cues.srt");
    if (!cues.exists()) {
        QVERIFY(cues.open(QIODevice::WriteOnly));
        cues.write("1\n00:00:00,500 --> 00:00:03,000\nWords\n");
        cues.close();
    }
    const QString path = makeOrWarn(
        "with-subtitles.mkv",
        TestMedia::testPicture(320, 240, 25, 4)
            + QStringList{"-i", cues.fileName(), "-map", "0", "-map", "1", "-c:v", "libx264", "-c:s", "srt"});
    QVERIFY(openAndShow(path));
    QTRY_COMPARE_WITH_TIMEOUT(m_player->currentSubtitleIndex(), 1, 3000);
    m_player->cycleSubtitleStream();
    QTRY_COMPARE_WITH_TIMEOUT(m_player->currentSubtitleIndex(), -1, 5000);
    m_player->cycleSubtitleStream();
    QTRY_COMPARE_WITH_TIMEOUT(m_player->currentSubtitleIndex(), 1, 5000);
    m_player->cycleSubtitleStream();
    QTRY_COMPARE_WITH_TIMEOUT(m_player->currentSubtitleIndex(), -1, 5000);
}

void CorePlayerTest::pausedSeekShowsOnePicture()
{
    QVERIFY(openAndShow(pictureAndTone()));
    bool paused = false;
    m_player->togglePause(paused);
    QVERIFY(paused);
    VideoState* is = m_player->state()->video_state;
    QTest::qWait(300);
    const double before = is->video_clk.value;

    m_player->seek(2, 0, 0);
    // One picture of the new place is shown, and playback stays paused.
    QTRY_VERIFY_WITH_TIMEOUT(std::fabs(is->video_clk.value - 2.0) < 0.5, 3000);
    QVERIFY(before < 1.5);
    QTest::qWait(500);
    const double shown = is->video_clk.value;
    QTest::qWait(500);
    QCOMPARE(is->video_clk.value.load(), shown);
    QVERIFY(m_player->isPaused());
}

void CorePlayerTest::seekPastTheLastKeyFrameKeepsPlaying()
{
    // Key frames at 0 and 10 s only: a jump from 10 s to 15 s finds none in
    // its window.
    const QString path = makeOrWarn("sparse-keys.mkv", TestMedia::testPicture(320, 240, 25, 15)
                                                           + TestMedia::sineTone(440, 48000, 15)
                                                           + QStringList{"-c:v", "libx264", "-g", "250",
                                                                         "-c:a", "pcm_s16le"});
    QVERIFY(openAndShow(path));
    QSignalSpy finished(m_player, &CorePlayer::playFinished);
    m_player->seekRelative(5);
    QTest::qWait(400);
    m_player->seekRelative(5);
    QTest::qWait(1500);
    QCOMPARE(finished.count(), 0);
    const int64_t position = m_player->currentPosition();
    QVERIFY2(position >= 9 && position <= 14, qPrintable(QString::number(position)));
}

void CorePlayerTest::audioCyclingIsHeardAtOnce()
{
    // A subtitle track of one cue never "has enough" packets, so the whole
    // small file is read at once: the new track has no packets left unless
    // it is read again from the current position.
    QFile cues(TestMedia::folder() + "/player-one-cue.srt");
    if (!cues.exists()) {
        QVERIFY(cues.open(QIODevice::WriteOnly));
        cues.write("1\n00:00:00,500 --> 00:00:01,000\nWords\n");
        cues.close();
    }
    const QString path = makeOrWarn(
        "player-two-tracks.mka",
        TestMedia::sineTone(440, 48000, 8) + TestMedia::sineTone(880, 48000, 8)
            + QStringList{"-i", cues.fileName(), "-map", "0", "-map", "1", "-map", "2", "-c:a",
                          "libvorbis", "-c:s", "srt"});
    QVERIFY(openAndShow(path));
    // The level the user chose holds for the new track.
    m_player->setVolume(50);
    QTest::qWait(600);
    SinkRecorder before;
    QString error;
    QVERIFY2(before.start(&error), qPrintable(error));
    QTest::qWait(500);
    const int levelBefore = before.stop().peak(0);
    m_player->cycleAudioStream();
    QTRY_COMPARE_WITH_TIMEOUT(m_player->currentAudioIndex(), 1, 5000);
    QCOMPARE(m_player->getVolume(), 50);
    SinkRecorder recorder;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    QTest::qWait(3000);
    const Recording recording = recorder.stop();
    // A new output stream of the sound server may take a moment to start.
    const double start = recording.firstAudible();
    QVERIFY2(start >= 0 && start < 2.0, qPrintable(QString::number(start)));
    const double heard = recording.slice(start + 0.05, start + 0.5).frequency(0);
    QVERIFY2(std::fabs(heard - 880) < 5, qPrintable(QString::number(heard)));
    const int levelAfter = recording.slice(start + 0.2, start + 2).peak(0);
    QVERIFY2(levelBefore > 0 && std::abs(levelAfter - levelBefore) < levelBefore / 10,
             qPrintable(QString("%1 before, %2 after").arg(levelBefore).arg(levelAfter)));
}

void CorePlayerTest::switchDuringAStalledReadReturnsAtOnce()
{
    // Two tracks of plain samples: the reader needs more of the file soon,
    // and the server stops sending after about a second of it.
    const QString path = makeOrWarn("player-two-pcm.mka", TestMedia::sineTone(440, 48000, 8)
                                                               + TestMedia::sineTone(880, 48000, 8)
                                                               + QStringList{"-map", "0", "-map", "1",
                                                                             "-c:a", "pcm_s16le"});
    QVERIFY(!path.isEmpty());
    LoopbackHttpServer::Options options;
    options.holdAfterBytes = 200000;
    LoopbackHttpServer server(path, options);
    const QString url = server.start();
    QVERIFY(!url.isEmpty());
    QSignalSpy opened(m_player, &CorePlayer::opened);
    QSignalSpy changed(m_player, &CorePlayer::streamsChanged);
    QCOMPARE(m_player->open(url), 0);
    QTRY_VERIFY_WITH_TIMEOUT(opened.count() == 1 && server.holding(), 10000);
    VideoState* is = m_player->state()->video_state;

    // The server sends again a moment after the reader was asked for the
    // switch: a caller that waited for the reader would return with the
    // switch made.
    std::atomic<bool> done{false};
    QScopedPointer<QThread> releaser(QThread::create([&] {
        QElapsedTimer waited;
        waited.start();
        while (!is->changes_pending && !done && waited.elapsed() < 10000)
            QThread::msleep(1);
        QThread::msleep(300);
        server.release();
    }));
    releaser->start();
    const qint64 ticket = m_player->cycleAudioStream();
    const bool madeBeforeReturn = is->changes_done >= ticket;
    done = true;
    QVERIFY(ticket > 0);
    QVERIFY(!madeBeforeReturn);
    QCOMPARE(m_player->currentAudioIndex(), 0);
    // Made once the input moves again, and told.
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty() && changed.last().at(0).toLongLong() >= ticket, 10000);
    QCOMPARE(m_player->currentAudioIndex(), 1);
    releaser->wait();
}

void CorePlayerTest::tracksAreListedAndChosenByIndex()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    // In every second s, 300 + 40 s Hz on the first track and 1200 + 40 s Hz
    // on the second (what is heard tells the track and the second); a third
    // in 5.1 and a subtitle track, only listed.
    const QString cues = TestMedia::writeOnce("player-tracks.srt", "1\n00:00:00,500 --> 00:00:07,000\nWords\n");
    QVERIFY(!cues.isEmpty());
    auto tone = [](const char* base, const char* layout, int channels) {
        QStringList expressions;
        for (int i = 0; i < channels; ++i)
            expressions << QString("0.4*sin(2*PI*(%1+40*floor(t))*t)").arg(base);
        return QStringList{"-f", "lavfi", "-i",
                           QString("aevalsrc=%1:c=%2:s=48000:d=8").arg(expressions.join('|'), layout)};
    };
    const QString path = makeOrWarn(
        "player-tracks-mono.mkv",
        tone("300", "stereo", 2) + tone("1200", "stereo", 2) + tone("600", "5.1", 6) + tone("900", "mono", 1)
            + QStringList{"-i", cues, "-map", "0", "-map", "1", "-map", "2", "-map", "3", "-map", "4",
                          // (PCM in Matroska keeps only the count of its channels.)
                          "-c:a:0", "aac", "-c:a:1", "ac3", "-c:a:2", "ac3", "-c:a:3", "pcm_s16le", "-c:s", "srt",
                          "-metadata:s:a:0", "language=eng", "-metadata:s:a:0", "title=Main",
                          "-metadata:s:a:1", "language=deu", "-metadata:s:a:1", "title=Commentary",
                          "-metadata:s:a:2", "language=fra", "-metadata:s:s:0", "language=eng"});
    QVERIFY(!path.isEmpty());
    QSignalSpy opened(m_player, &CorePlayer::opened);
    QSignalSpy listChanged(m_player, &CorePlayer::tracksChanged);
    QCOMPARE(m_player->open(path), 0);
    QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 5000);
    QCOMPARE(listChanged.count(), 1);

    QVector<CorePlayer::Track> audio = m_player->tracks(AVMEDIA_TYPE_AUDIO);
    QStringList labels;
    for (const CorePlayer::Track& track : audio)
        labels << track.label() + (track.current ? " *" : "");
    QCOMPARE(labels, QStringList({QString::fromUtf8("0 \u2014 English (Main), AAC stereo *"),
                                  QString::fromUtf8("1 \u2014 German (Commentary), AC-3 stereo"),
                                  QString::fromUtf8("2 \u2014 French, AC-3 5.1"),
                                  QString::fromUtf8("3 \u2014 PCM_S16LE mono")}));
    const QVector<CorePlayer::Track> subtitles = m_player->tracks(AVMEDIA_TYPE_SUBTITLE);
    QCOMPARE(subtitles.size(), 1);
    QCOMPARE(subtitles.first().label(), QString::fromUtf8("4 \u2014 English, SRT"));
    QVERIFY(subtitles.first().current);

    // The level the user chose, and the place, hold for the new track.
    m_player->setVolume(50);
    QTest::qWait(1500);
    SinkRecorder before;
    QVERIFY2(before.start(&why), qPrintable(why));
    QTest::qWait(400);
    const int levelBefore = before.stop().peak(0);
    QSignalSpy changed(m_player, &CorePlayer::streamsChanged);
    SinkRecorder recorder;
    QVERIFY2(recorder.start(&why), qPrintable(why));
    const double askedAt = m_player->state()->current_position(m_player->state()->video_state);
    const qint64 ticket = m_player->selectTrack(AVMEDIA_TYPE_AUDIO, 1);
    QVERIFY(ticket > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty() && changed.last().at(0).toLongLong() >= ticket, 5000);
    QCOMPARE(listChanged.count(), 2);
    audio = m_player->tracks(AVMEDIA_TYPE_AUDIO);
    QVERIFY(!audio.at(0).current && audio.at(1).current);
    QCOMPARE(m_player->getVolume(), 50);
    QTest::qWait(1500);
    const Recording recording = recorder.stop();
    // The last 0.3 s of the old track may still be heard: the new one is
    // the first stretch at its frequencies.
    double heard = 0;
    double from = -1;
    for (double t = recording.firstAudible(); t >= 0 && t + 0.3 < recording.frames() / 48000.0; t += 0.05) {
        heard = recording.slice(t, t + 0.25).frequency(0);
        if (heard > 1000) {
            from = t;
            break;
        }
    }
    QVERIFY2(from >= 0, "the second track was not heard");
    heard = recording.slice(from + 0.05, from + 0.3).frequency(0);
    const double second = std::floor((heard - 1200) / 40 + 0.5);
    QVERIFY2(second >= std::floor(askedAt) && second <= std::floor(askedAt) + 1,
             qPrintable(QString("%1 Hz at %2 s").arg(heard).arg(askedAt)));
    const int levelAfter = recording.slice(from + 0.1, from + 0.9).peak(0);
    QVERIFY2(levelBefore > 0 && std::abs(levelAfter - levelBefore) < levelBefore / 7,
             qPrintable(QString("%1 before, %2 after").arg(levelBefore).arg(levelAfter)));

    // Subtitles can be turned off by choice, and a stream of another kind
    // is no choice.
    QCOMPARE(m_player->selectTrack(AVMEDIA_TYPE_SUBTITLE, -1) > 0, true);
    QTRY_VERIFY_WITH_TIMEOUT(!m_player->tracks(AVMEDIA_TYPE_SUBTITLE).first().current, 5000);
    QCOMPARE(m_player->currentSubtitleIndex(), -1);
    const qint64 wrong = m_player->selectTrack(AVMEDIA_TYPE_AUDIO, 4);
    QTRY_VERIFY_WITH_TIMEOUT(changed.last().at(0).toLongLong() >= wrong, 5000);
    QCOMPARE(m_player->currentAudioIndex(), 1);

    // Closed: the list is empty, and the menus are told.
    const int changesBefore = listChanged.count();
    m_player->close();
    QCOMPARE(listChanged.count(), changesBefore + 1);
    QVERIFY(m_player->tracks(AVMEDIA_TYPE_AUDIO).isEmpty());
}

void CorePlayerTest::openFailureIsPassedOn()
{
    QSignalSpy failed(m_player, &CorePlayer::openFailed);
    QCOMPARE(m_player->open(TestMedia::folder() + "/missing.mkv"), 0);
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.first().at(0).toString(), TestMedia::folder() + "/missing.mkv");
    QVERIFY(!failed.first().at(1).toString().isEmpty());
}

void CorePlayerTest::openCutShortByACloseIsNoFailure()
{
    // A server that takes the connection and never answers: the open is
    // still under way when the user closes and opens the same channel
    // again. The first open was cut short, not failed; its end must not
    // be reported against the second.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/live.ts").arg(server.serverPort());
    QSignalSpy failed(m_player, &CorePlayer::openFailed);
    QCOMPARE(m_player->open(url), 0);
    QVERIFY(server.waitForNewConnection(10000));
    m_player->close();
    QCOMPARE(m_player->open(url), 0);
    QVERIFY(server.waitForNewConnection(10000));
    // The first open's end has long been delivered by then.
    QTest::qWait(1500);
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().at(1).toString()));
}

void CorePlayerTest::closeRightAfterOpenReturns()
{
    // A failed open is closed at once: the refresh thread may not have run
    // a line yet when the close comes, and must still end. A close that
    // never returns shows here as the watchdog's abort.
    CorePlayerState state;
    state.options().reset();
    state.video_state = state.stream_open("nothing", nullptr);
    QVERIFY(state.video_state);
    CorePlayerVideoPlayThread refresh;
    refresh.setState(&state);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] { qFatal("close() after open() did not return"); });
    watchdog.start(20000);
    for (int i = 0; i < 300; ++i) {
        QCOMPARE(refresh.open(), 0);
        refresh.close();
        QVERIFY(refresh.isFinished());
    }
    watchdog.stop();
    state.stream_close(state.video_state);
}

void CorePlayerTest::openAskedForDuringACloseComesAfterIt()
{
    QVERIFY(openAndShow(pictureAndTone()));
    // Waiting in the event queue when the close starts: it runs when the
    // close is done, not inside it (where the player was still busy).
    bool closing = true;
    bool ranDuringClose = false;
    int opened = -2;
    QTimer::singleShot(0, m_player, [&] {
        ranDuringClose = closing;
        opened = m_player->open(pictureAndTone());
    });
    m_player->close();
    closing = false;
    QTRY_VERIFY_WITH_TIMEOUT(opened != -2, 5000);
    QVERIFY(!ranDuringClose);
    QCOMPARE(opened, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_player->currentVideoIndex(), 0, 5000);
}

void CorePlayerTest::defaultDeviceChangeMovesTheSound()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    SecondSink other("zentavo_other");
    QVERIFY(other.loaded());
    const QString path = makeOrWarn("player-tone-10s.mka", TestMedia::sineTone(440, 48000, 10)
                                                              + QStringList{"-c:a", "pcm_s16le"});
    QVERIFY(openAndShow(path));
    // The player's output stream: "index<TAB>sink<TAB>...", the only one.
    const QStringList before = runTool("pactl", {"list", "short", "sink-inputs"}).split('\n');
    QCOMPARE(before.size(), 1);
    SinkRecorder recorder("zentavo_other");
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    // The user makes another device the default while the sound plays: the
    // player opens its output again there (it looks once a second). The
    // sound server may move an old stream by itself; the player's own
    // reopening shows as a stream of a new index.
    runTool("pactl", {"set-default-sink", "zentavo_other"});
    QTest::qWait(3000);
    const Recording recording = recorder.stop();
    const QStringList after = runTool("pactl", {"list", "short", "sink-inputs"}).split('\n');
    QCOMPARE(after.size(), 1);
    QVERIFY2(after.first().section('\t', 0, 0) != before.first().section('\t', 0, 0),
             qPrintable(before.first() + " / " + after.first()));
    const double start = recording.firstAudible();
    QVERIFY2(start >= 0 && start < 2.5, qPrintable(QString::number(start)));
    const double heard = recording.slice(start + 0.05, start + 0.45).frequency(0);
    QVERIFY2(std::fabs(heard - 440) < 5, qPrintable(QString::number(heard)));
}

void CorePlayerTest::cropEndsWithItsMedium()
{
    const QString wide = widePicture();
    QVERIFY(openAndShow(wide));
    m_player->toggleVideoAspection();
    QCOMPARE(m_player->getVideoAspection(), 43);
    QTRY_COMPARE_WITH_TIMEOUT(m_player->shownPicture().width(), 480, 5000);
    m_player->close();

    // The next medium starts whole, and says so.
    QVERIFY(openAndShow(wide));
    QCOMPARE(m_player->getVideoAspection(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_player->shownPicture().width(), 640, 5000);
    // One key crops it.
    m_player->toggleVideoAspection();
    QCOMPARE(m_player->getVideoAspection(), 43);
    QTRY_COMPARE_WITH_TIMEOUT(m_player->shownPicture().width(), 480, 5000);
}

void CorePlayerTest::togglesDoNotWaitForTheFilterGraph()
{
    // A chain whose configuration takes as long as the test wants: the
    // movie source opens a FIFO, which waits for a writer.
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath("blocking"));
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    QVERIFY(openAndShow(widePicture()));

    // Lets the reader of the FIFO go once the toggles are done (or after
    // ten seconds, when they wait), and every one after it until the end.
    struct Releaser {
        std::atomic<bool> togglesDone{false};
        std::atomic<bool> releasing{false};
        std::atomic<bool> finished{false};
        std::thread thread;
        ~Releaser()
        {
            finished = true;
            thread.join();
        }
    } releaser;
    releaser.thread = std::thread([&releaser, &fifo] {
        for (int i = 0; i < 200 && !releaser.togglesDone; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        releaser.releasing = true;
        while (!releaser.finished) {
            // Succeeds while a reader waits in its open, which then reads
            // the end of the data.
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    LogCapture log;
    const QString chain = "movie=" + QString::fromLocal8Bit(fifo) + "[logo];[in][logo]overlay";
    m_player->state()->opt_add_vfilter(av_strdup(chain.toLocal8Bit().constData()));
    // The decoder builds its graph again for the changed list.
    m_player->seekRelative(0);
    QTRY_VERIFY_WITH_TIMEOUT(!log.lines().filter("configure_video_filters").filter(chain).isEmpty(), 5000);
    // It is configuring now (or waiting in the FIFO); the list's lock must be free.
    bool subtitles = true;
    m_player->toggleVideoAspection();
    m_player->enableDisableSubtitle(subtitles);
    const bool waited = releaser.releasing;
    releaser.togglesDone = true;
    QVERIFY2(!waited, "a toggle waited until the filter graph was configured");
    QCOMPARE(m_player->getVideoAspection(), 43);
    QVERIFY(!subtitles);
    // The chain that could not be configured is dropped; the crop asked for
    // meanwhile is applied.
    QTRY_COMPARE_WITH_TIMEOUT(m_player->shownPicture().width(), 480, 10000);
    QCOMPARE(m_player->state()->vfilters(), QStringList("crop=1.33333*ih:ih"));
}

ZENTAVO_TEST_MAIN(CorePlayerTest)
#include "tst_coreplayer.moc"
