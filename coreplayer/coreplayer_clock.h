#pragma once

#include <atomic>
#include <mutex>

struct VideoState;

// A clock is a line through a reference point that advances with system
// time at `speed`. Several threads set some of them (the external clock is
// set by the reader at a seek, the refresh thread and the sound output as
// they play, and a pause from any of three threads), so each update and
// each reading happens whole under the clock's own lock. The fields are
// also atomic for the threads that glance at one of them alone.
struct Clock {
    mutable std::mutex lock;
    std::atomic<double> value{0.0};
    std::atomic<double> drift{0.0};
    std::atomic<double> last_updated{0.0};
    std::atomic<double> speed{1.0};
    std::atomic<int> serial{-1};
    std::atomic<int> paused{0};
    // The generation the clock must belong to, to be read at all.
    const std::atomic<int>* queue_serial = nullptr;
};

class CorePlayerClock
{
public:
    // Differences larger than this are not corrected gradually but jumped.
    static constexpr double kNoSyncThreshold = 10.0;

    // Monotonic system time in seconds.
    static double now();

    static double get_clock(const Clock* c);
    static void set_clock_at(Clock* c, double pts, int serial, double time);
    static void set_clock(Clock* c, double pts, int serial);
    static void set_clock_speed(Clock* c, double speed);
    static void set_clock_paused(Clock* c, int paused);
    // Sets the clock to its own value now (a new reference point).
    static void restart_clock(Clock* c);
    static void init_clock(Clock* c, const std::atomic<int>* queue_serial);
    static void sync_clock_to_slave(Clock* c, const Clock* slave);

    static int get_master_sync_type(const VideoState* is);
    static double get_master_clock(const VideoState* is);
};
