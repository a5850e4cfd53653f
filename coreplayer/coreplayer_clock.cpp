/*
 * Keeps playback time by fixing a value at a moment of system time and extrapolating from it at
 * each reading. The public functions take the lock and leave the arithmetic to the two Locked
 * helpers, which expect it held; the mutex is not recursive, so a locked section must not call
 * get_clock or set_clock_at on the same clock. A stale serial reads as NAN, which callers have to
 * test for. init_clock comes first, since a reading dereferences queue_serial.
 */
#include "coreplayer_clock.h"

#include "coreplayer_ffmpeg.h"
#include "coreplayer_options.h"
#include "coreplayer_videostate.h"

#include <cmath>

double CorePlayerClock::now()
{
    return av_gettime_relative() / 1000000.0;
}

namespace {

// Works out to value + elapsed * speed. Set to 10 at time 100 with speed 1.5, a reading at 104
// gives -90 + 104 - 4 * (-0.5) = 16.
double clockValueLocked(const Clock* c, double time)
{
    if (*c->queue_serial != c->serial)
        return NAN;
    if (c->paused)
        return c->value;
    return c->drift + time - (time - c->last_updated) * (1.0 - c->speed);
}

void setClockLocked(Clock* c, double pts, int serial, double time)
{
    c->value = pts;
    c->last_updated = time;
    c->drift = pts - time;
    c->serial = serial;
}

} // namespace

double CorePlayerClock::get_clock(const Clock* c)
{
    std::lock_guard<std::mutex> locker(c->lock);
    return clockValueLocked(c, now());
}

void CorePlayerClock::set_clock_at(Clock* c, double pts, int serial, double time)
{
    std::lock_guard<std::mutex> locker(c->lock);
    setClockLocked(c, pts, serial, time);
}

void CorePlayerClock::set_clock(Clock* c, double pts, int serial)
{
    set_clock_at(c, pts, serial, now());
}

void CorePlayerClock::set_clock_speed(Clock* c, double speed)
{
    std::lock_guard<std::mutex> locker(c->lock);
    const double time = now();
    // A new reference point comes before the new speed, which would otherwise also apply to the
    // time already elapsed and make the clock jump.
    setClockLocked(c, clockValueLocked(c, time), c->serial, time);
    c->speed = speed;
}

void CorePlayerClock::set_clock_paused(Clock* c, int paused)
{
    std::lock_guard<std::mutex> locker(c->lock);
    // The reference point stays: a paused reading gives the value last set, not the time reached,
    // unless restart_clock ran just before.
    c->paused = paused;
}

void CorePlayerClock::restart_clock(Clock* c)
{
    std::lock_guard<std::mutex> locker(c->lock);
    const double time = now();
    setClockLocked(c, clockValueLocked(c, time), c->serial, time);
}

void CorePlayerClock::init_clock(Clock* c, const std::atomic<int>* queue_serial)
{
    std::lock_guard<std::mutex> locker(c->lock);
    c->speed = 1.0;
    c->paused = 0;
    c->queue_serial = queue_serial;
    setClockLocked(c, NAN, -1, now());
}

void CorePlayerClock::sync_clock_to_slave(Clock* c, const Clock* slave)
{
    // Copied out in a scope of its own, so the two locks are never held together and cannot
    // deadlock.
    double slaveClock;
    int slaveSerial;
    {
        std::lock_guard<std::mutex> locker(slave->lock);
        slaveClock = clockValueLocked(slave, now());
        slaveSerial = slave->serial;
    }
    if (std::isnan(slaveClock))
        return;
    std::lock_guard<std::mutex> locker(c->lock);
    const double time = now();
    const double clock = clockValueLocked(c, time);
    if (std::isnan(clock) || std::fabs(clock - slaveClock) > kNoSyncThreshold)
        setClockLocked(c, slaveClock, slaveSerial, time);
}

int CorePlayerClock::get_master_sync_type(const VideoState* is)
{
    if (is->sync_type == SyncVideoMaster)
        return is->video_avstream ? SyncVideoMaster : SyncAudioMaster;
    if (is->sync_type == SyncAudioMaster)
        return is->audio_avstream ? SyncAudioMaster : SyncExternalClock;
    return SyncExternalClock;
}

double CorePlayerClock::get_master_clock(const VideoState* is)
{
    switch (get_master_sync_type(is)) {
    case SyncVideoMaster:
        return get_clock(&is->video_clk);
    case SyncAudioMaster:
        return get_clock(&is->audio_clk);
    default:
        return get_clock(&is->external_clk);
    }
}
