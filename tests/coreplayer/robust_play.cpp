// Plays inputs through the real engine and reports how each one ended; used
// by the broken-media and stress scripts (scripts/broken-media.py,
// scripts/stress.py), with and without the sanitizers.
//
//   robust_play media <limit ms> <input>...
//       Each input once: "variant <input> outcome=<...> close_ms=<n> rss_mb=<n>".
//       outcome: end (played to its end), failed (open or play failure),
//       picture (a picture was taken and it still played at the limit),
//       sound (no picture, the clock moved), stalled (none of these).
//   robust_play live <seconds> <input>
//       Plays one (live) input for a while with time-stamped events: the
//       first picture, a failure or end, the process's CPU time every
//       250 ms; after a failure or end it closes and chooses the input again
//       every second until a picture comes back, and then stops.
//   robust_play stress <seed> <cycles> <input>...
//       Cycles of open, then seeks, stream switches and pauses at random
//       (seeded) moments, then close, on inputs taken at random.
//
// A close that takes longer than 15 s is a hang: the line "HANG" and exit
// code 3. Resident memory above ZENTAVO_ROBUST_RSS_MB (default 1500) is
// "MEMORY" and exit code 4. Every line is flushed as it is written, so the
// caller knows what ran when the process dies.
#include "coreplayer_processend.h"
#include "testengine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <cstdarg>
#include <cstdio>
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

void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

qint64 timedClose(TestEngine& engine, Watchdog& watchdog)
{
    QElapsedTimer timer;
    timer.start();
    watchdog.closing(true);
    engine.close();
    watchdog.closing(false);
    return timer.elapsed();
}

int playMedia(int limitMs, const QStringList& inputs)
{
    Watchdog watchdog;
    TestEngine engine;
    for (const QString& input : inputs) {
        watchdog.setCurrent(input.toUtf8());
        say("start %s", qPrintable(input));
        const char* outcome = "stalled";
        if (engine.open(input) < 0) {
            outcome = "failed";
        } else {
            QElapsedTimer timer;
            timer.start();
            double position = 0;
            while (timer.elapsed() < limitMs) {
                spin(10);
                if (!engine.failures.isEmpty() || !engine.playFailures.isEmpty()) {
                    outcome = "failed";
                    break;
                }
                if (!engine.finished.isEmpty() || engine.demux.isFinished()) {
                    outcome = "end";
                    break;
                }
                if (VideoState* is = engine.is())
                    position = qMax(position, CorePlayerState::current_position(is));
            }
            if (!qstrcmp(outcome, "stalled") && engine.is()) {
                if (engine.is()->first_picture_shown)
                    outcome = "picture";
                else if (position > 0.05)
                    outcome = "sound";
            }
        }
        const qint64 closeMs = timedClose(engine, watchdog);
        say("variant %s outcome=%s close_ms=%lld rss_mb=%ld", qPrintable(input), outcome, closeMs, rssMb());
    }
    return 0;
}

int stress(unsigned seed, int cycles, const QStringList& inputs)
{
    Watchdog watchdog;
    TestEngine engine;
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
            VideoState* is = engine.is();
            if (!is)
                break;
            switch (between(0, 4)) {
            case 0:
            case 1: {
                const StreamInfo info = CorePlayerState::stream_info(is);
                const int64_t duration = info.duration > 0 ? info.duration : 2000000;
                CorePlayerState::stream_seek(is, int64_t(between(0, 1000)) * duration / 1000, 0, 0);
                break;
            }
            case 2:
                CorePlayerState::user_toggle_pause(is);
                break;
            case 3: {
                static const StreamChange changes[] = {StreamChange::CycleAudio, StreamChange::CycleVideo,
                                                       StreamChange::CycleSubtitle, StreamChange::ReopenAudio};
                engine.changeStreams(changes[between(0, 3)], between(0, 500));
                break;
            }
            default:
                break; // just time passing
            }
        }
        spin(between(0, 100));
        if (!engine.failures.isEmpty() || !engine.playFailures.isEmpty()) {
            ++failed;
            say("cycle %d failed: %s %s", cycle + 1, qPrintable(input),
                qPrintable((engine.failures + engine.playFailures).join(QLatin1String("; "))));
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

int playLive(int seconds, const QString& input)
{
    Watchdog watchdog;
    watchdog.setCurrent(input.toUtf8());
    TestEngine engine;
    QElapsedTimer clock;
    clock.start();
    bool open = false;
    bool pictureSeen = false;
    qint64 nextCpu = 0;
    qint64 nextOpen = 0;
    int opens = 0;
    while (clock.elapsed() < seconds * 1000) {
        if (!open && clock.elapsed() >= nextOpen) {
            ++opens;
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
        if (!pictureSeen && engine.is() && engine.is()->first_picture_shown) {
            pictureSeen = true;
            say("%lld picture", clock.elapsed());
            // Back after a loss: what was to be shown has been shown.
            if (opens > 1)
                break;
        }
        const QStringList failures = engine.failures + engine.playFailures;
        const bool ended = !engine.finished.isEmpty() || engine.demux.isFinished();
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
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() >= 3 && args.at(0) == QLatin1String("media"))
        return playMedia(args.at(1).toInt(), args.mid(2));
    if (args.size() == 3 && args.at(0) == QLatin1String("live"))
        return playLive(args.at(1).toInt(), args.at(2));
    if (args.size() >= 4 && args.at(0) == QLatin1String("stress"))
        return stress(args.at(1).toUInt(), args.at(2).toInt(), args.mid(3));
    fprintf(stderr, "usage: robust_play media <limit ms> <input>... | live <seconds> <input> | "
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
