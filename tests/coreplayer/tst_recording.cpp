// Recording a live HTTP MPEG-TS channel (tests/bench/live-server.py on
// 127.0.0.1, sent at the pace of its timestamps) through the engine as the
// player wires it. The channel's sound is a tone that changes every second,
// so a recording decoded again shows whether any of it was lost, doubled or
// reordered.

#include "childprocess.h"
#include "sinkrecorder.h"
#include "testengine.h"
#include "testenvironment.h"
#include "testmain.h"
#include "testmedia.h"
#include "toolrun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Both the picture and the tone are made to this length, so neither stream of the channel ends
// before the other.
constexpr int kChannelSeconds = 90;

// A channel of 4 Mbit/s (MPEG-2 picture, a key frame every half second,
// MP2 sound of the stepping tone), as a transport stream.
QString channelFile(QString* error)
{
    // At 25 pictures a second, a group of 12 puts key frames 12 / 25 = 0.48 s apart. The duration
    // check in recordsThroughPauseAndSeek() allows for that wait, so a longer group here needs a
    // wider tolerance there.
    return TestMedia::make("recording-channel.ts",
                           TestMedia::testPicture(320, 240, 25, kChannelSeconds)
                               + TestMedia::steppingTone(kChannelSeconds)
                               + QStringList{"-c:v", "mpeg2video", "-b:v", "4M", "-minrate", "4M", "-maxrate", "4M",
                                             "-bufsize", "2M", "-g", "12", "-c:a", "mp2", "-b:a", "128k"},
                           error);
}

// The live channel: serves /live.ts until killed.
class LiveServer
{
public:
    // The server reports its port through a file: this waits for the file, reads the number and
    // builds the address that url() returns. On failure it fills *error, which must not be null,
    // and returns false.
    bool start(const QString& ts, QString* error)
    {
        const QString portFile = m_dir.filePath("port");
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start("python3", {LIVE_SERVER, "--ts", ts, "--log", m_dir.filePath("log"), "--port-file",
                                    portFile, "--seconds", "120"});
        if (!m_process.waitForStarted()) {
            *error = "the live server did not start";
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        // Looks every 50 ms for up to 20 s. A timeout is not reported here but by the open()
        // below, which fails when there is no file.
        while (!QFile::exists(portFile) && waited.elapsed() < 20000)
            QTest::qWait(50);
        QFile file(portFile);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = "the live server gave no port";
            return false;
        }
        m_url = "http://127.0.0.1:" + QString::fromLatin1(file.readAll().trimmed()) + "/live.ts";
        return true;
    }
    // Waits for the process to end, so that lostSourceLeavesPlayableFile() can count on the server
    // being gone when this returns. The destructor calls it again, which does nothing to a process
    // that has already ended.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    ~LiveServer() { kill(); }
    QString url() const { return m_url; }

private:
    // Declared before the process and so destroyed after it: the folder with the port file and the
    // log outlives the server that writes there.
    QTemporaryDir m_dir;
    ChildProcess m_process;
    QString m_url;
};

// What ffprobe says of a file. When ok is false, error holds the reason and the other fields keep
// their defaults.
struct Probe {
    bool ok = false;
    double duration = 0;
    QStringList streams; // codec types
    QString error;
};

Probe probe(const QString& path)
{
    Probe result;
    bool ran = false;
    const QString json = runTool("ffprobe", {"-v", "error", "-show_entries", "format=duration:stream=codec_type",
                                             "-of", "json", path},
                                 &ran, 30000);
    if (!ran) {
        result.error = "ffprobe failed: " + json;
        return result;
    }
    const QJsonObject root = QJsonDocument::fromJson(json.toUtf8()).object();
    result.duration = root.value("format").toObject().value("duration").toString().toDouble();
    // Kept in the order of the file's streams, because the tests compare the whole list with video
    // first and audio second.
    for (const QJsonValue& stream : root.value("streams").toArray())
        result.streams << stream.toObject().value("codec_type").toString();
    result.ok = true;
    return result;
}

// The recording's sound, decoded by ffmpeg: what a player hears.
Recording decodedSound(const QString& path, QString* error)
{
    // The decoded WAV exists only until this function returns, when the folder is removed with it.
    QTemporaryDir dir;
    const QString wav = dir.filePath("sound.wav");
    bool ok = false;
    const QString out = runTool("ffmpeg", {"-v", "error", "-i", path, "-map", "0:a", "-c:a", "pcm_s16le", wav},
                                &ok, 60000);
    if (!ok) {
        *error = "ffmpeg could not decode the recording: " + out;
        // An empty recording has no frames; the callers test frames() > 0 and then print *error.
        return {};
    }
    return readWav(wav);
}

// What is wrong with a recording's sound: every second of the channel from
// the first heard on, in order, none cut short inside (the first and the
// last may be partial); empty when all is right.
QString soundFaults(const Recording& sound)
{
    // runs lists the numbers of the seconds in the order they were heard, and heard gives how much
    // of each one there was.
    const Recording::StepSeconds seconds = sound.stepSeconds();
    // With fewer than two runs there is no step from one second to the next to judge.
    if (seconds.runs.size() < 2)
        return "too little sound: " + seconds.toString();
    // Runs of 5, 6, 7 pass. A lost second (5, 7) fails, and so does one that comes back (5, 6, 5).
    for (int i = 1; i < seconds.runs.size(); ++i) {
        if (seconds.runs.at(i) != seconds.runs.at(i - 1) + 1)
            return "the seconds jump: " + seconds.toString();
    }
    // Leaves out both ends: of the runs 5, 6, 7, 8 only 6 and 7 are measured. Each needs 0.9 s of
    // its tone, which leaves a tenth for the blur at the changes.
    for (int i = 1; i + 1 < seconds.runs.size(); ++i) {
        if (seconds.heard.value(seconds.runs.at(i)) < 0.9)
            return QString("second %1 is short: %2").arg(seconds.runs.at(i)).arg(seconds.toString());
    }
    return QString();
}

} // namespace

// Each recording test starts its own server and engine, so that killing one or limiting file sizes
// does not reach the next test. They share only the channel file.
class RecordingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void recordsThroughPauseAndSeek();
    void lostSourceLeavesPlayableFile();
    void fullDiskStopsAndKeepsFile();
    void unwritableFolderRecordsNothing();
    void fileNames_data();
    void fileNames();

private:
    // Path of the transport stream, made once in initTestCase() and only read afterwards.
    QString m_channel;
};

// A failed check here keeps Qt Test from running the other tests, which all rely on this setup or
// are skipped with it.
void RecordingTest::initTestCase()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    m_channel = channelFile(&why);
    QVERIFY2(!m_channel.isEmpty(), qPrintable(why));
}

// Records through 3 s of play, 8 s of pause and a seek back, then judges the file from outside
// with ffprobe and ffmpeg. The signals tell when the file was begun and closed.
void RecordingTest::recordsThroughPauseAndSeek()
{
    QString why;
    LiveServer server;
    QVERIFY2(server.start(m_channel, &why), qPrintable(why));
    TestEngine engine;
    QSignalSpy started(&engine.demux, &CorePlayerDemuxThread::recordingStarted);
    QSignalSpy stopped(&engine.demux, &CorePlayerDemuxThread::recordingStopped);
    QCOMPARE(engine.open(server.url()), 0);
    // A stream index of 0 or more marks an opened stream. Recording starts only when both are
    // open, since the file is expected to hold both.
    QTRY_VERIFY_WITH_TIMEOUT(engine.is()->audio_stream >= 0 && engine.is()->video_stream >= 0, 20000);

    QTemporaryDir folder;
    engine.demux.startRecording(folder.path(), "Channel 1");
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 10000);
    // The clock starts once the recording is reported, so the time it took to begin does not count
    // against the file's length.
    QElapsedTimer recording;
    recording.start();
    const QString path = started.at(0).at(0).toString();
    // The folder is new and empty, so the name must come without a number added.
    QCOMPARE(path, folder.filePath("Channel 1.ts"));
    QTest::qWait(3000);

    // Paused longer than the queues and the socket hold: the recording
    // must go on all the same.
    CorePlayerState::stream_toggle_pause(engine.is());
    const double atPause = engine.demux.recordedSeconds();
    QTest::qWait(8000);
    const double afterPause = engine.demux.recordedSeconds();
    CorePlayerState::stream_toggle_pause(engine.is());
    QTest::qWait(1500);
    // A seek back, as the keys ask for it.
    const double position = CorePlayerState::current_position(engine.is()) - 10;
    // Target and step are both in units of AV_TIME_BASE, a millionth of a second: ten seconds back
    // is -10000000.
    CorePlayerState::stream_seek(engine.is(), int64_t(position * AV_TIME_BASE), -10 * int64_t(AV_TIME_BASE), 0);
    QTest::qWait(2500);
    // Neither the pause nor the seek may have ended the recording; this must be checked before
    // stopRecording() brings the signal itself.
    QVERIFY(stopped.isEmpty());
    engine.demux.stopRecording();
    QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 10000);
    // The waits alone add up to 3 + 8 + 1.5 + 2.5 = 15 s, and the file must cover the pause as
    // well.
    const double wall = recording.elapsed() / 1000.0;
    QVERIFY(engine.playFailures.isEmpty());
    engine.close();

    QCOMPARE(stopped.at(0).at(0).toString(), path);
    // The signal's second argument is the reason for stopping. It is empty for a requested stop,
    // while the tests of a lost source and a full disk require a text.
    QCOMPARE(stopped.at(0).at(1).toString(), QString());
    qInfo("recorded %.1f s at the pause, %.1f s after 8 s of it; %.1f s in all", atPause, afterPause, wall);
    // Of the 8 s paused, more than 6.5 must have been recorded meanwhile. A recording that stood
    // still during the pause would show a difference near 0.
    QVERIFY2(afterPause - atPause > 6.5, qPrintable(QString::number(afterPause - atPause)));

    const Probe probed = probe(path);
    QVERIFY2(probed.ok, qPrintable(probed.error));
    QCOMPARE(probed.streams, (QStringList{"video", "audio"}));
    // The length of the time it recorded, less the wait for its first key
    // frame (half a second at most) and what the socket still held.
    QVERIFY2(probed.duration > wall - 1.5 && probed.duration < wall + 1.0,
             qPrintable(QString("%1 s in the file, %2 s recorded").arg(probed.duration).arg(wall)));
    // The seek back shows up here if it touched the file: seconds written again would break the
    // rising order that soundFaults() asks for.
    const Recording sound = decodedSound(path, &why);
    QVERIFY2(sound.frames() > 0, qPrintable(why));
    const QString faults = soundFaults(sound);
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

// Nobody calls stopRecording() here: the loss of the server alone must close the file and send
// recordingStopped, with a reason.
void RecordingTest::lostSourceLeavesPlayableFile()
{
    QString why;
    LiveServer server;
    QVERIFY2(server.start(m_channel, &why), qPrintable(why));
    TestEngine engine;
    QSignalSpy started(&engine.demux, &CorePlayerDemuxThread::recordingStarted);
    QSignalSpy stopped(&engine.demux, &CorePlayerDemuxThread::recordingStopped);
    QCOMPARE(engine.open(server.url()), 0);
    QTRY_VERIFY_WITH_TIMEOUT(engine.is()->audio_stream >= 0 && engine.is()->video_stream >= 0, 20000);
    QTemporaryDir folder;
    engine.demux.startRecording(folder.path(), "Channel 2");
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 10000);
    QTest::qWait(4000);
    server.kill();
    QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 30000);
    engine.close();

    const QString path = started.at(0).at(0).toString();
    QCOMPARE(stopped.at(0).at(0).toString(), path);
    QVERIFY2(!stopped.at(0).at(1).toString().isEmpty(), "a lost source must be said");
    const Probe probed = probe(path);
    QVERIFY2(probed.ok, qPrintable(probed.error));
    QCOMPARE(probed.streams, (QStringList{"video", "audio"}));
    // About 4 s were recorded before the kill; the missing second leaves room for the wait for a
    // key frame and for data not yet read.
    QVERIFY2(probed.duration > 3.0, qPrintable(QString::number(probed.duration)));
    const Recording sound = decodedSound(path, &why);
    QVERIFY2(sound.frames() > 0, qPrintable(why));
    const QString faults = soundFaults(sound);
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

void RecordingTest::fullDiskStopsAndKeepsFile()
{
    // Files of this process may not grow past a limit: a write beyond it
    // fails as on a full disk (EFBIG), and the recording must stop while the
    // channel plays on.
    QString why;
    LiveServer server;
    QVERIFY2(server.start(m_channel, &why), qPrintable(why));
    TestEngine engine;
    QSignalSpy started(&engine.demux, &CorePlayerDemuxThread::recordingStarted);
    QSignalSpy stopped(&engine.demux, &CorePlayerDemuxThread::recordingStopped);
    QCOMPARE(engine.open(server.url()), 0);
    QTRY_VERIFY_WITH_TIMEOUT(engine.is()->audio_stream >= 0 && engine.is()->video_stream >= 0, 20000);

    QTemporaryDir folder;
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write returns
    // an error that the recorder can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without privileges.
    rlimit small = old;
    // 188 * 5000 is 940000 bytes or 7.52 Mbit, which a channel of a little over 4 Mbit/s fills in
    // under 2 s.
    small.rlim_cur = 188 * 5000; // whole transport packets, about 2 s
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    engine.demux.startRecording(folder.path(), "Channel 3");
    QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 20000);
    // Lifted before the sound is captured and decoded, because the limit holds for every file of
    // this process and is inherited by the tools it starts.
    setrlimit(RLIMIT_FSIZE, &old);
    SinkRecorder heard;
    QVERIFY2(heard.start(&why), qPrintable(why));
    QTest::qWait(1500);
    const double heardAfter = heard.stop().soundingSeconds();
    // Read before close(), while the channel is still meant to be playing; after it these values
    // would no longer speak of that.
    const bool playsOn = engine.playFailures.isEmpty() && engine.failures.isEmpty() && engine.finished.isEmpty()
        && !engine.demux.isRecording();
    engine.close();

    // One start in all: the recorder must not have begun another file after the first was cut off.
    QCOMPARE(started.size(), 1);
    const QString path = started.at(0).at(0).toString();
    QVERIFY2(!stopped.at(0).at(1).toString().isEmpty(), "a full disk must be said");
    qInfo("stopped: %s", qPrintable(stopped.at(0).at(1).toString()));
    QVERIFY(playsOn);
    QVERIFY2(heardAfter > 1.0, qPrintable(QString::number(heardAfter)));
    const Probe probed = probe(path);
    QVERIFY2(probed.ok, qPrintable(probed.error));
    QVERIFY2(probed.duration > 0.5, qPrintable(QString::number(probed.duration)));
    const Recording sound = decodedSound(path, &why);
    QVERIFY2(sound.frames() > 0, qPrintable(why));
}

void RecordingTest::unwritableFolderRecordsNothing()
{
    QString why;
    LiveServer server;
    QVERIFY2(server.start(m_channel, &why), qPrintable(why));
    TestEngine engine;
    QSignalSpy started(&engine.demux, &CorePlayerDemuxThread::recordingStarted);
    QSignalSpy failed(&engine.demux, &CorePlayerDemuxThread::recordingFailed);
    QCOMPARE(engine.open(server.url()), 0);
    QTRY_VERIFY_WITH_TIMEOUT(engine.is()->audio_stream >= 0, 20000);
    // A folder below a plain file cannot be made, not even by root.
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    engine.demux.startRecording(dir.filePath("plain/recordings"), "Channel 4");
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
    // Time for a late recordingStarted to arrive, so that the check for none means something.
    QTest::qWait(500);
    QVERIFY(started.isEmpty());
    QVERIFY(!engine.demux.isRecording());
    QVERIFY(engine.playFailures.isEmpty());
    engine.close();
}

void RecordingTest::fileNames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Das Erste HD" << "Das Erste HD 2026-12-16 20-15-00";
    // Unfit characters turn into spaces, neighbouring ones leave a single space, and none stay at
    // the end of the title.
    QTest::newRow("unfit characters") << "News: 24/7 <live>?" << "News 24 7 live 2026-12-16 20-15-00";
    QTest::newRow("hidden") << "..hidden" << "hidden 2026-12-16 20-15-00";
    QTest::newRow("an address holds an account")
        << "http://host/live/user/s3cret/1.ts" << "Recording 2026-12-16 20-15-00";
    // A title that is a path is replaced as a whole, while the slash in "24/7" above costs only
    // that character.
    QTest::newRow("a file path") << "/home/me/x.ts" << "Recording 2026-12-16 20-15-00";
    QTest::newRow("empty") << "" << "Recording 2026-12-16 20-15-00";
}

void RecordingTest::fileNames()
{
    QFETCH(QString, title);
    QFETCH(QString, expected);
    // A fixed start time makes the date and time in the expected names constant.
    const QDateTime start(QDate(2026, 12, 16), QTime(20, 15, 0));
    QCOMPARE(CorePlayerRecorder::baseName(title, start), expected);

    // A name taken gets a number.
    QTemporaryDir dir;
    const QString first = CorePlayerRecorder::freePath(dir.path(), expected, "mkv");
    QCOMPARE(first, dir.filePath(expected + ".mkv"));
    // The file has to exist for the second freePath() call to find its name taken and move on to "
    // (2)".
    QFile taken(first);
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();
    QCOMPARE(CorePlayerRecorder::freePath(dir.path(), expected, "mkv"), dir.filePath(expected + " (2).mkv"));
}

ZENTAVO_TEST_GUILESS_MAIN(RecordingTest)
#include "tst_recording.moc"
