#include "coreplayer_clock.h"

#include "coreplayer_ffmpeg.h"
#include "coreplayer_options.h"
#include "coreplayer_videostate.h"

#include <cmath>

double CorePlayerClock::now()
{
    return av_gettime_relative() / 1000000.0;
}

double CorePlayerClock::get_clock(const Clock* c)
{
    if (*c->queue_serial != c->serial)
        return NAN;
    if (c->paused)
        return c->value;
    const double time = now();
    return c->drift + time - (time - c->last_updated) * (1.0 - c->speed);
}

void CorePlayerClock::set_clock_at(Clock* c, double pts, int serial, double time)
{
    c->value = pts;
    c->last_updated = time;
    c->drift = pts - time;
    c->serial = serial;
}

void CorePlayerClock::set_clock(Clock* c, double pts, int serial)
{
    set_clock_at(c, pts, serial, now());
}

void CorePlayerClock::set_clock_speed(Clock* c, double speed)
{
    set_clock(c, get_clock(c), c->serial);
    c->speed = speed;
}

void CorePlayerClock::init_clock(Clock* c, const std::atomic<int>* queue_serial)
{
    c->speed = 1.0;
    c->paused = 0;
    c->queue_serial = queue_serial;
    set_clock(c, NAN, -1);
}

void CorePlayerClock::sync_clock_to_slave(Clock* c, const Clock* slave)
{
    const double clock = get_clock(c);
    const double slaveClock = get_clock(slave);
    if (!std::isnan(slaveClock)
        && (std::isnan(clock) || std::fabs(clock - slaveClock) > kNoSyncThreshold))
        set_clock(c, slaveClock, slave->serial);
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
