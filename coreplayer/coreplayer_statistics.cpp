/*
 * Gathers playback figures from several threads and formats them as one text line. Simple counts
 * are atomics that callers raise directly, while the A/V offset sums and the on-screen histogram
 * each have a mutex of their own, so the two never block each other. Process age and CPU time are
 * read from the system at the moment they are asked for.
 */
#include "coreplayer_statistics.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

CorePlayerStatistics& CorePlayerStatistics::instance()
{
    static CorePlayerStatistics statistics;
    return statistics;
}

void CorePlayerStatistics::addAvOffset(double seconds)
{
    // One NaN or infinity would stay in the running sums and spoil the mean and spread for good.
    if (!std::isfinite(seconds))
        return;
    QMutexLocker locker(&m_offsetLock);
    ++m_offsetCount;
    m_offsetSum += seconds;
    m_offsetSquares += seconds * seconds;
}

void CorePlayerStatistics::notePaint()
{
    // The atomic increment returns the old count, so a single caller sees 0 and sets the time.
    if (paints++ == 0)
        firstPicture = processAge();
}

void CorePlayerStatistics::notePictureSwapped(double now)
{
    QMutexLocker locker(&m_onScreenLock);
    const double last = m_lastSwap;
    m_lastSwap = now;
    // The first swap has no predecessor, and a clock that went back gives no usable stay; both
    // just set the new starting point.
    if (last < 0 || now < last)
        return;
    const double ms = (now - last) * 1000;
    // A stay of 16.7 ms gives floor(33.4) = step 33. The minimum is taken before the cast, so a
    // long pause lands in the last step and the index stays in range.
    const int step = int(std::min<double>(kOnScreenSteps - 1, std::floor(ms / kOnScreenStepMs)));
    ++m_onScreen[step];
    ++m_onScreenCount;
}

double CorePlayerStatistics::onScreenPercentileMs(double fraction) const
{
    QMutexLocker locker(&m_onScreenLock);
    if (m_onScreenCount == 0)
        return NAN;
    // The smallest step that holds at least this many of the stays.
    const double wanted = std::max(1.0, std::ceil(fraction * double(m_onScreenCount)));
    int64_t seen = 0;
    for (int step = 0; step < kOnScreenSteps; ++step) {
        seen += m_onScreen[step];
        // The result is the step's upper edge: step 33 reports 17.0 ms.
        if (double(seen) >= wanted)
            return (step + 1) * kOnScreenStepMs;
    }
    return kOnScreenSteps * kOnScreenStepMs;
}

double CorePlayerStatistics::processAge()
{
    // Field 22 of /proc/self/stat: the start, in clock ticks after boot.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The command name (field 2) may hold spaces: count from its end.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    // The split text begins at field 3, so index 19 is field 22.
    const double started = fields.at(19).toDouble() / double(sysconf(_SC_CLK_TCK));
    timespec now{};
    // This clock also counts from boot, suspend included, so the two times can be subtracted.
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9 - started;
}

double CorePlayerStatistics::processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

QString CorePlayerStatistics::line() const
{
    double mean = NAN;
    double spread = NAN;
    int64_t count = 0;
    {
        QMutexLocker locker(&m_offsetLock);
        count = m_offsetCount;
        if (count > 0) {
            mean = m_offsetSum / double(count);
            // Mean of squares minus squared mean: 0.01 and 0.03 s give 0.0005 - 0.0004, a spread
            // of 10 ms. Rounding can push the difference just below zero, hence the floor before
            // the root.
            spread = std::sqrt(std::max(0.0, m_offsetSquares / double(count) - mean * mean));
        }
    }
    const double age = processAge();
    const double cpu = processCpuSeconds();
    // Figures without samples print as nan, and the first picture as -1000 before any paint. The
    // counters are loaded one by one, so they may differ slightly while playback runs.
    return QString::asprintf("zentavo-stats: decoded=%lld shown=%lld dropped_early=%lld dropped_late=%lld "
                             "paints=%lld av_offset_ms_mean=%.1f av_offset_ms_sd=%.1f av_samples=%lld "
                             "onscreen_ms_p50=%.1f onscreen_ms_p95=%.1f "
                             "first_picture_ms=%.0f cpu_seconds=%.2f cpu_avg=%.3f",
                             (long long)framesDecoded.load(), (long long)framesShown.load(),
                             (long long)droppedEarly.load(), (long long)droppedLate.load(),
                             (long long)paints.load(), mean * 1000, spread * 1000, (long long)count,
                             onScreenPercentileMs(0.5), onScreenPercentileMs(0.95),
                             firstPicture.load() * 1000, cpu, age > 0 ? cpu / age : 0.0);
}
