// Plays inputs through the real engine and reports how each one ended; used
// by the broken-media, stress and dying-server scripts (scripts/broken-media.py,
// scripts/stress.py, scripts/dying-servers.py), with and without the
// sanitizers.
//
//   robust_play [--window] media <limit ms> <input>...
//       Each input once: "variant <input> outcome=<...> close_ms=<n> rss_mb=<n> pictures=<n>".
//       outcome: end (played to its end), failed (open or play failure),
//       picture (pictures still coming at the limit), sound (no picture,
//       the clock still moving at the limit), frozen (something was shown
//       or heard, then nothing moved for the last second), stalled (nothing
//       was ever shown or heard).
//   robust_play [--window] live <seconds> <input>
//       Plays one (live) input for a while with time-stamped events: the
//       first picture, a failure or end, the process's CPU time every
//       250 ms; after a failure or end it closes and chooses the input again
//       every second until a picture comes back, and then stops.
//   robust_play [--window] stress <seed> <cycles> <input>...
//       Cycles of open, then seeks, stream switches and pauses at random
//       (seeded) moments, then close, on inputs taken at random.
//
// Without --window the engine runs headless: its pictures are taken from the
// queue as soon as they are decoded (TestEngine), which needs no display and
// suits the sanitizer builds. With --window it is the player widget the
// program shows, in a window on the X display: the real refresh thread
// schedules every picture and the GL renderer draws it, and "picture" means
// the renderer put a new picture on the screen.
//
// A close that takes longer than 15 s is a hang: the line "HANG" and exit
// code 3. Resident memory above ZENTAVO_ROBUST_RSS_MB (default 1500) is
// "MEMORY" and exit code 4. Every line is flushed as it is written, so the
// caller knows what ran when the process dies.
#include "coreplayer.h"
#include "coreplayer_processend.h"
#include "testengine.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <memory>
#include <random>

#include <sys/resource.h>
#include <unistd.h>

namespace {

long rssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong() / 1024;
    }
    return -1;
}

long rssLimitMb()
{
    const long limit = qEnvironmentVariableIntValue("ZENTAVO_ROBUST_RSS_MB");
    return limit > 0 ? limit : 1500;
}

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fputc('\n', stdout);
    fflush(stdout);
}

// Watches the process from its own thread: a close that does not return
// and memory that keeps growing end the run with a line that says so.
class Watchdog
{
public:
    Watchdog()
    {
        m_thread = QThread::create([this] {
            while (!m_stop) {
                QThread::msleep(100);
                const qint64 since = m_closingSince.load();
                if (since > 0 && QDateTime::currentMSecsSinceEpoch() - since > 15000) {
                    say("HANG close did not return within 15 s: %s", current().constData());
                    // Where every thread waits, for whoever reads the log.
                    const QByteArray gdb = "gdb -p " + QByteArray::number(getpid())
                        + " -batch -ex 'thread apply all bt' >&2 2>/dev/null";
                    if (system(gdb.constData()) != 0)
                        say("no stacks (gdb failed)");
                    _exit(3);
                }
                const long rss = rssMb();
                if (rss > rssLimitMb()) {
                    say("MEMORY %ld MB resident: %s", rss, current().constData());
                    _exit(4);
                }
            }
        });
        m_thread->start();
    }
    ~Watchdog()
    {
        m_stop = true;
        m_thread->wait();
        delete m_thread;
    }
    // Set by the playing thread, read by the watchdog's.
    void setCurrent(const QByteArray& what)
    {
        QMutexLocker locker(&m_currentLock);
        m_current = what;
    }
    void closing(bool on) { m_closingSince = on ? QDateTime::currentMSecsSinceEpoch() : 0; }

private:
    QThread* m_thread = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_closingSince{0};
    QMutex m_currentLock;
    QByteArray m_current;

    QByteArray current()
    {
        QMutexLocker locker(&m_currentLock);
        return m_current;
    }
};

// One way of playing: the engine headless, or the player widget in a
// window. The stress actions go the way each way's users take.
class Playback
{
public:
    virtual ~Playback() = default;
    virtual int open(const QString& url) = 0;
    virtual void close() = 0;
    // Failures reported since the open (open or play failures).
    virtual QStringList failures() const = 0;
    virtual bool ended() const = 0;
    // Seconds on the medium's clock; NaN when unknown.
    virtual double position() = 0;
    // Pictures that reached the screen (headless: were taken) so far.
    virtual qint64 pictures() const = 0;
    virtual void seekFraction(double fraction) = 0;
    virtual void togglePause() = 0;
    // 0..3: audio, video, subtitle stream on to the next, audio reopened;
    // waitMs: how long a caller that waits for the change waits.
    virtual void changeStream(int which, int waitMs) = 0;
};

class HeadlessPlayback : public Playback
{
public:
    int open(const QString& url) override { return m_engine.open(url); }
    void close() override { m_engine.close(); }
    QStringList failures() const override { return m_engine.failures + m_engine.playFailures; }
    bool ended() const override { return !m_engine.finished.isEmpty() || m_engine.demux.isFinished(); }
    double position() override
    {
        VideoState* is = m_engine.is();
        return is ? CorePlayerState::current_position(is) : NAN;
    }
    qint64 pictures() const override { return m_engine.picturesTaken; }
    void seekFraction(double fraction) override
    {
        VideoState* is = m_engine.is();
        if (!is)
            return;
        const StreamInfo info = CorePlayerState::stream_info(is);
        const int64_t duration = info.duration > 0 ? info.duration : 2000000;
        CorePlayerState::stream_seek(is, int64_t(fraction * duration), 0, 0);
    }
    void togglePause() override
    {
        if (VideoState* is = m_engine.is())
            CorePlayerState::user_toggle_pause(is);
    }
    void changeStream(int which, int waitMs) override
    {
        static const StreamChange changes[] = {StreamChange::CycleAudio, StreamChange::CycleVideo,
                                               StreamChange::CycleSubtitle, StreamChange::ReopenAudio};
        m_engine.changeStreams(changes[which], waitMs);
    }

private:
    TestEngine m_engine;
};

class WindowPlayback : public Playback
{
public:
    WindowPlayback()
    {
        m_player.resize(320, 240);
        QObject::connect(&m_player, &CorePlayer::playFinished, [this](const QString&) { m_ended = true; });
        QObject::connect(&m_player, &CorePlayer::openFailed,
                         [this](const QString&, const QString& error) { m_failures << error; });
        QObject::connect(&m_player, &CorePlayer::playFailed,
                         [this](const QString&, const QString& error) { m_failures << error; });
        m_player.show();
        QElapsedTimer timer;
        timer.start();
        while (!(m_player.windowHandle() && m_player.windowHandle()->isExposed()) && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    int open(const QString& url) override
    {
        m_failures.clear();
        m_ended = false;
        return m_player.open(url);
    }
    void close() override { m_player.close(); }
    QStringList failures() const override { return m_failures; }
    bool ended() const override { return m_ended; }
    double position() override
    {
        CorePlayer::Status status;
        if (!m_player.status(status) || !status.open)
            return NAN;
        return status.position;
    }
    qint64 pictures() const override { return m_player.renderer()->picturesSwapped(); }
    void seekFraction(double fraction) override { m_player.seekNormalized(fraction); }
    void togglePause() override
    {
        bool paused = false;
        m_player.togglePause(paused);
    }
    void changeStream(int which, int) override
    {
        switch (which) {
        case 0:
            m_player.cycleAudioStream();
            break;
        case 1:
            m_player.cycleVideoStream();
            break;
        case 2:
            m_player.cycleSubtitleStream();
            break;
        default:
            m_player.reopenAudio();
            break;
        }
    }

private:
    mutable CorePlayer m_player;
    QStringList m_failures;
    bool m_ended = false;
};

std::unique_ptr<Playback> makePlayback(bool window)
{
    if (window)
        return std::make_unique<WindowPlayback>();
    return std::make_unique<HeadlessPlayback>();
}

void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

qint64 timedClose(Playback& engine, Watchdog& watchdog)
{
    QElapsedTimer timer;
    timer.start();
    watchdog.closing(true);
    engine.close();
    watchdog.closing(false);
    return timer.elapsed();
}

// How long nothing may move before a playback that showed or played
// something counts as frozen.
constexpr int kFrozenMs = 1000;

int playMedia(bool window, int limitMs, const QStringList& inputs)
{
    Watchdog watchdog;
    std::unique_ptr<Playback> engine = makePlayback(window);
    for (const QString& input : inputs) {
        watchdog.setCurrent(input.toUtf8());
        say("start %s", qPrintable(input));
        const char* outcome = "stalled";
        const qint64 picturesBefore = engine->pictures();
        qint64 pictures = 0;
        if (engine->open(input) < 0) {
            outcome = "failed";
        } else {
            QElapsedTimer timer;
            timer.start();
            // When the picture or the clock last moved; whether either ever did.
            double position = NAN;
            qint64 movedAt = 0;
            bool picture = false;
            bool sound = false;
            while (timer.elapsed() < limitMs) {
                spin(10);
                if (!engine->failures().isEmpty()) {
                    outcome = "failed";
                    break;
                }
                if (engine->ended()) {
                    outcome = "end";
                    break;
                }
                const qint64 shown = engine->pictures() - picturesBefore;
                const double now = engine->position();
                const bool clockMoved = !std::isnan(now) && (std::isnan(position) ? now > 0.05 : now > position + 0.02);
                if (shown > pictures || clockMoved) {
                    movedAt = timer.elapsed();
                    picture = picture || shown > pictures;
                    sound = sound || clockMoved;
                }
                pictures = shown;
                if (!std::isnan(now) && (std::isnan(position) || now > position + 0.02))
                    position = now;
            }
            if (!qstrcmp(outcome, "stalled") && (picture || sound)) {
                if (timer.elapsed() - movedAt > kFrozenMs)
                    outcome = "frozen";
                else
                    outcome = picture ? "picture" : "sound";
            }
        }
        const qint64 closeMs = timedClose(*engine, watchdog);
        say("variant %s outcome=%s close_ms=%lld rss_mb=%ld pictures=%lld", qPrintable(input), outcome, closeMs,
            rssMb(), pictures);
    }
    return 0;
}

int stress(bool window, unsigned seed, int cycles, const QStringList& inputs)
{
    Watchdog watchdog;
    std::unique_ptr<Playback> playback = makePlayback(window);
    Playback& engine = *playback;
    std::mt19937 random(seed);
    auto between = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const long rssAtStart = rssMb();
    long rssAfterWarmUp = -1;
    qint64 longestClose = 0;
    int failed = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const QString input = inputs.at(between(0, inputs.size() - 1));
        watchdog.setCurrent(QStringLiteral("cycle %1 %2").arg(cycle).arg(input).toUtf8());
        if (engine.open(input) < 0) {
            ++failed;
            continue;
        }
        const int actions = between(0, 6);
        for (int a = 0; a < actions; ++a) {
            spin(between(0, 250));
            switch (between(0, 4)) {
            case 0:
            case 1:
                engine.seekFraction(between(0, 1000) / 1000.0);
                break;
            case 2:
                engine.togglePause();
                break;
            case 3: {
                const int which = between(0, 3);
                engine.changeStream(which, between(0, 500));
                break;
            }
            default:
                break; // just time passing
            }
        }
        spin(between(0, 100));
        if (!engine.failures().isEmpty()) {
            ++failed;
            say("cycle %d failed: %s %s", cycle + 1, qPrintable(input),
                qPrintable(engine.failures().join(QLatin1String("; "))));
        }
        const qint64 closeMs = timedClose(engine, watchdog);
        if (closeMs > 1000)
            say("cycle %d slow close %lld ms: %s", cycle + 1, closeMs, qPrintable(input));
        longestClose = qMax(longestClose, closeMs);
        if (cycle == qMin(cycles - 1, 20))
            rssAfterWarmUp = rssMb();
        if ((cycle + 1) % 50 == 0)
            say("cycle %d rss_mb=%ld longest_close_ms=%lld", cycle + 1, rssMb(), longestClose);
    }
    say("stress cycles=%d failed=%d longest_close_ms=%lld rss_start_mb=%ld rss_warm_mb=%ld rss_end_mb=%ld", cycles,
        failed, longestClose, rssAtStart, rssAfterWarmUp, rssMb());
    return 0;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int playLive(bool window, int seconds, const QString& input)
{
    Watchdog watchdog;
    watchdog.setCurrent(input.toUtf8());
    std::unique_ptr<Playback> playback = makePlayback(window);
    Playback& engine = *playback;
    QElapsedTimer clock;
    clock.start();
    bool open = false;
    bool pictureSeen = false;
    qint64 picturesAtOpen = 0;
    qint64 nextCpu = 0;
    qint64 nextOpen = 0;
    int opens = 0;
    while (clock.elapsed() < seconds * 1000) {
        if (!open && clock.elapsed() >= nextOpen) {
            ++opens;
            picturesAtOpen = engine.pictures();
            open = engine.open(input) >= 0;
            pictureSeen = false;
            say("%lld open %d %s", clock.elapsed(), opens, open ? "ok" : "failed");
            if (!open) {
                timedClose(engine, watchdog);
                nextOpen = clock.elapsed() + 1000;
            }
        }
        spin(10);
        if (clock.elapsed() >= nextCpu) {
            say("%lld cpu %.3f", clock.elapsed(), cpuSeconds());
            nextCpu += 250;
        }
        if (!open)
            continue;
        if (!pictureSeen && engine.pictures() > picturesAtOpen) {
            pictureSeen = true;
            say("%lld picture", clock.elapsed());
            // Back after a loss: what was to be shown has been shown.
            if (opens > 1)
                break;
        }
        const QStringList failures = engine.failures();
        const bool ended = engine.ended();
        if (!failures.isEmpty() || ended) {
            say("%lld %s %s", clock.elapsed(), failures.isEmpty() ? "end" : "failed",
                qPrintable(failures.join(QLatin1String("; "))));
            const qint64 closeMs = timedClose(engine, watchdog);
            say("%lld closed in %lld ms", clock.elapsed(), closeMs);
            open = false;
            nextOpen = clock.elapsed() + 1000;
        }
    }
    if (open)
        say("%lld closed in %lld ms", clock.elapsed(), timedClose(engine, watchdog));
    return 0;
}

int run(int argc, char** argv)
{
    bool window = false;
    for (int i = 1; i < argc; ++i)
        window = window || !qstrcmp(argv[i], "--window");
    std::unique_ptr<QCoreApplication> app;
    if (window)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QStringList args = app->arguments().mid(1);
    args.removeAll(QStringLiteral("--window"));
    if (args.size() >= 3 && args.at(0) == QLatin1String("media"))
        return playMedia(window, args.at(1).toInt(), args.mid(2));
    if (args.size() == 3 && args.at(0) == QLatin1String("live"))
        return playLive(window, args.at(1).toInt(), args.at(2));
    if (args.size() >= 4 && args.at(0) == QLatin1String("stress"))
        return stress(window, args.at(1).toUInt(), args.at(2).toInt(), args.mid(3));
    fprintf(stderr, "usage: robust_play [--window] media <limit ms> <input>... | live <seconds> <input> | "
                    "stress <seed> <cycles> <input>...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Ends as the player does: an abort in the sound plugin's teardown at
    // exit would read as a crash of the input just played.
    corePlayerEndProcess(run(argc, argv));
}
