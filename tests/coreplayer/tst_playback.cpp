#include "loopbackhttpserver.h"
#include "sinkrecorder.h"
#include "testenvironment.h"
#include "testengine.h"
#include "testmain.h"
#include "testmedia.h"
#include "toolrun.h"

#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

QString tone(const QString& name, int frequency, double seconds, const QStringList& codec = {"-c:a", "libvorbis"})
{
    QString error;
    const QString path =
        TestMedia::make(name, TestMedia::sineTone(frequency, 48000, seconds) + codec, &error);
    if (path.isEmpty())
        qWarning() << error;
    return path;
}

// 300 Hz, then 500 Hz, then 700 Hz, five seconds each.
QString steps()
{
    QString error;
    const QString path = TestMedia::make(
        "steps.mka",
        {"-f", "lavfi", "-i",
         "aevalsrc=0.5*sin(2*PI*if(lt(t\\,5)\\,300\\,if(lt(t\\,10)\\,500\\,700))*t):s=48000:d=15",
         "-c:a", "libvorbis"},
        &error);
    if (path.isEmpty())
        qWarning() << error;
    return path;
}

// 20 s with key frames only at 0 and 10 s, and in every second s a tone
// of 300 + 40 s Hz: the sound tells where playing started, to a fraction
// of a second.
QString longKeyFrameDistance()
{
    QString error;
    const QString path = TestMedia::make(
        "keyframes-10s.mkv",
        TestMedia::testPicture(320, 240, 25, 20)
            + QStringList{"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*(300+40*floor(t))*t):s=48000:d=20",
                          "-c:v", "libx264", "-preset", "ultrafast", "-x264-params",
                          "keyint=250:min-keyint=250:scenecut=0", "-c:a", "libvorbis"},
        &error);
    if (path.isEmpty())
        qWarning() << error;
    return path;
}

// Sleeps while letting queued signals arrive.
void pause(int ms)
{
    QTest::qWait(ms);
}

// Waits (serving events) until the condition holds; false after limitMs.
bool waitFor(const std::function<bool()>& condition, int limitMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

double audioClock(TestEngine& engine)
{
    VideoState* is = engine.is();
    return is ? CorePlayerClock::get_clock(&is->audio_clk) : NAN;
}

} // namespace

class PlaybackTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void playsToTheEnd();
    void seekPlaysTheTargetSegment();
    void seekToAPositionStartsThere();
    void secondSeekBeforeStartIsIgnored();
    void pauseIsSilentAndResumeGoesOn();
    void mutedPlaybackAdvancesTheClock();
    void loopPlaysThreeTimes();
    void playsOverHttp();
    void serverDyingEndsWithoutFinish();
    void headersOfTheAddressAreSent();
    void nothingPlayableReportsFailure();
    void localPlaylistEndsOnceItStopsGrowing();

private:
    QString m_skip;
};

void PlaybackTest::init()
{
    ZENTAVO_REQUIRE(SinkRecorder::available(&m_skip), m_skip);
}

void PlaybackTest::playsToTheEnd()
{
    const QString path = tone("tone5s.mka", 440, 5);
    QVERIFY(!path.isEmpty());
    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));

    TestEngine engine;
    QCOMPARE(engine.open(path), 0);
    QVERIFY(engine.waitForFinished(15000));
    // As the player does: close at once when the end is announced. Whatever
    // was still queued then would be lost.
    engine.close();
    QTest::qWait(300);
    const Recording recording = recorder.stop();
    qInfo("heard %.3f s of a 5 s tone", recording.audibleSeconds());

    QCOMPARE(engine.finished, QStringList{path});
    QCOMPARE(engine.framesLeftAtFinish, 0);
    QVERIFY(engine.failures.isEmpty());
    QVERIFY2(std::fabs(recording.frequency(0) - 440) < 3,
             qPrintable(QString::number(recording.frequency(0))));
    // All of it once, the end included: a stall of the output on a busy
    // machine only delays what follows (the benchmark counts stalls).
    qInfo("longest stall of the output: %.1f ms", recording.longestGap() * 1000);
    QVERIFY2(recording.soundingSeconds() > 4.98 && recording.soundingSeconds() < 5.05,
             qPrintable(QString::number(recording.soundingSeconds())));
}

void PlaybackTest::seekPlaysTheTargetSegment()
{
    const QString path = steps();
    QVERIFY(!path.isEmpty());
    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    TestEngine engine;
    QCOMPARE(engine.open(path), 0);
    QVERIFY(waitFor([&] { return audioClock(engine) >= 0.8; }));
    engine.state.stream_seek(engine.is(), 12 * AV_TIME_BASE, 11 * AV_TIME_BASE, 0);
    // (The clock tells what is being heard: more than the second analysed.)
    QVERIFY(waitFor([&] { return audioClock(engine) >= 13.1; }));
    const Recording recording = recorder.stop();
    engine.close();

    const double start = recording.firstAudible();
    QVERIFY(start >= 0);
    // Before the seek the first segment, after it the third.
    const double before = recording.slice(start + 0.1, start + 0.6).frequency(0);
    const double after = recording.slice(recording.frames() / 48000.0 - 0.9,
                                         recording.frames() / 48000.0 - 0.2)
                             .frequency(0);
    QVERIFY2(std::fabs(before - 300) < 5, qPrintable(QString::number(before)));
    QVERIFY2(std::fabs(after - 700) < 5, qPrintable(QString::number(after)));
}

void PlaybackTest::seekToAPositionStartsThere()
{
    // As a resumed position: asked for before the reader starts. The key frame
    // before 5.5 s is at 0 s.
    const QString path = longKeyFrameDistance();
    QVERIFY(!path.isEmpty());
    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    TestEngine engine;
    QCOMPARE(engine.open(path, [&engine](CorePlayerOptions&) {
                 CorePlayerState::stream_seek(engine.is(), 5500000, 0, 0);
             }),
             0);
    QVERIFY(waitFor([&] { return audioClock(engine) >= 6.6; }));
    const Recording recording = recorder.stop();
    engine.close();

    // Half a second of second 5, then second 6.
    const double start = recording.firstAudible();
    QVERIFY(start >= 0);
    const double first = recording.slice(start + 0.05, start + 0.45).frequency(0);
    const double next = recording.slice(start + 0.55, start + 0.95).frequency(0);
    QVERIFY2(std::fabs(first - 500) < 5 && std::fabs(next - 540) < 5,
             qPrintable(QString("%1 Hz, then %2 Hz").arg(first).arg(next)));
}

void PlaybackTest::secondSeekBeforeStartIsIgnored()
{
    const QString path = steps();
    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    TestEngine engine;
    QCOMPARE(engine.open(path, [&](CorePlayerOptions&) {
        engine.state.stream_seek(engine.is(), 12 * AV_TIME_BASE, 0, 0);
        engine.state.stream_seek(engine.is(), 6 * AV_TIME_BASE, 0, 0);
        QCOMPARE(engine.is()->seek_target, int64_t(12) * AV_TIME_BASE);
    }),
             0);
    QVERIFY(waitFor([&] { return audioClock(engine) >= 12.9; }));
    const Recording recording = recorder.stop();
    engine.close();
    const double start = recording.firstAudible();
    QVERIFY(start >= 0);
    const double heard = recording.slice(start + 0.05, start + 0.8).frequency(0);
    QVERIFY2(std::fabs(heard - 700) < 5, qPrintable(QString::number(heard)));
}

void PlaybackTest::pauseIsSilentAndResumeGoesOn()
{
    // A tone that steps every second: where the sound stops and where it
    // goes on tell where the pause and the resume were.
    QString error;
    const QString path =
        TestMedia::make("stepping8s.mka", TestMedia::steppingTone(8) + QStringList{"-c:a", "libvorbis"}, &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    SinkRecorder recorder;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    TestEngine engine;
    QCOMPARE(engine.open(path), 0);
    // Paused in the middle of a second.
    QVERIFY(waitFor([&] { return audioClock(engine) >= 2.5; }));
    VideoState* is = engine.is();
    CorePlayerState::stream_toggle_pause(is);
    const double frozen = audioClock(engine);
    pause(800);
    QCOMPARE(audioClock(engine), frozen);
    CorePlayerState::stream_toggle_pause(is);
    // The clock goes on from where it stopped, at no more than real time
    // (it stopped at what had been heard by the last pull: what the output
    // still held then is heard after the pause call, up to 0.2 s).
    QElapsedTimer sinceResume;
    sinceResume.start();
    QVERIFY(waitFor([&] { return audioClock(engine) >= frozen + 1.5; }));
    const double ran = audioClock(engine) - frozen;
    QVERIFY2(ran <= sinceResume.elapsed() / 1000.0 + 0.2,
             qPrintable(QString("%1 s of clock in %2 ms").arg(ran).arg(sinceResume.elapsed())));
    const Recording recording = recorder.stop();
    engine.close();

    // One silent stretch of at least the paused time, the tone on both sides.
    const double gap = recording.longestGap();
    QVERIFY2(gap > 0.7, qPrintable(QString::number(gap)));
    // Every second between the first and the last heard for its whole
    // length and in order: the one that held the pause included.
    const Recording::StepSeconds seconds = recording.stepSeconds();
    qInfo("heard: %s", qPrintable(seconds.toString()));
    QVERIFY2(seconds.order.size() >= 4 && seconds.order.first() == 0, qPrintable(seconds.toString()));
    for (int i = 1; i < seconds.order.size(); ++i) {
        QVERIFY2(seconds.order.at(i) == seconds.order.at(i - 1) + 1, qPrintable(seconds.toString()));
        if (i + 1 < seconds.order.size())
            QVERIFY2(std::fabs(seconds.heard.value(seconds.order.at(i)) - 1.0) < 0.08, qPrintable(seconds.toString()));
    }
}

void PlaybackTest::mutedPlaybackAdvancesTheClock()
{
    const QString path = tone("tone5s.mka", 440, 5);
    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    TestEngine engine;
    QCOMPARE(engine.open(path, [&](CorePlayerOptions&) { engine.is()->muted = 1; }), 0);
    QVERIFY(waitFor([&] { return audioClock(engine) >= 0.3; }));
    const double first = audioClock(engine);
    QElapsedTimer timer;
    timer.start();
    // The clock runs while nothing is heard, and no faster than real time.
    QVERIFY(waitFor([&] { return audioClock(engine) >= first + 1.0; }));
    const double ran = audioClock(engine) - first;
    const qint64 took = timer.elapsed();
    const Recording recording = recorder.stop();
    engine.close();

    QVERIFY2(ran <= took / 1000.0 + 0.05, qPrintable(QString("%1 s of clock in %2 ms").arg(ran).arg(took)));
    QCOMPARE(recording.firstAudible(), -1.0);
}

void PlaybackTest::loopPlaysThreeTimes()
{
    const QString path = tone("tone1s.mka", 440, 1);
    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    TestEngine engine;
    QCOMPARE(engine.open(path, [](CorePlayerOptions& options) { options.loop = 3; }), 0);
    QVERIFY(engine.waitForFinished(15000));
    const Recording recording = recorder.stop();
    engine.close();

    QCOMPARE(engine.finished.size(), 1);
    QVERIFY2(std::fabs(recording.audibleSeconds() - 3.0) <= 0.15,
             qPrintable(QString::number(recording.audibleSeconds())));
}

void PlaybackTest::playsOverHttp()
{
    const QString path = tone("tone2s.mka", 440, 2);
    LoopbackHttpServer server(path);
    const QString url = server.start();
    QVERIFY(!url.isEmpty());
    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    TestEngine engine;
    QCOMPARE(engine.open(url), 0);
    QVERIFY(engine.waitForFinished(15000));
    const Recording recording = recorder.stop();
    engine.close();

    QVERIFY(server.requests() >= 1);
    QCOMPARE(engine.finished, QStringList{url});
    QVERIFY2(std::fabs(recording.audibleSeconds() - 2.0) <= 0.1,
             qPrintable(QString::number(recording.audibleSeconds())));
}

void PlaybackTest::serverDyingEndsWithoutFinish()
{
    // Uncompressed, so half the bytes are half the sound.
    const QString path = tone("tone4s.wav", 440, 4, {"-c:a", "pcm_s16le"});
    LoopbackHttpServer server(path, QFileInfo(path).size() / 2);
    const QString url = server.start();
    TestEngine engine;
    QCOMPARE(engine.open(url), 0);
    QVERIFY(engine.waitForFinished(15000));
    // Not an end, but a failure that says why (after the tries to connect
    // again found nobody).
    QVERIFY(engine.finished.isEmpty());
    QCOMPARE(engine.playFailures.size(), 1);
    QVERIFY(!engine.playFailures.first().isEmpty());
    engine.close();
}

void PlaybackTest::headersOfTheAddressAreSent()
{
    // A server that only takes the request: what arrives is what was sent.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString url = "http://127.0.0.1:" + QString::number(server.serverPort())
        + "/live.ts?token=a%7Cb|User-Agent=Box%201.0&Referer=http%3A%2F%2Fportal.invalid%2F&X-Id=7";
    TestEngine engine;
    QCOMPARE(engine.open(url), 0);
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket* client = server.nextPendingConnection();
    QByteArray request;
    QElapsedTimer timer;
    timer.start();
    while (!request.contains("\r\n\r\n") && timer.elapsed() < 5000) {
        client->waitForReadyRead(100);
        request += client->readAll();
    }
    engine.close();
    const QList<QByteArray> lines = request.split('\n');
    QCOMPARE(lines.value(0).trimmed(), QByteArray("GET /live.ts?token=a%7Cb HTTP/1.1"));
    QVERIFY2(request.contains("\r\nUser-Agent: Box 1.0\r\n"), request.constData());
    QVERIFY2(request.contains("\r\nReferer: http://portal.invalid/\r\n"), request.constData());
    QVERIFY2(request.contains("\r\nX-Id: 7\r\n"), request.constData());
    QCOMPARE(request.count("User-Agent:"), 1);
}

void PlaybackTest::nothingPlayableReportsFailure()
{
    const QString missing = TestMedia::folder() + "/no-such-file.mka";
    TestEngine engine;
    QCOMPARE(engine.open(missing), 0); // opening is asynchronous
    QVERIFY(engine.waitForFinished(10000));
    QCOMPARE(engine.failures.size(), 1);
    QVERIFY(engine.finished.isEmpty());
    engine.close();
}

// A local HLS playlist without its end marker, as a recorder leaves it while
// it writes: it reads as live. Segments appended at the pace they play are
// all heard; once nothing more comes the input ends on its own, instead of
// the library's thousand loads of a playlist that never changes.
void PlaybackTest::localPlaylistEndsOnceItStopsGrowing()
{
    // One tone per second, one second per segment: 300, 500, 700 Hz.
    QTemporaryDir dir;
    bool made = false;
    runTool("ffmpeg",
            {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             "aevalsrc=0.5*sin(2*PI*(300+200*floor(t))*t):s=48000:d=3", "-c:a", "aac", "-f", "hls",
             "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_filename", dir.filePath("seg%d.ts"),
             dir.filePath("full.m3u8")},
            &made, 30000);
    QVERIFY(made);
    QFile full(dir.filePath("full.m3u8"));
    QVERIFY(full.open(QIODevice::ReadOnly));
    QByteArray head;
    QList<QByteArray> segments; // "#EXTINF:…\nsegN.ts\n"
    for (const QByteArray& line : full.readAll().split('\n')) {
        if (line.startsWith("#EXTINF"))
            segments << line + '\n';
        else if (line.endsWith(".ts"))
            segments.last() += line + '\n';
        else if (line.startsWith("#EXT") && !line.startsWith("#EXT-X-ENDLIST"))
            head += line + '\n';
    }
    // (The encoder's padding may spill into a short fourth one.)
    QVERIFY(segments.size() >= 3);

    const QString playlist = dir.filePath("live.m3u8");
    auto writePlaylist = [&](int count) {
        QSaveFile file(playlist);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(head);
        for (int i = 0; i < count; ++i)
            file.write(segments.at(i));
        QVERIFY(file.commit());
    };
    writePlaylist(1);

    SinkRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(&error), qPrintable(error));
    TestEngine engine;
    QCOMPARE(engine.open(playlist), 0);
    for (int count = 2; count <= segments.size(); ++count) {
        pause(1000);
        writePlaylist(count);
    }
    QElapsedTimer sinceLastSegment;
    sinceLastSegment.start();
    QVERIFY2(engine.waitForFinished(20000), "still waiting for segments that never come");
    qInfo("ended %.1f s after the last segment was added", sinceLastSegment.elapsed() / 1000.0);
    pause(300);
    const Recording recording = recorder.stop();
    engine.close();

    QCOMPARE(engine.finished, QStringList{playlist});
    QVERIFY(engine.failures.isEmpty());
    QVERIFY(engine.playFailures.isEmpty());
    // Every segment was played, the last one included.
    const double start = recording.firstAudible();
    QVERIFY(start >= 0);
    QVERIFY2(recording.audibleSeconds() > 2.8, qPrintable(QString::number(recording.audibleSeconds())));
    const Recording tail = recording.slice(start + recording.audibleSeconds() - 0.6,
                                           start + recording.audibleSeconds() - 0.1);
    QVERIFY2(std::fabs(tail.frequency(0) - 700) < 5, qPrintable(QString::number(tail.frequency(0))));
}

ZENTAVO_TEST_GUILESS_MAIN(PlaybackTest)
#include "tst_playback.moc"
