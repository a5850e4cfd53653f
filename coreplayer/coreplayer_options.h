#pragma once

#include "coreplayer_ffmpeg.h"

#include <QMutex>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>

// Which clock the others follow.
enum CorePlayerSyncType {
    SyncAudioMaster = 0,
    SyncVideoMaster = 1,
    SyncExternalClock = 2,
};

// "audio", "video" or "ext"; anything else is audio.
int opt_sync(const char* text);

// The engine's options, shared by every thread of a playback. One object per
// player: each open starts from reset() (the thread that opens sets them
// before it starts the playback's threads, so all of them see the same
// values). The video filter list changes while a medium plays and has its
// own lock.
struct CorePlayerOptions {
    static constexpr int kMaxVideoFilters = 128;

    CorePlayerOptions();
    ~CorePlayerOptions();
    CorePlayerOptions(const CorePlayerOptions&) = delete;
    CorePlayerOptions& operator=(const CorePlayerOptions&) = delete;

    // Back to the values every open starts from. Drops the filter list
    // entries (they belong to the previous playback) and the dictionaries.
    void reset();
    // Frees the dictionaries and the filter list (end of a playback).
    void release();

    int find_stream_info = 1;
    int autorotate = 1;
    double rdftspeed = 0.02;
    int show_mode = -1;
    int infinite_buffer = -1;
    int framedrop = -1;
    int loop = 1;
    int decoder_reorder_pts = -1;
    int64_t duration = AV_NOPTS_VALUE;
    int64_t start_time = AV_NOPTS_VALUE;
    int show_status = 1;
    int startup_volume = 100;
    int seek_by_bytes = -1;
    int sws_flags = SWS_BICUBIC;
    int filter_nbthreads = 0;
    const char* afilters = nullptr;
    const char* video_codec_name = nullptr;
    const char* audio_codec_name = nullptr;
    const char* subtitle_codec_name = nullptr;
    int autoexit = 0;
    int lowres = 0;
    int genpts = 0;
    int fast = 0;
    int av_sync_type = SyncAudioMaster;
    int display_disable = 0;
    std::array<const char*, AVMEDIA_TYPE_NB> wanted_stream_spec{};
    int video_disable = 0;
    int audio_disable = 0;
    // Also the player's subtitle switch while a medium plays (GUI thread),
    // read by the refresh thread and the video decoder.
    std::atomic<int> subtitle_disable{0};
    // Live inputs read without the usual queue limits (they cannot wait);
    // past this many queued bytes the oldest are dropped instead.
    static constexpr int64_t kLiveQueueLimit = 32 * 1024 * 1024;
    int64_t live_queue_limit = kLiveQueueLimit;
    // Live inputs play through a buffer on disk that keeps this many
    // seconds and bytes of them at most, in a folder below timeshift_folder
    // (empty: the cache). 0 seconds: no buffer, the queue limit above holds.
    double timeshift_seconds = 0;
    int64_t timeshift_bytes = 0;
    QString timeshift_folder;

    AVDictionary* codec_opts = nullptr;
    AVDictionary* format_opts = nullptr;
    AVDictionary* resample_opts = nullptr;
    AVDictionary* swr_opts = nullptr;
    AVDictionary* sws_dict = nullptr;

    // The video filter list: owned texts, packed from slot 0.
    QMutex vfilters_mutex;
    int nb_vfilters = 0;
    std::array<char*, kMaxVideoFilters> vfilters_list{};
    // Counts the changes of the list (written under its lock): the video
    // decoder builds its graph again when it moves.
    std::atomic<int> vfilters_generation{0};
};
