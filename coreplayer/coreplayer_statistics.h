#pragma once

#include <QMutex>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>

// Counters of everything this process has played, for the statistics line
// that benchmarks read at exit. Written by the engine's threads as pictures
// pass through them; cheap enough to keep always.
class CorePlayerStatistics
{
public:
    static CorePlayerStatistics& instance();

    std::atomic<int64_t> framesDecoded{0};
    // New pictures the renderer sent to the graphics card (one handed
    // over and replaced before a paint took it is not counted).
    std::atomic<int64_t> framesShown{0};
    // Dropped by the decoder (already late when decoded) and by the
    // refresh thread (late when their turn came).
    std::atomic<int64_t> droppedEarly{0};
    std::atomic<int64_t> droppedLate{0};
    // Paints that drew a picture.
    std::atomic<int64_t> paints{0};
    // Seconds since the process started when the first picture was painted
    // (negative: none yet).
    std::atomic<double> firstPicture{-1.0};

    // A picture's time minus the audio clock's when it was shown.
    void addAvOffset(double seconds);
    void notePaint();
    // A new picture reached the screen (its buffer swap ended) at `now`,
    // in seconds on any steady clock: the one before it was on screen
    // until then.
    void notePictureSwapped(double now);
    // The time on screen of the pictures so far, in ms, that `fraction` of
    // them stayed at most (to the histogram's 0.5 ms); NAN before two
    // pictures were shown.
    double onScreenPercentileMs(double fraction) const;

    // One line: the counters, the A/V offset's mean and spread in ms, how
    // long pictures stayed on screen (median and 95th percentile, ms; a
    // pause counts as one long stay), the average CPU use of the process
    // (CPU seconds per second of its life).
    QString line() const;

    // Seconds since this process started (from the system's own record).
    static double processAge();
    // CPU seconds (user and system) this process has used.
    static double processCpuSeconds();

private:
    mutable QMutex m_offsetLock;
    int64_t m_offsetCount = 0;
    double m_offsetSum = 0;
    double m_offsetSquares = 0;

    // Times on screen, counted in 0.5 ms steps; the last step holds
    // everything from a second on.
    static constexpr double kOnScreenStepMs = 0.5;
    static constexpr int kOnScreenSteps = 2001;
    mutable QMutex m_onScreenLock;
    QVector<int64_t> m_onScreen = QVector<int64_t>(kOnScreenSteps, 0);
    int64_t m_onScreenCount = 0;
    double m_lastSwap = -1;
};
