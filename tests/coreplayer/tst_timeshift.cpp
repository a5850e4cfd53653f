// Live inputs played through the timeshift buffer on disk: pause, seek back
// and back to live over HTTP MPEG-TS, UDP and HLS served on 127.0.0.1, the
// buffer's bounds, a source lost while behind live, and the buffer off.

#include "childprocess.h"
#include "coreplayer_clock.h"
#include "sinkrecorder.h"
#include "testengine.h"
#include "testenvironment.h"
#include "testmain.h"
#include "testmedia.h"
#include "toolrun.h"
#include "udpstreamsender.h"

#include <QDirIterator>
#include <QHostAddress>
#include <QTcpSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include <sys/mount.h>

namespace {

constexpr int kChannelSeconds = 90;
constexpr int kKeySeconds = 3;
// Where MPEG-TS timestamps (33 bits of a 90 kHz clock) wrap around.
constexpr double kWrapSeconds = double(1LL << 33) / 90000;

// A channel of about 1 Mbit/s: MPEG-2 pictures with a key frame every 3 s
// (a seek that lands on a key frame instead of its target is heard), and
// the stepping tone, so what is heard tells which second plays.
QString channelFile(QString* error)
{
    return TestMedia::make("timeshift-channel.ts",
                           TestMedia::testPicture(320, 240, 25, kChannelSeconds)
                               + TestMedia::steppingTone(kChannelSeconds)
                               + QStringList{"-c:v", "mpeg2video", "-b:v", "800k", "-g",
                                             QString::number(25 * kKeySeconds), "-c:a", "mp2", "-b:a", "128k"},
                           error);
}

// A live source of the channel on 127.0.0.1.
class LiveSource
{
public:
    bool start(const QString& kind, const QString& ts, QString* error)
    {
        if (kind == "udp") {
            // Sent with its clock 10 s before the wrap of MPEG-TS time
            // (33 bits, every 26.5 hours): the wrap comes while the channel
            // is paused, is played from the buffer and lies under the seek
            // back.
            const quint16 port = UdpStreamSender::freePort();
            if (!port || !m_udp.start(ts, port, 120, error, {"-output_ts_offset", QString::number(kWrapSeconds - 10)}))
                return false;
            m_url = m_udp.url();
            return true;
        }
        // Over HTTP: the stream at the pace of its timestamps, or a live
        // HLS playlist of segments cut from it that appear in real time.
        QStringList arguments{LIVE_SERVER, "--ts", ts, "--log", m_dir.filePath("log"), "--port-file",
                              m_dir.filePath("port"), "--seconds", "120"};
        if (kind == "hls") {
            const QString segments = m_dir.filePath("hls");
            QDir().mkpath(segments);
            bool ran = false;
            const QString output = runTool("ffmpeg", {"-v", "error", "-i", ts, "-c", "copy", "-f", "hls", "-hls_time",
                                                      QString::number(kKeySeconds), "-hls_list_size", "0",
                                                      "-hls_segment_filename", segments + "/seg%03d.ts",
                                                      segments + "/index.m3u8"},
                                           &ran, 60000);
            if (!ran) {
                *error = "the HLS segments were not made: " + output;
                return false;
            }
            arguments << "--hls" << segments << "--segment-seconds" << QString::number(kKeySeconds);
        }
        m_hls = kind == "hls";
        m_server.setProcessChannelMode(QProcess::ForwardedChannels);
        m_server.start("python3", arguments);
        if (!m_server.waitForStarted()) {
            *error = "the live server did not start";
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(m_dir.filePath("port")) && waited.elapsed() < 20000)
            QTest::qWait(50);
        QTest::qWait(100);
        QFile file(m_dir.filePath("port"));
        if (!file.open(QIODevice::ReadOnly)) {
            *error = "the live server gave no port";
            return false;
        }
        m_port = file.readAll().trimmed().toUShort();
        m_url = QStringLiteral("http://127.0.0.1:%1").arg(m_port) + (m_hls ? "/hls/live.m3u8" : "/live.ts");
        // A player joins a live playlist three segments from its end: it
        // has them once three were "broadcast".
        if (m_hls && !waitForSegments(3, 30000)) {
            *error = "the live playlist did not grow to 3 segments";
            return false;
        }
        return true;
    }
    void stop()
    {
        m_udp.stop();
        m_server.kill();
        m_server.waitForFinished();
    }
    ~LiveSource() { stop(); }
    QString url() const { return m_url; }

private:
    bool waitForSegments(int count, int limitMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < limitMs) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(2000)) {
                socket.write("GET /hls/live.m3u8 HTTP/1.0\r\n\r\n");
                QByteArray reply;
                while (socket.waitForReadyRead(2000))
                    reply += socket.readAll();
                if (reply.count("#EXTINF") >= count)
                    return true;
            }
            QTest::qWait(250);
        }
        return false;
    }

    QTemporaryDir m_dir;
    UdpStreamSender m_udp;
    quint16 m_port = 0;
    bool m_hls = false;
    ChildProcess m_server;
    QString m_url;
};

// The channel, served live as `kind` (udp, http, hls) from 127.0.0.1.
bool serveChannel(LiveSource& source, const QString& kind, QString* why)
{
    const QString ts = channelFile(why);
    return !ts.isEmpty() && source.start(kind, ts, why);
}

// The bytes of every file below folder, and how many files.
qint64 bytesBelow(const QString& folder, int* files = nullptr)
{
    qint64 bytes = 0;
    int count = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
        ++count;
    }
    if (files)
        *files = count;
    return bytes;
}

CorePlayerTimeshift::Span spanOf(TestEngine& engine)
{
    CorePlayerTimeshift::Span span;
    engine.demux.timeshiftSpan(&span);
    return span;
}

// Where playback is: the clock, or where a seek goes while none runs.
double shownAt(TestEngine& engine)
{
    return CorePlayerState::current_position(engine.is());
}

// Opens the source through a buffer in `folder` and waits until it plays
// from there.
bool openThroughBuffer(TestEngine& engine, const QString& url, const QString& folder, double seconds,
                       qint64 bytes = 0)
{
    const int opened = engine.open(url, [&](CorePlayerOptions& o) {
        o.timeshift_seconds = seconds;
        o.timeshift_bytes = bytes;
        o.timeshift_folder = folder;
    });
    if (opened != 0)
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        CorePlayerTimeshift::Span span;
        if (engine.demux.timeshiftSpan(&span) && engine.is()->audio_stream >= 0
            && !std::isnan(CorePlayerClock::get_master_clock(engine.is()))
            && engine.failures.isEmpty())
            return true;
        QTest::qWait(50);
    }
    return false;
}

// Records what plays while `act` runs: `before` ms of sound first, then the
// act, then `after` ms.
Recording recordAround(int before, const std::function<void()>& act, int after)
{
    SinkRecorder recorder;
    QString why;
    if (!recorder.start(&why))
        qWarning("no recording: %s", qPrintable(why));
    QTest::qWait(before);
    act();
    QTest::qWait(after);
    return recorder.stop();
}

QString runsText(const QVector<int>& runs)
{
    QStringList parts;
    for (int second : runs)
        parts << QString::number(second);
    return parts.join(' ');
}

// The seconds heard go one after the other, but for one jump: its size
// (0 when there is none); -1000 when they jump more than once.
int onlyJump(const QVector<int>& runs)
{
    int jump = 0;
    for (int i = 1; i < runs.size(); ++i) {
        const int step = runs[i] - runs[i - 1];
        if (step == 1)
            continue;
        if (jump)
            return -1000;
        jump = step;
    }
    return jump;
}

// A file system of its own, a little larger than the buffer needs to begin
// with, so that it runs full while the channel plays.
class SmallDisk
{
public:
    ~SmallDisk()
    {
        if (m_mounted)
            umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    // 0, or the errno of the mount.
    int mount(const QString& path, int kib)
    {
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
        if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    options.constData())
            != 0)
            return errno;
        m_path = path;
        m_mounted = true;
        return 0;
    }

private:
    QString m_path;
    bool m_mounted = false;
};

} // namespace

class TimeshiftTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pauseSeekBackAndLive_data();
    void pauseSeekBackAndLive();
    void bufferStaysWithinItsBounds_data();
    void bufferStaysWithinItsBounds();
    void lostSourcePlaysWhatIsHeldThenSaysSo();
    void recordingGoesOnThroughPauseAndSeek();
    void offKeepsNoBuffer();
    void unwritableFolderPlaysLiveAndSaysWhy();
    void fullDiskDropsTheOldestAndPlaysOn();
};

void TimeshiftTest::pauseSeekBackAndLive_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("HTTP MPEG-TS") << "http";
    QTest::newRow("UDP, the clock wrapping") << "udp";
    QTest::newRow("HLS") << "hls";
}

void TimeshiftTest::pauseSeekBackAndLive()
{
    QFETCH(QString, kind);
    ZENTAVO_REQUIRE_SINK();
    QString why;
    LiveSource source;
    QVERIFY2(serveChannel(source, kind, &why), qPrintable(why));
    QTemporaryDir buffers;
    TestEngine engine;
    QVERIFY(openThroughBuffer(engine, source.url(), buffers.path(), 120));
    VideoState* is = engine.is();
    QTest::qWait(3000);

    // Paused for 5 s: the input goes on into the buffer, and playback goes
    // on from the pause point, not from the live one.
    double liveAtPause = 0;
    double liveAtResume = 0;
    const Recording paused = recordAround(2000, [&] {
        CorePlayerState::stream_toggle_pause(is);
        liveAtPause = spanOf(engine).live;
        QTest::qWait(5000);
        liveAtResume = spanOf(engine).live;
        CorePlayerState::stream_toggle_pause(is);
    }, 3000);
    const QVector<int> pausedRuns = paused.stepSeconds().runs;
    qInfo("around the pause: %s; buffer grew %.1f s while paused", qPrintable(runsText(pausedRuns)),
          liveAtResume - liveAtPause);
    QVERIFY2(liveAtResume - liveAtPause > 4, qPrintable(QString::number(liveAtResume - liveAtPause)));
    QVERIFY2(pausedRuns.size() >= 4 && onlyJump(pausedRuns) == 0, qPrintable(runsText(pausedRuns)));
    const double behindAfterPause = spanOf(engine).live - shownAt(engine);
    QVERIFY2(behindAfterPause > 4, qPrintable(QString::number(behindAfterPause)));

    // Back 10 s: exactly, though key frames are 3 s apart (once the buffer
    // holds 10 s behind what plays: HLS joins at a segment's start).
    QTRY_VERIFY_WITH_TIMEOUT(shownAt(engine) - spanOf(engine).start > 11, 20000);
    const Recording back = recordAround(2000, [&] {
        const double now = shownAt(engine);
        CorePlayerState::stream_seek(is, int64_t((now - 10) * 1e6), int64_t(-10 * 1e6), 0);
    }, 3000);
    const QVector<int> backRuns = back.stepSeconds().runs;
    qInfo("around the seek back: %s", qPrintable(runsText(backRuns)));
    const int backJump = onlyJump(backRuns);
    QVERIFY2(backJump <= -9 && backJump >= -11, qPrintable(runsText(backRuns)));

    // Back to live: from the newest key frame held.
    double jumpTo = 0;
    double jumpFrom = 0;
    const Recording live = recordAround(2000, [&] {
        QVERIFY(engine.demux.timeshiftNewestKeyFrame(&jumpTo));
        jumpFrom = shownAt(engine);
        CorePlayerState::stream_seek(is, int64_t(jumpTo * 1e6), 0, 0);
    }, 3000);
    const QVector<int> liveRuns = live.stepSeconds().runs;
    const double behindAtEnd = spanOf(engine).live - shownAt(engine);
    qInfo("around the jump to live (%.1f s on): %s; %.1f s behind live then", jumpTo - jumpFrom,
          qPrintable(runsText(liveRuns)), behindAtEnd);
    const int liveJump = onlyJump(liveRuns);
    QVERIFY2(std::abs(liveJump - (jumpTo - jumpFrom)) <= 1.5, qPrintable(runsText(liveRuns)));
    QVERIFY2(behindAtEnd < kKeySeconds + 1.5, qPrintable(QString::number(behindAtEnd)));
    QVERIFY(engine.failures.isEmpty());
    QVERIFY(engine.playFailures.isEmpty());
    engine.close();
}

void TimeshiftTest::bufferStaysWithinItsBounds_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("by time") << 8.0 << qint64(1024) * 1024 * 1024;
    QTest::newRow("by size") << 600.0 << qint64(1536) * 1024;
}

void TimeshiftTest::bufferStaysWithinItsBounds()
{
    QFETCH(double, seconds);
    QFETCH(qint64, bytes);
    ZENTAVO_REQUIRE_SINK();
    QString why;
    LiveSource source;
    QVERIFY2(serveChannel(source, "udp", &why), qPrintable(why));
    QTemporaryDir buffers;
    TestEngine engine;
    QVERIFY(openThroughBuffer(engine, source.url(), buffers.path(), seconds, bytes));
    QSignalSpy moved(&engine.demux, &CorePlayerDemuxThread::timeshiftMoved);
    QTest::qWait(2000);

    // Paused long past the bound: the oldest part goes, the buffer stays
    // within it on disk, and the paused position moves on with it.
    CorePlayerState::stream_toggle_pause(engine.is());
    const double pausedAt = shownAt(engine);
    qint64 mostBytes = 0;
    double longest = 0;
    int files = 0;
    for (int sample = 0; sample < 80; ++sample) {
        QTest::qWait(200);
        mostBytes = std::max(mostBytes, bytesBelow(buffers.path(), &files));
        const CorePlayerTimeshift::Span span = spanOf(engine);
        longest = std::max(longest, span.live - span.start);
    }
    const CorePlayerTimeshift::Span span = spanOf(engine);
    QTRY_VERIFY_WITH_TIMEOUT(shownAt(engine) >= spanOf(engine).start - 0.6, 5000);
    qInfo("at most %lld KiB in %d files, %.1f s held; paused at %.1f, now at %.1f (buffer %.1f-%.1f); "
          "moved %d times",
          mostBytes / 1024, files, longest, pausedAt, shownAt(engine), span.start, span.live, int(moved.size()));
    // (A packet or two may be written before the oldest part goes.)
    QVERIFY2(mostBytes <= bytes + 64 * 1024, qPrintable(QString::number(mostBytes)));
    QVERIFY2(longest <= seconds + 0.05, qPrintable(QString::number(longest)));
    QVERIFY(moved.size() >= 1);
    QVERIFY(moved.first().at(0).toDouble() > 0);
    QVERIFY2(shownAt(engine) > pausedAt + 1, qPrintable(QString::number(shownAt(engine))));
    QVERIFY(engine.is()->paused);

    // Another channel: the buffer's files are gone.
    engine.close();
    QCOMPARE(bytesBelow(buffers.path(), &files), qint64(0));
    QCOMPARE(QDir(buffers.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

void TimeshiftTest::lostSourcePlaysWhatIsHeldThenSaysSo()
{
    ZENTAVO_REQUIRE_SINK();
    QString why;
    LiveSource source;
    QVERIFY2(serveChannel(source, "udp", &why), qPrintable(why));
    QTemporaryDir buffers;
    TestEngine engine;
    QVERIFY(openThroughBuffer(engine, source.url(), buffers.path(), 120));
    QTest::qWait(2000);
    CorePlayerState::stream_toggle_pause(engine.is());
    QTest::qWait(4000);
    source.stop();
    // Lost while paused behind live: nothing is said yet.
    QTRY_VERIFY_WITH_TIMEOUT(spanOf(engine).lost, 15000);
    QTest::qWait(500);
    QVERIFY(engine.playFailures.isEmpty());
    const double held = spanOf(engine).live - shownAt(engine);

    SinkRecorder recorder;
    QVERIFY2(recorder.start(&why), qPrintable(why));
    CorePlayerState::stream_toggle_pause(engine.is());
    QTRY_VERIFY_WITH_TIMEOUT(!engine.playFailures.isEmpty(), 30000);
    const Recording heard = recorder.stop();
    qInfo("%.1f s held when lost; %.1f s heard before: %s", held, heard.soundingSeconds(),
          qPrintable(engine.playFailures.value(0)));
    // What was held played out before the failure was said.
    QVERIFY2(heard.soundingSeconds() > held - 1.5, qPrintable(QString::number(heard.soundingSeconds())));
    QCOMPARE(engine.playFailures.size(), 1);
    engine.close();
}

void TimeshiftTest::recordingGoesOnThroughPauseAndSeek()
{
    ZENTAVO_REQUIRE_SINK();
    QString why;
    LiveSource source;
    QVERIFY2(serveChannel(source, "udp", &why), qPrintable(why));
    QTemporaryDir buffers;
    QTemporaryDir recordings;
    TestEngine engine;
    QVERIFY(openThroughBuffer(engine, source.url(), buffers.path(), 120));
    QSignalSpy started(&engine.demux, &CorePlayerDemuxThread::recordingStarted);
    QSignalSpy stopped(&engine.demux, &CorePlayerDemuxThread::recordingStopped);
    engine.demux.startRecording(recordings.path(), "channel");
    QTRY_VERIFY_WITH_TIMEOUT(started.size() == 1, 10000);
    QElapsedTimer recorded;
    recorded.start();

    // Paused, then back 5 s, then on: the recording takes the channel as
    // it comes, not what the viewer watches.
    QTest::qWait(2000);
    CorePlayerState::stream_toggle_pause(engine.is());
    QTest::qWait(4000);
    CorePlayerState::stream_toggle_pause(engine.is());
    CorePlayerState::stream_seek(engine.is(), int64_t((shownAt(engine) - 5) * 1e6), int64_t(-5 * 1e6), 0);
    QTest::qWait(3000);
    engine.demux.stopRecording();
    QTRY_VERIFY_WITH_TIMEOUT(stopped.size() == 1, 10000);
    const double wall = recorded.elapsed() / 1000.0;
    const QString path = stopped.first().at(0).toString();
    QCOMPARE(stopped.first().at(1).toString(), QString());
    engine.close();

    QTemporaryDir work;
    bool decoded = false;
    const QString out = runTool("ffmpeg", {"-v", "error", "-i", path, "-map", "0:a", "-c:a", "pcm_s16le",
                                           work.filePath("sound.wav")},
                                &decoded, 60000);
    QVERIFY2(decoded, qPrintable(out));
    const Recording sound = readWav(work.filePath("sound.wav"));
    const QVector<int> runs = sound.stepSeconds().runs;
    qInfo("recorded for %.1f s: %.1f s of sound, seconds %s", wall, sound.soundingSeconds(),
          qPrintable(runsText(runs)));
    // Every second once, in order, and the whole time but the wait for the
    // first key frame (the seek back would repeat seconds, the pause leave
    // them out).
    QCOMPARE(onlyJump(runs), 0);
    QVERIFY2(sound.soundingSeconds() > wall - kKeySeconds - 1 && sound.soundingSeconds() < wall + 1,
             qPrintable(QString::number(sound.soundingSeconds())));
}

void TimeshiftTest::offKeepsNoBuffer()
{
    QString why;
    LiveSource source;
    QVERIFY2(serveChannel(source, "udp", &why), qPrintable(why));
    QTemporaryDir buffers;
    TestEngine engine;
    QCOMPARE(engine.open(source.url(), [&](CorePlayerOptions& o) {
        o.timeshift_seconds = 0;
        o.timeshift_folder = buffers.path();
    }), 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        engine.is()->audio_stream >= 0 && !std::isnan(CorePlayerClock::get_master_clock(engine.is())), 20000);
    QTest::qWait(1000);
    CorePlayerTimeshift::Span span;
    QVERIFY(!engine.demux.timeshiftSpan(&span));
    QCOMPARE(QDir(buffers.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // Today's rule: the live input itself is read (datagrams, read on).
    QVERIFY(engine.is()->realtime);
    engine.close();
}

// The buffer cannot be made (its folder's parent is a file, which stops
// root as well as anyone): the channel plays straight from its input, and
// the reason is told once.
void TimeshiftTest::unwritableFolderPlaysLiveAndSaysWhy()
{
    QString why;
    LiveSource source;
    QVERIFY2(serveChannel(source, "http", &why), qPrintable(why));
    QTemporaryDir cache;
    const QString notAFolder = cache.filePath("timeshift");
    {
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    TestEngine engine;
    QSignalSpy unavailable(&engine.demux, &CorePlayerDemuxThread::timeshiftUnavailable);
    QCOMPARE(engine.open(source.url(), [&](CorePlayerOptions& o) {
        o.timeshift_seconds = 120;
        o.timeshift_folder = notAFolder;
    }), 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        engine.is()->video_stream >= 0 && engine.is()->audio_stream >= 0
            && !std::isnan(CorePlayerClock::get_master_clock(engine.is())),
        20000);
    QCOMPARE(unavailable.size(), 1);
    QCOMPARE(unavailable.at(0).at(0).toString(), source.url());
    QVERIFY2(unavailable.at(0).at(1).toString().contains(notAFolder), qPrintable(unavailable.at(0).at(1).toString()));
    CorePlayerTimeshift::Span span;
    QVERIFY(!engine.demux.timeshiftSpan(&span));
    // Playing on (a live start may still wait a moment for its pictures on
    // a busy machine, so a second played is awaited), nothing failed,
    // nothing written.
    const double before = shownAt(engine);
    QTRY_VERIFY2_WITH_TIMEOUT(shownAt(engine) - before > 1.0, qPrintable(QString::number(shownAt(engine) - before)),
                              10000);
    QVERIFY(engine.failures.isEmpty());
    QVERIFY(engine.playFailures.isEmpty());
    QCOMPARE(QDir(cache.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"timeshift"});
    QVERIFY(QFileInfo(notAFolder).isFile());
    engine.close();
}

ZENTAVO_TEST_GUILESS_MAIN(TimeshiftTest)
// The disk under the buffer runs full: the oldest part goes to make room,
// the channel plays on without a break, and the viewer is told once.
void TimeshiftTest::fullDiskDropsTheOldestAndPlaysOn()
{
    ZENTAVO_REQUIRE_SINK();
    QTemporaryDir disk;
    SmallDisk small;
    // Room for about 12 s of the 1 Mbit/s channel, which a buffer of 30 s
    // keeps in files of 3 s (key frame to key frame).
    const int mounted = small.mount(disk.path(), 1600);
    if (mounted == EPERM || mounted == EACCES)
        QSKIP("a small file system cannot be mounted here (this needs the right to mount)");
    QVERIFY2(mounted == 0, std::strerror(mounted));
    QString why;
    LiveSource source;
    QVERIFY2(serveChannel(source, "http", &why), qPrintable(why));
    TestEngine engine;
    QSignalSpy full(&engine.demux, &CorePlayerDemuxThread::timeshiftDiskFull);
    QVERIFY(openThroughBuffer(engine, source.url(), disk.path(), 30));
    QTRY_VERIFY_WITH_TIMEOUT(full.size() == 1 || spanOf(engine).lost, 60000);
    QVERIFY2(!spanOf(engine).lost, qPrintable(spanOf(engine).error));

    // Past the first full write: every second heard, in order, and the
    // buffer still receiving.
    const Recording heard = recordAround(0, [] {}, 8000);
    const QVector<int> runs = heard.stepSeconds().runs;
    const CorePlayerTimeshift::Span span = spanOf(engine);
    qInfo("full with %.1f s held; then heard %s; buffer %.1f-%.1f s, %lld KiB on the disk",
          full.first().at(0).toDouble(), qPrintable(runsText(runs)), span.start, span.live,
          bytesBelow(disk.path()) / 1024);
    QVERIFY2(span.receiving && !span.lost, qPrintable(span.error));
    QVERIFY(engine.playFailures.isEmpty() && engine.failures.isEmpty());
    QVERIFY2(heard.soundingSeconds() > 7, qPrintable(QString::number(heard.soundingSeconds())));
    QVERIFY2(runs.size() >= 7 && onlyJump(runs) == 0, qPrintable(runsText(runs)));
    // Said once, with what is held: what the disk takes, short of the 30 s.
    QCOMPARE(full.size(), 1);
    QVERIFY(full.first().at(0).toDouble() > 3 && full.first().at(0).toDouble() < 15);
    QVERIFY2(span.live - span.start < 15, qPrintable(QString::number(span.live - span.start)));

    engine.close();
    QCOMPARE(bytesBelow(disk.path()), qint64(0));
}

#include "tst_timeshift.moc"
