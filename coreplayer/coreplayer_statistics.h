#pragma once

#include <QMutex>
#include <QString>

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
    // New pictures handed to the renderer.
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

    // One line: the counters, the A/V offset's mean and spread in ms, the
    // average CPU use of the process (CPU seconds per second of its life).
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
};
